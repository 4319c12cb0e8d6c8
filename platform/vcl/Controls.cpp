// Controls: bounds pipeline, align engine, messages, mouse routing and capture, focus, keys and the
// dialog-key route, painting of windowed and graphic controls, hints, per-control timers, image lists.
#include "Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "Forms.h"
#include "Menus.h"

// ---------------------------------------------------------------------------------------------------------
// Registered messages, exceptions at event entry points, capture

UINT RegisterWindowMessage(const QString &name) {
  static QHash<QString, UINT> registered;
  const QString key = name.toUpper();
  auto it = registered.find(key);
  if (it != registered.end()) return it.value();
  const UINT id = 0xC000 + UINT(registered.size());
  registered.insert(key, id);
  return id;
}

void SafeCall(const std::function<void()> &call) {
  try {
    call();
  } catch (...) {
    HandleEventException(std::current_exception());
  }
}

namespace {

QPointer<TControl> &CaptureControl() {
  static QPointer<TControl> capture;
  return capture;
}

const QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::registerEventType());

class TPostedMessage : public QEvent {
 public:
  explicit TPostedMessage(const TMessage &m) : QEvent(kPostedMessageEvent), Message(m) {}
  TMessage Message;
};

TControl *ControlOfWidget(const QWidget *w);

}  // namespace

TControl *GetCaptureControl() {
  return CaptureControl().data();
}

void SetCaptureControl(TControl *control) {
  CaptureControl() = control;
}

