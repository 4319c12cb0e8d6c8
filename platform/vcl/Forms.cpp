// Forms, frames, data modules, application, screen and application events.
#include "vcl/Forms.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "rtl/ApplicationTitle.h"
#include "vcl/Dialogs.h"
#include "vcl/WindowFrame.h"

TApplication *Application = nullptr;
TScreen *Screen = nullptr;

void HandleEventException(std::exception_ptr error) {
  if (Application) {
    Application->HandleException(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const EAbort &) {
  } catch (const std::exception &e) {
    std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception of unknown kind\n");
  }
}

void NotifyControlDestroyed(TControl *control) {
  if (Application && Application->FHintControl == control) Application->CancelHint();
}

// ---------------------------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent *AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {
  SetVisible(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  BeginLoading();
  if (Screen) Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm() {
  FDestroying = true;
  if (FModalLoop) FModalLoop->exit();
  if (HandleAllocated()) Handle()->hide();
  BeforeDestruction();
  if (Screen) {
    auto &forms = Screen->FForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  }
}

void TCustomForm::BeforeDestruction() {
  if (FDestroyRan) return;
  FDestroyRan = true;
  if (FConstructed && OnDestroy) SafeCall([this] { OnDestroy(this); });
}

void TCustomForm::AfterConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  const int screenPpi = Screen ? Screen->PixelsPerInch() : 96;
  if (FScaled && FDesignPixelsPerInch > 0 && screenPpi != FDesignPixelsPerInch) {
    // The form itself keeps its place; its children, client size and font grow with the screen.
    const int M = screenPpi, D = FDesignPixelsPerInch;
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(M, D);
    SetBounds(Left(), Top(), MulDiv(Width(), M, D), MulDiv(Height(), M, D));
    Font()->SetHeight(MulDiv(Font()->Height(), M, D));
  }
  EndLoading();
  Realign();
  AdjustSize();
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

QWidget *TCustomForm::CreateHandleWidget(QWidget *) {
  // A top-level window painted by the layer like every other container.
  return TWinControl::CreateHandleWidget(nullptr);
}

void TCustomForm::InitializeHandle() {
  Handle()->setWindowTitle(Caption());
  ApplyWindowFlags();
}

void TCustomForm::TextChanged() {
  if (HandleAllocated()) Handle()->setWindowTitle(Caption());
}

void TCustomForm::ApplyWindowFlags() {
  if (!HandleAllocated()) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (FBorderStyle) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      flags = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      break;
  }
  if (FBorderStyle != bsNone) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((FBorderIcons & biMinimize) && FBorderStyle != bsDialog) flags |= Qt::WindowMinimizeButtonHint;
    if ((FBorderIcons & biMaximize) && FBorderStyle == bsSizeable) flags |= Qt::WindowMaximizeButtonHint;
    // A window with no box at all is offered every function by Qt on X11, the close box included: a
    // dialog without a system menu keeps the minimise box its icons name, and so gets no other.
    const Qt::WindowFlags boxes =
        Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    if (!(flags & boxes) && (FBorderIcons & biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
  }
  if (FFormStyle == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  // The tool-tip type is the window kind every platform shows without activating it.
  if (FNoActivate) flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  QWidget *w = Handle();
  const bool shown = w->isVisible();
  w->setWindowFlags(flags);
  w->setAttribute(Qt::WA_ShowWithoutActivating, FNoActivate);
  if (FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin) {
    w->setFixedSize(Width(), Height());
  } else {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  if (shown) w->show();
}

void TCustomForm::UpdateNative() {
  if (!HandleAllocated()) return;
  QWidget *w = Handle();
  if (FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin) w->setFixedSize(Width(), Height());
  w->move(Left(), Top());
  w->resize(Width(), Height());
  w->setEnabled(Enabled());
  w->setFont(Font()->ToQt());
}

void TCustomForm::SetBorderWidth(int value) {
  value = std::max(0, value);
  if (value == FBorderWidth) return;
  FBorderWidth = value;
  Realign();
  Invalidate();
}

TRect TCustomForm::ClientRect() const {
  return TRect(0, 0, std::max(0, Width() - 2 * FBorderWidth), std::max(0, Height() - 2 * FBorderWidth));
}

void TCustomForm::AdjustClientRect(TRect &rect) const {
  TWinControl::AdjustClientRect(rect);
  rect.Offset(FBorderWidth, FBorderWidth);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  FBorderStyle = style;
  ApplyWindowFlags();
}

void TCustomForm::SetNoActivate(bool value) {
  FNoActivate = value;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  FFormStyle = style;
  ApplyWindowFlags();
}

void TCustomForm::SetWindowState(TWindowState state) {
  FWindowState = state;
  if (!HandleAllocated()) return;
  Handle()->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                           : state == wsMaximized ? Qt::WindowMaximized
                                                  : Qt::WindowNoState);
}

void TCustomForm::SetPopupMode(TPopupMode mode) {
  FPopupMode = mode;
  if (Visible()) ApplyPopupOwner();
}

void TCustomForm::SetPopupParent(TCustomForm *form) {
  for (TCustomForm *f = form; f; f = f->PopupParent()) {
    if (f == this) throw EInvalidOperation(QStringLiteral("Circular form reference"));
  }
  FPopupParent = form;
  SetPopupMode(pmExplicit);
}

void TCustomForm::ApplyPopupOwner() {
  TCustomForm *owner = nullptr;
  TCustomForm *mainForm = Application ? Application->MainForm() : nullptr;
  if (FPopupMode == pmAuto) owner = Screen ? Screen->ActiveForm() : nullptr;
  if (FPopupMode == pmExplicit) owner = PopupParent();
  if (FPopupMode != pmNone && (!owner || owner == this)) owner = mainForm;
  if (owner == this) owner = nullptr;
  FPopupOwner = owner;
  if (!HandleAllocated() && !owner) return;
  QWidget *w = Handle();
  w->winId();  // the window system's window, which keeps the link
  QWindow *ownerWindow = nullptr;
  if (owner) {
    owner->Handle()->winId();
    ownerWindow = owner->Handle()->windowHandle();
  }
  if (w->windowHandle()) w->windowHandle()->setTransientParent(ownerWindow);
}

TMonitor *TCustomForm::Monitor() const {
  return Screen ? Screen->MonitorFromRect(BoundsRect()) : nullptr;
}

void TCustomForm::PlaceOnShow() {
  if (!Screen) return;
  TMonitor *monitor = Screen->PrimaryMonitor();
  TCustomForm *reference = nullptr;
  if (FDefaultMonitor == dmMainForm && Application) reference = Application->MainForm();
  if (FDefaultMonitor == dmActiveForm) {
    reference = Screen->ActiveForm();
    if (!reference && Application) reference = Application->MainForm();
  }
  if (reference == this) reference = nullptr;
  if (reference && reference->Visible()) monitor = reference->Monitor();
  if (!monitor) return;
  auto centreIn = [this](const TRect &area) {
    FCentredIn = area;
    CentreIn(area);
  };
  switch (FPosition) {
    case poScreenCenter:
      centreIn(FDefaultMonitor == dmDesktop ? Screen->PrimaryMonitor()->BoundsRect() : monitor->BoundsRect());
      break;
    case poDesktopCenter:
      centreIn(Screen->DesktopRect());
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      TCustomForm *over = FPosition == poMainFormCenter && Application ? Application->MainForm()
                                                                       : dynamic_cast<TCustomForm *>(Owner());
      if (over && over != this && over->Visible()) {
        centreIn(over->BoundsRect());
      } else {
        centreIn(monitor->BoundsRect());
      }
      break;
    }
    case poDefault:
    case poDefaultPosOnly: {
      // The window system's default place: the top-left part of the work area of the chosen monitor.
      const TRect work = monitor->WorkareaRect();
      SetBounds(work.Left + work.Width() / 8, work.Top + work.Height() / 8, Width(), Height());
      break;
    }
    default:
      break;
  }
}

void TCustomForm::CentreIn(const TRect &area) {
  FCentredMargins = FBorderStyle != bsNone && Screen ? Screen->FrameMargins() : QMargins();
  const int outerWidth = Width() + FCentredMargins.left() + FCentredMargins.right();
  const int outerHeight = Height() + FCentredMargins.top() + FCentredMargins.bottom();
  // The window's place is that of its frame's corner.
  const int x = area.Left + (area.Width() - outerWidth) / 2;
  const int y = area.Top + (area.Height() - outerHeight) / 2;
  SetBounds(std::max(x, area.Left), std::max(y, area.Top), Width(), Height());
}

void TCustomForm::CentreInFrame() {
  if (!FCentredIn || !HandleAllocated()) return;
  if (FBorderStyle == bsNone || !Screen) {
    FCentredIn.reset();
    return;
  }
  const QWindow *window = Handle()->windowHandle();
  const QMargins margins = window ? window->frameMargins() : QMargins();
  // Without a window manager, or before it framed the window, there are no margins yet: looked at again
  // on the next paint or move.
  if (margins.isNull()) return;
  const TRect area = *FCentredIn;
  FCentredIn.reset();
  Screen->SetFrameMargins(margins);
  if (margins != FCentredMargins) CentreIn(area);
}

void TCustomForm::SetVisible(bool value) {
  if (!FConstructed && value) AfterConstruction();
  if (value == Visible() && (!value || (HandleAllocated() && Handle()->isVisible()))) return;
  if (value) {
    // OnShow may still size the form (layouts, auto size): the first placement takes the size it leaves.
    DoShow();
    if (!FShownOnce) {
      FShownOnce = true;
      PlaceOnShow();
    }
    TControl::SetVisible(true);
    QWidget *w = Handle();
    ApplyWindowFlags();
    UpdateNative();
    ApplyPopupOwner();
    // The first framed window of a run, centred before any frame was seen: the window manager is asked for
    // the frame it will put around it, so that the window appears centred with it and is not moved once
    // framed.
    if (FCentredIn && FBorderStyle != bsNone && Screen && Screen->FrameMargins().isNull()) {
      const QMargins margins = AskWindowFrameMargins(w);
      if (!margins.isNull()) {
        Screen->SetFrameMargins(margins);
        CentreIn(*FCentredIn);
        // The window is not framed yet: its inner window is placed, inside the frame to come.
        w->setGeometry(QRect(QPoint(Left() + margins.left(), Top() + margins.top()), w->size()));
      }
    }
    if (FNoActivate) {
      w->show();
      w->raise();
      return;
    }
    // The control to focus is named before the window appears, so that the window system's activation
    // focuses it rather than a first control of its own choice.
    QPointer<TWinControl> target = FirstFocusTarget();
    if (target) {
      QWidget *tw = target->Handle();
      (tw->focusProxy() ? tw->focusProxy() : tw)->setFocus(Qt::OtherFocusReason);
    }
    if (FWindowState == wsMinimized) {
      w->showMinimized();
    } else if (FWindowState == wsMaximized) {
      w->showMaximized();
    } else {
      w->show();
    }
    w->raise();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    // The window system activates the window after this; the focus is set once that has happened, so
    // that its own choice of a first control does not win.
    QTimer::singleShot(0, w, [target] {
      SafeCall([&] {
        if (target && target->CanFocus() && !target->Focused()) target->SetFocus();
      });
    });
  } else {
    if (HandleAllocated()) Handle()->hide();
    TControl::SetVisible(false);
    DoHide();
  }
}

TWinControl *TCustomForm::FirstFocusTarget() {
  if (FActiveControl && FActiveControl->CanFocus()) return FActiveControl.data();
  return FindNextControl(nullptr, true, true, false);
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (!HandleAllocated()) return;
  Handle()->raise();
  if (!FNoActivate) Handle()->activateWindow();
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

bool TCustomForm::Active() const {
  return HandleAllocated() && FHandle->isActiveWindow();
}

void TCustomForm::SetActiveControl(TWinControl *control) {
  if (control == FActiveControl) return;
  if (control && (!ContainsControl(control) || control == this)) {
    throw EInvalidOperation(QStringLiteral("Invalid activation of a control of another form"));
  }
  FActiveControl = control;
  if (control && Visible() && control->CanFocus()) control->SetFocus();
}

void TCustomForm::SetActiveControlFromFocus(TWinControl *control) {
  if (!control || !ContainsControl(control)) return;
  FActiveControl = control;
  if (FEnteredControl == control) return;
  QPointer<TWinControl> previous = FEnteredControl;
  FEnteredControl = control;
  // Every control of the form hears which one has the focus now (default buttons take or give up their
  // role by it).
  Perform(CM_FOCUSCHANGED, 0, LPARAM(control));
  if (previous) previous->Perform(CM_EXIT);
  if (FEnteredControl == control) control->Perform(CM_ENTER);
}

void TCustomForm::SetModalResult(TModalResult result) {
  FModalResult = result;
  if (FModalLoop) FModalLoop->wakeUp();
}

TModalResult TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || FModal) {
    throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
  }
  if (GetCaptureControl()) SetCaptureControl(nullptr);
  FModal = true;
  FModalResult = mrNone;
  QPointer<TCustomForm> self(this);
  QEventLoop loop;
  FModalLoop = &loop;
  try {
    Handle()->setWindowModality(Qt::ApplicationModal);
    Show();
    while (self) {
      if (Application && Application->Terminated()) FModalResult = mrCancel;
      if (FModalResult != mrNone) {
        // Closing may be refused (OnCloseQuery, or OnClose with caNone): the loop goes on then.
        if (!CloseQuery()) {
          FModalResult = mrNone;
        } else {
          TCloseAction action = caHide;
          DoClose(action);
          if (action == caNone) FModalResult = mrNone;
        }
        if (FModalResult != mrNone) break;
      }
      // The application idles while the modal form waits, as in its own loop.
      if (!loop.processEvents(QEventLoop::AllEvents) && (!Application || Application->Idle())) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
      }
    }
  } catch (...) {
    if (self) {
      FModalLoop = nullptr;
      FModal = false;
    }
    throw;
  }
  if (!self) return mrCancel;
  FModalLoop = nullptr;
  Hide();
  if (HandleAllocated()) Handle()->setWindowModality(Qt::NonModal);
  FModal = false;
  return FModalResult;
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction &action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  if (FModal) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

void TCustomForm::Release() {
  PostMessage(CM_RELEASE);
}

void TCustomForm::Dispatch(TMessage &m) {
  switch (m.Msg) {
    case CM_RELEASE:
      deleteLater();
      break;
    case WM_CLOSE:
      Close();
      break;
    case CM_ACTIVATE:
      Activate();
      break;
    case CM_DEACTIVATE:
      Deactivate();
      break;
    default:
      TWinControl::Dispatch(m);
      break;
  }
}

void TCustomForm::Activate() {
  // The screen keeps its forms in activation order: the active one first.
  if (Screen) {
    auto &forms = Screen->FForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    forms.insert(forms.begin(), this);
  }
  if (OnActivate) OnActivate(this);
  if (Application) {
    if (Application->OnActivate) Application->OnActivate(Application);
  }
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::CMDialogKey(TMessage &m) {
  const WORD key = WORD(m.WParam);
  const TShiftState shift = TShiftState(m.LParam);
  if (!(shift & ssAlt)) {
    if (key == VK_TAB && !(shift & ssCtrl)) {
      SelectNext(FActiveControl, !(shift & ssShift), true);
      m.Result = 1;
      return;
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      if (FActiveControl && FActiveControl->Parent()) {
        FActiveControl->Parent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        m.Result = 1;
      }
      return;
    }
  }
  TWinControl::CMDialogKey(m);
}

void TCustomForm::PaintWindow(QPainter &painter) {
  if (!OnPaint) return;
  FCanvas->SetHandle(&painter);
  FCanvas->Font()->Assign(*Font());
  FCanvas->Brush()->SetColor(Color());
  struct Restore {
    TCanvas *c;
    ~Restore() { c->SetHandle(nullptr); }
  } restore{FCanvas.get()};
  OnPaint(this);
}

namespace {
// WM_ACTIVATE's WParam.
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1;
}  // namespace

bool TCustomForm::HandleEvent(QObject *watched, QEvent *event) {
  if (watched == FHandle.data()) {
    switch (event->type()) {
      case QEvent::Close:
        // The close box asks the form like any other close; the window stays unless the form hides it.
        event->ignore();
        SendMessage(WM_CLOSE);
        return true;
      case QEvent::WindowActivate:
        if (!FWasActive) {
          FWasActive = true;
          // The window's own message first (its subclass procedures see it), then the form's reaction.
          SendMessage(WM_ACTIVATE, WA_ACTIVE);
          Perform(CM_ACTIVATE);
        }
        return false;
      case QEvent::WindowDeactivate:
        if (FWasActive) {
          FWasActive = false;
          // LParam: the control of the window that takes the activation (0 when none of ours does).
          SendMessage(WM_ACTIVATE, WA_INACTIVE, LPARAM(FindControlOfWidget(QApplication::activeWindow())));
          Perform(CM_DEACTIVATE);
        }
        return false;
      case QEvent::Paint:
        // A centred window shown: once the window manager has framed it, it is centred with its frame.
        if (FCentredIn) QTimer::singleShot(0, Handle(), [this] { SafeCall([this] { CentreInFrame(); }); });
        break;
      case QEvent::Move: {
        if (FCentredIn) QTimer::singleShot(0, Handle(), [this] { SafeCall([this] { CentreInFrame(); }); });
        const QPoint p = Handle()->pos();
        if (p.x() != Left() || p.y() != Top()) {
          FLeft = p.x();
          FTop = p.y();
        }
        return false;
      }
      case QEvent::WindowStateChange:
        if (Handle()->isMinimized()) {
          FWindowState = wsMinimized;
          if (Application && Application->MainForm() == this) Application->Minimize();
        } else {
          FWindowState = Handle()->isMaximized() ? wsMaximized : wsNormal;
        }
        return false;
      default:
        break;
    }
  }
  return TWinControl::HandleEvent(watched, event);
}

// ---------------------------------------------------------------------------------------------------------
// TFrame, TDataModule

TFrame::TFrame(TComponent *AOwner) : TWinControl(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 320, 240);
}

TDataModule::TDataModule(TComponent *AOwner) : TComponent(AOwner) {
  BeginLoading();
}

TDataModule::~TDataModule() {
  BeforeDestruction();
}

void TDataModule::BeforeDestruction() {
  if (FDestroyRan) return;
  FDestroyRan = true;
  if (FConstructed && OnDestroy) SafeCall([this] { OnDestroy(this); });
}

void TDataModule::AfterConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  EndLoading();
  if (OnCreate) OnCreate(this);
}

