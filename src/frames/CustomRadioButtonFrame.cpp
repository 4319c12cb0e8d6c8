// The radio button's exclusive checked state.
#include "frames/CustomRadioButtonFrame.h"

TfmeCustomRadioButton::TfmeCustomRadioButton(TComponent *AOwner) : TfmeCustomButtonControl(AOwner) {
  FAlignment = taLeftJustify;
  // Unchecked, and so not reached with Tab: a first focus must not check a button by itself.
  SetTabStop(false);
  SetBounds(Left(), Top(), Width(), 17);
}

void TfmeCustomRadioButton::SetChecked(bool value) {
  if (!value) {
    FDown = false;
  } else if (!FDown) {
    if (TWinControl *parent = Parent()) {
      for (int i = 0; i < parent->ControlCount(); ++i) {
        auto *other = dynamic_cast<TfmeCustomRadioButton *>(parent->Controls(i));
        if (other && other != this) other->SetChecked(false);
      }
    }
    FDown = true;
    TfmeCustomButtonControl::Click();
  }
  SetTabStop(FDown);
  Redraw();
}

void TfmeCustomRadioButton::Click() {
  SetChecked(true);
  if (!Focused() && CanFocus()) SetFocus();
}

void TfmeCustomRadioButton::DoEnter() {
  SetChecked(true);
  TfmeCustomButtonControl::DoEnter();
}

void TfmeCustomRadioButton::CMDialogChar(TMessage &Message) {
  if (IsAccel(QChar(char16_t(Message.WParam)), FCaption) && CanFocus() && Enabled() && Visible() &&
      Parent() && Parent()->Showing()) {
    Click();
    Message.Result = 1;
    return;
  }
  TfmeCustomButtonControl::CMDialogChar(Message);
}
