// The frame base: measure and paint pipelines, the back buffer, message routing, the parent-form hook,
// mouse tracking and custom hints; and the skin's hint windows.
#include "frames/CustomControlFrame.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "Tools/MessageTools.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"
#include "frames/QVSkinHandler.h"

using GenericTools::DefSubclassProc;

TfmeCustomControl::TfmeCustomControl(TComponent *AOwner) : TFrame(AOwner), FBackBuffer(new TBitmap) {
  SetBounds(0, 0, 121, 21);
  SetName(QString());
  if (!AOwner || !AOwner->HasState(csDesigning)) FHintInfo = new TCustomFrameHintInfo{this, nullptr};
  FBackBuffer->SetSize(0, 0);
  FBackBuffer->SetPixelFormat(pf24bit);
  AfterConstruction();
}

TfmeCustomControl::~TfmeCustomControl() {
  FConstructed = false;
  ClearEvents();
  UnhookParentForm();
  FreeClipRegion();
  delete FHintInfo;
  FHintInfo = nullptr;
}

void TfmeCustomControl::AfterConstruction() {
  ClearEvents();
  FConstructed = true;
}

bool TfmeCustomControl::IsParentFormActive() const {
  TCustomForm *form = GetParentForm();
  return form && form->Active();
}

TCanvas *TfmeCustomControl::GetCanvas() {
  if (FBackBuffer.IsNull()) return nullptr;
  return FBackBuffer.GetRef()->Canvas();
}

// The back buffer is sized when a paint needs it, not on every resize: while layouts settle a frame changes
// its size many times, and a frame that is never shown (a hidden form's) should cost no picture at all. It
// only grows, so a frame that shrinks and grows again keeps its picture; a paint uses its top-left Width x
// Height.
void TfmeCustomControl::FitBackBuffer() {
  TBitmap *bitmap = FBackBuffer.GetRef();
  // One resize for both sides: a bitmap that is 0 pixels in one direction holds no picture, so setting the
  // width alone would lose it.
  if (bitmap->Width() < Width() || bitmap->Height() < Height())
    bitmap->SetSize(std::max(bitmap->Width(), Width()), std::max(bitmap->Height(), Height()));
}

void TfmeCustomControl::SetAutoHeight(bool value) {
  SetAutoFlag(FAutoHeight, value);
}

void TfmeCustomControl::SetAutoWidth(bool value) {
  SetAutoFlag(FAutoWidth, value);
}

void TfmeCustomControl::SetAutoFlag(bool &flag, bool value) {
  if (value == flag) return;
  flag = value;
  AdjustSize();
  Remeasure();
  Realign();
}

void TfmeCustomControl::SetShowCustomHint(bool value) {
  FShowCustomHint = value;
  if (value) SetShowHint(true);
}

void TfmeCustomControl::ClearEvents() {
  OnMeasurePre = nullptr;
  OnMeasureSize = nullptr;
  OnMeasureWorkSpace = nullptr;
  OnMeasurePost = nullptr;
  OnPaintPre = nullptr;
  OnPaint = nullptr;
  OnPaintPost = nullptr;
  OnShowHint = nullptr;
  OnCMHintShow = nullptr;
  OnCMHintShowPause = nullptr;
  OnMeasureHint = nullptr;
  OnPaintHint = nullptr;
  OnMouseLeave = nullptr;
  OnMouseEnter = nullptr;
}

void TfmeCustomControl::DoMeasurePre() {
  if (OnMeasurePre) OnMeasurePre(this);
}

void TfmeCustomControl::DoMeasureSize(int &width, int &height) {
  if (OnMeasureSize) OnMeasureSize(this, width, height);
}

void TfmeCustomControl::DoMeasureWorkSpace(TRect &rect) {
  if (OnMeasureWorkSpace) OnMeasureWorkSpace(this, rect);
}

void TfmeCustomControl::DoMeasurePost() {
  if (OnMeasurePost) OnMeasurePost(this);
}

void TfmeCustomControl::DoPaintPre() {
  if (OnPaintPre) OnPaintPre(this);
}

void TfmeCustomControl::DoPaint() {
  if (OnPaint) OnPaint(this);
}

void TfmeCustomControl::DoPaintPost() {
  if (OnPaintPost) OnPaintPost(this);
}

void TfmeCustomControl::InsetSkinObjects(const TFrameSkinObjects &objects, TRect &rect) {
  if (objects.Spacers) objects.Spacers->AdjustRect(rect);
  if (objects.Prefix) objects.Prefix->AdjustRect(rect);
  if (objects.Suffix) objects.Suffix->AdjustRect(rect);
  if (objects.Workspace) objects.Workspace->AlignRect(rect);
}

