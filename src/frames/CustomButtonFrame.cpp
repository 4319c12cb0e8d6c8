// The dialog push button and the split button.
#include "frames/CustomButtonFrame.h"

#include "vcl/Forms.h"

TfmeCustomButton::TfmeCustomButton(TComponent *AOwner) : TfmeCustomButtonControl(AOwner) {
  SetTabStop(true);
}

TfmeCustomButton::~TfmeCustomButton() = default;

void TfmeCustomButton::ClearEvents() {
  TfmeCustomButtonControl::ClearEvents();
  OnDropDownClick = nullptr;
  OnSetDropDownRect = nullptr;
}

void TfmeCustomButton::Loaded() {
  TfmeCustomButtonControl::Loaded();
  FActive = FDefault;
}

TRect TfmeCustomButton::GetDropDownRect() {
  TRect rect;
  if (IsSplit()) DoSetDropDownRect(rect);
  return rect;
}

void TfmeCustomButton::DoSetDropDownRect(TRect &Rect) {
  if (OnSetDropDownRect) OnSetDropDownRect(this, Rect);
}

void TfmeCustomButton::SetDefault(bool value) {
  if (value == FDefault) return;
  FDefault = value;
  if (TCustomForm *form = GetParentForm())
    form->Perform(CM_FOCUSCHANGED, 0, LPARAM(static_cast<TControl *>(form->ActiveControl())));
  Remeasure();
}

void TfmeCustomButton::SetStyle(TCustomButtonStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  FDropDownHot = false;
  FDropDownPressed = false;
  AdjustSize();
  Remeasure();
}

bool TfmeCustomButton::IsCursorInDropDown() {
  const TPoint p = ScreenToClient(GetCursorPos());
  return IsPointInDropDown(p.X, p.Y);
}

bool TfmeCustomButton::IsPointInDropDown(int X, int Y) {
  if (!IsSplit()) return false;
  const TRect r = GetDropDownRect();
  return r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom;
}

void TfmeCustomButton::DropDownClick() {
  if (OnDropDownClick) OnDropDownClick(this);
  TPopupMenu *menu = FDropDownMenu.data();
  if (!menu) return;
  const TRect workspace = GetWorkspace();
  TPoint at = ClientToScreen(TPoint(0, 0));
  at.X += workspace.Right;
  at.Y += workspace.Bottom;
  // The menu is someone else's: it gets its own alignment back, also when the popup fails.
  struct TRestore {
    QPointer<TPopupMenu> Menu;
    TPopupAlignment Alignment;
    ~TRestore() {
      if (Menu) Menu->SetAlignment(Alignment);
    }
  } restore{menu, menu->Alignment()};
  menu->SetAlignment(paRight);
  menu->Popup(at.X, at.Y);
}

void TfmeCustomButton::Click() {
  if (FClicksDisabled || !CanFocus()) return;
  if (TCustomForm *form = GetParentForm()) form->SetModalResult(FModalResult);
  TfmeCustomButtonControl::Click();
}

// ---- Focus and keys ----

void TfmeCustomButton::DoEnter() {
  FActive = true;
  TfmeCustomButtonControl::DoEnter();
}

void TfmeCustomButton::DoExit() {
  FActive = FDefault;
  TfmeCustomButtonControl::DoExit();
}

void TfmeCustomButton::CMFocusChanged(TMessage &Message) {
  auto *focused = reinterpret_cast<TControl *>(Message.LParam);
  if (dynamic_cast<TfmeCustomButton *>(focused)) {
    FActive = focused == this;
  } else {
    FActive = FDefault;
  }
  Redraw();
  TfmeCustomButtonControl::CMFocusChanged(Message);
}

void TfmeCustomButton::CMChildKey(TMessage &Message) {
  const WORD key = WORD(Message.WParam);
  const bool ctrlAndShift = (KeyboardStateToShiftState() & (ssCtrl | ssShift)) == (ssCtrl | ssShift);
  if (((FActive && key == VK_RETURN) || (FCancel && key == VK_ESCAPE)) && !ctrlAndShift && CanFocus()) {
    Click();
    Message.Result = 1;
  }
  TfmeCustomButtonControl::CMChildKey(Message);
}

void TfmeCustomButton::CMDialogKey(TMessage &Message) {
  const WORD key = WORD(Message.WParam);
  const bool shifted = (TShiftState(Message.LParam) & (ssShift | ssAlt | ssCtrl)) != 0;
  if (((FActive && key == VK_RETURN) || (FCancel && key == VK_ESCAPE)) && !shifted && CanFocus()) {
    Click();
    Message.Result = 1;
  }
  TfmeCustomButtonControl::CMDialogKey(Message);
}

void TfmeCustomButton::CMDialogChar(TMessage &Message) {
  if (IsAccel(QChar(char16_t(Message.WParam)), FCaption) && Enabled() && Visible() && Parent() &&
      Parent()->Showing()) {
    Click();
    Message.Result = 1;
  }
  TfmeCustomButtonControl::CMDialogChar(Message);
}

void TfmeCustomButton::CNCommand(TMessage &Message) {
  constexpr int BN_CLICKED = 0;
  if (HiWordSigned(LPARAM(Message.WParam)) == BN_CLICKED) {
    Click();
    Message.Result = 1;
  }
  TfmeCustomButtonControl::CNCommand(Message);
}

void TfmeCustomButton::WMGetDlgCode(TMessage &Message) {
  // The arrow keys open a split button's drop-down part.
  if (IsSplit()) Message.Result = DLGC_WANTARROWS;
  TfmeCustomButtonControl::WMGetDlgCode(Message);
}

// ---- Drop-down part ----

void TfmeCustomButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (IsSplit() && !IsDesigning()) {
    const bool hot = IsPointInDropDown(X, Y);
    if (hot != FDropDownHot) {
      FDropDownHot = hot;
      Redraw();
    }
  }
  TfmeCustomButtonControl::MouseMove(Shift, X, Y);
}

void TfmeCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (IsSplit() && !IsDesigning() && Button == mbLeft) {
    FDropDownPressed = IsPointInDropDown(X, Y);
    if (!Focused() && CanFocus() && TabStop() && FDropDownPressed) SetFocus();
    Redraw();
    if (FDropDownPressed) return;
  }
  TfmeCustomButtonControl::MouseDown(Button, Shift, X, Y);
}

void TfmeCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (IsSplit() && !IsDesigning() && Button == mbLeft && FDropDownPressed) {
    FDropDownPressed = false;
    Redraw();
    Update();
    if (IsPointInDropDown(X, Y)) {
      DropDownClick();
      return;
    }
  }
  TfmeCustomButtonControl::MouseUp(Button, Shift, X, Y);
}

void TfmeCustomButton::KeyDown(WORD &Key, TShiftState Shift) {
  if ((Key == VK_UP || Key == VK_DOWN) && IsSplit()) DropDownClick();
  TfmeCustomButtonControl::KeyDown(Key, Shift);
}
