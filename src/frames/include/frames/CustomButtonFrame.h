// The dialog push button on the button control: the form's default button (Enter) or cancel button
// (Escape), the modal result it gives its form when clicked, its accelerator character, and the split
// button whose drop-down part at the right opens a popup menu or raises an event. It paints nothing; the
// image button publishes and draws it.
#pragma once

#include <QPointer>
#include <functional>

#include "frames/CustomButtonControlFrame.h"
#include "vcl/Menus.h"

enum class TCustomButtonStyle { PushButton, SplitButton };

using TSetDropDownRectEvent = std::function<void(TObject *Sender, TRect &Rect)>;

class TfmeCustomButton : public TfmeCustomButtonControl {
  Q_OBJECT

 public:
  explicit TfmeCustomButton(TComponent *AOwner);
  ~TfmeCustomButton() override;

  // The drop-down part in client coordinates: empty unless the button is a split button.
  virtual TRect GetDropDownRect();
  // Makes every button of the form work out again which of them Enter clicks.
  virtual void SetDefault(bool value);
  virtual void SetStyle(TCustomButtonStyle value);
  // OnDropDownClick, then the drop-down menu with its right edge at the workspace's bottom-right corner.
  virtual void DropDownClick();
  virtual bool IsCursorInDropDown();
  virtual bool IsPointInDropDown(int X, int Y);
  // Only a button that can take the focus clicks: it gives its form its modal result first.
  void Click() override;
  void ClearEvents() override;
  void Loaded() override;

  bool Active() const { return FActive; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  bool Default() const { return FDefault; }
  TPopupMenu *DropDownMenu() const { return FDropDownMenu.data(); }
  void SetDropDownMenu(TPopupMenu *menu) { FDropDownMenu = menu; }
  bool DropDownHot() const { return FDropDownHot; }
  bool DropDownPressed() const { return FDropDownPressed; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int value) { FModalResult = value; }
  TCustomButtonStyle Style() const { return FStyle; }

  TNotifyEvent OnDropDownClick;
  TSetDropDownRectEvent OnSetDropDownRect;

 protected:
  // Raises OnSetDropDownRect; an image button places the part itself.
  virtual void DoSetDropDownRect(TRect &Rect);
  void WMGetDlgCode(TMessage &Message) override;
  void CMChildKey(TMessage &Message) override;
  void CMDialogKey(TMessage &Message) override;
  void CMDialogChar(TMessage &Message) override;
  void CMFocusChanged(TMessage &Message) override;
  void CNCommand(TMessage &Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD &Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

  bool FActive = false;
  bool FCancel = false;
  bool FDefault = false;
  QPointer<TPopupMenu> FDropDownMenu;
  bool FDropDownHot = false;
  int FModalResult = 0;
  bool FDropDownPressed = false;
  TCustomButtonStyle FStyle = TCustomButtonStyle::PushButton;

 private:
  bool IsSplit() const { return FStyle == TCustomButtonStyle::SplitButton; }
};
