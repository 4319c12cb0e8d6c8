// The check box's state.
#include "frames/CustomCheckBoxFrame.h"

TfmeCustomCheckBox::TfmeCustomCheckBox(TComponent *AOwner) : TfmeCustomButtonControl(AOwner) {
  FAlignment = taLeftJustify;
  SetTabStop(true);
  SetBounds(Left(), Top(), Width(), 17);
}

void TfmeCustomCheckBox::SetChecked(bool value) {
  SetState(value ? cbChecked : cbUnchecked);
}

void TfmeCustomCheckBox::Click() {
  Toggle();
}

void TfmeCustomCheckBox::SetState(TCheckBoxState value) {
  if (value == FState) return;
  FState = value;
  Remeasure();
  TfmeCustomButtonControl::Click();
}

void TfmeCustomCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked:
      SetState(FAllowGrayed ? cbGrayed : cbChecked);
      break;
    case cbChecked:
      SetState(cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbChecked);
      break;
  }
}

void TfmeCustomCheckBox::CMDialogChar(TMessage &Message) {
  if (IsAccel(QChar(char16_t(Message.WParam)), FCaption) && CanFocus() && Enabled() && Visible() &&
      Parent() && Parent()->Showing()) {
    SetFocus();
    if (Focused()) Toggle();
    Message.Result = 1;
    return;
  }
  TfmeCustomButtonControl::CMDialogChar(Message);
}

void TfmeCustomCheckBox::CNCommand(TMessage &Message) {
  constexpr int BN_CLICKED = 0;
  if (HiWordSigned(LPARAM(Message.WParam)) == BN_CLICKED) Toggle();
}