void TfmeCustomControl::PaintSkinObjects(const TFrameSkinObjects &objects, TRect &rect) {
  if (objects.Spacers) {
    objects.Spacers->Paint(rect);
    objects.Spacers->AdjustRect(rect);
  }
  if (objects.Prefix) {
    objects.Prefix->Paint(rect);
    objects.Prefix->AdjustRect(rect);
  }
  if (objects.Suffix) {
    objects.Suffix->Paint(rect);
    objects.Suffix->AdjustRect(rect);
  }
  if (objects.Workspace) {
    const TRect space = rect;
    objects.Workspace->AlignRect(rect);
    objects.Workspace->PaintBackground(rect, space);
  }
}

void TfmeCustomControl::DoShowHint(TPoint cursorPos, TRect &cursorRect, void *&data) {
  if (OnShowHint) OnShowHint(this, cursorPos, cursorRect, data);
}

void TfmeCustomControl::DoMeasureHint(TCanvas *canvas, int &left, int &top, int &width, int &height,
                                      void *data) {
  if (OnMeasureHint) OnMeasureHint(this, canvas, left, top, width, height, data);
}

void TfmeCustomControl::DoPaintHint(TCanvas *canvas, int width, int height, void *data) {
  if (OnPaintHint) OnPaintHint(this, canvas, width, height, data);
}

// ---- Update bracket, measuring ----

void TfmeCustomControl::BeginUpdate() {
  ++FUpdateCount;
}

void TfmeCustomControl::EndUpdate(bool refresh) {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (!IsUpdating() && refresh) {
    Remeasure();
    AdjustSize();
    Realign();
  }
}

void TfmeCustomControl::Measure() {
  if (!FConstructed || IsUpdating() || !GetCanvas()) return;
  int width = Width(), height = Height();
  DoMeasurePre();
  DoMeasureSize(width, height);
  ++FResizeGuard;
  if (CanChangeHeight() && Height() != height) SetHeight(height);
  if (CanChangeWidth() && Width() != width) SetWidth(width);
  --FResizeGuard;
  FWorkspaceRect = ClientRect();
  DoMeasureWorkSpace(FWorkspaceRect);
  DoMeasurePost();
}

void TfmeCustomControl::AdjustSize() {
  TFrame::AdjustSize();
}

void TfmeCustomControl::Redraw() {
  if (FConstructed && !IsUpdating()) Invalidate();
}

void TfmeCustomControl::Remeasure() {
  Measure();
  Redraw();
}

void TfmeCustomControl::ChangeScale(int M, int D) {
  TFrame::ChangeScale(M, D);
  RemeasureAndRealign();
}

void TfmeCustomControl::RemeasureAndRealign() {
  AdjustSize();
  Remeasure();
  Realign();
}

// ---- Workspace and cursor ----

bool TfmeCustomControl::IsMouseOver(bool allowDisabled) const {
  TControl *found = FindDragTarget(TPoint::FromQt(QCursor::pos()), allowDisabled);
  return found && found == this;
}

bool TfmeCustomControl::IsCursorInWorkspace(bool allowDisabled, bool skipOverCheck) const {
  if (!skipOverCheck && !IsMouseOver(allowDisabled)) return false;
  if (IsWorkspaceEmpty()) return false;
  return FWorkspaceRect.Contains(ScreenToClient(TPoint::FromQt(QCursor::pos())));
}

void TfmeCustomControl::GetWorkspaceCenter(TPoint &center) const {
  center = TPoint(FWorkspaceRect.Left + (FWorkspaceRect.Right - FWorkspaceRect.Left) / 2,
                  FWorkspaceRect.Top + (FWorkspaceRect.Bottom - FWorkspaceRect.Top) / 2);
}

// ---- Clipping ----

void TfmeCustomControl::ClipToWorkspace(TCanvas *canvas) {
  if (canvas) canvas->SelectClipRect(&FWorkspaceRect);
}

void TfmeCustomControl::UnclipCanvas(TCanvas *canvas) {
  if (canvas) canvas->SelectClipRect(nullptr);
}

bool TfmeCustomControl::FreeClipRegion() {
  FSavedClipRegion.reset();
  return true;
}

bool TfmeCustomControl::SaveClipRegion() {
  TCanvas *canvas = GetCanvas();
  if (!canvas || !FreeClipRegion()) return false;
  HDC dc = canvas->Handle();
  if (dc && dc->hasClipping()) FSavedClipRegion = TRect::FromQt(dc->clipBoundingRect().toAlignedRect());
  return true;
}

