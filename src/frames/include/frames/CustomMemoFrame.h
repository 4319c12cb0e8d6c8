// The multi-line text field on the frame base: a borderless memo placed in the frame's workspace whose own
// scroll bars are cut off by a window region and replaced by two scroll-bar frames kept in step with it
// both ways. The memo's events are the frame's, so the frame acts as one control.
#pragma once

#include "frames/CustomControlFrame.h"
#include "frames/CustomScrollBarFrame.h"
#include "vcl/StdCtrls.h"

class TfmeCustomMemo : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(int ScrollBarSize READ ScrollBarSize WRITE SetScrollBarSize)

 public:
  explicit TfmeCustomMemo(TComponent *AOwner);
  ~TfmeCustomMemo() override;

  TMemo *InnerEdit() const { return FInnerEdit; }

  // Each property reaches the memo while it exists; the cached value stands in for it before and after.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  TBevelEdges BevelEdges() const;
  void SetBevelEdges(TBevelEdges value);
  TBevelCut BevelInner() const;
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const;
  void SetBevelOuter(TBevelCut value);
  // Kept only.
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind value) { FBevelKind = value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle value) { FBorderStyle = value; }
  bool HideSelection() const;
  void SetHideSelection(bool value);
  int MaxLength() const;
  void SetMaxLength(int value);
  // Kept for those who read them back: the memo of the window layer has no such settings.
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool value) { FOEMConvert = value; }
  QString ImeName() const { return FImeName; }
  void SetImeName(const QString &value) { FImeName = value; }
  // The memo's lines; null without a memo. Setting copies the given lines into the memo's.
  TStrings *Lines() const;
  void SetLines(TStrings *value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  TScrollStyle ScrollBars() const;
  void SetScrollBars(TScrollStyle value);
  bool WantReturns() const;
  void SetWantReturns(bool value);
  bool WantTabs() const;
  void SetWantTabs(bool value);
  bool WordWrap() const;
  void SetWordWrap(bool value);

  bool GetCanUndo() const;
  void Undo();
  int GetSelLength() const;
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void SelectAll();

  TfmeCustomScrollBar *HorzScrollBar() const { return FHorzScrollBar; }
  TfmeCustomScrollBar *VertScrollBar() const { return FVertScrollBar; }
  // The bar becomes the frame's child, hidden until ScrollBars shows it, of the matching kind, and its
  // changes scroll the memo.
  void SetHorzScrollBar(TfmeCustomScrollBar *value);
  void SetVertScrollBar(TfmeCustomScrollBar *value);
  int ScrollBarSize() const { return FScrollBarSize; }
  void SetScrollBarSize(int value);
  virtual bool IsScrollBarSizeStored() const { return FScrollBarSize != 16; }
  // Sets the bars from the memo's scroll state without scrolling the memo back.
  void UpdateScrollBars();
  // Whether a bar's change is passed to the memo; false while UpdateScrollBars sets the bars.
  bool SyncScrollBars() const { return FSyncScrollBars; }

  void SetFocus() override;
  bool Focused() const override;
  bool CanFocus() const override;
  void ClearEvents() override;
  void PaintTo(HDC dc, int x, int y) override;
  void WndProc(TMessage &Message) override;

  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  void DoMeasureWorkSpace(TRect &rect) override;
  void CMEnabledChanged(TMessage &Message) override;
  void DoEnter() override;
  void InitializeHandle() override;

 private:
  void ApplyMemoRegion();
  void MemoWindowProc(TMessage &Message);
  void ScrollBarChange(TfmeCustomScrollBar *bar, UINT message);
  void AttachScrollBar(TfmeCustomScrollBar *&slot, TfmeCustomScrollBar *value, TScrollBarKind kind,
                       UINT message);

  TAlignment FAlignment = taLeftJustify;
  TBevelEdges FBevelEdges = beLeft | beTop | beRight | beBottom;
  TBevelCut FBevelInner = bvRaised;
  TBevelKind FBevelKind = bkNone;
  TBevelCut FBevelOuter = bvLowered;
  TFormBorderStyle FBorderStyle = bsSingle;
  bool FHideSelection = true;
  QString FImeName;
  bool FSyncScrollBars = true;
  int FMaxLength = 0;
  TMemo *FInnerEdit = nullptr;
  std::function<void(TMessage &)> FSavedMemoWindowProc;
  bool FOEMConvert = false;
  bool FReadOnly = false;
  TfmeCustomScrollBar *FHorzScrollBar = nullptr;
  TScrollStyle FScrollBars = ssNone;
  int FScrollBarSize = 16;
  TfmeCustomScrollBar *FVertScrollBar = nullptr;
  bool FWantReturns = true;
  bool FWantTabs = false;
  bool FWordWrap = true;
};
