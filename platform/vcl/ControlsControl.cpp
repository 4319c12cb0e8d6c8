// TControl: bounds pipeline, align requests, messages and their posting, mouse routing, painting of
// graphic controls, hints and per-control timers.
#include "vcl/Controls.h"

#include <QCoreApplication>
#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

#include "vcl/ControlsInternal.h"

using namespace ControlsInternal;

// ---------------------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent *AOwner) : TComponent(AOwner), FConstraints(this) {
  WindowProc = [this](TMessage &m) { WndProc(m); };
  FFont.OnChange = [this] {
    if (!FApplyingParentFont) FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  FDestroying = true;
  FActionLink.reset();
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  NotifyControlDestroyed(this);
  if (FParent) FParent->RemoveControl(this);
  FParent = nullptr;
}

void TControl::SetParent(TWinControl *parent) {
  if (parent == FParent) return;
  if (parent == this) throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
  if (FParent) FParent->RemoveControl(this);
  if (parent) {
    parent->InsertControl(this);
    if (FParentFont) ParentFontChanged();
    if (FParentColor) ParentColorChanged();
  }
}

void TControl::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (OnConstrainedResize) OnConstrainedResize(this, MinWidth, MinHeight, MaxWidth, MaxHeight);
}

bool TControl::CanResize(int &newWidth, int &newHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, newWidth, newHeight, resize);
  return resize;
}

bool TControl::CanAutoSize(int &, int &) {
  return false;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  int minWidth = FConstraints.MinWidth(), minHeight = FConstraints.MinHeight();
  int maxWidth = FConstraints.MaxWidth(), maxHeight = FConstraints.MaxHeight();
  ConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
  TSizeConstraints::Limit(width, height, minWidth, minHeight, maxWidth, maxHeight);
  if ((width != FWidth || height != FHeight) && !CanResize(width, height)) {
    width = FWidth;
    height = FHeight;
  }
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  const bool sized = width != FWidth || height != FHeight;
  if (!IsWindowed() && FParent) FParent->Invalidate();
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  UpdateNative();
  if (!IsWindowed() && FParent) FParent->Invalidate();
  RequestAlign();
  if (sized) Perform(WM_SIZE, 0, MakeLParam(width, height));
  if (sized) SafeCall([this] { Resize(); });
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::RequestAlign() {
  if (FParent && !FDestroying) FParent->Realign(this);
}

void TControl::SetAlign(TAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors) {
  FAnchors = anchors;
}

void TControl::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  if (value) AdjustSize();
}

void TControl::AdjustSize() {
  if (!FAutoSize || IsLoading() || FAutoSizing > 0 || FDestroying) return;
  // The alignment decides the side its parent gives: a row at the top or bottom sizes its height only, a
  // column at the left or right its width only, a client control neither.
  if (FAlign == alClient) return;
  int w = FWidth, h = FHeight;
  ++FAutoSizing;
  if (CanAutoSize(w, h)) {
    if (FAlign == alTop || FAlign == alBottom) w = FWidth;
    if (FAlign == alLeft || FAlign == alRight) h = FHeight;
    SetBounds(FLeft, FTop, w, h);
  }
  --FAutoSizing;
}

void TControl::ChangeScale(int M, int D) {
  if (M == D || D == 0) return;
  const int x = MulDiv(FLeft, M, D), y = MulDiv(FTop, M, D);
  const int w = (FControlStyle & csFixedWidth) ? FWidth : MulDiv(FLeft + FWidth, M, D) - x;
  const int h = (FControlStyle & csFixedHeight) ? FHeight : MulDiv(FTop + FHeight, M, D) - y;
  FConstraints.SetMinWidth(MulDiv(FConstraints.MinWidth(), M, D));
  FConstraints.SetMinHeight(MulDiv(FConstraints.MinHeight(), M, D));
  FConstraints.SetMaxWidth(MulDiv(FConstraints.MaxWidth(), M, D));
  FConstraints.SetMaxHeight(MulDiv(FConstraints.MaxHeight(), M, D));
  SetBounds(x, y, w, h);
  if (!FParentFont) {
    FApplyingParentFont = true;  // scaling keeps the font the control's own
    FFont.SetHeight(MulDiv(FFont.Height(), M, D));
    FApplyingParentFont = false;
  }
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  VisibleChanging();
  FVisible = value;
  UpdateNative();
  Perform(CM_VISIBLECHANGED, value);
  if (IsWindowed()) Perform(CM_SHOWINGCHANGED);
  if (FParent) {
    FParent->Invalidate();
    RequestAlign();
  }
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (FParent) return FParent->Showing();
  const auto *win = dynamic_cast<const TWinControl *>(this);
  return win && win->HandleAllocated() && win->FHandle->isVisible();
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateNative();
  Perform(CM_ENABLEDCHANGED);
  Invalidate();
}

