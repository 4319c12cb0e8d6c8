// The skinned memo: the memo frame with border lines, spacers, a prefix and an overlay, and two skinned
// scroll bars of its own whose corner square it fills.
#pragma once

#include <memory>

#include "frames/CustomMemoFrame.h"
#include "frames/QVFieldMenu.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

class TfmeQVScrollBar;

class TfmeQVMemo : public TfmeCustomMemo {
  Q_OBJECT
  Q_PROPERTY(TQVFrameBorders *Borders READ Borders WRITE SetBorders)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(bool ShowBorders READ GetShowBorders WRITE SetShowBorders STORED false)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)

 public:
  explicit TfmeQVMemo(TComponent *AOwner);
  ~TfmeQVMemo() override;

  TQVFrameBorders *Borders() const { return FBorders.get(); }
  TQVFrameOverlay *Overlay() const { return FOverlay.get(); }
  TQVFrameSpacers *Spacers() const { return FSpacers.get(); }
  TQVFramePrefix *Prefix() const { return FPrefix.get(); }
  bool GetShowBorders() const { return FBorders->HasAllBorders(); }
  void SetShowBorders(bool value) { FBorders->SetAllBorders(value); }
  // The setters copy the given object into the memo's own.
  void SetBorders(TQVFrameBorders *value);
  void SetOverlay(TQVFrameOverlay *value);
  void SetSpacers(TQVFrameSpacers *value);
  void SetPrefix(TQVFramePrefix *value);
  // Stored only when it differs from the skin's design thickness of a scroll bar.
  bool IsScrollBarSizeStored() const override;

  // The least size that leaves room for the borders, the visible spacers, the prefix and the shown bars.
  int MinHeight();
  int MinWidth();

  void AdjustClientRect(TRect &rect) const override;
  void WndProc(TMessage &Message) override;

  // The inner memo's context menu (none while designing): Undo, Cut, Copy, Paste, Delete, Select All,
  // each enabled when it pops up as the memo allows.
  TPopupMenu *ContextMenu() const { return FMenu.Menu; }
  void ContextMenuPopup(TObject *Sender);
  void MenuUndoClick(TObject *Sender);
  void MenuCutClick(TObject *Sender);
  void MenuCopyClick(TObject *Sender);
  void MenuPasteClick(TObject *Sender);
  void MenuDeleteClick(TObject *Sender);
  void MenuSelectAllClick(TObject *Sender);

 protected:
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaintPost() override;

 private:
  void InsetRect(TRect &rect);

  std::unique_ptr<TQVFrameBorders> FBorders;
  std::unique_ptr<TQVFrameOverlay> FOverlay;
  std::unique_ptr<TQVFrameSpacers> FSpacers;
  std::unique_ptr<TQVFramePrefix> FPrefix;
  std::unique_ptr<TfmeQVScrollBar> FOwnHorzScrollBar;
  std::unique_ptr<TfmeQVScrollBar> FOwnVertScrollBar;
  TQVFieldMenu FMenu;
};
