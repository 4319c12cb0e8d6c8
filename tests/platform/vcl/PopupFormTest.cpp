// Tests of the window a form stays above (popup mode and popup parent) as the window system sees it: the
// transient parent of the form's window.
#include <QWindow>

#include "VclTestSupport.h"

using PopupFormTest = VclTest;

namespace {

QWindow *StaysAbove(TCustomForm &form) {
  return form.Handle()->windowHandle() ? form.Handle()->windowHandle()->transientParent() : nullptr;
}

QWindow *WindowOf(TCustomForm &form) {
  return form.Handle()->windowHandle();
}

}  // namespace

TEST_F(PopupFormTest, FormsStayAboveTheFormTheirModeNames) {
  TTestForm mainForm, active, explicitParent;
  Application->SetMainForm(&mainForm);
  mainForm.Show();
  explicitParent.Show();
  active.Show();
  ASSERT_EQ(Screen->ActiveForm(), &active);

  TTestForm popup;
  EXPECT_EQ(popup.PopupMode(), pmNone);
  popup.Show();
  EXPECT_EQ(StaysAbove(popup), nullptr);
  EXPECT_EQ(popup.PopupOwner(), nullptr);
  popup.Hide();

  struct Case {
    const char *name;
    TPopupMode mode;
    TCustomForm *parent;
    TCustomForm *expected;
  };
  const Case cases[] = {
      {"auto: the active form", pmAuto, nullptr, &active},
      {"explicit: the named form", pmExplicit, &explicitParent, &explicitParent},
      {"explicit without a form: the main form", pmExplicit, nullptr, &mainForm},
      {"none", pmNone, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    active.Hide();
    active.Show();  // the last form shown is the active one
    ASSERT_EQ(Screen->ActiveForm(), &active) << c.name;
    if (c.parent) popup.SetPopupParent(c.parent);
    popup.SetPopupMode(c.mode);
    popup.Show();
    EXPECT_EQ(popup.PopupOwner(), c.expected) << c.name;
    EXPECT_EQ(StaysAbove(popup), c.expected ? WindowOf(*c.expected) : nullptr) << c.name;
    popup.Hide();
    popup.SetPopupParent(nullptr);
  }

  // Setting a parent chooses the explicit mode and takes effect at once on a shown form.
  popup.SetPopupMode(pmNone);
  popup.Show();
  popup.SetPopupParent(&explicitParent);
  EXPECT_EQ(popup.PopupMode(), pmExplicit);
  EXPECT_EQ(StaysAbove(popup), WindowOf(explicitParent));
  popup.Hide();

  // A parent that goes away is forgotten: the main form stands in at the next show.
  {
    TTestForm shortLived;
    shortLived.Show();
    popup.SetPopupParent(&shortLived);
    popup.Show();
    EXPECT_EQ(StaysAbove(popup), WindowOf(shortLived));
    popup.Hide();
  }
  EXPECT_EQ(popup.PopupParent(), nullptr);
  popup.Show();
  EXPECT_EQ(StaysAbove(popup), WindowOf(mainForm));
  popup.Hide();

  // No form stays above itself or above a form that stays above it.
  EXPECT_THROW(popup.SetPopupParent(&popup), EInvalidOperation);
  explicitParent.SetPopupParent(&popup);
  EXPECT_THROW(popup.SetPopupParent(&explicitParent), EInvalidOperation);
  EXPECT_EQ(popup.PopupParent(), nullptr);
  explicitParent.SetPopupParent(nullptr);

  Application->SetMainForm(nullptr);
}
