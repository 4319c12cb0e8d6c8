// The client update dialog's layout once shown: the label and both bars keep their 12-pixel margins in the
// dialog's client area, whatever order the window layer sized its panels in; the dialog wears the skin's
// colours.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "Dictionary/uqDictionary.h"
#include "ZeltClientSetup/QVClientUpdateForm.h"
#include "frames/QVProgressBarFrame.h"
#include "frames/QVSkinHandler.h"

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

// The dialog halfway through: both bars are the skin's progress bars, filled to half in the skin's blue.
// The picture goes to BRAMLIND_SCREENSHOT_DIR when that is set.
TEST(ClientUpdateLayout, BarsAtHalfway) {
  ASSERT_TRUE(StartTestVcl());
  TuqDictionary dictionary;  // German, as the program shows it
  ASSERT_TRUE(dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
  TfrmClientUpdate form(nullptr);
  form.AfterConstruction();
  form.Show();
  form.lblInfo->SetCaption(TranslateText(QStringLiteral("%1 laden"), QStringLiteral("QVZelt.exe")));
  form.FileProgressBar->SetPosition(50);
  form.ProgressBar->SetMax(4);
  form.ProgressBar->SetPosition(2);
  QApplication::processEvents();
  for (TfmeQVProgressBar *bar : {form.FileProgressBar, form.ProgressBar}) {
    const QImage picture = bar->PaintToImage();
    const int y = picture.height() * 3 / 4;  // below the gloss
    auto blue = [&](int x) {
      const QColor c = picture.pixelColor(x, y);
      return c.blue() > c.red() + 40 && c.blue() > c.green() + 20;
    };
    EXPECT_TRUE(blue(picture.width() / 4)) << bar->Name().toStdString();
    EXPECT_FALSE(blue(picture.width() * 3 / 4)) << bar->Name().toStdString();
    EXPECT_EQ(QColorToColor(picture.pixelColor(picture.width() * 3 / 4, y)), clQVBtnFace);
  }
  const QByteArray docs = qgetenv("BRAMLIND_SCREENSHOT_DIR");
  if (!docs.isEmpty())
    form.Handle()->grab().save(QString::fromLocal8Bit(docs) + QStringLiteral("/client-update.png"));
  form.Hide();
}
