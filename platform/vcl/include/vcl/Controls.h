// Controls of the component library: TControl (bounds, alignment, visibility, mouse and messages),
// TWinControl (owns one QWidget as its native handle; children, focus, keys, the dialog-key route),
// TCustomControl and TGraphicControl (painted on a canvas), size constraints and the image list.
// All the component logic lives here; the Qt widget only supplies the window and forwards its events.
#pragma once

#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/ActnList.h"
#include "vcl/Graphics.h"
#include "vcl/Messages.h"

using TObject = QObject;

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TControlActionLink;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using TAnchors = unsigned;
constexpr TAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
using TBevelEdges = unsigned;
constexpr TBevelEdges beLeft = 1, beTop = 2, beRight = 4, beBottom = 8;
enum TCursor {
  crDefault = 0,
  crArrow = -2,
  crCross = -3,
  crIBeam = -4,
  crSizeNS = -7,
  crSizeWE = -9,
  crHourGlass = -11,
  crNo = -18,
  crHandPoint = -21,
  crHSplit = -14,
  crVSplit = -15
};

using TControlStyle = unsigned;
constexpr TControlStyle csAcceptsControls = 0x1, csCaptureMouse = 0x2, csDesignInteractive = 0x4,
                        csClickEvents = 0x8, csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40,
                        csDoubleClicks = 0x80, csFixedWidth = 0x100, csFixedHeight = 0x200,
                        csNoStdEvents = 0x400, csParentBackground = 0x800;
using TControlState = unsigned;
// csPaintCopy: the control is painting a copy of itself into another context (PaintTo).
constexpr TControlState csLButtonDown = 0x1, csClicked = 0x2, csFocusing = 0x4, csAligning = 0x8,
                        csCreating = 0x10, csCustomPaint = 0x20, csPaintCopy = 0x40;

// The state of an owner-drawn item (list row, menu item).
using TOwnerDrawState = unsigned;
constexpr TOwnerDrawState odSelected = 1, odGrayed = 2, odDisabled = 4, odChecked = 8, odFocused = 16,
                          odDefault = 32, odHotLight = 64, odInactive = 128, odNoAccel = 256,
                          odNoFocusRect = 512;

using TMouseEvent =
    std::function<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject *Sender, WORD &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject *Sender, QChar &Key)>;
using TCanResizeEvent = std::function<void(TObject *Sender, int &NewWidth, int &NewHeight, bool &Resize)>;
using TConstrainedResizeEvent =
    std::function<void(TObject *Sender, int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight)>;
using TContextPopupEvent = std::function<void(TObject *Sender, TPoint MousePos, bool &Handled)>;
using TMouseWheelEvent =
    std::function<void(TObject *Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool &Handled)>;

// Data of CM_HINTSHOW (LParam points to it): the control may change the text, the area in which the hint
// stays (client coordinates) and the window class, or refuse the hint with a non-zero result.
class THintWindow;
using THintWindowClass = std::function<THintWindow *()>;
struct THintInfo {
  TControl *HintControl = nullptr;
  THintWindowClass HintWindowClass;
  TPoint HintPos;
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;
  TPoint CursorPos;
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  QString HintStr;
  void *HintData = nullptr;
};

