// Forms, frames, data modules, the application object (title, message loop, exceptions, hints), the
// screen with its monitors, and the application-events component.
#pragma once

#include <QEventLoop>
#include <QMargins>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>

#include "vcl/Controls.h"

using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPopupMode { pmNone, pmAuto, pmExplicit };

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = std::function<void(TObject *Sender, bool &CanClose)>;
using TExceptionEvent = std::function<void(TObject *Sender, Exception &E)>;
using TIdleEvent = std::function<void(TObject *Sender, bool &Done)>;
// A message on its way to a control: the control (the window it is for), the number and the parameters.
// A handler may change them; Result is the answer when the handler marks the message handled.
struct TMsg {
  TControl *hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT Result = 0;
};
using TMessageEvent = std::function<void(TMsg &Msg, bool &Handled)>;
// A help request (HELP_CONTEXT with the context number, ...); true when the handler showed the help.
// CallHelp (true on entry) asks for the system's help afterwards; there is none here.
using THelpEvent = std::function<bool(WORD Command, std::intptr_t Data, bool &CallHelp)>;
constexpr WORD HELP_CONTEXT = 1;

class TMonitor;

// A window of the application: a windowed control without a parent, shown modeless or modal.
class TCustomForm : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)

 public:
  explicit TCustomForm(TComponent *AOwner);
  ~TCustomForm() override;

  // Ends the construction bracket: Loaded on everything the form owns (alignment and sizing now run),
  // then OnCreate. Application->CreateForm calls it; Show calls it when nobody did.
  virtual void AfterConstruction();
  // Pixels per inch the form was laid out at; with Scaled, AfterConstruction scales the children, the
  // client size and the font from it to the screen's. 0 (the default for forms built in code): no scaling.
  int DesignPixelsPerInch() const { return FDesignPixelsPerInch; }
  void SetDesignPixelsPerInch(int ppi) { FDesignPixelsPerInch = std::max(0, ppi); }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool value) { FScaled = value; }
  // Runs OnDestroy once. The base destructor calls it; a derived form whose OnDestroy handler uses the
  // derived form's own members calls it first thing in its destructor, while those members still exist.
  void BeforeDestruction();

  // Lets the actions of the form and of its visible controls update their state (nothing while the form
  // is not showing); the application's idle time calls it for every shown and enabled form.
  virtual void UpdateActions();

  void SetVisible(bool value) override;
  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form modal and runs the event loop until ModalResult is set; returns it.
  virtual TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose with caHide, and hides, frees, minimises or ends the application.
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the events queued before have been handled.
  void Release();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult result);
  bool Modal() const { return FModal; }
  bool Active() const;
  TWinControl *ActiveControl() const { return FActiveControl.data(); }
  void SetActiveControl(TWinControl *control);
  void SetActiveControlFromFocus(TWinControl *control);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);
  // A frame of this many pixels in the form's colour between the window's edge and its client area: the
  // client size (ClientWidth, ClientHeight, ClientRect) excludes it and aligned controls stay inside it;
  // explicit child positions count from the window's corner, as in a panel. Changing it keeps the window's
  // size.
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);
  TRect ClientRect() const override;
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle style);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition position) { FPosition = position; }
  TDefaultMonitor DefaultMonitor() const { return FDefaultMonitor; }
  void SetDefaultMonitor(TDefaultMonitor monitor) { FDefaultMonitor = monitor; }
  // A form shown without taking the activation from the active window, which keeps its focus (drop-down
  // and hint-like windows). It never takes the keyboard focus itself.
  bool NoActivate() const { return FNoActivate; }
  void SetNoActivate(bool value);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState state);
  // The window a form stays above while shown: none (pmNone), the form active when it shows, else the main
  // form (pmAuto), or PopupParent, else the main form (pmExplicit). Applied each time the form shows.
  TPopupMode PopupMode() const { return FPopupMode; }
  void SetPopupMode(TPopupMode mode);
  TCustomForm *PopupParent() const { return FPopupParent.data(); }
  // Sets PopupMode to pmExplicit as well. A form cannot stay above itself or a form that stays above it
  // (EInvalidOperation). Forgotten when that form is destroyed.
  void SetPopupParent(TCustomForm *form);
  // The form chosen when the form was last shown (null: none, or gone).
  TCustomForm *PopupOwner() const { return FPopupOwner.data(); }
  // The monitor that holds the middle of the form.
  TMonitor *Monitor() const;
  TCanvas *Canvas() { return FCanvas.get(); }
  void BringToFront();

  TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  bool HandleEvent(QObject *watched, QEvent *event) override;

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void InitializeHandle() override;
  void AdjustClientRect(TRect &rect) const override;
  void UpdateNative() override;
  void TextChanged() override;
  void Dispatch(TMessage &Message) override;
  void CMDialogKey(TMessage &Message) override;
  void PaintWindow(QPainter &painter) override;
  virtual void DoCreate();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction &action);
  virtual void Activate();
  virtual void Deactivate();

 private:
  void ApplyWindowFlags();
  void ApplyPopupOwner();
  void PlaceOnShow();
  // Places the window with its frame (the window system's frame margins) in the middle of the area.
  void CentreIn(const TRect &area);
  // Once the window system framed the shown window: notes its frame margins, and centres the window
  // again when it was centred with other margins than the frame it got.
  void CentreInFrame();
  TWinControl *FirstFocusTarget();
  bool FConstructed = false;
  bool FDestroyRan = false;
  int FDesignPixelsPerInch = 0;
  bool FScaled = true;
  bool FModal = false;
  bool FShownOnce = false;
  // The area the window was centred in on its first showing, and the frame margins it counted, until
  // the window manager has framed the window.
  std::optional<TRect> FCentredIn;
  QMargins FCentredMargins;
  TModalResult FModalResult = mrNone;
  QPointer<TWinControl> FActiveControl;
  QPointer<TWinControl> FEnteredControl;
  bool FKeyPreview = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  int FBorderWidth = 0;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TFormStyle FFormStyle = fsNormal;
  TPosition FPosition = poDefaultPosOnly;
  TDefaultMonitor FDefaultMonitor = dmActiveForm;
  TWindowState FWindowState = wsNormal;
  bool FNoActivate = false;
  TPopupMode FPopupMode = pmNone;
  QPointer<TCustomForm> FPopupParent, FPopupOwner;
  std::unique_ptr<TCanvas> FCanvas;
  QEventLoop *FModalLoop = nullptr;
  bool FWasActive = false;
};

