// The dialog button: default and cancel keys, the modal result, the accelerator and the split button's
// drop-down part.
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ButtonFrameTestSupport.h"
#include "frames/CustomButtonFrame.h"
#include "vcl/ActnList.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

// A form with an edit and three buttons on a panel: OK (default), Abbrechen (cancel) and a third one.
class TDialogForm : public TButtonTestForm {
 public:
  TDialogForm() : TButtonTestForm(360, 160) {
    Panel = new TPanel(this);
    Panel->SetParent(this);
    Panel->SetAlign(alClient);
    Edit = new TEdit(this);
    Edit->SetParent(Panel);
    Edit->SetBounds(10, 10, 200, 22);
    Ok = MakeButton(QStringLiteral("&OK"), 10, mrOk);
    Ok->SetDefault(true);
    Cancel = MakeButton(QStringLiteral("Abbrechen"), 100, mrCancel);
    Cancel->SetCancel(true);
    Third = MakeButton(QStringLiteral("&Weiter"), 190, mrNone);
  }
  TfmeCustomButton *MakeButton(const QString &caption, int left, int result) {
    auto *b = new TfmeCustomButton(this);
    b->SetParent(Panel);
    b->SetBounds(left, 100, 80, 26);
    b->SetCaption(caption);
    b->SetModalResult(result);
    b->OnClick = [this, b](TObject *) { Clicked += b->Caption(); };
    return b;
  }
  void Focus(TWinControl *control) {
    QApplication::processEvents();  // the form's own focusing after it appeared comes first
    control->SetFocus();
    for (int i = 0; i < 100 && !control->Focused(); ++i) QApplication::processEvents();
    ASSERT_TRUE(control->Focused());
  }
  TPanel *Panel;
  TEdit *Edit;
  TfmeCustomButton *Ok, *Cancel, *Third;
  QString Clicked;
};

using DialogButtonTest = ButtonFrameTest;

TEST_F(DialogButtonTest, EnterAndEscapeClickTheDefaultAndTheCancelButtonWhereverTheFocusIs) {
  TDialogForm form;
  form.Show();
  struct Case {
    const char *focus;
    int key;
    Qt::KeyboardModifiers mods;
    const char *clicked;
    int modalResult;
  };
  const Case cases[] = {
      {"edit", Qt::Key_Return, Qt::NoModifier, "&OK", mrOk},
      {"edit", Qt::Key_Escape, Qt::NoModifier, "Abbrechen", mrCancel},
      {"edit", Qt::Key_Escape, Qt::ShiftModifier, "", mrNone},
      {"edit", Qt::Key_Return, Qt::AltModifier, "", mrNone},
      // A focused button takes the default role; Escape still belongs to the cancel button.
      {"third", Qt::Key_Return, Qt::NoModifier, "&Weiter", mrNone},
      {"third", Qt::Key_Escape, Qt::NoModifier, "Abbrechen", mrCancel},
      {"third", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "", mrNone},
      // Ctrl alone or Shift alone still clicks the focused button; only both together keep it from it.
      {"third", Qt::Key_Return, Qt::ControlModifier, "&Weiter", mrNone},
      {"third", Qt::Key_Return, Qt::ShiftModifier, "&Weiter", mrNone},
      {"edit", Qt::Key_Return, Qt::NoModifier, "&OK", mrOk},  // the role is back with the default button
      {"cancel", Qt::Key_Return, Qt::NoModifier, "Abbrechen", mrCancel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key) + " " + std::to_string(int(c.mods)));
    const std::string focus = c.focus;
    TWinControl *target = focus == "edit"    ? static_cast<TWinControl *>(form.Edit)
                          : focus == "third" ? form.Third
                                             : form.Cancel;
    form.Focus(target);
    form.Clicked.clear();
    form.SetModalResult(mrNone);
    PressKey(target->Handle(), c.key, QString(), c.mods);
    EXPECT_EQ(form.Clicked, QString::fromLatin1(c.clicked));
    EXPECT_EQ(form.ModalResult(), c.modalResult);
    EXPECT_EQ(form.Ok->Active(), focus == "edit");
  }
  form.Hide();
}

