// The radio button on the button control: checked exclusively among the radio buttons of its parent; only
// the checked one is a tab stop, and entering one with the keyboard checks it.
#pragma once

#include "frames/CustomButtonControlFrame.h"

class TfmeCustomRadioButton : public TfmeCustomButtonControl {
  Q_OBJECT

 public:
  explicit TfmeCustomRadioButton(TComponent *AOwner);

  // Checking unchecks the parent's other radio buttons and clicks once; unchecking clicks nothing.
  void SetChecked(bool value) override;
  // Checks the button and moves the focus to it.
  void Click() override;

 protected:
  void CMDialogChar(TMessage &Message) override;
  void DoEnter() override;
};
