// The client update dialog's layout once shown: the label and both bars keep their 12-pixel margins in the
// dialog's client area, whatever order the window layer sized its panels in; the dialog wears the skin's
// colours.
#include <QApplication>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "QVClientUpdateForm.h"
#include "QVSkinHandler.h"

TEST(ClientUpdateLayout, BarsKeepTheirMarginsWhenShown) {
  ASSERT_TRUE(StartTestVcl());
  TfrmClientUpdate form(nullptr);
  form.AfterConstruction();
  form.Show();
  QApplication::processEvents();
  EXPECT_EQ(form.ClientWidth(), 509);
  for (TControl *c : {static_cast<TControl *>(form.lblInfo), static_cast<TControl *>(form.FileProgressBar),
                      static_cast<TControl *>(form.ProgressBar)}) {
    EXPECT_EQ(c->Left(), 12) << c->Name().toStdString();
    EXPECT_EQ(c->Left() + c->Width() + 12, form.pnlClient->ClientWidth()) << c->Name().toStdString();
  }
  EXPECT_EQ(form.Color(), clQVAppWorkSpace);
  EXPECT_EQ(form.pnlBorder->Color(), clQVBtnShadow);
  EXPECT_EQ(form.pnlClient->Color(), clQVBtnFace);
  form.Hide();
}