class TForm : public TCustomForm {
  Q_OBJECT
 public:
  using TCustomForm::TCustomForm;
};

// A reusable group of controls placed on a form or another container.
class TFrame : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
 public:
  explicit TFrame(TComponent *AOwner);
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool value) { FAutoScroll = value; }

 private:
  bool FAutoScroll = false;
};

// A container of non-visual components with creation and destruction events.
class TDataModule : public TComponent {
  Q_OBJECT
 public:
  explicit TDataModule(TComponent *AOwner);
  ~TDataModule() override;
  // Ends the construction bracket and runs OnCreate.
  virtual void AfterConstruction();
  // Runs OnDestroy once (see TCustomForm::BeforeDestruction).
  void BeforeDestruction();
  TNotifyEvent OnCreate, OnDestroy;

 private:
  bool FConstructed = false;
  bool FDestroyRan = false;
};

struct TMonitorInfo {
  TRect Bounds;
  TRect WorkArea;
  bool Primary = false;
};

class TMonitor {
 public:
  TMonitor(int number, const TMonitorInfo &info) : FNumber(number), FInfo(info) {}
  int MonitorNum() const { return FNumber; }
  int Left() const { return FInfo.Bounds.Left; }
  int Top() const { return FInfo.Bounds.Top; }
  int Width() const { return FInfo.Bounds.Width(); }
  int Height() const { return FInfo.Bounds.Height(); }
  TRect BoundsRect() const { return FInfo.Bounds; }
  TRect WorkareaRect() const { return FInfo.WorkArea; }
  bool Primary() const { return FInfo.Primary; }

 private:
  int FNumber;
  TMonitorInfo FInfo;
};

class TScreen : public TComponent {
  Q_OBJECT
 public:
  explicit TScreen(TComponent *AOwner);
  ~TScreen() override;
  // The forms, the most recently activated first (then in the order of their creation).
  int FormCount() const { return int(FForms.size()); }
  TCustomForm *Forms(int index) const { return FForms[size_t(index)]; }
  TCustomForm *ActiveForm() const;
  TWinControl *ActiveControl() const;
  int MonitorCount() const { return int(FMonitors.size()); }
  TMonitor *Monitors(int index) const { return FMonitors[size_t(index)].get(); }
  TMonitor *PrimaryMonitor() const;
  TMonitor *MonitorFromPoint(const TPoint &p) const;
  TMonitor *MonitorFromRect(const TRect &r) const;
  int Width() const;
  int Height() const;
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;
  // Screen pixels per inch: the display's, or the value a test or the start-up set.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int ppi) { FPixelsPerInch = ppi > 0 ? ppi : 96; }
  // Reads the monitors from the display again, or takes the given ones (tests).
  void RefreshMonitors();
  void SetMonitors(const std::vector<TMonitorInfo> &monitors);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  // The frame the window system puts around a form's window with a border (title bar and edges), as last
  // seen on a shown form; none until then. A form centres its window with this frame.
  QMargins FrameMargins() const { return FFrameMargins; }
  void SetFrameMargins(const QMargins &margins) { FFrameMargins = margins; }

 private:
  friend class TCustomForm;
  std::vector<TCustomForm *> FForms;
  std::vector<std::unique_ptr<TMonitor>> FMonitors;
  int FPixelsPerInch = 96;
  TCursor FCursor = crDefault;
  QMargins FFrameMargins;
};

class TApplicationEvents;