void TControl::SetText(const QString &text) {
  if (text == GetText()) return;
  FText = text;
  TextChanged();
  Perform(CM_TEXTCHANGED);
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetColor(TColor color) {
  FParentColor = false;
  if (color == FColor) return;
  FColor = color;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  FParentColor = value;
  if (value && FParent) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParent || !FParentColor) return;
  FColor = FParent->Color();
  ColorChanged();
}

void TControl::ColorChanged() {
  Perform(CM_COLORCHANGED);
  Invalidate();
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value && FParent) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParent || !FParentFont) return;
  FApplyingParentFont = true;
  FFont.Assign(*FParent->Font());
  FApplyingParentFont = false;
}

void TControl::FontChanged() {
  Perform(CM_FONTCHANGED);
  if (FAutoSize) AdjustSize();
  Invalidate();
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool value) {
  FParentShowHint = value;
  if (value && FParent) FShowHint = FParent->ShowHint();
}

void TControl::SetPopupMenu(TPopupMenu *menu) {
  if (menu == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent *component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
  if (operation == opRemove && component && component == Action()) SetAction(nullptr);
}

TBasicAction *TControl::Action() const {
  return FActionLink ? FActionLink->Action() : nullptr;
}

void TControl::SetAction(TBasicAction *action) {
  AssignClientAction<TControlActionLink>(
      this, FActionLink, action, [this] { return CreateActionLink(); },
      [this](TBasicAction *sender, bool checkDefaults) { ActionChange(sender, checkDefaults); });
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() {
  return std::make_unique<TControlActionLink>(this);
}

void TControl::ActionChange(TObject *Sender, bool CheckDefaults) {
  auto *action = dynamic_cast<TCustomAction *>(Sender);
  if (!action) return;
  if (!CheckDefaults || Caption().isEmpty() || Caption() == Name()) SetCaption(action->Caption());
  if (!CheckDefaults || Enabled()) SetEnabled(action->Enabled());
  if (!CheckDefaults || Hint().isEmpty()) SetHint(action->Hint());
  if (!CheckDefaults || Visible()) SetVisible(action->Visible());
  if (!CheckDefaults || FHelpContext == 0) FHelpContext = action->HelpContext();
  if (!CheckDefaults || FHelpKeyword.isEmpty()) FHelpKeyword = action->HelpKeyword();
  if (!CheckDefaults) FHelpType = action->HelpType();
  // The click runs the action's execute from now on (an own OnClick assigned later runs instead).
  if (!CheckDefaults) OnClick = nullptr;
}

bool TControlActionLink::IsHelpContextLinked() const {
  return TActionLink::IsHelpContextLinked() && FClient->HelpContext() == CustomAction()->HelpContext();
}
bool TControlActionLink::IsHelpLinked() const {
  return TActionLink::IsHelpLinked() && FClient->HelpKeyword() == CustomAction()->HelpKeyword() &&
         FClient->HelpType() == CustomAction()->HelpType();
}
void TControlActionLink::SetHelpContext(THelpContext value) {
  if (IsHelpContextLinked()) FClient->SetHelpContext(value);
}
void TControlActionLink::SetHelpKeyword(const QString &value) {
  if (IsHelpLinked()) FClient->SetHelpKeyword(value);
}
void TControlActionLink::SetHelpType(THelpType value) {
  if (IsHelpLinked()) FClient->SetHelpType(value);
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TControl::SetCursor(TCursor cursor) {
  FCursor = cursor;
  Perform(CM_CURSORCHANGED);
  if (auto *win = dynamic_cast<TWinControl *>(this)) {
    win->ApplyCursor();
  } else if (FParent && FParent->FHoverChild.data() == this) {
    FParent->ApplyCursor();
  }
}

Qt::CursorShape CursorToQt(TCursor cursor) {
  switch (cursor) {
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNS:
    case crVSplit:
      return Qt::SizeVerCursor;
    case crSizeWE:
    case crHSplit:
      return Qt::SizeHorCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    case crNo:
      return Qt::ForbiddenCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crDefault:
    case crArrow:
      break;
  }
  return Qt::ArrowCursor;
}

TPoint GetCursorPos() {
  return TPoint::FromQt(QCursor::pos());
}

bool SetCursorPos(int X, int Y) {
  QCursor::setPos(X, Y);
  return true;
}

namespace {
TMouse TheMouse;
}
TMouse *Mouse = &TheMouse;

void TWinControl::ApplyCursor() {
  if (!FHandle) return;
  TCursor cursor = Cursor();
  if (FHoverChild && !FHoverChild->IsWindowed() && FHoverChild->Cursor() != crDefault)
    cursor = FHoverChild->Cursor();
  for (auto &[widget, native] : FNativeCursors) {
    if (widget) widget->setCursor(cursor == crDefault ? native : QCursor(CursorToQt(cursor)));
  }
}

TPoint TControl::ClientToParentWindow(const TPoint &p) const {
  if (IsWindowed() || !FParent) return p;
  return TPoint(p.X + FLeft, p.Y + FTop);
}

TPoint TControl::ClientToScreen(const TPoint &p) const {
  TPoint q(p.X + ClientOffset().X, p.Y + ClientOffset().Y);
  const TControl *c = this;
  while (c) {
    if (!c->FParent) {
      const auto *win = dynamic_cast<const TWinControl *>(c);
      if (win && win->HandleAllocated()) return TPoint::FromQt(win->FHandle->mapToGlobal(q.ToQt()));
      return TPoint(q.X + c->FLeft, q.Y + c->FTop);
    }
    q = TPoint(q.X + c->FLeft, q.Y + c->FTop);
    c = c->FParent;
  }
  return q;
}

TPoint TControl::ScreenToClient(const TPoint &p) const {
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  return TPoint(p.X - origin.X, p.Y - origin.Y);
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  if (FilterControlMessage(this, m)) return m.Result;
  if (WindowProc) WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage &Message) {
  Dispatch(Message);
}

void TControl::DeliverMessage(TMessage &Message) {
  // A windowed control filtered the message already, before its subclass procedures.
  if (!IsWindowed() && FilterControlMessage(this, Message)) return;
  if (WindowProc) WindowProc(Message);
}

LRESULT TControl::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m{msg, wParam, lParam, 0};
  DeliverMessage(m);
  return m.Result;
}

void TControl::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  QCoreApplication::postEvent(this, new TPostedMessage(TMessage{msg, wParam, lParam, 0}));
}

bool TControl::event(QEvent *e) {
  if (e->type() == kPostedMessageEvent) {
    TMessage m = static_cast<TPostedMessage *>(e)->Message;
    SafeCall([&] { DeliverMessage(m); });
    return true;
  }
  return TComponent::event(e);
}

void TControl::DefaultHandler(TMessage &) {}

void TControl::Dispatch(TMessage &m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
      DoMouseDown(m, mbLeft);
      break;
    case WM_RBUTTONDOWN:
      DoMouseDown(m, mbRight);
      break;
    case WM_MBUTTONDOWN:
      DoMouseDown(m, mbMiddle);
      break;
    case WM_LBUTTONDBLCLK:
      if (FControlStyle & csDoubleClicks) DblClick();
      m.WParam |= 0x8000;  // marks the press as the second of a double click
      DoMouseDown(m, mbLeft);
      break;
    case WM_LBUTTONUP:
      DoMouseUp(m, mbLeft);
      break;
    case WM_RBUTTONUP:
      DoMouseUp(m, mbRight);
      break;
    case WM_MBUTTONUP:
      DoMouseUp(m, mbMiddle);
      break;
    case WM_MOUSEMOVE:
      MouseMove(TShiftState(m.WParam & 0x7F), LoWordSigned(m.LParam), HiWordSigned(m.LParam));
      break;
    case CM_MOUSEENTER:
      if (!FMouseInside) {
        FMouseInside = true;
        MouseEnter();
      }
      break;
    case CM_MOUSELEAVE:
      if (FMouseInside) {
        FMouseInside = false;
        MouseLeave();
      }
      break;
    case WM_PAINT:
      WMPaint(m);
      break;
    case CM_HINTSHOW:
      CMHintShow(m);
      break;
    case CM_DIALOGKEY:
      CMDialogKey(m);
      break;
    case CM_DIALOGCHAR:
      CMDialogChar(m);
      break;
    case WM_CONTEXTMENU:
      WMContextMenu(m);
      break;
    case WM_MOUSEWHEEL:
      m.Result = DoMouseWheel(TShiftState(m.WParam & 0x7F), HiWordSigned(LPARAM(m.WParam)),
                              TPoint(LoWordSigned(m.LParam), HiWordSigned(m.LParam)))
                     ? 1
                     : 0;
      break;
    default:
      DefaultHandler(m);
      break;
  }
}