// Selecting a clip region keeps the saved one, so that SaveClipRegion, SetClipRegion, RestoreClipRegion
// bring back the clipping from before.
bool TfmeCustomControl::SetClipRegion(int left, int top, int right, int bottom) {
  TCanvas *canvas = GetCanvas();
  if (!canvas || !canvas->Handle()) return false;
  const TRect r(left, top, right, bottom);
  canvas->SelectClipRect(&r);
  return true;
}

bool TfmeCustomControl::RestoreClipRegion() {
  TCanvas *canvas = GetCanvas();
  if (!canvas || !canvas->Handle()) return false;
  canvas->SelectClipRect(FSavedClipRegion ? &*FSavedClipRegion : nullptr);
  return true;
}

// ---- Painting ----

bool TfmeCustomControl::PaintBackBuffer() {
  if (FBackBuffer.IsNull()) return false;
  FitBackBuffer();
  TCanvas *canvas = GetCanvas();
  canvas->Lock();
  struct TUnlock {
    TCanvas *Canvas;
    ~TUnlock() { Canvas->Unlock(); }
  } unlock{canvas};
  if (FBackErase) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(ClientRect());
  }
  DoPaintPre();
  ClipToWorkspace(canvas);
  DoPaint();
  UnclipCanvas(canvas);
  DoPaintPost();
  return true;
}

void TfmeCustomControl::WMPaint(TMessage &Message) {
  auto report = [this](const QString &message) {
    TCustomForm *form = GetParentForm();
    MessageTools::OutputDebugText(QStringLiteral("TfmeCustomControl::WMPaint (") + Name() +
                                  (form ? form->Name() : QString()) + QStringLiteral("): ") + message);
  };
  try {
    if (IsUpdating() || !GetCanvas()) return;
    auto *painter = reinterpret_cast<QPainter *>(Message.WParam);
    // The picture is painted at the density of the device it goes to (a screen scaled by 1.5 or 2 shows
    // that many pixels for each of the frame's), so text and icons are drawn there, not enlarged from 1x.
    const QPaintDevice *device = painter ? painter->device() : nullptr;
    FBackBuffer->SetDevicePixelRatio(device              ? device->devicePixelRatio()
                                     : HandleAllocated() ? Handle()->devicePixelRatio()
                                                         : FBackBuffer->DevicePixelRatio());
    if (!PaintBackBuffer()) return;
    if (!painter) {
      // Asked to paint without a context: the window paints again on its own.
      Invalidate();
      return;
    }
    const qreal ratio = FBackBuffer->DevicePixelRatio();
    painter->drawImage(QRectF(0, 0, Width(), Height()), FBackBuffer->Image(),
                       QRectF(0, 0, Width() * ratio, Height() * ratio));
    PaintControls(*painter);
  } catch (const Exception &e) {
    report(e.Message().isEmpty() ? QStringLiteral("Unknown cause") : e.Message());
  } catch (const std::exception &e) {
    report(*e.what() ? QString::fromUtf8(e.what()) : QStringLiteral("Unknown cause"));
  } catch (...) {
    report(QStringLiteral("Unknown cause"));
  }
}