// Minimum and maximum size of a control; 0 means no limit.
class TSizeConstraints {
 public:
  explicit TSizeConstraints(TControl *control) : FControl(control) {}
  int MinWidth() const { return FMinWidth; }
  int MinHeight() const { return FMinHeight; }
  int MaxWidth() const { return FMaxWidth; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMinWidth(int v) { Set(FMinWidth, v); }
  void SetMinHeight(int v) { Set(FMinHeight, v); }
  void SetMaxWidth(int v) { Set(FMaxWidth, v); }
  void SetMaxHeight(int v) { Set(FMaxHeight, v); }
  void Apply(int &width, int &height) const {
    Limit(width, height, FMinWidth, FMinHeight, FMaxWidth, FMaxHeight);
  }
  // Keeps a size inside limits (0: no limit; a minimum wins over a smaller maximum).
  static void Limit(int &width, int &height, int minWidth, int minHeight, int maxWidth, int maxHeight);

 private:
  void Set(int &field, int v);
  TControl *FControl;
  int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

class TControl : public TComponent {
  Q_OBJECT
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
  Q_PROPERTY(int Align READ Align WRITE SetAlignOrdinal)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
  Q_PROPERTY(int Color READ Color WRITE SetColor)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

 public:
  explicit TControl(TComponent *AOwner);
  ~TControl() override;

  TWinControl *Parent() const { return FParent; }
  virtual void SetParent(TWinControl *parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect &r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The one place bounds change: constraints, CanResize, storing, the native window, alignment, Resize.
  virtual void SetBounds(int left, int top, int width, int height);
  virtual TRect ClientRect() const { return TRect(0, 0, FWidth, FHeight); }
  // Where the client area starts inside the control (a border the native window draws inside it).
  virtual TPoint ClientOffset() const { return TPoint(0, 0); }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int v) { SetWidth(v + FWidth - ClientWidth()); }
  void SetClientHeight(int v) { SetHeight(v + FHeight - ClientHeight()); }
  TPoint ClientToScreen(const TPoint &p) const;
  TPoint ScreenToClient(const TPoint &p) const;
  // A point of this control in the coordinates of the nearest windowed ancestor (or itself).
  TPoint ClientToParentWindow(const TPoint &p) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);
  void SetAlignOrdinal(int v) { SetAlign(TAlign(v)); }
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors anchors);
  TSizeConstraints *Constraints() { return &FConstraints; }
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool value);
  // Sizes an auto-sized control to its content.
  virtual void AdjustSize();
  // Scales bounds, constraints and an own font by M/D (pixels per inch now over at design), rounding as
  // the window system's MulDiv does. Windowed controls scale their children first.
  virtual void ChangeScale(int M, int D);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible itself and every parent up to a shown top-level form.
  bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  QString Caption() const { return FText; }
  void SetCaption(const QString &text) { SetText(text); }
  QString Text() const { return GetText(); }
  void SetText(const QString &text);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TFont *Font() { return &FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);
  QString Hint() const { return FHint; }
  void SetHint(const QString &hint) { FHint = hint; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  TPopupMenu *PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu *menu);
  // The help topic of the control (HelpType says whether the keyword or the context number names it).
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext value) { FHelpContext = value; }
  QString HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const QString &value) { FHelpKeyword = value; }
  THelpType HelpType() const { return FHelpType; }
  void SetHelpType(THelpType value) { FHelpType = value; }
  // The alignment the control's content takes (left in the base; descendants answer their own).
  virtual TAlignment GetControlsAlignment() const { return taLeftJustify; }
  // The action whose state the control shows and which a click executes. Setting one (again) takes the
  // action's caption, enabled, hint and visible state (and replaces OnClick by the action's execute);
  // every later change of the action reaches the control; a freed action leaves the control without one.
  TBasicAction *Action() const;
  void SetAction(TBasicAction *action);
  TControlActionLink *ActionLink() const { return FActionLink.get(); }
  // Lets the action update its state (OnUpdate); the application's idle time calls it for the visible
  // controls of shown forms.
  virtual void InitiateAction();
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle style) { FControlStyle = style; }
  TControlState ControlState() const { return FControlState; }

  // Messages. Perform sends through WindowProc (which a user may replace) and returns the result.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  std::function<void(TMessage &)> WindowProc;
  virtual void WndProc(TMessage &Message);
  // Calls the handler for the message number; unknown messages go to DefaultHandler.
  virtual void Dispatch(TMessage &Message);
  virtual void DefaultHandler(TMessage &Message);
  // Queues a message for this control; it is delivered by the event loop unless the control is gone.
  void PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // A message from the window: a windowed control's subclass procedures see it before WindowProc (Perform
  // goes to WindowProc alone). The native events and posted messages arrive this way.
  virtual void DeliverMessage(TMessage &Message);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // Repainting: Invalidate marks the control for the next paint, Update paints what is marked now,
  // Repaint does both. Update on a window just shown first waits (briefly) until it is exposed.
  virtual void Invalidate();
  virtual void Update();
  void Repaint() {
    Invalidate();
    Update();
  }
  void BringToFront();
  void SendToBack();

  bool MouseCapture() const;
  void SetMouseCapture(bool value);
  TCustomForm *GetParentForm() const;
  void Loaded() override;
  // Inside the loading bracket (TComponent::BeginLoading to EndLoading) nothing aligns or sizes itself.
  bool IsLoading() const { return HasState(csLoading); }

  TNotifyEvent OnClick, OnDblClick, OnResize, OnMouseEnter, OnMouseLeave;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TCanResizeEvent OnCanResize;
  TConstrainedResizeEvent OnConstrainedResize;
  TContextPopupEvent OnContextPopup;
  TMouseWheelEvent OnMouseWheel;

  // OnClick when assigned, else the action through its link.
  virtual void Click();
  virtual void DblClick();
  // The short hint: the text before a '|'.
  QString GetShortHint() const;
  virtual bool IsWindowed() const { return false; }

 protected:
  bool event(QEvent *event) override;
  void Notification(TComponent *component, TOperation operation) override;

  virtual QString GetText() const { return FText; }
  virtual void TextChanged() {}
  virtual void Resize();
  virtual bool CanResize(int &newWidth, int &newHeight);
  // The limits every new size keeps (0: none), starting from Constraints; descendants may narrow them (an
  // auto-sized side fixed to its content) and call this, which runs OnConstrainedResize.
  virtual void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight);
  virtual bool CanAutoSize(int &newWidth, int &newHeight);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void VisibleChanging() {}
  // Sends the control's own state to its native window (visibility, geometry, colours); nothing here.
  virtual void UpdateNative() {}
  virtual void WMPaint(TMessage &Message);
  virtual void CMHintShow(TMessage &Message);
  // WM_CONTEXTMENU (LParam: the screen point): OnContextPopup, else the popup menu.
  virtual void WMContextMenu(TMessage &Message);
  // WM_MOUSEWHEEL (WParam: shift state, and the delta in 120ths of a notch in the high word; LParam: the
  // screen point): OnMouseWheel, else DoMouseWheelDown/Up; true when handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, const TPoint &MousePos);
  virtual bool DoMouseWheelDown(TShiftState, const TPoint &) { return false; }
  virtual bool DoMouseWheelUp(TShiftState, const TPoint &) { return false; }
  virtual void CMDialogKey(TMessage &Message) { Message.Result = 0; }
  virtual void CMDialogChar(TMessage &Message) { Message.Result = 0; }
  // The link the control uses for its action (descendants link more properties).
  virtual std::unique_ptr<TControlActionLink> CreateActionLink();
  // The action changed, or was just assigned (CheckDefaults: only properties still at their defaults
  // take the action's values, as when a form is read).
  virtual void ActionChange(TObject *Sender, bool CheckDefaults);
  // Asks the parent to realign its children.
  void RequestAlign();
  void SetControlStateFlag(TControlState flag, bool on);
  bool IsDestroying() const { return FDestroying; }

  TControlStyle FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  TControlState FControlState = 0;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TFont FFont;
  bool FDestroying = false;

 private:
  friend class TWinControl;
  void DoMouseDown(TMessage &m, TMouseButton button);
  void DoMouseUp(TMessage &m, TMouseButton button);
  void ParentFontChanged();
  void ParentColorChanged();

  TWinControl *FParent = nullptr;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  TSizeConstraints FConstraints;
  bool FAutoSize = false;
  bool FVisible = true;
  bool FEnabled = true;
  QString FText;
  TColor FColor = clWindow;
  bool FParentColor = false;
  bool FParentFont = true;
  QString FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TPopupMenu *FPopupMenu = nullptr;
  THelpContext FHelpContext = 0;
  QString FHelpKeyword;
  THelpType FHelpType = htContext;
  std::unique_ptr<TControlActionLink> FActionLink;
  bool FMouseInside = false;
  int FAutoSizing = 0;
  bool FApplyingParentFont = false;
};