class TApplication : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
 public:
  explicit TApplication(TComponent *AOwner);
  ~TApplication() override;

  QString Title() const { return FTitle; }
  void SetTitle(const QString &title);
  QString ExeName() const;
  TCustomForm *MainForm() const { return FMainForm.data(); }
  void SetMainForm(TCustomForm *form) { FMainForm = form; }
  bool ShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool value) { FShowMainForm = value; }
  // Creates a form owned by the application, ends its construction bracket and makes the first one the
  // main form.
  template <class T>
  T *CreateForm() {
    T *form = new T(this);
    if (!FMainForm) FMainForm = form;
    form->AfterConstruction();
    return form;
  }
  // Shows the main form and handles events until Terminate (closing the main form terminates).
  void Run();
  // Handles what is waiting (queued events, deferred frees) and returns.
  void ProcessMessages();
  // Handles what is waiting; when nothing was, the application is idle: Idle runs, and the call waits for
  // the next event unless a handler was not done.
  void HandleMessage();
  // Runs OnIdle and every TApplicationEvents' OnIdle (Done starts true); true when all are done. When
  // all are done, the shown forms update their actions (UpdateActions).
  bool Idle();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  void Minimize();
  void Restore();
  bool Active() const;

  // Where every exception that leaves an event handler ends up: OnException when assigned, else the
  // message box. EAbort is silent.
  void HandleException(std::exception_ptr error);
  void ShowException(const Exception &e);
  TExceptionEvent OnException;
  TNotifyEvent OnMinimize, OnRestore, OnActivate, OnDeactivate;
  TIdleEvent OnIdle;
  // Help requests go to OnHelp; the result is the handler's (false without one).
  bool HelpCommand(WORD command, std::intptr_t data);
  bool HelpContext(THelpContext context) { return HelpCommand(HELP_CONTEXT, context); }
  THelpEvent OnHelp;
  // Sees every message the layer dispatches to a control before the control does (the application's own
  // handler first, then each events component); Handled stops the message there.
  TMessageEvent OnMessage;

  // Hints.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor color) { FHintColor = color; }
  THintWindowClass HintWindowClass;
  // Hint timing in milliseconds: the mouse rests HintPause on a control before its hint shows, only
  // HintShortPause when it comes from a control whose hint was showing; a hint hides after HintHidePause
  // (THintInfo.HideTimeout, which CM_HINTSHOW may change; 0 or less: stays) and shows again only once the
  // mouse has been on another control.
  int HintPause() const { return FHintPause; }
  void SetHintPause(int ms) { FHintPause = std::max(0, ms); }
  int HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int ms) { FHintShortPause = std::max(0, ms); }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int ms) { FHintHidePause = ms; }
  // Shows the hint of the control under the mouse now (the CM_HINTSHOW route); false when none is shown.
  bool ActivateHintFor(TControl *control, const TPoint &clientPos);
  // Hides the hint and forgets the control the mouse rests on.
  void CancelHint();
  // The mouse moved over a control: hides a hint the mouse left and times the next one.
  void HintMouseMessage(TControl *control, const TPoint &clientPos);
  THintWindow *HintWindow() const { return FHintWindow.data(); }

 private:
  friend class TApplicationEvents;
  friend void NotifyControlDestroyed(TControl *control);
  friend bool FilterControlMessage(TControl *control, TMessage &Message);
  int FFiltering = 0;
  QString FTitle;
  QPointer<TCustomForm> FMainForm;
  bool FShowMainForm = true;
  bool FTerminated = false;
  bool FShowHint = true;
  TColor FHintColor = clInfoBk;
  QPointer<THintWindow> FHintWindow;
  QPointer<TControl> FHintControl;
  TRect FHintCursorRect;
  int FHintPause = 500, FHintShortPause = 50, FHintHidePause = 2500;
  // The control the mouse rests on and where, until its hint shows (or showed).
  QPointer<TControl> FHintPending;
  TPoint FHintPendingPos;
  QTimer FHintShowTimer, FHintHideTimer;
  // Paints again what a window hidden by the program uncovers (WindowFrame.h).
  std::unique_ptr<QObject> FUncoveredRepaint;
  void HideHintWindow();
  std::vector<TApplicationEvents *> FEvents;
  bool FInIdle = false;
  void UpdateFormActions();
};

// Gives a form the application's events without replacing the application's own handlers.
class TApplicationEvents : public TComponent {
  Q_OBJECT
 public:
  explicit TApplicationEvents(TComponent *AOwner);
  ~TApplicationEvents() override;
  TExceptionEvent OnException;
  TNotifyEvent OnMinimize, OnRestore, OnActivate, OnDeactivate;
  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
};

extern TApplication *Application;
extern TScreen *Screen;

// The exception of an event entry point: to the application when there is one, else to standard error.
void HandleEventException(std::exception_ptr error);
void NotifyControlDestroyed(TControl *control);
// Reads the keys and clicks that waited while the program did not take input (a search, a wait) and drops
// them: they were aimed at what the windows showed then, and act on nothing the windows show from now on.
void DropPendingInput();