void TfmeCustomControl::PaintTo(HDC dc, int x, int y) {
  if (!dc) return;
  dc->save();
  dc->translate(x, y);
  dc->setClipRect(QRect(0, 0, Width(), Height()), dc->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  Perform(WM_ERASEBKGND, WPARAM(dc));
  Perform(WM_PAINT, WPARAM(dc));
  dc->restore();
}

// ---- Life cycle reactions ----

void TfmeCustomControl::Loaded() {
  TFrame::Loaded();
  HookParentForm();
  Remeasure();
}

void TfmeCustomControl::SetParent(TWinControl *parent) {
  const bool wasHooked = FHookedFormWindow != nullptr;
  if (wasHooked) UnhookParentForm();
  TFrame::SetParent(parent);
  if (wasHooked) HookParentForm();
}

void TfmeCustomControl::DoEnter() {
  Redraw();
  TFrame::DoEnter();
}

void TfmeCustomControl::DoExit() {
  Redraw();
  TFrame::DoExit();
}

void TfmeCustomControl::Resize() {
  if (FResizeGuard == 0) Remeasure();
  TFrame::Resize();
  if (FResizeGuard == 0) {
    ++FResizeGuard;
    Realign();
    --FResizeGuard;
  }
}

// ---- Message routing ----

void TfmeCustomControl::WndProc(TMessage &Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      WMGetDlgCode(Message);
      return;
    case WM_DROPFILES:
      WMDropFiles(Message);
      return;
    case WM_MOUSEMOVE:
      WMMouseMove(Message);
      break;
    case WM_MOUSELEAVE:
      WMMouseLeave(Message);
      break;
    case WM_CONTEXTMENU:
      WMContextMenu(Message);
      break;
    case WM_SETFOCUS:
      WMSetFocus(Message);
      break;
    case WM_KILLFOCUS:
      WMKillFocus(Message);
      break;
    case CM_FONTCHANGE:
      CMFontChange(Message);
      break;
    case CM_FONTCHANGED:
      CMFontChanged(Message);
      break;
    case CM_SHOWINGCHANGED:
      CMShowingChanged(Message);
      break;
    case CM_ENABLEDCHANGED:
      CMEnabledChanged(Message);
      break;
    case CM_VISIBLECHANGED:
      CMVisibleChanged(Message);
      break;
    case CM_COLORCHANGED:
      CMColorChanged(Message);
      break;
    case CM_CURSORCHANGED:
      CMCursorChanged(Message);
      break;
    default:
      break;
  }
  // WM_PAINT, WM_ERASEBKGND and CM_HINTSHOW reach their handlers through the dispatcher below.
  TFrame::WndProc(Message);
}

void TfmeCustomControl::Dispatch(TMessage &Message) {
  switch (Message.Msg) {
    case CM_DIALOGKEY:
      CMDialogKey(Message);
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(Message);
      return;
    case CM_FOCUSCHANGED:
      CMFocusChanged(Message);
      return;
    case CM_DESIGNHITTEST:
      CMDesignHitTest(Message);
      return;
    case CM_CONTROLLISTCHANGE:
      CMControlListChange(Message);
      return;
    case CM_CHILDKEY:
      CMChildKey(Message);
      return;
    case CM_CONTROLCHANGE:
      CMControlChange(Message);
      return;
    case CM_HINTSHOWPAUSE:
      CMHintShowPause(Message);
      return;
    case CN_COMMAND:
      CNCommand(Message);
      return;
    default:
      TFrame::Dispatch(Message);
      return;
  }
}

void TfmeCustomControl::CMFontChange(TMessage &) {
  RemeasureAndRealign();
}

void TfmeCustomControl::CMFontChanged(TMessage &) {
  RemeasureAndRealign();
}

void TfmeCustomControl::CMShowingChanged(TMessage &) {
  RemeasureAndRealign();
}

void TfmeCustomControl::CMEnabledChanged(TMessage &) {
  Redraw();
}

void TfmeCustomControl::CMVisibleChanged(TMessage &) {}
void TfmeCustomControl::CMColorChanged(TMessage &) {}
void TfmeCustomControl::CMCursorChanged(TMessage &) {}

// The result stays what the message came with (0 from the window; a descendant may have set its own).
void TfmeCustomControl::WMGetDlgCode(TMessage &Message) {
  if (OnGetDlgCode) OnGetDlgCode(this, Message.Result);
}

void TfmeCustomControl::WMMouseMove(TMessage &) {
  if (FMouseInside) return;
  FMouseInside = true;
  // The window layer reports the leaving of the window by itself (WM_MOUSELEAVE); nothing to ask for.
  TMessage enter{CM_MOUSEENTER, 0, 0, 0};
  DoMouseEnter(enter);
}

void TfmeCustomControl::WMMouseLeave(TMessage &Message) {
  FMouseInside = false;
  DoMouseLeave(Message);
}