class TVclWidget;

class TWinControl : public TControl {
  Q_OBJECT
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

 public:
  explicit TWinControl(TComponent *AOwner);
  ~TWinControl() override;
  bool IsWindowed() const override { return true; }

  int ControlCount() const { return int(FControls.size()); }
  TControl *Controls(int index) const { return FControls[size_t(index)]; }
  bool ContainsControl(const TControl *control) const;
  // The topmost visible child at a client point (graphic children included when allowed).
  TControl *ControlAtPos(const TPoint &pos, bool allowDisabled, bool allowWinControls = true) const;
  // Sends the message to each child until one answers with a non-zero result.
  void Broadcast(TMessage &Message);

  // The native window, created on first use together with those of all windowed children.
  QWidget *Handle();
  bool HandleAllocated() const { return !FHandle.isNull(); }
  void HandleNeeded() { Handle(); }

  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  virtual bool CanFocus() const;
  virtual bool Focused() const;
  virtual void SetFocus();
  // The windowed descendants in tab order (depth first).
  void GetTabOrderList(std::vector<TWinControl *> &list) const;
  TWinControl *FindNextControl(TWinControl *current, bool goForward, bool checkTabStop,
                               bool checkParent) const;
  void SelectNext(TWinControl *current, bool goForward, bool checkTabStop);

