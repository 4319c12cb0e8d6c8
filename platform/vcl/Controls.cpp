// Controls: registered messages, exceptions at event entry points, mouse capture, the shift state of the
// message being dispatched, the native window of the painted controls, size constraints. The control
// classes live in ControlsControl.cpp, ControlsWinControl.cpp and ControlsPainted.cpp.
#include "vcl/Controls.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <bitset>
#include <exception>

#include "vcl/ControlsInternal.h"
#include "vcl/Forms.h"

using namespace ControlsInternal;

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
}  // namespace

namespace ControlsInternal {
const QEvent::Type kPostedMessageEvent = QEvent::Type(QEvent::registerEventType());
}  // namespace ControlsInternal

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
}  // namespace

namespace ControlsInternal {
TInputShiftScope::TInputShiftScope(TShiftState shift) : FShift(shift), FOuter(gInputShift) {
  gInputShift = &FShift;
}
TInputShiftScope::~TInputShiftScope() {
  gInputShift = FOuter;
}
}  // namespace ControlsInternal

namespace {
std::bitset<256> &HeldKeys() {
  static std::bitset<256> held;
  return held;
}
}  // namespace

namespace ControlsInternal {
void NoteKeyState(WORD key, bool down) {
  if (key < HeldKeys().size()) HeldKeys().set(key, down);
}
}  // namespace ControlsInternal

bool IsVirtualKeyDown(WORD key) {
  return key < HeldKeys().size() && HeldKeys().test(key);
}

TShiftState KeyboardStateToShiftState() {
  if (gInputShift) return *gInputShift;
  return KeyboardStateToShiftState(QGuiApplication::queryKeyboardModifiers(),
                                   QGuiApplication::mouseButtons());
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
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

TVclWidget::TVclWidget(TWinControl *control, QWidget *parent) : QWidget(parent), FControl(control) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TVclWidget::paintEvent(QPaintEvent *) {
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

namespace ControlsInternal {
TControl *ControlOfWidget(const QWidget *w) {
  for (const QObject *o = w; o; o = o->parent()) {
    const QVariant v = o->property("_vcl_control");
    if (v.isValid()) return static_cast<TControl *>(v.value<QObject *>());
  }
  return nullptr;
}
}  // namespace ControlsInternal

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