bool TControl::DoMouseWheel(TShiftState shift, int delta, const TPoint &pos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, delta, pos, handled);
  if (handled) return true;
  return delta < 0 ? DoMouseWheelDown(shift, pos) : delta > 0 ? DoMouseWheelUp(shift, pos) : false;
}

void TControl::WMContextMenu(TMessage &m) {
  const TPoint screen(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
  bool handled = false;
  if (OnContextPopup) OnContextPopup(this, ScreenToClient(screen), handled);
  if (handled) {
    m.Result = 1;
    return;
  }
  if (FPopupMenu && FPopupMenu->AutoPopup()) {
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(screen.X, screen.Y);
    m.Result = 1;
  }
}

namespace {
// Mouse messages carry the shift state in WParam (ss* flags) and the client point in LParam.
TShiftState ShiftOf(const TMessage &m) {
  return TShiftState(m.WParam & 0x7F) | ((m.WParam & 0x8000) ? ssDouble : 0);
}
}  // namespace

void TControl::DoMouseDown(TMessage &m, TMouseButton button) {
  const int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  if ((FControlStyle & csCaptureMouse) && button == mbLeft) SetMouseCapture(true);
  if ((FControlStyle & csClickEvents) && button == mbLeft) FControlState |= csClicked | csLButtonDown;
  MouseDown(button, ShiftOf(m), x, y);
}

void TControl::DoMouseUp(TMessage &m, TMouseButton button) {
  const int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
  if (button == mbLeft) {
    if (FControlStyle & csCaptureMouse) SetMouseCapture(false);
    const bool clicked = (FControlState & csClicked) && ClientRect().Contains(TPoint(x, y));
    FControlState &= ~(csClicked | csLButtonDown);
    if (clicked) Click();
  }
  MouseUp(button, ShiftOf(m), x, y);
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}

void TControl::MouseMove(TShiftState s, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, s, x, y);
}