// ---------------------------------------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent *AOwner) : TComponent(AOwner) {
  RefreshMonitors();
}

TScreen::~TScreen() {
  if (Screen == this) Screen = nullptr;
}

void TScreen::RefreshMonitors() {
  std::vector<TMonitorInfo> infos;
  const QList<QScreen *> screens = QGuiApplication::screens();
  for (QScreen *s : screens) {
    infos.push_back({TRect::FromQt(s->geometry()), TRect::FromQt(s->availableGeometry()),
                     s == QGuiApplication::primaryScreen()});
  }
  if (infos.empty()) infos.push_back({TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 768), true});
  SetMonitors(infos);
}

void TScreen::SetMonitors(const std::vector<TMonitorInfo> &monitors) {
  FMonitors.clear();
  bool anyPrimary = false;
  for (const TMonitorInfo &m : monitors) anyPrimary = anyPrimary || m.Primary;
  for (size_t i = 0; i < monitors.size(); ++i) {
    TMonitorInfo info = monitors[i];
    if (!anyPrimary && i == 0) info.Primary = true;
    FMonitors.push_back(std::make_unique<TMonitor>(int(i), info));
  }
}

TMonitor *TScreen::PrimaryMonitor() const {
  for (const auto &m : FMonitors) {
    if (m->Primary()) return m.get();
  }
  return FMonitors.empty() ? nullptr : FMonitors.front().get();
}

