// Tests of windows shown without taking the activation: the active form and its focused control stay as
// they were, and the window system is told the window takes neither activation nor focus.
#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

using NoActivateFormTest = VclTest;

bool TakesNoActivation(QWidget *w) {
  return w->testAttribute(Qt::WA_ShowWithoutActivating) &&
         w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

TEST_F(NoActivateFormTest, ADropDownFormShowsWithoutTakingTheActivationOrTheFocus) {
  TTestForm owner;
  auto *edit = new TEdit(&owner);
  edit->SetParent(&owner);
  owner.Show();
  ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
  ASSERT_EQ(Screen->ActiveForm(), &owner);

  TTestForm dropDown(120, 80);
  dropDown.SetBorderStyle(bsNone);
  dropDown.SetNoActivate(true);
  auto *list = new TEdit(&dropDown);
  list->SetParent(&dropDown);
  int activations = 0;
  dropDown.OnActivate = [&](TObject *) { ++activations; };
  dropDown.Show();
  Application->ProcessMessages();
  EXPECT_TRUE(dropDown.Handle()->isVisible());
  EXPECT_TRUE(TakesNoActivation(dropDown.Handle()));
  EXPECT_EQ(Screen->ActiveForm(), &owner);
  EXPECT_EQ(QApplication::activeWindow(), owner.Handle());
  EXPECT_TRUE(edit->Focused());
  EXPECT_FALSE(list->Focused());
  EXPECT_EQ(activations, 0);
  dropDown.BringToFront();
  Application->ProcessMessages();
  EXPECT_EQ(QApplication::activeWindow(), owner.Handle());

  // Switched off again, the form is an ordinary window that activates when shown.
  dropDown.Hide();
  dropDown.SetNoActivate(false);
  EXPECT_FALSE(TakesNoActivation(dropDown.Handle()));
  dropDown.Show();
  ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &dropDown; }));
}

TEST_F(NoActivateFormTest, TheHintWindowTakesNoActivation) {
  THintWindow hint(nullptr);
  hint.ActivateHint(TRect(10, 10, 110, 30), QStringLiteral("Hinweis"));
  EXPECT_TRUE(TakesNoActivation(hint.Handle()));
}

}  // namespace