void TfmeCustomControl::DoMouseEnter(TMessage &) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TfmeCustomControl::DoMouseLeave(TMessage &) {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TfmeCustomControl::WMEraseBkgnd(TMessage &Message) {
  Message.Result = 1;  // the back buffer covers everything
}

void TfmeCustomControl::CMChildKey(TMessage &) {}
void TfmeCustomControl::CMDialogKey(TMessage &) {}
void TfmeCustomControl::CMDialogChar(TMessage &) {}
void TfmeCustomControl::CMFocusChanged(TMessage &) {}
void TfmeCustomControl::CNCommand(TMessage &) {}
void TfmeCustomControl::WMDropFiles(TMessage &) {}
void TfmeCustomControl::WMContextMenu(TMessage &) {}
void TfmeCustomControl::CMControlListChange(TMessage &) {}
void TfmeCustomControl::CMControlChange(TMessage &) {}

void TfmeCustomControl::CMDesignHitTest(TMessage &Message) {
  Message.Result = 0;
}

void TfmeCustomControl::WMSetFocus(TMessage &) {
  Redraw();
}

void TfmeCustomControl::WMKillFocus(TMessage &) {
  Redraw();
}

void TfmeCustomControl::CMHintShowPause(TMessage &Message) {
  if (OnCMHintShowPause) OnCMHintShowPause(this, Message);
}

void TfmeCustomControl::CMHintShow(TMessage &Message) {
  auto *info = reinterpret_cast<THintInfo *>(Message.LParam);
  if (!FShowCustomHint || !FHintInfo || !info) {
    TFrame::CMHintShow(Message);
    return;
  }
  if (OnCMHintShow) OnCMHintShow(this, Message);
  TRect cursorRect(0, 0, 0, 0);
  FHintInfo->Data = nullptr;
  DoShowHint(info->CursorPos, cursorRect, FHintInfo->Data);
  info->CursorRect = cursorRect;
  info->HintData = FHintInfo;
  info->HintWindowClass = [] { return new TCustomFrameHintWindow(nullptr); };
  if (info->HintStr.isEmpty() && !cursorRect.IsEmpty()) info->HintStr = QStringLiteral(" ");
  Message.Result = cursorRect.Contains(info->CursorPos) ? 0 : 1;
}

// ---- Parent-form hook ----

void TfmeCustomControl::ParentFormWndProc(TMessage &) {}

void TfmeCustomControl::HookParentForm() {
  if (FHookedFormWindow) return;
  TCustomForm *form = GetParentForm();
  if (!form) return;
  FHookedFormWindow = form;
  if (!GenericTools::SetWindowSubclass(form, &TfmeCustomControl::ParentFormSubclassProc, uintptr_t(this), 0))
    FHookedFormWindow = nullptr;
}

void TfmeCustomControl::UnhookParentForm() {
  if (FHookedFormWindow &&
      GenericTools::RemoveWindowSubclass(FHookedFormWindow, &TfmeCustomControl::ParentFormSubclassProc,
                                         uintptr_t(this)))
    FHookedFormWindow = nullptr;
}

LRESULT TfmeCustomControl::ParentFormSubclassProc(TControl *window, TMessage &message, uintptr_t idSubclass,
                                                  uintptr_t) {
  auto *frame = reinterpret_cast<TfmeCustomControl *>(idSubclass);
  if (frame && window && window == frame->FHookedFormWindow) {
    if (frame->GetParentForm() != window) {
      // An ancestor of the frame was moved away from this form: the frame no longer listens here.
      frame->UnhookParentForm();
    } else {
      TMessage record{message.Msg, message.WParam, message.LParam, 0};
      frame->ParentFormWndProc(record);
      if (message.Msg == WM_DESTROY) frame->UnhookParentForm();
    }
  }
  return DefSubclassProc(window, message);
}

// ---- Hint windows ----

void TCustomFrameHintWindow::ActivateHintData(const TRect &rect, const QString &hint, void *data) {
  FHintInfo = static_cast<TCustomFrameHintInfo *>(data);
  int left = rect.Left, top = rect.Top, width = 0, height = 0;
  if (FHintInfo && FHintInfo->Frame)
    FHintInfo->Frame->DoMeasureHint(Canvas(), left, top, width, height, FHintInfo->Data);
  // The hint window adds 4 pixels to the height when it shows; the measured height is what it gets.
  THintWindow::ActivateHintData(TRect(left, top, left + width, top + height - 4), hint, data);
}

void TCustomFrameHintWindow::Paint() {
  if (FHintInfo && FHintInfo->Frame)
    FHintInfo->Frame->DoPaintHint(Canvas(), ClientWidth(), ClientHeight(), FHintInfo->Data);
}

void TCustomFrameHintWindow::NCPaint(TCanvas &) {}

void TQVHintWindow::Paint() {
  TCanvas *c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clQVHintBk);
  c->FillRect(r);
  r.Left += 2;
  r.Top += 2;
  c->Font()->SetColor(clQVHintText);
  c->Brush()->SetStyle(bsClear);
  DrawCanvasTextW(*c, Caption(), &r, DT_WORDBREAK | DT_NOPREFIX);
}

// The window layer paints the border over the finished client picture, so only the outline is drawn.
void TQVHintWindow::NCPaint(TCanvas &canvas) {
  canvas.Pen()->SetStyle(psSolid);
  canvas.Pen()->SetColor(clQVBtnShadow);
  canvas.Brush()->SetStyle(bsClear);
  canvas.Rectangle(0, 0, Width(), Height());
}