void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}

void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Click() {
  if (OnClick) {
    OnClick(this);
  } else if (FActionLink) {
    FActionLink->Execute(this);
  }
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TControl::MouseCapture() const {
  return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool value) {
  if (value) {
    SetCaptureControl(this);
  } else if (GetCaptureControl() == this) {
    SetCaptureControl(nullptr);
  }
}

void TControl::SetControlStateFlag(TControlState flag, bool on) {
  FControlState = on ? (FControlState | flag) : (FControlState & ~flag);
}

void TControl::WMPaint(TMessage &) {}

void TControl::CMHintShow(TMessage &m) {
  m.Result = 0;
}

QString TControl::GetShortHint() const {
  const qsizetype bar = FHint.indexOf(QChar('|'));
  return bar < 0 ? FHint : FHint.left(bar);
}

void TControl::Invalidate() {
  if (FParent && FVisible) FParent->Invalidate();
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto &list = FParent->FControls;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (auto *win = dynamic_cast<TWinControl *>(this); win && win->HandleAllocated()) win->FHandle->raise();
  FParent->Invalidate();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto &list = FParent->FControls;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.insert(list.begin(), this);
  if (auto *win = dynamic_cast<TWinControl *>(this); win && win->HandleAllocated()) win->FHandle->lower();
  FParent->Invalidate();
}

TCustomForm *TControl::GetParentForm() const {
  TCustomForm *found = nullptr;
  for (const TControl *c = this; c; c = c->FParent) {
    if (auto *form = dynamic_cast<const TCustomForm *>(c)) found = const_cast<TCustomForm *>(form);
  }
  return found;
}

void TControl::Loaded() {
  TComponent::Loaded();
  if (FAutoSize) AdjustSize();
  RequestAlign();
}
