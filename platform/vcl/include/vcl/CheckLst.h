// The check-list box: a list box whose items carry a check mark.
#pragma once

#include "vcl/StdCtrls.h"

class TCheckListBox : public TCustomListBox {
  Q_OBJECT
 public:
  explicit TCheckListBox(TComponent *AOwner);
  bool Checked(int index) const;
  void SetChecked(int index, bool value);
  TCheckBoxState State(int index) const;
  void SetState(int index, TCheckBoxState state);
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool value);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value) { FAllowGrayed = value; }
  // Width of the check-mark cell at an owner-drawn row's left: the check box of 13 pixels at 96 DPI, scaled
  // to the screen, and 2 pixels.
  int CheckWidth() const;
  static constexpr int kCheckSize = 13;
  // Runs after the user toggled an item's check mark (not after SetChecked).
  TNotifyEvent OnClickCheck;

 protected:
  void InitializeHandle() override;
  void ItemsChanged() override;
  void DrawItem(int index, const TRect &rect, TOwnerDrawState state) override;
  void KeyPress(QChar &Key) override;

 private:
  void Toggle(int index);
  void SyncItem(int index);
  // Check states and enabled flags by item position; items added at the end start unchecked.
  std::vector<TCheckBoxState> FStates;
  std::vector<bool> FEnabled;
  bool FAllowGrayed = false;
};
