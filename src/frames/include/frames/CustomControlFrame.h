// The frame base of every skinned control: a frame that measures itself (size, then the workspace
// rectangle that holds its content), paints everything into a back buffer of its own size and copies that
// to the window in one step, watches its parent form's messages, tracks the mouse entering and leaving, and
// can show hints it measures and paints itself. Also the two hint windows of the skin.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "Tools/GenericTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

class TfmeCustomControl;
class TQVFramePrefix;
class TQVFrameSpacers;
class TQVFrameSuffix;
class TQVFrameWorkspace;

// The skin objects a frame wears around its content, those it has named and the others null. They are
// measured and painted in one fixed order: the spacers on the outside, then the prefix, the suffix, and the
// workspace inside what is left (TfmeCustomControl::InsetSkinObjects and PaintSkinObjects).
struct TFrameSkinObjects {
  TQVFrameSpacers *Spacers = nullptr;
  TQVFramePrefix *Prefix = nullptr;
  TQVFrameSuffix *Suffix = nullptr;
  TQVFrameWorkspace *Workspace = nullptr;
};

// The setter of a published sub-object (Spacers, Prefix, Borders, ...): copies the given object into the
// owner's own one, which stays the owner's; null changes nothing.
template <typename TOwned, typename TValue>
void AssignOwned(TOwned &owned, const TValue *value) {
  if (value) owned.Assign(*value);
}

// The hint data a frame hands to its hint window.
struct TCustomFrameHintInfo {
  TfmeCustomControl *Frame = nullptr;
  void *Data = nullptr;
};

using TScopedBitmap = KTTools::TScopedPointer<TBitmap>;

using TMeasureSizeEvent = std::function<void(TObject *Sender, int &iWidth, int &iHeight)>;
using TMeasureWorkSpaceEvent = std::function<void(TObject *Sender, TRect &ARect)>;
using TFrameShowHintEvent =
    std::function<void(TObject *Sender, TPoint CursorPos, TRect &CursorRect, void *&pData)>;
using TCMHintShowEvent = std::function<void(TObject *Sender, TMessage &Message)>;
using TMeasureHintEvent = std::function<void(TObject *Sender, TCanvas *C, int &iLeft, int &iTop, int &iWidth,
                                             int &iHeight, void *pData)>;
using TPaintHintEvent =
    std::function<void(TObject *Sender, TCanvas *C, int iWidth, int iHeight, void *pData)>;
using TGetDlgCodeEvent = std::function<void(TObject *Sender, LRESULT &aValue)>;

class TfmeCustomControl : public TFrame {
  Q_OBJECT
  Q_PROPERTY(bool BackErase READ BackErase WRITE SetBackErase)
  Q_PROPERTY(bool ShowCustomHint READ GetShowCustomHint WRITE SetShowCustomHint)

 public:
  explicit TfmeCustomControl(TComponent *AOwner);
  ~TfmeCustomControl() override;

  // Ends the construction: events cleared, then the frame measures and paints. The constructor calls it.
  virtual void AfterConstruction();

  virtual bool IsUpdating() const { return FUpdateCount > 0; }
  virtual int GetBottom() const { return Top() + Height(); }
  virtual bool CanChangeWidth() const { return Align() == alNone || Align() == alLeft || Align() == alRight; }
  virtual bool CanChangeHeight() const {
    return Align() == alNone || Align() == alTop || Align() == alBottom;
  }
  virtual bool IsParentFormActive() const;
  virtual int GetRight() const { return Left() + Width(); }
  virtual TRect GetWorkspace() const { return FWorkspaceRect; }
  virtual bool IsWorkspaceEmpty() const { return FWorkspaceRect.IsEmpty(); }
  // The back buffer's canvas; null without a buffer. Measuring needs no picture, so the buffer is sized
  // by the paint pipeline (at least the frame's size from then on).
  virtual TCanvas *GetCanvas();
  virtual void SetAutoHeight(bool value);
  virtual void SetAutoWidth(bool value);
  // True also switches the ordinary ShowHint on; false leaves it alone.
  virtual void SetShowCustomHint(bool value);
  virtual bool GetAutoHeight() const { return FAutoHeight; }
  virtual bool GetAutoWidth() const { return FAutoWidth; }
  bool GetShowCustomHint() const { return FShowCustomHint; }
  bool BackErase() const { return FBackErase; }
  void SetBackErase(bool value) { FBackErase = value; }
  bool Constructed() const { return FConstructed; }
  bool MouseInside() const { return FMouseInside; }
  TCustomFrameHintInfo *HintInfo() const { return FHintInfo; }
  // The form whose messages the frame watches; null while none is hooked.
  TCustomForm *HookedFormWindow() const { return FHookedFormWindow; }
  // Clears the published events (OnGetDlgCode stays).
  virtual void ClearEvents();