TMonitor *TScreen::MonitorFromPoint(const TPoint &p) const {
  for (const auto &m : FMonitors) {
    if (m->BoundsRect().Contains(p)) return m.get();
  }
  return PrimaryMonitor();
}

TMonitor *TScreen::MonitorFromRect(const TRect &r) const {
  TMonitor *best = nullptr;
  long long bestArea = -1;
  for (const auto &m : FMonitors) {
    const TRect i = m->BoundsRect().Intersect(r);
    const long long area = i.IsEmpty() ? 0 : static_cast<long long>(i.Width()) * i.Height();
    if (area > bestArea) {
      bestArea = area;
      best = m.get();
    }
  }
  return bestArea > 0 ? best : MonitorFromPoint(TPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2));
}

int TScreen::Width() const {
  return PrimaryMonitor() ? PrimaryMonitor()->Width() : 0;
}

int TScreen::Height() const {
  return PrimaryMonitor() ? PrimaryMonitor()->Height() : 0;
}

TRect TScreen::DesktopRect() const {
  TRect r;
  bool first = true;
  for (const auto &m : FMonitors) {
    const TRect b = m->BoundsRect();
    r = first ? b
              : TRect(std::min(r.Left, b.Left), std::min(r.Top, b.Top), std::max(r.Right, b.Right),
                      std::max(r.Bottom, b.Bottom));
    first = false;
  }
  return r;
}

