// The state base of every button-like frame (push and split buttons, image buttons, check boxes, radio
// buttons): the down state and the groups of buttons of one parent of which only one is down, the caption
// and its alignment, the pressed look that mouse and Space key drive, and the click, which runs the
// frame's OnClick or its action. It paints nothing; its descendants publish and draw what they need.
#pragma once

#include <QString>

#include "frames/CustomControlFrame.h"

class TfmeCustomButtonControl;

// The link of a button frame to its action: caption, checked state, enabled and visible state, group,
// hint and help follow the action whatever the frame shows now.
class TfmeCustomButtonControlActionLink : public TWinControlActionLink {
 public:
  explicit TfmeCustomButtonControlActionLink(TControl *client);
  bool IsCaptionLinked() const override { return true; }
  bool IsCheckedLinked() const override { return true; }
  bool IsEnabledLinked() const override { return true; }
  bool IsGroupIndexLinked() const override { return true; }
  bool IsHelpContextLinked() const override { return true; }
  bool IsHelpLinked() const override { return true; }
  bool IsHintLinked() const override { return true; }
  bool IsVisibleLinked() const override { return true; }
  void SetCaption(const QString &value) override;
  // The frame takes the checked state with its clicks switched off, so that no click runs from it.
  void SetChecked(bool value) override;
  void SetEnabled(bool value) override;
  void SetGroupIndex(int value) override;
  void SetHelpContext(THelpContext value) override;
  void SetHelpKeyword(const QString &value) override;
  void SetHelpType(THelpType value) override;
  void SetHint(const QString &value) override;
  void SetVisible(bool value) override;

 protected:
  void AssignClient(QObject *client) override;

 private:
  TfmeCustomButtonControl *FClientFrame = nullptr;
};

class TfmeCustomButtonControl : public TfmeCustomControl {
  Q_OBJECT

 public:
  explicit TfmeCustomButtonControl(TComponent *AOwner);
  ~TfmeCustomButtonControl() override;

  virtual bool GetDown() const { return FDown; }
  // Stores the state alone: no group, no action.
  virtual void SetChecked(bool value);
  // Only a frame of a group (GroupIndex not 0) goes down; a down frame of a group comes up only when
  // AllowAllUp allows it, else when another frame of its group goes down.
  virtual void SetDown(bool value);
  // Both tell the group: every frame of the group takes AllowAllUp from this one.
  virtual void SetAllowAllUp(bool value);
  virtual void SetGroupIndex(int value);
  virtual void SetCaption(const QString &value);
  virtual void SetAlignment(TAlignment value);
  // Toggles Down (within the group's rules), then, unless loading, runs OnClick, else the action.
  void Click() override;

  bool AllowAllUp() const { return FAllowAllUp; }
  int GroupIndex() const { return FGroupIndex; }
  QString Caption() const { return FCaption; }
  TAlignment Alignment() const { return FAlignment; }
  bool Hot() const { return FHot; }
  bool Pressed() const { return FPressed; }
  bool PressStarted() const { return FPressStarted; }
  // Set while a checked state passes between the frame and its action: the frame does not click then.
  bool ClicksDisabled() const { return FClicksDisabled; }
  // Runs the call with the clicks switched off, also when it throws.
  void WithClicksDisabled(const std::function<void()> &call);

  void WndProc(TMessage &Message) override;

 protected:
  // A sibling of the group went down or changed AllowAllUp (WParam its group, LParam the frame).
  virtual void CMButtonPressed(TMessage &Message);
  void CMEnabledChanged(TMessage &Message) override;
  void DoMouseLeave(TMessage &Message) override;
  void DoMouseEnter(TMessage &Message) override;
  void CNCommand(TMessage &Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD &Key, TShiftState Shift) override;
  void KeyUp(WORD &Key, TShiftState Shift) override;
  std::unique_ptr<TControlActionLink> CreateActionLink() override;
  void ActionChange(TObject *Sender, bool CheckDefaults) override;

  bool IsDesigning() const { return HasState(csDesigning); }
  // Whether the cursor is over this frame and inside its workspace.
  bool IsInWorkspace() const { return IsCursorInWorkspace(false, false); }

  bool FClicksDisabled = false;
  bool FDown = false;
  bool FAllowAllUp = false;
  int FGroupIndex = 0;
  bool FHot = false;
  bool FPressed = false;
  bool FPressStarted = false;
  QString FCaption;
  TAlignment FAlignment = taCenter;

 private:
  void NotifyGroup();
};
