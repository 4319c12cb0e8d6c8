// The check box's state on the button control: unchecked, checked or grayed, toggled by a click, the
// Space key, its accelerator or the command notification.
#pragma once

#include "frames/CustomButtonControlFrame.h"
#include "vcl/StdCtrls.h"

class TfmeCustomCheckBox : public TfmeCustomButtonControl {
  Q_OBJECT

 public:
  explicit TfmeCustomCheckBox(TComponent *AOwner);

  // Checked only in the state cbChecked.
  bool GetDown() const override { return FState == cbChecked; }
  void SetChecked(bool value) override;
  // Toggles instead of going down.
  void Click() override;
  // A changed state is shown and clicks once (OnClick or the action).
  virtual void SetState(TCheckBoxState value);
  // Unchecked to grayed (when AllowGrayed) or checked, checked to unchecked, grayed to checked.
  virtual void Toggle();
  TAlignment GetControlsAlignment() const override { return taRightJustify; }

  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value) { FAllowGrayed = value; }
  TCheckBoxState State() const { return FState; }

 protected:
  void CMDialogChar(TMessage &Message) override;
  void CNCommand(TMessage &Message) override;

  bool FAllowGrayed = false;
  TCheckBoxState FState = cbUnchecked;
};