  // Alignment: AdjustClientRect gives the area the aligned children share.
  virtual void AdjustClientRect(TRect &rect) const;
  // Aligns the children again; `control` (the child that moved) goes first among equal positions.
  void Realign(TControl *control = nullptr);
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  void ChangeScale(int M, int D) override;

  // Subclass procedures of the window, keyed by the object that installs them: each sees every message
  // from the window before WindowProc (its changes are not passed on), the newest first, and WM_DESTROY
  // when the window goes. A procedure whose object is gone is skipped. Installing again replaces.
  using TSubclassProc = std::function<void(const TMessage &Message)>;
  bool SetWindowSubclass(QObject *id, TSubclassProc proc);
  bool RemoveWindowSubclass(QObject *id);
  void DeliverMessage(TMessage &Message) override;

  // Timers of this control; each tick arrives as WM_TIMER with the id in WParam.
  bool SetTimer(int id, int milliseconds);
  bool KillTimer(int id);

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  void Invalidate() override;
  void Update() override;
  // Paints the control's picture into an image (its own painting and its children's).
  QImage PaintToImage();
  // Paints the control (with its children) into another device context with its top-left at (x, y),
  // clipped to the control's size; csPaintCopy is set meanwhile.
  void PaintTo(HDC dc, int x, int y);
  // Qt paints every window through a back buffer already; the setting is kept for the callers that set it.
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool value) { FDoubleBuffered = value; }
  // Limits the window to a region in client coordinates (input and painting); an empty region removes it.
  void SetWindowRegion(const QRegion &region);
  void SetBounds(int left, int top, int width, int height) override;
  TRect ClientRect() const override;

  // Handles one event of the native window (or a part of it); true when it is consumed.
  virtual bool HandleEvent(QObject *watched, QEvent *event);
  void Loaded() override;

 protected:
  friend class TControl;
  friend class TVclWidget;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  // Creates the native window under the parent widget; descendants return their Qt control.
  virtual QWidget *CreateHandleWidget(QWidget *parentWidget);
  // Called once the native window exists (connect signals, copy state into it).
  virtual void InitializeHandle() {}
  // The parts of the native window whose events count as the control's (a scroll area's viewport, ...).
  virtual std::vector<QWidget *> EventWidgets() const;
  void UpdateNative() override;
  void FontChanged() override;
  void ColorChanged() override;
  void Dispatch(TMessage &Message) override;
  virtual void AlignControls(TControl *control, TRect &rect);
  bool CanAutoSize(int &newWidth, int &newHeight) override;
  virtual void KeyDown(WORD &Key, TShiftState Shift);
  virtual void KeyUp(WORD &Key, TShiftState Shift);
  virtual void KeyPress(QChar &Key);
  virtual void DoEnter();
  virtual void DoExit();
  void WMPaint(TMessage &Message) override;
  virtual void PaintHandler(QPainter &painter);
  virtual void PaintWindow(QPainter &painter);
  void PaintControls(QPainter &painter);
  void CMDialogKey(TMessage &Message) override;
  void CMDialogChar(TMessage &Message) override;
  virtual void WMEraseBkgnd(TMessage &Message);
  // The default keys a Qt control keeps to itself (WM_GETDLGCODE without a handler of the control).
  virtual LRESULT DefaultDlgCode() const { return 0; }
  // True when the native window paints itself (a Qt control); false for the layer's own painted windows.
  virtual bool NativePainting() const { return false; }
  // A point of a watched part in this control's client coordinates.
  TPoint MapFromWatched(QObject *watched, const QPoint &pos) const;

  QPointer<QWidget> FHandle;

 private:
  friend class TCustomForm;
  void InsertControl(TControl *control);
  void RemoveControl(TControl *control);
  void CreateHandle();
  void DestroyHandle();
  bool HandleMouse(QObject *watched, QMouseEvent *event, UINT msgBase);
  bool HandleKey(QKeyEvent *event, bool down);
  // Whether the focused control keeps a key from the form's dialog-key handling: every key but Tab, the
  // arrows, Enter and Escape, and those the control's dialog code or CM_WANTSPECIALKEY ask for.
  bool KeepsKeyFromDialog(WORD key);
  // The subclass procedures, then WindowProc: delivery without the application's filter.
  void DeliverUnfiltered(TMessage &Message);
  bool KeepEventInControl(QObject *watched, QEvent *event);
  void ApplyAnchors(int oldWidth, int oldHeight);
  // Shows the cursor of the graphic child under the mouse, else the control's own; crDefault gives each
  // part of the window the cursor its Qt control chose (the arrow when none).
  void ApplyCursor();

  std::vector<TControl *> FControls;
  std::vector<TWinControl *> FTabList;
  bool FTabStop = false;
  bool FDoubleBuffered = false;
  int FAlignLevel = 0;
  bool FAlignPending = false;
  QPointer<TControl> FAlignControl;
  std::map<int, int> FTimers;  // our id -> Qt timer id
  std::vector<std::pair<QPointer<QObject>, TSubclassProc>> FSubclasses;
  bool FInvalid = false;
  QPointer<TControl> FHoverChild;
  std::vector<std::pair<QPointer<QWidget>, QCursor>> FNativeCursors;
};

