// TWinControl: the windowed control owning one widget, the align engine over its children, focus, keys
// and the dialog-key route, and the dispatch of the widget's events as messages.
#include "vcl/Controls.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include "vcl/Forms.h"

#include "vcl/ControlsInternal.h"

using namespace ControlsInternal;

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
  // Making the parent's window makes its children's windows, this one's among them.
  if (FHandle) return;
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
  const std::vector<TControl *> snapshot = FControls;  // a handler may change the list
  for (TControl *c : snapshot) {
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
  const std::vector<TControl *> snapshot = FControls;  // a handler may change the list
  for (TControl *c : snapshot) c->ChangeScale(M, D);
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
  DeliverUnfiltered(Message);
}

void TWinControl::DeliverUnfiltered(TMessage &Message) {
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
  // A window just shown is painted only once the window system has exposed it: until then a paint draws
  // nothing, and a caller that paints before a long step would leave it blank for that step.
  if (FHandle && FHandle->isVisible()) WaitUntilExposed(FHandle->window());
  if (FHandle && FInvalid && FHandle->isVisible()) FHandle->repaint();
  FInvalid = false;
}

bool WaitUntilExposed(QWidget *window, int milliseconds) {
  QWindow *native = window ? window->windowHandle() : nullptr;
  if (!native || !window->isVisible()) return false;
  QElapsedTimer waited;
  waited.start();
  // Only the window system's and the program's own posted events run meanwhile: no key or mouse input, and
  // no timer (the caller may be in the middle of a step that a timer's handler must not run inside).
  while (!native->isExposed() && waited.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    if (!native->isExposed()) QThread::msleep(2);
  }
  return native->isExposed();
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
  const std::vector<TControl *> snapshot = FControls;  // a handler may change the list
  for (TControl *c : snapshot) {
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

bool TWinControl::KeepsKeyFromDialog(WORD key) {
  // The dialog code bit that keeps each dialog key in the control; other keys are no dialog keys.
  LRESULT mask = 0;
  switch (key) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_ESCAPE:
      mask = DLGC_WANTALLKEYS;
      break;
    default:
      return true;
  }
  return Perform(CM_WANTSPECIALKEY, key) != 0 || (Perform(WM_GETDLGCODE, key) & mask) != 0;
}

bool TWinControl::HandleKey(QKeyEvent *e, bool down) {
  WORD key = QtKeyToVirtualKey(e->key());
  // Held from the press on, so that the press's own handlers already see the key down.
  if (key != 0 && !e->isAutoRepeat()) NoteKeyState(key, down);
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
    // The application's filter sees the key first; a key it takes goes no further: not to the control,
    // nor as a child or dialog key, nor as a character.
    TMessage m{WM_KEYDOWN, key, LPARAM(shift), 0};
    if (FilterControlMessage(this, m)) return true;
    key = WORD(m.WParam);
    // The focused control and its parents, up to the form, may take the key before anyone else sees it.
    if (Perform(CM_CHILDKEY, key, LPARAM(this)) != 0) return true;
    // Tab, the arrows, Enter and Escape then go to the form as a dialog key (the default and the cancel
    // button take Enter and Escape there), unless the control asks for the key: by its dialog code, or by
    // answering that it wants this special key. Only a key nobody took there reaches the control's own
    // key handling.
    if (!(shift & ssAlt) && !KeepsKeyFromDialog(key)) {
      if (formControl && formControl->Perform(CM_DIALOGKEY, key, LPARAM(shift)) != 0) return true;
    }
    if (formControl && formControl != this && form->KeyPreview()) {
      TMessage preview{WM_KEYDOWN, key, LPARAM(shift), 0};
      formControl->WindowProc(preview);
      if (preview.WParam == 0) return true;
    }
    DeliverUnfiltered(m);
    key = WORD(m.WParam);
    if (key == 0) return true;
    // Tab moves the focus by the tab order only, whether or not the form took it.
    if (key == VK_TAB && !(shift & ssAlt) && !KeepsKeyFromDialog(key)) return true;
    // Alt and a letter: the control whose caption marks that letter (a button, a label's control).
    if ((shift & ssAlt) && !(shift & ssCtrl) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
      if (formControl && formControl->Perform(CM_DIALOGCHAR, key, LPARAM(shift)) != 0) return true;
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
