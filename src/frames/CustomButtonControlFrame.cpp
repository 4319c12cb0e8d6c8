// The button frames' state base: down state and groups, pressed look, click and action link.
#include "frames/CustomButtonControlFrame.h"

#include "vcl/ActnList.h"

// ---- Action link ----

TfmeCustomButtonControlActionLink::TfmeCustomButtonControlActionLink(TControl *client)
    : TWinControlActionLink(client) {
  AssignClient(client);
}

void TfmeCustomButtonControlActionLink::AssignClient(QObject *client) {
  TWinControlActionLink::AssignClient(client);
  FClientFrame = dynamic_cast<TfmeCustomButtonControl *>(client);
}

void TfmeCustomButtonControlActionLink::SetCaption(const QString &value) {
  if (IsCaptionLinked() && FClientFrame) FClientFrame->SetCaption(value);
}

void TfmeCustomButtonControlActionLink::SetChecked(bool value) {
  if (!FClientFrame) return;
  FClientFrame->WithClicksDisabled([&] {
    if (IsCheckedLinked()) FClientFrame->SetChecked(value);
  });
}

void TfmeCustomButtonControlActionLink::SetEnabled(bool value) {
  if (IsEnabledLinked() && FClientFrame) FClientFrame->SetEnabled(value);
}

void TfmeCustomButtonControlActionLink::SetGroupIndex(int value) {
  if (IsGroupIndexLinked() && FClientFrame) FClientFrame->SetGroupIndex(value);
}

void TfmeCustomButtonControlActionLink::SetHelpContext(THelpContext value) {
  if (IsHelpContextLinked() && FClientFrame) FClientFrame->SetHelpContext(value);
}

void TfmeCustomButtonControlActionLink::SetHelpKeyword(const QString &value) {
  if (IsHelpLinked() && FClientFrame) FClientFrame->SetHelpKeyword(value);
}

void TfmeCustomButtonControlActionLink::SetHelpType(THelpType value) {
  if (IsHelpLinked() && FClientFrame) FClientFrame->SetHelpType(value);
}

void TfmeCustomButtonControlActionLink::SetHint(const QString &value) {
  if (IsHintLinked() && FClientFrame) FClientFrame->SetHint(value);
}

void TfmeCustomButtonControlActionLink::SetVisible(bool value) {
  if (IsVisibleLinked() && FClientFrame) FClientFrame->SetVisible(value);
}

// ---- Frame ----

TfmeCustomButtonControl::TfmeCustomButtonControl(TComponent *AOwner) : TfmeCustomControl(AOwner) {
  // The frame clicks from its own mouse and key handling, never from the library's mouse-up click.
  FControlStyle &= ~(csClickEvents | csDoubleClicks);
}

TfmeCustomButtonControl::~TfmeCustomButtonControl() = default;

void TfmeCustomButtonControl::WithClicksDisabled(const std::function<void()> &call) {
  FClicksDisabled = true;
  struct TEnable {
    bool &Flag;
    ~TEnable() { Flag = false; }
  } enable{FClicksDisabled};
  call();
}

void TfmeCustomButtonControl::SetChecked(bool value) {
  if (value == FDown) return;
  FDown = value;
  Remeasure();
}

void TfmeCustomButtonControl::SetDown(bool value) {
  const bool down = FGroupIndex != 0 && value;
  if (down == FDown) return;
  if (FDown && !FAllowAllUp) return;
  FDown = down;
  if (auto *action = dynamic_cast<TCustomAction *>(Action()))
    WithClicksDisabled([&] { action->SetChecked(FDown); });
  Remeasure();
  if (down) NotifyGroup();
}

void TfmeCustomButtonControl::NotifyGroup() {
  if (!Parent() || FGroupIndex == 0) return;
  TMessage m{CM_BUTTONPRESSED, WPARAM(FGroupIndex), LPARAM(static_cast<TControl *>(this)), 0};
  Parent()->Broadcast(m);
}

void TfmeCustomButtonControl::CMButtonPressed(TMessage &Message) {
  if (int(Message.WParam) != FGroupIndex) return;
  auto *sender = dynamic_cast<TfmeCustomButtonControl *>(reinterpret_cast<TControl *>(Message.LParam));
  if (!sender || sender == this) return;
  if (sender->GetDown() && FDown) {
    FDown = false;
    if (auto *action = dynamic_cast<TCustomAction *>(Action())) action->SetChecked(false);
    Remeasure();
  }
  FAllowAllUp = sender->FAllowAllUp;
}

void TfmeCustomButtonControl::SetAllowAllUp(bool value) {
  if (value == FAllowAllUp) return;
  FAllowAllUp = value;
  NotifyGroup();
}