TRect TScreen::WorkAreaRect() const {
  return PrimaryMonitor() ? PrimaryMonitor()->WorkareaRect() : TRect();
}

TCustomForm *TScreen::ActiveForm() const {
  QWidget *active = QApplication::activeWindow();
  for (TCustomForm *f : FForms) {
    if (f->HandleAllocated() && f->Handle() == active) return f;
  }
  return nullptr;
}

TWinControl *TScreen::ActiveControl() const {
  TCustomForm *form = ActiveForm();
  return form ? form->ActiveControl() : nullptr;
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  if (FCursor != crDefault) QApplication::restoreOverrideCursor();
  FCursor = cursor;
  if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(CursorToQt(cursor)));
}

// ---------------------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent *AOwner) : TComponent(AOwner) {
  HintWindowClass = [] { return new THintWindow(nullptr); };
  FHintShowTimer.setSingleShot(true);
  FHintHideTimer.setSingleShot(true);
  QObject::connect(&FHintShowTimer, &QTimer::timeout, this, [this] {
    SafeCall([this] {
      // The control may have been hidden while the mouse rested on it.
      if (FHintPending && FHintPending->Showing()) ActivateHintFor(FHintPending.data(), FHintPendingPos);
    });
  });
  QObject::connect(&FHintHideTimer, &QTimer::timeout, this,
                   [this] { SafeCall([this] { HideHintWindow(); }); });
  if (QCoreApplication *app = QCoreApplication::instance()) {
    FUncoveredRepaint = std::make_unique<TUncoveredRepaint>();
    app->installEventFilter(FUncoveredRepaint.get());
  }
}