TShiftState KeyboardStateToShiftState(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

namespace {
// The shift state of the input message being dispatched (none outside one); nested messages see the
// innermost.
const TShiftState *gInputShift = nullptr;

class TInputShiftScope {
 public:
  explicit TInputShiftScope(TShiftState shift) : FShift(shift), FOuter(gInputShift) { gInputShift = &FShift; }
  ~TInputShiftScope() { gInputShift = FOuter; }
  TInputShiftScope(const TInputShiftScope &) = delete;
  TInputShiftScope &operator=(const TInputShiftScope &) = delete;

 private:
  TShiftState FShift;
  const TShiftState *FOuter;
};
}  // namespace

TShiftState KeyboardStateToShiftState() {
  if (gInputShift) return *gInputShift;
  return KeyboardStateToShiftState(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = (long long)a * b;
  const long long half = std::llabs(c) / 2;
  const long long rounded = ((product < 0) != (c < 0)) ? (product - (c < 0 ? -half : half)) / c
                                                       : (product + (c < 0 ? -half : half)) / c;
  return int(rounded);
}

bool IsAccel(QChar key, const QString &caption) {
  for (int i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QChar('&')) continue;
    if (caption[i + 1] == QChar('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper() == key.toUpper();
  }
  return false;
}

WORD QtKeyToVirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return WORD('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return WORD('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return WORD(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

int VirtualKeyToQtKey(WORD key) {
  if (key >= 'A' && key <= 'Z') return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  if (key >= VK_F1 && key < VK_F1 + 24) return Qt::Key_F1 + (key - VK_F1);
  // The named keys, looked up through the one map from Qt to virtual keys.
  static const int kNamed[] = {
      Qt::Key_Backspace, Qt::Key_Tab,   Qt::Key_Return, Qt::Key_Shift,    Qt::Key_Control, Qt::Key_Alt,
      Qt::Key_Escape,    Qt::Key_Space, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End,     Qt::Key_Home,
      Qt::Key_Left,      Qt::Key_Up,    Qt::Key_Right,  Qt::Key_Down,     Qt::Key_Insert,  Qt::Key_Delete};
  for (int qtKey : kNamed) {
    if (QtKeyToVirtualKey(qtKey) == key) return qtKey;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The native window of the layer's own painted controls

class TVclWidget : public QWidget {
 public:
  TVclWidget(TWinControl *control, QWidget *parent) : QWidget(parent), FControl(control) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
  }
  void Detach() { FControl = nullptr; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    TWinControl *control = FControl;
    if (!control) return;
    SafeCall([&] {
      TMessage erase{WM_ERASEBKGND, WPARAM(&painter), 0, 0};
      control->DeliverMessage(erase);
      TMessage paint{WM_PAINT, WPARAM(&painter), 0, 0};
      control->DeliverMessage(paint);
    });
  }

 private:
  TWinControl *FControl;
};

namespace {
TControl *ControlOfWidget(const QWidget *w) {
  for (const QObject *o = w; o; o = o->parent()) {
    const QVariant v = o->property("_vcl_control");
    if (v.isValid()) return static_cast<TControl *>(v.value<QObject *>());
  }
  return nullptr;
}
}  // namespace

TControl *FindControlOfWidget(const QWidget *widget) {
  return ControlOfWidget(widget);
}

TControl *FindDragTarget(const TPoint &pos, bool allowDisabled) {
  TControl *found = FindControlOfWidget(QApplication::widgetAt(pos.ToQt()));
  if (auto *windowed = dynamic_cast<TWinControl *>(found)) {
    if (TControl *child = windowed->ControlAtPos(windowed->ScreenToClient(pos), allowDisabled, true))
      found = child;
  }
  if (found && !allowDisabled && !found->Enabled()) return nullptr;
  return found;
}

TColor DefaultColorOf(const TControl *control) {
  return control ? control->Color() : clBtnFace;
}

// ---------------------------------------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Set(int &field, int v) {
  field = std::max(0, v);
  if (FControl) FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
}

void TSizeConstraints::Limit(int &width, int &height, int minWidth, int minHeight, int maxWidth,
                             int maxHeight) {
  if (maxWidth > 0) width = std::min(width, maxWidth);
  if (maxHeight > 0) height = std::min(height, maxHeight);
  width = std::max(width, minWidth);
  height = std::max(height, minHeight);
}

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
  int w = FWidth, h = FHeight;
  ++FAutoSizing;
  if (CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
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
  const int bar = FHint.indexOf(QChar('|'));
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

// ---------------------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent *AOwner) : TControl(AOwner) {
  FControlStyle |= csAcceptsControls;
}

TWinControl::~TWinControl() {
  FDestroying = true;
  while (!FControls.empty()) delete FControls.back();
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  if (Parent()) Parent()->RemoveControl(this);
  FParent = nullptr;
  for (const auto &[id, qtId] : FTimers) killTimer(qtId);
  FTimers.clear();
  DestroyHandle();
}

void TWinControl::InsertControl(TControl *control) {
  control->FParent = this;
  FControls.push_back(control);
  if (auto *win = dynamic_cast<TWinControl *>(control)) {
    FTabList.push_back(win);
    if (HandleAllocated()) {
      if (win->HandleAllocated()) {
        win->FHandle->setParent(FHandle);
        win->UpdateNative();
      } else {
        win->CreateHandle();
      }
    }
  }
  Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 1);
  Realign();
  Invalidate();
}

void TWinControl::RemoveControl(TControl *control) {
  if (FHoverChild == control) {
    FHoverChild = nullptr;
    ApplyCursor();
  }
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
  control->FParent = nullptr;
  if (auto *win = dynamic_cast<TWinControl *>(control); win && win->HandleAllocated() && !win->FDestroying) {
    win->FHandle->hide();
    win->FHandle->setParent(nullptr);
  }
  if (!FDestroying) {
    Perform(CM_CONTROLLISTCHANGE, WPARAM(control), 0);
    Realign();
    Invalidate();
  }
}

bool TWinControl::ContainsControl(const TControl *control) const {
  for (const TControl *c = control; c; c = c->Parent()) {
    if (c == this) return true;
  }
  return false;
}

TControl *TWinControl::ControlAtPos(const TPoint &pos, bool allowDisabled, bool allowWinControls) const {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl *c = *it;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    if (!allowWinControls && c->IsWindowed()) continue;
    if (c->BoundsRect().Contains(pos)) return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage &Message) {
  const std::vector<TControl *> children = FControls;
  for (TControl *c : children) {
    if (c->WindowProc) c->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

QWidget *TWinControl::Handle() {
  if (!FHandle) CreateHandle();
  return FHandle;
}

QWidget *TWinControl::CreateHandleWidget(QWidget *parentWidget) {
  return new TVclWidget(this, parentWidget);
}

std::vector<QWidget *> TWinControl::EventWidgets() const {
  return {FHandle.data()};
}

void TWinControl::CreateHandle() {
  if (FHandle || FDestroying) return;
  QWidget *parentWidget = Parent() ? Parent()->Handle() : nullptr;
  FHandle = CreateHandleWidget(parentWidget);
  FHandle->setProperty("_vcl_control", QVariant::fromValue<QObject *>(this));
  for (QWidget *w : EventWidgets()) {
    if (w) w->installEventFilter(this);
  }
  InitializeHandle();
  FNativeCursors.clear();
  for (QWidget *w : EventWidgets()) {
    if (w)
      FNativeCursors.emplace_back(
          w, w->testAttribute(Qt::WA_SetCursor) ? w->cursor() : QCursor(Qt::ArrowCursor));
  }
  ApplyCursor();
  UpdateNative();
  for (TControl *c : FControls) {
    if (auto *win = dynamic_cast<TWinControl *>(c)) win->CreateHandle();
  }
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  const auto procs = FSubclasses;
  FSubclasses.clear();
  const TMessage destroy{WM_DESTROY, 0, 0, 0};
  for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
    if (it->first) SafeCall([&] { it->second(destroy); });
  }
  QWidget *w = FHandle;
  FHandle = nullptr;
  for (QWidget *part : EventWidgets()) {
    if (part) part->removeEventFilter(this);
  }
  w->removeEventFilter(this);
  if (auto *own = dynamic_cast<TVclWidget *>(w)) own->Detach();
  w->setProperty("_vcl_control", QVariant());
  delete w;
}

void TWinControl::UpdateNative() {
  if (!FHandle) return;
  if (Parent()) {
    FHandle->setGeometry(FLeft, FTop, FWidth, FHeight);
    FHandle->setVisible(Visible());
  } else {
    FHandle->move(FLeft, FTop);
    FHandle->resize(FWidth, FHeight);
  }
  FHandle->setEnabled(Enabled());
  FHandle->setFont(FFont.ToQt());
  if (NativePainting()) {
    QPalette pal = FHandle->palette();
    pal.setColor(QPalette::Base, ColorToQColor(Color()));
    // The font's colour while enabled; a disabled control writes in the system's grey text colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      const QColor text = ColorToQColor(group == QPalette::Disabled ? TColor(clGrayText) : FFont.Color());
      for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        pal.setColor(group, role, text);
    }
    FHandle->setPalette(pal);
  }
}

void TWinControl::FontChanged() {
  if (FHandle) FHandle->setFont(FFont.ToQt());
  for (TControl *c : FControls) c->ParentFontChanged();
  if (NativePainting()) UpdateNative();
  TControl::FontChanged();
}

void TWinControl::ColorChanged() {
  for (TControl *c : FControls) c->ParentColorChanged();
  if (NativePainting()) UpdateNative();
  TControl::ColorChanged();
}

TRect TWinControl::ClientRect() const {
  return TRect(0, 0, FWidth, FHeight);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = FWidth, oldHeight = FHeight;
  TControl::SetBounds(left, top, width, height);
  if (FWidth != oldWidth || FHeight != oldHeight) {
    ApplyAnchors(oldWidth, oldHeight);
    Realign();
  }
}

void TWinControl::ApplyAnchors(int oldWidth, int oldHeight) {
  if (IsLoading() || (oldWidth == 0 && oldHeight == 0)) return;
  const int dw = FWidth - oldWidth, dh = FHeight - oldHeight;
  for (TControl *c : std::vector<TControl *>(FControls)) {
    if (c->Align() != alNone) continue;
    const TAnchors a = c->Anchors();
    int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    if (a & akRight) (a & akLeft) ? w += dw : l += dw;
    if (a & akBottom) (a & akTop) ? h += dh : t += dh;
    if (!(a & (akLeft | akRight))) l += dw / 2;
    if (!(a & (akTop | akBottom))) t += dh / 2;
    c->SetBounds(l, t, w, h);
  }
}

void TWinControl::AdjustClientRect(TRect &) const {}

void TWinControl::ChangeScale(int M, int D) {
  if (M == D || D == 0) return;
  DisableAlign();
  for (TControl *c : std::vector<TControl *>(FControls)) c->ChangeScale(M, D);
  TControl::ChangeScale(M, D);
  EnableAlign();
}

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0 && FAlignPending) Realign();
}

void TWinControl::Realign(TControl *control) {
  if (FDestroying) return;
  if (FAlignLevel > 0 || IsLoading() || (FControlState & csAligning)) {
    if (!(FControlState & csAligning)) {
      FAlignPending = true;
      if (control) FAlignControl = control;
    }
    return;
  }
  FAlignPending = false;
  if (!control) control = FAlignControl.data();
  FAlignControl = nullptr;
  FControlState |= csAligning;
  TRect rect = ClientRect();
  SafeCall([&] { AlignControls(control, rect); });
  FControlState &= ~csAligning;
  if (AutoSize()) AdjustSize();
}

void TWinControl::AlignControls(TControl *control, TRect &rect) {
  AdjustClientRect(rect);
  auto place = [&](TAlign align) {
    std::vector<TControl *> list;
    for (TControl *c : FControls) {
      if (c->Align() == align && c->Visible()) list.push_back(c);
    }
    // The order of the stack follows the children's current positions; on a tie the control that asked
    // for the alignment goes first, else the older one.
    auto key = [align](const TControl *c) {
      switch (align) {
        case alTop:
          return c->Top();
        case alBottom:
          return -(c->Top() + c->Height());
        case alLeft:
          return c->Left();
        case alRight:
          return -(c->Left() + c->Width());
        default:
          return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](const TControl *a, const TControl *b) {
      if (key(a) != key(b)) return key(a) < key(b);
      return a == control && b != control;
    });
    for (TControl *c : list) {
      switch (align) {
        case alTop:
          c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
          rect.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
          rect.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
          rect.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
          rect.Right -= c->Width();
          break;
        case alClient:
          c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
          break;
        default:
          break;
      }
    }
  };
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
}

bool TWinControl::CanAutoSize(int &newWidth, int &newHeight) {
  TRect client = ClientRect();
  AdjustClientRect(client);
  const int extraW = FWidth - client.Width(), extraH = FHeight - client.Height();
  int stackW = 0, stackH = 0, freeW = 0, freeH = 0;
  bool anyW = false, anyH = false;
  for (TControl *c : FControls) {
    if (!c->Visible()) continue;
    switch (c->Align()) {
      case alTop:
      case alBottom:
        stackH += c->Height();
        anyH = true;
        break;
      case alLeft:
      case alRight:
        stackW += c->Width();
        anyW = true;
        break;
      case alNone:
        freeW = std::max(freeW, c->Left() + c->Width() - client.Left);
        freeH = std::max(freeH, c->Top() + c->Height() - client.Top);
        anyW = anyH = true;
        break;
      default:
        break;
    }
  }
  if (anyW) newWidth = std::max(stackW, freeW) + extraW;
  if (anyH) newHeight = std::max(stackH, freeH) + extraH;
  return anyW || anyH;
}

void TWinControl::Loaded() {
  TControl::Loaded();
  Realign();
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto &list = Parent()->FTabList;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (!Parent()) return;
  auto &list = Parent()->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  order = std::clamp(order, 0, int(list.size()));
  list.insert(list.begin() + order, this);
}

bool TWinControl::CanFocus() const {
  for (const TControl *c = this; c; c = c->Parent()) {
    if (!c->Visible() || !c->Enabled()) return false;
  }
  return true;
}

bool TWinControl::Focused() const {
  return FHandle && FHandle->hasFocus();
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
  QWidget *w = Handle();
  if (w->focusProxy()) w = w->focusProxy();
  if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::StrongFocus);
  w->setFocus(Qt::OtherFocusReason);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl *> &list) const {
  for (TWinControl *c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl *TWinControl::FindNextControl(TWinControl *current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl *> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto it = std::find(list.begin(), list.end(), current);
  int start = it == list.end() ? (goForward ? int(list.size()) - 1 : 0) : int(it - list.begin());
  const int n = int(list.size());
  for (int step = 1; step <= n; ++step) {
    const int i = ((start + (goForward ? step : -step)) % n + n) % n;
    TWinControl *c = list[size_t(i)];
    if (c == current) break;
    if (checkTabStop && !c->TabStop()) continue;
    if (checkParent && c->Parent() != this) continue;
    if (c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl *current, bool goForward, bool checkTabStop) {
  if (TWinControl *next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

bool TWinControl::SetWindowSubclass(QObject *id, TSubclassProc proc) {
  if (!id || !proc) return false;
  RemoveWindowSubclass(id);
  FSubclasses.emplace_back(id, std::move(proc));
  return true;
}

bool TWinControl::RemoveWindowSubclass(QObject *id) {
  const auto before = FSubclasses.size();
  FSubclasses.erase(
      std::remove_if(FSubclasses.begin(), FSubclasses.end(),
                     [id](const auto &entry) { return entry.first.data() == id || !entry.first; }),
      FSubclasses.end());
  return FSubclasses.size() != before;
}

void TWinControl::DeliverMessage(TMessage &Message) {
  if (FilterControlMessage(this, Message)) return;
  if (!FSubclasses.empty()) {
    const auto procs = FSubclasses;  // a procedure may remove itself
    for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
      if (it->first) it->second(Message);
    }
  }
  TControl::DeliverMessage(Message);
}

bool TWinControl::SetTimer(int id, int milliseconds) {
  KillTimer(id);
  const int qtId = startTimer(std::max(1, milliseconds));
  if (qtId == 0) return false;
  FTimers[id] = qtId;
  return true;
}

bool TWinControl::KillTimer(int id) {
  auto it = FTimers.find(id);
  if (it == FTimers.end()) return false;
  killTimer(it->second);
  FTimers.erase(it);
  return true;
}

void TWinControl::timerEvent(QTimerEvent *e) {
  for (const auto &[id, qtId] : FTimers) {
    if (qtId == e->timerId()) {
      const int ourId = id;
      SafeCall([&] { SendMessage(WM_TIMER, WPARAM(ourId)); });
      return;
    }
  }
  TControl::timerEvent(e);
}

void TWinControl::Invalidate() {
  FInvalid = true;
  if (FHandle) FHandle->update();
}

void TWinControl::Update() {
  if (FHandle && FInvalid && FHandle->isVisible()) FHandle->repaint();
  FInvalid = false;
}

QImage TWinControl::PaintToImage() {
  QWidget *w = Handle();
  return w->grab().toImage();
}

void TWinControl::Dispatch(TMessage &m) {
  switch (m.Msg) {
    case WM_KEYDOWN: {
      WORD key = WORD(m.WParam);
      KeyDown(key, TShiftState(m.LParam));
      m.WParam = key;
      break;
    }
    case WM_KEYUP: {
      WORD key = WORD(m.WParam);
      KeyUp(key, TShiftState(m.LParam));
      m.WParam = key;
      break;
    }
    case WM_CHAR: {
      QChar ch(char16_t(m.WParam));
      KeyPress(ch);
      m.WParam = ch.unicode();
      break;
    }
    case CM_ENTER:
      DoEnter();
      break;
    case CM_EXIT:
      DoExit();
      break;
    case WM_ERASEBKGND:
      WMEraseBkgnd(m);
      break;
    case WM_GETDLGCODE:
      m.Result = DefaultDlgCode();
      break;
    case CM_FOCUSCHANGED:
      Broadcast(m);
      break;
    case CM_CHILDKEY:
      if (Parent()) Parent()->WindowProc(m);
      break;
    default:
      TControl::Dispatch(m);
      break;
  }
}

void TWinControl::KeyDown(WORD &key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD &key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(QChar &key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMDialogKey(TMessage &m) {
  Broadcast(m);
}

void TWinControl::CMDialogChar(TMessage &m) {
  Broadcast(m);
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  if (!dc) return;
  QWidget *w = Handle();
  const bool wasCopying = (FControlState & csPaintCopy) != 0;
  SetControlStateFlag(csPaintCopy, true);
  struct Reset {
    TWinControl *control;
    bool was;
    ~Reset() { control->SetControlStateFlag(csPaintCopy, was); }
  } reset{this, wasCopying};
  dc->save();
  dc->setClipRect(QRect(x, y, FWidth, FHeight), dc->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  w->render(dc, QPoint(x, y), QRegion(), QWidget::DrawChildren);
  dc->restore();
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      // The start-up's monitors when there are, else Qt's primary screen.
      if (const TMonitor *primary = Screen ? Screen->PrimaryMonitor() : nullptr) {
        const TRect r = primary->BoundsRect();
        return index == SM_CXSCREEN ? r.Width() : r.Height();
      }
      const QScreen *screen = QGuiApplication::primaryScreen();
      if (!screen) return 0;
      return index == SM_CXSCREEN ? screen->geometry().width() : screen->geometry().height();
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHTHUMB:
      return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    default:
      return 0;
  }
}

void TWinControl::SetWindowRegion(const QRegion &region) {
  QWidget *w = Handle();
  if (region.isEmpty()) {
    w->clearMask();
  } else {
    w->setMask(region);
  }
}

void TWinControl::WMEraseBkgnd(TMessage &m) {
  auto *painter = reinterpret_cast<QPainter *>(m.WParam);
  if (painter) painter->fillRect(QRect(0, 0, FWidth, FHeight), ColorToQColor(Color()));
  m.Result = 1;
}

void TWinControl::WMPaint(TMessage &m) {
  FInvalid = false;
  if (auto *painter = reinterpret_cast<QPainter *>(m.WParam)) PaintHandler(*painter);
}

void TWinControl::PaintHandler(QPainter &painter) {
  PaintWindow(painter);
  PaintControls(painter);
}

void TWinControl::PaintWindow(QPainter &) {}

void TWinControl::PaintControls(QPainter &painter) {
  for (TControl *c : std::vector<TControl *>(FControls)) {
    if (c->IsWindowed() || !c->Visible()) continue;
    painter.save();
    painter.translate(c->Left(), c->Top());
    painter.setClipRect(QRect(0, 0, c->Width(), c->Height()), Qt::IntersectClip);
    TMessage m{WM_PAINT, WPARAM(&painter), 0, 0};
    c->WindowProc(m);
    painter.restore();
  }
}

TPoint TWinControl::MapFromWatched(QObject *watched, const QPoint &pos) const {
  auto *w = qobject_cast<QWidget *>(watched);
  const QPoint inHandle = !w || w == FHandle || !FHandle ? pos : w->mapTo(FHandle, pos);
  return TPoint(inHandle.x() - ClientOffset().X, inHandle.y() - ClientOffset().Y);
}

bool TWinControl::eventFilter(QObject *watched, QEvent *event) {
  if (FDestroying || !FHandle) return false;
  bool consumed = false;
  SafeCall([&] { consumed = HandleEvent(watched, event); });
  return consumed;
}

bool TWinControl::HandleMouse(QObject *watched, QMouseEvent *e, UINT msg) {
  const TPoint p = MapFromWatched(watched, e->position().toPoint());
  TControl *target = this;
  TPoint local = p;
  TControl *capture = GetCaptureControl();
  const bool own = watched == FHandle.data();
  if (capture && capture != this && !capture->IsWindowed() && capture->Parent() == this) {
    target = capture;
  } else if (!capture && own) {
    TControl *child = ControlAtPos(p, false, false);
    if (child) target = child;
    if (msg == WM_MOUSEMOVE && child != FHoverChild.data()) {
      if (FHoverChild) FHoverChild->Perform(CM_MOUSELEAVE);
      FHoverChild = child;
      ApplyCursor();
      if (child) child->Perform(CM_MOUSEENTER);
    }
  }
  if (target != this) local = TPoint(p.X - target->Left(), p.Y - target->Top());
  if (Application) Application->HintMouseMessage(target, local);
  const TShiftState shift = KeyboardStateToShiftState(e->modifiers(), e->buttons());
  TInputShiftScope scope(shift);
  if (msg == WM_MOUSEMOVE) {
    target->SendMessage(WM_MOUSEMOVE, shift, MakeLParam(local.X, local.Y));
    return false;
  }
  UINT m = msg;
  if (e->button() == Qt::RightButton) m += WM_RBUTTONDOWN - WM_LBUTTONDOWN;
  if (e->button() == Qt::MiddleButton) m += WM_MBUTTONDOWN - WM_LBUTTONDOWN;
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && Application) Application->CancelHint();
  target->SendMessage(m, shift, MakeLParam(local.X, local.Y));
  return false;
}

bool TWinControl::KeepEventInControl(QObject *watched, QEvent *event) {
  // Qt hands a key or mouse event its widget ignores on to the parent widget, which belongs to another
  // control here: that control would see it a second time. The widget gets the event itself, and it goes
  // no further.
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || !w->parentWidget() || ControlOfWidget(w->parentWidget()) == this) return false;
  static_cast<QObject *>(w)->event(event);  // no filters, no passing on to the parent
  event->accept();                          // Qt passes an ignored key on even when a filter has taken it
  return true;
}

bool TWinControl::HandleKey(QKeyEvent *e, bool down) {
  WORD key = QtKeyToVirtualKey(e->key());
  const TShiftState shift =
      KeyboardStateToShiftState(e->modifiers()) | (e->key() == Qt::Key_Backtab ? ssShift : 0);
  TInputShiftScope scope(shift | KeyboardStateToShiftState(Qt::NoModifier, QGuiApplication::mouseButtons()));
  if (!down) {
    if (key == 0) return false;
    TMessage up{WM_KEYUP, key, LPARAM(shift), 0};
    DeliverMessage(up);
    return up.WParam == 0;
  }
  TCustomForm *form = GetParentForm();
  TWinControl *formControl = form;
  if (key != 0) {
    // The focused control and its parents, up to the form, may take the key before anyone else sees it.
    if (Perform(CM_CHILDKEY, key, LPARAM(this)) != 0) return true;
    if (formControl && formControl != this && form->KeyPreview()) {
      TMessage preview{WM_KEYDOWN, key, LPARAM(shift), 0};
      formControl->WindowProc(preview);
      if (preview.WParam == 0) return true;
    }
    TMessage m{WM_KEYDOWN, key, LPARAM(shift), 0};
    DeliverMessage(m);
    key = WORD(m.WParam);
    if (key == 0) return true;
    // Alt and a letter: the control whose caption marks that letter (a button, a label's control).
    if ((shift & ssAlt) && !(shift & ssCtrl) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
      if (formControl && formControl->Perform(CM_DIALOGCHAR, key, LPARAM(shift)) != 0) return true;
    }
    const bool dialogKey = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_LEFT ||
                           key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_PRIOR ||
                           key == VK_NEXT;
    if (dialogKey && !(shift & ssAlt)) {
      const LRESULT code = Perform(WM_GETDLGCODE, key);
      const bool arrows = key >= VK_LEFT && key <= VK_DOWN;
      const bool wanted = (code & DLGC_WANTALLKEYS) || (key == VK_TAB && (code & DLGC_WANTTAB)) ||
                          (arrows && (code & DLGC_WANTARROWS));
      if (!wanted) {
        if (formControl && formControl->Perform(CM_DIALOGKEY, key, LPARAM(shift)) != 0) return true;
        if (key == VK_TAB) return true;  // focus moves by tab order only
      }
    }
  }
  const QString text = e->text();
  if (text.isEmpty()) return false;
  const QChar typed = text.at(0);
  TMessage c{WM_CHAR, typed.unicode(), 0, 0};
  DeliverMessage(c);
  const QChar after(char16_t(c.WParam));
  if (after.isNull()) return true;
  if (after != typed && FHandle) {
    // The handler replaced the character: the window receives the new one instead.
    QWidget *receiver = FHandle->focusProxy() ? FHandle->focusProxy() : FHandle.data();
    QKeyEvent replacement(QEvent::KeyPress, 0, e->modifiers(), QString(after));
    static_cast<QObject *>(receiver)->event(&replacement);
    return true;
  }
  return false;
}

bool TWinControl::HandleEvent(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      HandleMouse(watched, static_cast<QMouseEvent *>(event), WM_LBUTTONDOWN);
      return KeepEventInControl(watched, event);
    case QEvent::MouseButtonRelease:
      HandleMouse(watched, static_cast<QMouseEvent *>(event), WM_LBUTTONUP);
      return KeepEventInControl(watched, event);
    case QEvent::MouseButtonDblClick:
      HandleMouse(watched, static_cast<QMouseEvent *>(event), WM_LBUTTONDBLCLK);
      return KeepEventInControl(watched, event);
    case QEvent::MouseMove:
      HandleMouse(watched, static_cast<QMouseEvent *>(event), WM_MOUSEMOVE);
      return KeepEventInControl(watched, event);
    case QEvent::Enter:
      if (watched == FHandle.data()) Perform(CM_MOUSEENTER);
      return false;
    case QEvent::Leave:
      if (watched == FHandle.data()) {
        if (FHoverChild) FHoverChild->Perform(CM_MOUSELEAVE);
        FHoverChild = nullptr;
        ApplyCursor();
        SendMessage(WM_MOUSELEAVE);
        Perform(CM_MOUSELEAVE);
        if (Application) Application->CancelHint();
      }
      return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (HandleKey(static_cast<QKeyEvent *>(event), event->type() == QEvent::KeyPress)) {
        event->accept();
        return true;
      }
      return KeepEventInControl(watched, event);
    case QEvent::ShortcutOverride: {
      // Keys the dialog route uses must reach the key handling, not a widget shortcut.
      const int k = static_cast<QKeyEvent *>(event)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) event->accept();
      return false;
    }
    case QEvent::FocusIn: {
      // OnExit and OnEnter follow the form's active control: moving between windows runs neither.
      SendMessage(WM_SETFOCUS);
      if (TCustomForm *form = GetParentForm(); form && form != this) form->SetActiveControlFromFocus(this);
      return false;
    }
    case QEvent::FocusOut:
      SendMessage(WM_KILLFOCUS);
      return false;
    case QEvent::Resize:
      if (watched == FHandle.data()) {
        const QSize s = static_cast<QResizeEvent *>(event)->size();
        if (s.width() != FWidth || s.height() != FHeight) SetBounds(FLeft, FTop, s.width(), s.height());
      }
      return false;
    case QEvent::ToolTip:
      return true;  // hints are timed by the application from the mouse moves, Qt shows none of its own
    case QEvent::Wheel: {
      // Unhandled, the wheel goes on to the parent control, as on the window system.
      auto *we = static_cast<QWheelEvent *>(event);
      const QPoint screen = we->globalPosition().toPoint();
      const WPARAM w = WPARAM(KeyboardStateToShiftState(we->modifiers(), we->buttons())) |
                       (WPARAM(std::uint16_t(we->angleDelta().y())) << 16);
      if (SendMessage(WM_MOUSEWHEEL, w, MakeLParam(screen.x(), screen.y())) != 0) return true;
      if (NativePainting()) return false;  // the Qt control scrolls itself
      for (TWinControl *p = Parent(); p; p = p->Parent()) {
        if (p->SendMessage(WM_MOUSEWHEEL, w, MakeLParam(screen.x(), screen.y())) != 0) break;
      }
      return true;
    }
    case QEvent::ContextMenu: {
      // The control under the mouse (a graphic child included) offers its popup menu; unhandled, the Qt
      // control's own menu (an edit's) stays.
      auto *ce = static_cast<QContextMenuEvent *>(event);
      const TPoint p = MapFromWatched(watched, ce->pos());
      TControl *target = this;
      if (watched == FHandle.data()) {
        if (TControl *child = ControlAtPos(p, false, false)) target = child;
      }
      return target->SendMessage(WM_CONTEXTMENU, 0, MakeLParam(ce->globalPos().x(), ce->globalPos().y())) !=
             0;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TCustomControl, TGraphicControl

TCustomControl::TCustomControl(TComponent *AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(QPainter &painter) {
  FCanvas->Lock();
  FCanvas->SetHandle(&painter);
  FCanvas->Font()->Assign(FFont);
  FCanvas->Brush()->SetColor(Color());
  struct Restore {
    TCanvas *c;
    ~Restore() {
      c->SetHandle(nullptr);
      c->Unlock();
    }
  } restore{FCanvas.get()};
  Paint();
}

TGraphicControl::TGraphicControl(TComponent *AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::WMPaint(TMessage &m) {
  auto *painter = reinterpret_cast<QPainter *>(m.WParam);
  if (!painter) return;
  FCanvas->SetHandle(painter);
  FCanvas->Font()->Assign(FFont);
  FCanvas->Brush()->SetColor(Color());
  struct Restore {
    TCanvas *c;
    ~Restore() { c->SetHandle(nullptr); }
  } restore{FCanvas.get()};
  Paint();
}

// ---------------------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent *AOwner) : TCustomControl(AOwner) {
  SetColor(clInfoBk);
  Font()->SetColor(clInfoText);
  SetVisible(false);
}

QWidget *THintWindow::CreateHandleWidget(QWidget *) {
  QWidget *w = TWinControl::CreateHandleWidget(nullptr);
  w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  return w;
}

TRect THintWindow::CalcHintRect(int maxWidth, const QString &hint, void *) {
  TRect r(0, 0, maxWidth, 0);
  TCanvas *c = Canvas();
  c->Font()->Assign(*Font());
  DrawCanvasTextW(*c, hint, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect &rect, const QString &hint) {
  SetCaption(hint);
  TRect r = rect;
  r.Bottom += 4;  // the window's own frame takes these, so the measured content keeps its height
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  QWidget *w = Handle();
  UpdateNative();
  SetVisible(true);
  w->show();
  w->raise();
  Invalidate();
}

void THintWindow::ActivateHintData(const TRect &rect, const QString &hint, void *) {
  ActivateHint(rect, hint);
}

void THintWindow::ReleaseHandle() {
  SetVisible(false);
  if (HandleAllocated()) Handle()->hide();
}

void THintWindow::Paint() {
  TCanvas *c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  r.Left += 2;
  r.Top += 2;
  c->Font()->SetColor(Font()->Color());
  c->Brush()->SetStyle(bsClear);
  DrawCanvasTextW(*c, Caption(), &r, DT_WORDBREAK | DT_NOPREFIX);
}

void THintWindow::NCPaint(TCanvas &canvas) {
  canvas.Brush()->SetColor(clWindowFrame);
  canvas.FrameRect(ClientRect());
}

void THintWindow::PaintWindow(QPainter &painter) {
  TCustomControl::PaintWindow(painter);
  Canvas()->SetHandle(&painter);
  NCPaint(*Canvas());
  Canvas()->SetHandle(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomImageList

TCustomImageList::TCustomImageList(TComponent *AOwner) : TComponent(AOwner) {}

void TCustomImageList::SetWidth(int w) {
  SetSize(w, FHeight);
}

void TCustomImageList::SetHeight(int h) {
  SetSize(FWidth, h);
}

void TCustomImageList::SetSize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == FWidth && h == FHeight) return;
  FWidth = w;
  FHeight = h;
  FImages.clear();  // a new size empties the list, as the platform's image list does
  Changed();
}

TCustomImageList::~TCustomImageList() {
  for (TChangeLink *link : FLinks) link->FSender = nullptr;
}

void TCustomImageList::RegisterChanges(TChangeLink *link) {
  if (!link || link->FSender == this) return;
  if (link->FSender) link->FSender->UnRegisterChanges(link);
  link->FSender = this;
  FLinks.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink *link) {
  if (!link || link->FSender != this) return;
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
  link->FSender = nullptr;
}

void TCustomImageList::Changed() {
  if (OnChange) OnChange(this);
  // A link's handler may free or unregister links: each one is told only while it is still registered.
  const std::vector<TChangeLink *> links = FLinks;
  for (TChangeLink *link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->Change();
}

TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

int TCustomImageList::Add(const QImage &image) {
  if (image.isNull()) return -1;
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != FWidth || img.height() != FHeight) {
    img = img.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  FImages.push_back(img);
  Changed();
  return int(FImages.size()) - 1;
}

int TCustomImageList::Add(const TGraphic *image, const TGraphic *) {
  return image ? Add(image->ToImage()) : -1;
}

int TCustomImageList::AddMasked(const TBitmap *bitmap, TColor maskColor) {
  if (!bitmap) return -1;
  return Add(MaskColor(bitmap->ToImage(), maskColor == clDefault ? bitmap->TransparentColor() : maskColor));
}

void TCustomImageList::Replace(int index, const QImage &image) {
  if (index < 0 || index >= Count() || image.isNull()) return;
  FImages[size_t(index)] = image.convertToFormat(QImage::Format_ARGB32).scaled(FWidth, FHeight);
  Changed();
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FImages.erase(FImages.begin() + index);
  Changed();
}

void TCustomImageList::Clear() {
  FImages.clear();
  Changed();
}

QImage TCustomImageList::Image(int index) const {
  return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage();
}

bool TCustomImageList::GetBitmap(int index, TBitmap *bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return false;
  return bitmap->LoadFromImage(FImages[size_t(index)]);
}

void TCustomImageList::Draw(TCanvas *canvas, int x, int y, int index, bool enabled) const {
  StretchDraw(canvas, Bounds(x, y, FWidth, FHeight), index, enabled);
}

void TCustomImageList::StretchDraw(TCanvas *canvas, const TRect &rect, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  QImage img = FImages[size_t(index)];
  if (!enabled) {
    for (int yy = 0; yy < img.height(); ++yy) {
      auto *line = reinterpret_cast<QRgb *>(img.scanLine(yy));
      for (int xx = 0; xx < img.width(); ++xx) {
        const int g = qGray(line[xx]);
        line[xx] = qRgba(g, g, g, qAlpha(line[xx]) / 2);
      }
    }
  }
  TPngImage picture;
  picture.LoadFromImage(img);
  canvas->StretchDraw(rect, &picture);
}