  // Update bracket: while updating nothing measures or paints; the outermost EndUpdate(true) measures,
  // sizes, realigns and repaints once.
  virtual void BeginUpdate();
  virtual void EndUpdate(bool refresh);
  virtual void Measure();
  void AdjustSize() override;
  // Scales as every control does, then sizes, measures and realigns the frame for the new scale.
  void ChangeScale(int M, int D) override;
  // Invalidates the window once constructed and not updating.
  virtual void Redraw();
  virtual void Remeasure();

  // Whether the control under the mouse cursor is this frame (disabled controls count when allowed).
  virtual bool IsMouseOver(bool allowDisabled) const;
  virtual bool IsCursorInWorkspace(bool allowDisabled, bool skipOverCheck) const;
  virtual void GetWorkspaceCenter(TPoint &center) const;

  virtual void ClipToWorkspace(TCanvas *canvas);
  virtual void UnclipCanvas(TCanvas *canvas);
  // Clipping of the back-buffer canvas: SaveClipRegion remembers the present clipping, RestoreClipRegion
  // puts it back (no clipping when none was saved).
  virtual bool FreeClipRegion();
  virtual bool SaveClipRegion();
  virtual bool SetClipRegion(int left, int top, int right, int bottom);
  virtual bool RestoreClipRegion();

  // Paints the frame into a foreign device context with its top-left corner at (x, y), clipped to its size.
  virtual void PaintTo(HDC dc, int x, int y);

  void KeyDown(WORD &Key, TShiftState Shift) override { TFrame::KeyDown(Key, Shift); }
  void KeyPress(QChar &Key) override { TFrame::KeyPress(Key); }
  void KeyUp(WORD &Key, TShiftState Shift) override { TFrame::KeyUp(Key, Shift); }

  void Loaded() override;
  // Moving the frame to another parent takes its form hook along: never does a hook stay on a form the
  // frame no longer belongs to.
  void SetParent(TWinControl *parent) override;
  void WndProc(TMessage &Message) override;

  TNotifyEvent OnMeasurePre;
  TMeasureSizeEvent OnMeasureSize;
  TMeasureWorkSpaceEvent OnMeasureWorkSpace;
  TNotifyEvent OnMeasurePost;
  TNotifyEvent OnPaintPre, OnPaint, OnPaintPost;
  TFrameShowHintEvent OnShowHint;
  TCMHintShowEvent OnCMHintShow;
  TCMHintShowEvent OnCMHintShowPause;
  TMeasureHintEvent OnMeasureHint;
  TPaintHintEvent OnPaintHint;
  // The frame's own enter and leave events, raised by its mouse tracking.
  TNotifyEvent OnMouseLeave, OnMouseEnter;
  TGetDlgCodeEvent OnGetDlgCode;

  // The hint window calls these to let the frame measure and paint its hint.
  virtual void DoShowHint(TPoint cursorPos, TRect &cursorRect, void *&data);
  virtual void DoMeasureHint(TCanvas *canvas, int &left, int &top, int &width, int &height, void *data);
  virtual void DoPaintHint(TCanvas *canvas, int width, int height, void *data);

  // Takes the room of the skin objects off `rect` in the fixed order; `rect` ends as the workspace.
  static void InsetSkinObjects(const TFrameSkinObjects &objects, TRect &rect);
  // Paints each skin object on the room it takes, in the same order, and the workspace's background
  // around its content; `rect` ends as InsetSkinObjects leaves it.
  static void PaintSkinObjects(const TFrameSkinObjects &objects, TRect &rect);

 protected:
  virtual void DoMeasurePre();
  virtual void DoMeasureSize(int &width, int &height);
  virtual void DoMeasureWorkSpace(TRect &rect);
  virtual void DoMeasurePost();
  virtual void DoPaintPre();
  virtual void DoPaint();
  virtual void DoPaintPost();