TEST_F(DialogButtonTest, ADisabledOrHiddenButtonNeitherClicksNorClosesTheForm) {
  struct Case {
    const char *what;
    std::function<void(TDialogForm &)> make;
  };
  const Case cases[] = {
      {"disabled", [](TDialogForm &f) { f.Cancel->SetEnabled(false); }},
      {"hidden", [](TDialogForm &f) { f.Cancel->SetVisible(false); }},
      {"on a disabled panel", [](TDialogForm &f) { f.Panel->SetEnabled(false); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TDialogForm form;
    form.Show();
    form.Focus(form.Edit);
    c.make(form);
    PressKey(form.Edit->Handle(), Qt::Key_Escape);
    form.Cancel->Click();
    EXPECT_EQ(form.Clicked, QString());
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.Hide();
  }
}

TEST_F(DialogButtonTest, TheModalResultClosesAModalFormByMouseSpaceEnterAndEscape) {
  struct Case {
    const char *how;
    std::function<void(TDialogForm &)> press;
  };
  const Case cases[] = {
      {"mouse",
       [](TDialogForm &f) {
         const TPoint middle(40, 13);
         SendMouseAt(f.Cancel, QEvent::MouseMove, middle);
         SendMouseAt(f.Cancel, QEvent::MouseButtonPress, middle, Qt::LeftButton);
         SendMouseAt(f.Cancel, QEvent::MouseButtonRelease, middle);
       }},
      {"space", [](TDialogForm &f) { PressKey(f.Cancel->Handle(), Qt::Key_Space, QStringLiteral(" ")); }},
      {"enter",
       [](TDialogForm &f) {
         f.Cancel->SetDefault(true);
         f.Ok->SetDefault(false);
         PressKey(f.Edit->Handle(), Qt::Key_Return);
       }},
      {"escape", [](TDialogForm &f) { PressKey(f.Edit->Handle(), Qt::Key_Escape); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    TDialogForm form;
    QTimer::singleShot(0, &form, [&] { c.press(form); });
    // Ends the wait should the press not close the form.
    QTimer::singleShot(5000, &form, [&] { form.SetModalResult(mrAbort); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.Clicked, QStringLiteral("Abbrechen"));
  }
}

TEST_F(DialogButtonTest, TheAcceleratorClicksAShownButtonAndSetDefaultMovesTheRole) {
  TDialogForm form;
  form.Show();
  form.Focus(form.Edit);
  PressKey(form.Edit->Handle(), Qt::Key_W, QStringLiteral("w"), Qt::AltModifier);
  EXPECT_EQ(form.Clicked, QStringLiteral("&Weiter"));
  form.Third->SetVisible(false);
  PressKey(form.Edit->Handle(), Qt::Key_W, QStringLiteral("w"), Qt::AltModifier);
  EXPECT_EQ(form.Clicked, QStringLiteral("&Weiter"));

  // Whoever is default now takes Enter, told at once through the form.
  form.Cancel->SetDefault(true);
  form.Ok->SetDefault(false);
  EXPECT_TRUE(form.Cancel->Active());
  EXPECT_FALSE(form.Ok->Active());
  form.Clicked.clear();
  PressKey(form.Edit->Handle(), Qt::Key_Return);
  EXPECT_EQ(form.Clicked, QStringLiteral("Abbrechen"));
  form.Hide();
}

TEST_F(DialogButtonTest, ASplitButtonOpensItsMenuFromItsDropDownPartAndGivesTheMenuItsAlignmentBack) {
  TDialogForm form;
  form.Show();
  TfmeCustomButton *button = form.Third;
  int dropDowns = 0;
  button->OnDropDownClick = [&](TObject *) { ++dropDowns; };
  button->OnSetDropDownRect = [button](TObject *, TRect &r) {
    r = TRect(button->Width() - 16, 0, button->Width(), button->Height());
  };
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  item->SetCaption(QStringLiteral("Mehr"));
  menu.Items()->Add(item);
  menu.SetAlignment(paCenter);
  button->SetDropDownMenu(&menu);
  const TPoint onPart(button->Width() - 8, 10), onButton(20, 10);

  // A push button has no drop-down part, also not for the arrow keys.
  EXPECT_TRUE(button->GetDropDownRect().IsEmpty());
  EXPECT_FALSE(button->IsPointInDropDown(onPart.X, onPart.Y));
  EXPECT_EQ(button->Perform(WM_GETDLGCODE), 0);
  PressKey(button->Handle(), Qt::Key_Down);
  EXPECT_EQ(dropDowns, 0);

  button->SetStyle(TCustomButtonStyle::SplitButton);
  EXPECT_EQ(button->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
  // Pressed on the part and released beside it: neither the menu nor a click.
  SendMouseAt(button, QEvent::MouseMove, onPart);
  EXPECT_TRUE(button->DropDownHot());
  SendMouseAt(button, QEvent::MouseButtonPress, onPart, Qt::LeftButton);
  EXPECT_TRUE(button->DropDownPressed());
  SendMouseAt(button, QEvent::MouseMove, onButton, Qt::LeftButton);
  SendMouseAt(button, QEvent::MouseButtonRelease, onButton);
  EXPECT_EQ(dropDowns, 0);
  EXPECT_EQ(form.Clicked, QString());
  EXPECT_EQ(menu.Menu(), nullptr);

  SendMouseAt(button, QEvent::MouseMove, onPart);
  SendMouseAt(button, QEvent::MouseButtonPress, onPart, Qt::LeftButton);
  SendMouseAt(button, QEvent::MouseButtonRelease, onPart);
  EXPECT_EQ(dropDowns, 1);
  EXPECT_EQ(form.Clicked, QString());
  ASSERT_NE(menu.Menu(), nullptr);
  // The menu's right edge lies at the workspace's bottom-right corner.
  const TPoint corner =
      button->ClientToScreen(TPoint(button->GetWorkspace().Right, button->GetWorkspace().Bottom));
  EXPECT_NEAR(menu.Menu()->geometry().right() + 1, corner.X, 1);
  EXPECT_EQ(menu.Menu()->geometry().top(), corner.Y);
  EXPECT_EQ(menu.Alignment(), paCenter);
  menu.CloseMenu();

  PressKey(button->Handle(), Qt::Key_Down);
  EXPECT_EQ(dropDowns, 2);
  menu.CloseMenu();
  // The button part still clicks.
  SendMouseAt(button, QEvent::MouseMove, onButton);
  SendMouseAt(button, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
  SendMouseAt(button, QEvent::MouseButtonRelease, onButton);
  EXPECT_EQ(form.Clicked, QStringLiteral("&Weiter"));

  SendMouseAt(button, QEvent::MouseMove, onPart);
  button->SetStyle(TCustomButtonStyle::PushButton);
  EXPECT_FALSE(button->DropDownHot());
  button->SetDropDownMenu(nullptr);
  form.Hide();
}

// Clicks whenever its checked state changes, as a check box would.
class TClickOnCheckButton : public TfmeCustomButton {
 public:
  using TfmeCustomButton::TfmeCustomButton;
  void SetChecked(bool value) override {
    const bool changed = value != GetDown();
    TfmeCustomButton::SetChecked(value);
    if (changed) Click();
  }
};

TEST_F(DialogButtonTest, ACheckedStateFromTheActionClicksNothing) {
  TButtonTestForm form;
  auto *button = new TClickOnCheckButton(&form);
  button->SetParent(&form);
  form.Show();
  TAction action(nullptr);
  int executed = 0;
  action.OnExecute = [&](TObject *) { ++executed; };
  button->SetAction(&action);
  action.SetChecked(true);
  EXPECT_TRUE(button->GetDown());
  EXPECT_EQ(executed, 0);
  button->SetChecked(false);  // not from the action: this one clicks
  EXPECT_EQ(executed, 1);
  button->SetAction(nullptr);
  form.Hide();
}

}  // namespace