void TfmeCustomButtonControl::SetGroupIndex(int value) {
  if (value == FGroupIndex) return;
  FGroupIndex = value;
  NotifyGroup();
}

void TfmeCustomButtonControl::SetCaption(const QString &value) {
  if (value == FCaption) return;
  FCaption = value;
  // The library's own caption says the same, for whoever asks the control for it.
  TControl::SetCaption(value);
  AdjustSize();
  Realign();
  Remeasure();
}

void TfmeCustomButtonControl::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Remeasure();
}

void TfmeCustomButtonControl::Click() {
  SetDown(!FDown);
  if (!HasState(csLoading)) {
    // Assigning an action takes the frame's OnClick away (the action's execute runs in its place), so an
    // OnClick that is set ran assigned after the action, and it runs instead of the action.
    if (OnClick) {
      OnClick(this);
    } else if (!IsDesigning() && ActionLink()) {
      ActionLink()->Execute(this);
    }
  }
  if (!IsDesigning()) Redraw();
}

void TfmeCustomButtonControl::WndProc(TMessage &Message) {
  if (Message.Msg == CM_BUTTONPRESSED) CMButtonPressed(Message);
  TfmeCustomControl::WndProc(Message);
}

std::unique_ptr<TControlActionLink> TfmeCustomButtonControl::CreateActionLink() {
  return std::make_unique<TfmeCustomButtonControlActionLink>(this);
}

void TfmeCustomButtonControl::ActionChange(TObject *Sender, bool CheckDefaults) {
  BeginUpdate();
  struct TEnd {
    TfmeCustomButtonControl *Frame;
    ~TEnd() { Frame->EndUpdate(true); }
  } end{this};
  TfmeCustomControl::ActionChange(Sender, CheckDefaults);
  if (auto *action = dynamic_cast<TAction *>(Sender)) {
    SetCaption(action->Caption());
    SetChecked(action->Checked());
    SetGroupIndex(action->GroupIndex());
    SetEnabled(action->Enabled());
  }
}

// ---- Pressed look ----

void TfmeCustomButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!IsDesigning() && Button == mbLeft) {
    FPressed = IsInWorkspace();
    FPressStarted = FPressed;
    if (!Focused() && CanFocus() && TabStop() && FPressed) SetFocus();
    Redraw();
  }
  TfmeCustomControl::MouseDown(Button, Shift, X, Y);
}

void TfmeCustomButtonControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (!IsDesigning()) {
    const bool hot = IsInWorkspace();
    if (hot != FHot) {
      FHot = hot;
      FPressed = (Shift & ssLeft) != 0;
      Redraw();
    }
  }
  TfmeCustomControl::MouseMove(Shift, X, Y);
}

void TfmeCustomButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!IsDesigning() && Button == mbLeft) {
    const bool click = FHot && FPressed && FPressStarted && IsInWorkspace();
    FPressStarted = false;
    FPressed = false;
    Redraw();
    Update();
    if (click) Click();
  }
  TfmeCustomControl::MouseUp(Button, Shift, X, Y);
}

void TfmeCustomButtonControl::KeyDown(WORD &Key, TShiftState Shift) {
  if (Key == VK_SPACE) {
    FHot = true;
    FPressed = true;
    FPressStarted = true;
    Redraw();
    Update();
  } else {
    const bool mouseHeld = MouseCapture() && (KeyboardStateToShiftState() & ssLeft);
    if (!mouseHeld && FPressed) {
      FPressed = false;
      Redraw();
      Update();
    }
  }
  TfmeCustomControl::KeyDown(Key, Shift);
}

void TfmeCustomButtonControl::KeyUp(WORD &Key, TShiftState Shift) {
  if (Key == VK_SPACE && FHot && FPressed) {
    FHot = IsInWorkspace();
    FPressed = false;
    FPressStarted = false;
    Redraw();
    Update();
    Click();
  }
  TfmeCustomControl::KeyUp(Key, Shift);
}

void TfmeCustomButtonControl::DoMouseLeave(TMessage &Message) {
  FHot = false;
  FPressed = false;
  if (!IsDesigning()) Redraw();
  TfmeCustomControl::DoMouseLeave(Message);
}

void TfmeCustomButtonControl::DoMouseEnter(TMessage &Message) {
  if (!IsDesigning()) Redraw();
  TfmeCustomControl::DoMouseEnter(Message);
}

void TfmeCustomButtonControl::CMEnabledChanged(TMessage &Message) {
  FHot = false;
  FPressed = false;
  TfmeCustomControl::CMEnabledChanged(Message);
}

void TfmeCustomButtonControl::CNCommand(TMessage &Message) {
  if (!FClicksDisabled) TfmeCustomControl::CNCommand(Message);
}