  // A frame whose size follows its content ends its AdjustSize by applying its present bounds again: they
  // pass through its limits (CanResize, ConstrainedResize) and take the content's size at once.
  void ReapplyBounds() { SetBounds(Left(), Top(), Width(), Height()); }
  // Not before the frame is constructed, nor while it loads.
  bool CanReapplyBounds() const { return Constructed() && !IsLoading(); }
  bool IsAutoSized() const { return GetAutoHeight() || GetAutoWidth(); }

  virtual void ParentFormWndProc(TMessage &Message);
  virtual void HookParentForm();
  virtual void UnhookParentForm();

  void WMPaint(TMessage &Message) override;
  virtual void CMFontChange(TMessage &Message);
  virtual void CMFontChanged(TMessage &Message);
  virtual void CMEnabledChanged(TMessage &Message);
  virtual void CMVisibleChanged(TMessage &Message);
  virtual void CMShowingChanged(TMessage &Message);
  virtual void CMColorChanged(TMessage &Message);
  virtual void WMGetDlgCode(TMessage &Message);
  virtual void WMMouseMove(TMessage &Message);
  virtual void WMMouseLeave(TMessage &Message);
  virtual void DoMouseLeave(TMessage &Message);
  virtual void DoMouseEnter(TMessage &Message);
  void WMEraseBkgnd(TMessage &Message) override;
  virtual void CMChildKey(TMessage &Message);
  void CMDialogKey(TMessage &Message) override;
  void CMDialogChar(TMessage &Message) override;
  virtual void CMFocusChanged(TMessage &Message);
  void CMHintShow(TMessage &Message) override;
  virtual void CMHintShowPause(TMessage &Message);
  virtual void CNCommand(TMessage &Message);
  virtual void WMDropFiles(TMessage &Message);
  void WMContextMenu(TMessage &Message) override;
  virtual void WMSetFocus(TMessage &Message);
  virtual void WMKillFocus(TMessage &Message);
  virtual void CMCursorChanged(TMessage &Message);
  virtual void CMControlListChange(TMessage &Message);
  virtual void CMControlChange(TMessage &Message);
  virtual void CMDesignHitTest(TMessage &Message);

  void Dispatch(TMessage &Message) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;

 private:
  static LRESULT ParentFormSubclassProc(TControl *window, TMessage &message, uintptr_t idSubclass,
                                        uintptr_t refData);
  void RemeasureAndRealign();
  void SetAutoFlag(bool &flag, bool value);
  // Runs the paint pipeline into the back buffer; false when nothing was painted.
  bool PaintBackBuffer();
  // Grows the back buffer to hold the frame.
  void FitBackBuffer();

  int FUpdateCount = 0;
  uint8_t FResizeGuard = 0;
  TCustomFrameHintInfo *FHintInfo = nullptr;
  TScopedBitmap FBackBuffer;
  bool FAutoHeight = false;
  bool FAutoWidth = false;
  bool FBackErase = true;
  bool FConstructed = false;
  bool FMouseInside = false;
  bool FShowCustomHint = false;
  TRect FWorkspaceRect;
  std::optional<TRect> FSavedClipRegion;
  TCustomForm *FHookedFormWindow = nullptr;
};

// The hint window of frames that show custom hints: the frame measures it and paints all of it.
class TCustomFrameHintWindow : public THintWindow {
  Q_OBJECT
 public:
  explicit TCustomFrameHintWindow(TComponent *AOwner) : THintWindow(AOwner) {}
  void ActivateHintData(const TRect &rect, const QString &hint, void *data) override;
  TCustomFrameHintInfo *HintInfo() const { return FHintInfo; }

 protected:
  void Paint() override;
  // No border of its own.
  void NCPaint(TCanvas &canvas) override;

 private:
  TCustomFrameHintInfo *FHintInfo = nullptr;
};

// The application's hint window in the skin's colours: a clQVBtnShadow border on clQVHintBk, the text in
// clQVHintText, inset 2 pixels.
class TQVHintWindow : public THintWindow {
  Q_OBJECT
 public:
  explicit TQVHintWindow(TComponent *AOwner) : THintWindow(AOwner) {}

 protected:
  void Paint() override;
  void NCPaint(TCanvas &canvas) override;
};