class TCustomControl : public TWinControl {
  Q_OBJECT
 public:
  explicit TCustomControl(TComponent *AOwner);
  ~TCustomControl() override;
  TCanvas *Canvas() { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  void PaintWindow(QPainter &painter) override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

class TGraphicControl : public TControl {
  Q_OBJECT
 public:
  explicit TGraphicControl(TComponent *AOwner);
  ~TGraphicControl() override;
  TCanvas *Canvas() { return FCanvas.get(); }

 protected:
  virtual void Paint() {}
  void WMPaint(TMessage &Message) override;

 private:
  std::unique_ptr<TCanvas> FCanvas;
};

// The hint window: measured by CalcHintRect, placed and shown by ActivateHintData, painted by Paint.
class THintWindow : public TCustomControl {
  Q_OBJECT
 public:
  explicit THintWindow(TComponent *AOwner);
  virtual TRect CalcHintRect(int maxWidth, const QString &hint, void *data);
  virtual void ActivateHint(const TRect &rect, const QString &hint);
  // The rectangle is in screen coordinates; the window takes its size and position from it.
  virtual void ActivateHintData(const TRect &rect, const QString &hint, void *data);
  void ReleaseHandle();

 protected:
  QWidget *CreateHandleWidget(QWidget *parentWidget) override;
  void Paint() override;
  // Paints the border around the client area (the whole window here, after Paint).
  virtual void NCPaint(TCanvas &canvas);
  void PaintWindow(QPainter &painter) override;
};

// The link of a control: caption, enabled, hint, visible state and the help topic follow the action.
class TControlActionLink : public TClientActionLink<TControl> {
 public:
  using TClientActionLink<TControl>::TClientActionLink;
  bool IsHelpContextLinked() const override;
  bool IsHelpLinked() const override;
  void SetHelpContext(THelpContext value) override;
  void SetHelpKeyword(const QString &value) override;
  void SetHelpType(THelpType value) override;
};

class TWinControlActionLink : public TControlActionLink {
 public:
  using TControlActionLink::TControlActionLink;
};

// One event entry point of the layer: runs the call and hands an escaping exception to the application.
void SafeCall(const std::function<void()> &call);
TControl *GetCaptureControl();
void SetCaptureControl(TControl *control);
TControl *FindControlOfWidget(const QWidget *widget);
// The control under a screen point: the windowed control there, or its graphic child at the point (disabled
// ones only when allowed; a disabled control found first gives none).
TControl *FindDragTarget(const TPoint &pos, bool allowDisabled);
// a * b / c rounded to the nearest integer, halves away from zero; c = 0 gives -1 (as the window system).
int MulDiv(int a, int b, int c);
// The application-wide message filter (OnMessage of the application and its events components): true when
// a handler marked the message handled, so the control does not see it. Messages sent from inside a
// handler are not filtered again.
bool FilterControlMessage(TControl *control, TMessage &Message);

// Sizes of the window system's parts: SM_CXSCREEN/SM_CYSCREEN (the primary monitor), SM_CXVSCROLL (the
// width of a vertical scroll bar), SM_CYHSCROLL (the height of a horizontal one), SM_CXHTHUMB (the width of
// a horizontal scroll bar's thumb and arrow buttons), as the layer's controls draw them; 0 for any other
// index.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CXHTHUMB = 10;
int GetSystemMetrics(int index);
// Waits, up to the given time, until the window system has exposed the shown top-level window, running
// the window system's events meanwhile (no user input). Whether it is exposed.
bool WaitUntilExposed(QWidget *window, int milliseconds = 400);

// The Qt shape of a cursor (crDefault: the arrow).
Qt::CursorShape CursorToQt(TCursor cursor);
// The mouse pointer in screen coordinates; setting it moves the pointer.
TPoint GetCursorPos();
bool SetCursorPos(int X, int Y);
class TMouse {
 public:
  TPoint CursorPos() const { return GetCursorPos(); }
  void SetCursorPos(const TPoint &p) { ::SetCursorPos(p.X, p.Y); }
};
extern TMouse *Mouse;

// True when the caption marks the character as its shortcut ("&S" in "&Start"; "&&" is a plain '&').
bool IsAccel(QChar key, const QString &caption);
TShiftState KeyboardStateToShiftState(Qt::KeyboardModifiers modifiers,
                                      Qt::MouseButtons buttons = Qt::NoButton);
// The shift keys and mouse buttons as the key or mouse message being handled saw them (as the window
// system's key state answers while a message is dispatched); outside one, as they are now.
TShiftState KeyboardStateToShiftState();
WORD QtKeyToVirtualKey(int qtKey);
// Whether a key is held: down from its press to its release as the application's windows received them
// (the window system's asynchronous key state, also for keys such as Escape that Qt cannot be asked about).
// A key pressed or released while none of the application's windows had the keyboard is not seen.
bool IsVirtualKeyDown(WORD key);
// The Qt key of a virtual key (0 when Qt has none).
int VirtualKeyToQtKey(WORD key);
TColor DefaultColorOf(const TControl *control);

class TCustomImageList;

// A client's subscription to the changes of an image list (its pictures, their size): the list calls
// Change on every link registered with it. A link leaves its list when it is destroyed, and a list that is
// destroyed first leaves its links without a sender, so neither side ever reaches a freed object.
class TChangeLink {
 public:
  TChangeLink() = default;
  TChangeLink(const TChangeLink &) = delete;
  TChangeLink &operator=(const TChangeLink &) = delete;
  virtual ~TChangeLink();
  TCustomImageList *Sender() const { return FSender; }
  // Runs OnChange with the list.
  virtual void Change();
  TNotifyEvent OnChange;

 private:
  friend class TCustomImageList;
  TCustomImageList *FSender = nullptr;
};

// A list of same-sized images drawn by index.
class TCustomImageList : public TComponent {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)
 public:
  explicit TCustomImageList(TComponent *AOwner);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetWidth(int w);
  void SetHeight(int h);
  void SetSize(int w, int h);
  int Count() const { return int(FImages.size()); }
  // Adds a picture (scaled to the list's size when it differs); returns its index.
  int Add(const QImage &image);
  int Add(const TGraphic *image, const TGraphic *mask = nullptr);
  // Adds with a colour that becomes transparent.
  int AddMasked(const TBitmap *bitmap, TColor maskColor);
  void Replace(int index, const QImage &image);
  void Delete(int index);
  void Clear();
  QImage Image(int index) const;
  bool GetBitmap(int index, TBitmap *bitmap) const;
  // Draws the image at (x, y); a disabled image is drawn grey and half transparent. Nothing for a bad index.
  void Draw(TCanvas *canvas, int x, int y, int index, bool enabled = true) const;
  void StretchDraw(TCanvas *canvas, const TRect &rect, int index, bool enabled = true) const;
  // Links to tell after every change; a link registers with one list at a time (registering it elsewhere
  // takes it from its old list).
  void RegisterChanges(TChangeLink *link);
  void UnRegisterChanges(TChangeLink *link);
  TNotifyEvent OnChange;
  ~TCustomImageList() override;

 private:
  void Changed();
  int FWidth = 16, FHeight = 16;
  std::vector<QImage> FImages;
  std::vector<TChangeLink *> FLinks;
};

class TImageList : public TCustomImageList {
  Q_OBJECT
 public:
  using TCustomImageList::TCustomImageList;
};