TApplication::~TApplication() {
  if (FHintWindow) delete FHintWindow.data();
  if (Application == this) {
    Application = nullptr;
    PublishApplicationTitle(QString());
  }
}

void TApplication::SetTitle(const QString &title) {
  // Only the title: Qt appends an application display name to every window title, and the forms' captions
  // are the whole titles.
  FTitle = title;
  PublishApplicationTitle(title);
}

QString TApplication::ExeName() const {
  return QCoreApplication::applicationFilePath();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::HandleMessage() {
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  if (!dispatcher->processEvents(QEventLoop::AllEvents) && Idle()) {
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TApplication::UpdateFormActions() {
  if (!Screen) return;
  std::vector<QPointer<TCustomForm>> forms;
  for (int i = 0; i < Screen->FormCount(); ++i) forms.emplace_back(Screen->Forms(i));
  for (const QPointer<TCustomForm> &form : forms) {
    // An update may free a form.
    if (!form || !form->HandleAllocated()) continue;
    const QWidget *window = form->Handle();
    if (window->isVisible() && window->isEnabled()) form->UpdateActions();
  }
}

bool TApplication::Idle() {
  if (FInIdle) return true;  // a handler that handles events itself does not idle again inside
  FInIdle = true;
  bool done = true;
  QPointer<TApplication> self(this);
  SafeCall([&] {
    if (OnIdle) OnIdle(this, done);
    const std::vector<TApplicationEvents *> snapshot = FEvents;  // a handler may change the list
    for (TApplicationEvents *e : snapshot) {
      if (!self) return;
      // A handler may free another events component.
      if (std::find(FEvents.begin(), FEvents.end(), e) == FEvents.end() || !e->OnIdle) continue;
      e->OnIdle(e, done);
    }
    if (self && done) UpdateFormActions();
  });
  if (self) FInIdle = false;
  return done;
}

void TCustomForm::UpdateActions() {
  if (!Showing()) return;
  InitiateAction();
  std::function<void(TWinControl *)> traverse = [&](TWinControl *container) {
    if (!container->Showing()) return;
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl *control = container->Controls(i);
      if (control->ActionLink() && control->Visible()) control->InitiateAction();
      if (auto *win = dynamic_cast<TWinControl *>(control); win && win->ControlCount() > 0) traverse(win);
    }
  };
  traverse(this);
}

bool TApplication::HelpCommand(WORD command, std::intptr_t data) {
  bool callHelp = true;
  return OnHelp ? OnHelp(command, data, callHelp) : false;
}

void TApplication::Run() {
  if (FMainForm && FShowMainForm) FMainForm->Show();
  while (!FTerminated) {
    HandleMessage();
    if (FMainForm.isNull() && !FTerminated) break;
  }
}

namespace {

// Eats every key, click and wheel turn that passes through the application while it is installed.
class TInputDrop : public QObject {
 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void DropPendingInput() {
  if (!QCoreApplication::instance()) return;
  TInputDrop drop;
  QCoreApplication::instance()->installEventFilter(&drop);
  // The window system's events are read and then delivered: a few passes take all that waited.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&drop);
}

void TApplication::Terminate() {
  FTerminated = true;
  if (auto *dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

void TApplication::Minimize() {
  SafeCall([this] {
    if (OnMinimize) OnMinimize(this);
    const std::vector<TApplicationEvents *> snapshot = FEvents;  // a handler may change the list
    for (TApplicationEvents *e : snapshot) {
      if (e->OnMinimize) e->OnMinimize(e);
    }
  });
}

void TApplication::Restore() {
  SafeCall([this] {
    if (OnRestore) OnRestore(this);
    const std::vector<TApplicationEvents *> snapshot = FEvents;  // a handler may change the list
    for (TApplicationEvents *e : snapshot) {
      if (e->OnRestore) e->OnRestore(e);
    }
  });
}

bool TApplication::Active() const {
  return QApplication::activeWindow() != nullptr;
}

void TApplication::HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort &) {
    return;
  } catch (Exception &e) {
    try {
      bool handled = false;
      const std::vector<TApplicationEvents *> snapshot = FEvents;  // a handler may change the list
      for (TApplicationEvents *ev : snapshot) {
        if (ev->OnException) {
          ev->OnException(this, e);
          handled = true;
        }
      }
      if (OnException) {
        OnException(this, e);
      } else if (!handled) {
        ShowException(e);
      }
    } catch (...) {
      std::fprintf(stderr, "Exception in the exception handler\n");
    }
  } catch (const std::exception &e) {
    Exception wrapped(QString::fromUtf8(e.what()));
    HandleException(std::make_exception_ptr(wrapped));
  } catch (...) {
    HandleException(std::make_exception_ptr(Exception(QStringLiteral("Unknown exception"))));
  }
}

void TApplication::ShowException(const Exception &e) {
  QString text = e.Message();
  if (!text.isEmpty() && !text.endsWith(QChar('.'))) text += QChar('.');
  ShowVclMessageBox(FTitle.isEmpty() ? QFileInfo(ExeName()).completeBaseName() : FTitle, text,
                    0x10 /* error icon, OK */);
}

bool TApplication::ActivateHintFor(TControl *control, const TPoint &clientPos) {
  HideHintWindow();
  FHintShowTimer.stop();
  FHintPending = control;
  FHintPendingPos = clientPos;
  if (!control || !FShowHint) return false;
  // The control's own ShowHint, or its parent's when it takes the parent's.
  bool show = control->ShowHint();
  for (TControl *c = control; c && c->ParentShowHint() && c->Parent(); c = c->Parent())
    show = c->Parent()->ShowHint();
  if (!show) return false;
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = HintWindowClass;
  info.CursorPos = clientPos;
  info.CursorRect = control->ClientRect();
  info.HintStr = control->GetShortHint();
  info.HintColor = FHintColor;
  const TPoint screenPos = control->ClientToScreen(clientPos);
  info.HintPos = TPoint(screenPos.X, screenPos.Y + 20);
  info.HintMaxWidth = Screen ? Screen->Width() : 1024;
  info.HideTimeout = FHintHidePause;
  if (control->Perform(CM_HINTSHOW, 0, LPARAM(&info)) != 0) return false;
  if (info.HintStr.isEmpty()) return false;
  THintWindow *window = info.HintWindowClass ? info.HintWindowClass() : new THintWindow(nullptr);
  if (!window) return false;
  window->SetColor(info.HintColor);
  TRect r = window->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  r.Offset(info.HintPos.X, info.HintPos.Y);
  window->ActivateHintData(r, info.HintStr, info.HintData);
  FHintWindow = window;
  FHintControl = control;
  FHintCursorRect = info.CursorRect;
  if (info.HideTimeout > 0) FHintHideTimer.start(info.HideTimeout);
  return true;
}

void TApplication::HideHintWindow() {
  FHintHideTimer.stop();
  if (FHintWindow) {
    THintWindow *w = FHintWindow.data();
    FHintWindow = nullptr;
    w->ReleaseHandle();
    w->deleteLater();
  }
  FHintControl = nullptr;
}

void TApplication::CancelHint() {
  HideHintWindow();
  FHintShowTimer.stop();
  FHintPending = nullptr;
}

void TApplication::HintMouseMessage(TControl *control, const TPoint &clientPos) {
  const bool wasShowing = !FHintWindow.isNull();
  if (wasShowing && control == FHintControl.data() && FHintCursorRect.Contains(clientPos)) return;
  if (wasShowing) HideHintWindow();
  if (control == FHintPending.data() && !wasShowing) {
    FHintPendingPos = clientPos;  // still resting on the same control: its timer goes on
    return;
  }
  FHintPending = control;
  FHintPendingPos = clientPos;
  FHintShowTimer.stop();
  if (control && FShowHint) FHintShowTimer.start(wasShowing ? FHintShortPause : FHintPause);
}

// ---------------------------------------------------------------------------------------------------------
// TApplicationEvents

bool FilterControlMessage(TControl *control, TMessage &Message) {
  TApplication *app = Application;
  if (!app || app->FFiltering > 0) return false;
  const bool any =
      app->OnMessage || std::any_of(app->FEvents.begin(), app->FEvents.end(),
                                    [](const TApplicationEvents *e) { return bool(e->OnMessage); });
  if (!any) return false;
  TMsg msg{control, Message.Msg, Message.WParam, Message.LParam, Message.Result};
  bool handled = false;
  ++app->FFiltering;
  SafeCall([&] {
    if (app->OnMessage) app->OnMessage(msg, handled);
    // A handler may free an events component: only those still registered are asked.
    const std::vector<TApplicationEvents *> snapshot = app->FEvents;  // a handler may change the list
    for (TApplicationEvents *e : snapshot) {
      if (handled) break;
      if (std::find(app->FEvents.begin(), app->FEvents.end(), e) == app->FEvents.end() || !e->OnMessage)
        continue;
      e->OnMessage(msg, handled);
    }
  });
  --app->FFiltering;
  Message.Msg = msg.message;
  Message.WParam = msg.wParam;
  Message.LParam = msg.lParam;
  if (handled) Message.Result = msg.Result;
  return handled;
}

TApplicationEvents::TApplicationEvents(TComponent *AOwner) : TComponent(AOwner) {
  if (Application) Application->FEvents.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (Application) {
    auto &list = Application->FEvents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}
