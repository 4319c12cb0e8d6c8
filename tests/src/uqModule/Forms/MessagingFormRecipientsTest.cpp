// The messaging form's recipient list: rows as high as the skin wants them and drawn by the skin, the check
// marks as the skin's glyphs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <tuple>

#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "ToolsGui/KTToolsScoped.h"
#include "VclTestStartup.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "vcl/CheckLst.h"
#include "vcl/StdCtrls.h"

TEST(MessagingFormRecipients, RowsInTheSkin) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    FinalizeVcl();  // the skin handler is made anew at the screen's DPI
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, dpi));
    ASSERT_NE(SkinHandler, nullptr);
    TuqDictionary dictionary;  // German, as the program shows it
    ASSERT_TRUE(dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
    // The buttons' pictures, as the program has them.
    ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
    KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
    TFormMessaging form;
    TCheckListBox *list = form.lbxRecipients;
    list->Items()->Add(QStringLiteral("Anna (PC-1)"));
    list->Items()->Add(QStringLiteral("Bert (PC-2)"));
    list->SetChecked(1, true);
    form.Show();
    EXPECT_EQ(list->ItemHeight(), SkinHandler->GetListItemHeight(list));
    EXPECT_GE(list->ItemHeight(), dpi == 96 ? 17 : 26);

    const QImage picture = list->PaintToImage();
    ASSERT_FALSE(picture.isNull());
    const TRect first = list->ItemRect(0), second = list->ItemRect(1);
    const TPoint offset = list->ClientOffset();
    auto colour = [&](int x, int y) { return QColorToColor(picture.pixelColor(offset.X + x, offset.Y + y)); };
    // Row background in the skin's window colour, right of the text.
    EXPECT_EQ(colour(first.Right - 3, first.Top + 1), clQVWindow);
    // Each row's check cell holds a glyph: a square border in the skin's dark blue, as large as the skin's
    // glyph and in the middle of the row; inside its border only the checked row has a mark.
    const int cell = list->CheckWidth();
    struct TGlyph {
      TRect Box;       // the dark blue pixels' bounds
      int Border = 0;  // dark blue columns from the left edge, in the middle row
      int Marks = 0;   // dark blue pixels inside the border
    };
    auto glyphOf = [&](const TRect &row) {
      TGlyph g;
      g.Box = TRect(cell, row.Bottom, -1, row.Top - 1);
      for (int y = row.Top; y < row.Bottom; ++y)
        for (int x = 0; x < cell; ++x)
          if (colour(x, y) == clQVDarkBlue) {
            g.Box.Left = std::min(g.Box.Left, x);
            g.Box.Top = std::min(g.Box.Top, y);
            g.Box.Right = std::max(g.Box.Right, x);
            g.Box.Bottom = std::max(g.Box.Bottom, y);
          }
      const int middle = (g.Box.Top + g.Box.Bottom) / 2;
      while (g.Box.Left + g.Border <= g.Box.Right && colour(g.Box.Left + g.Border, middle) == clQVDarkBlue)
        ++g.Border;
      return g;
    };
    const TGlyph unchecked = glyphOf(list->ItemRect(0)), checked = glyphOf(list->ItemRect(1));
    const int glyph = int(std::lround(SkinHandler->GetScaledMetric(smCheckBoxGlyph)));
    for (const auto &[name, g, row] :
         {std::tuple{"unchecked", unchecked, first}, std::tuple{"checked", checked, second}}) {
      SCOPED_TRACE(name);
      ASSERT_GT(g.Box.Right, g.Box.Left) << "no glyph in the check cell";
      EXPECT_NEAR(g.Box.Width() + 1, glyph, 2);
      EXPECT_EQ(g.Box.Width(), g.Box.Height());
      EXPECT_NEAR(g.Box.Top - row.Top, row.Bottom - 1 - g.Box.Bottom, 1);
      EXPECT_LE(g.Box.Right, cell - 1);
    }
    ASSERT_GT(unchecked.Border, 0);
    // Inside the border of the unchecked glyph (the same size at the same place in its row).
    auto marks = [&](const TGlyph &g) {
      const int inset = unchecked.Border + 1;
      int n = 0;
      for (int y = g.Box.Top + inset; y <= g.Box.Bottom - inset; ++y)
        for (int x = g.Box.Left + inset; x <= g.Box.Right - inset; ++x) n += colour(x, y) == clQVDarkBlue;
      return n;
    };
    EXPECT_EQ(marks(unchecked), 0);
    EXPECT_GT(marks(checked), 4);
    EXPECT_EQ(checked.Box.Left, unchecked.Box.Left);

    // The form's picture for the documentation (under a real display, with a text and one row chosen).
    const QByteArray docs = qgetenv("BRAMLIND_SCREENSHOT_DIR");
    if (dpi == 96 && !docs.isEmpty()) {
      list->Items()->Add(QStringLiteral("Carla (PC-3)"));
      list->SetItemIndex(2);
      form.TextMemo->Lines()->Add(QStringLiteral("Bitte Bramlind bis 18 Uhr beenden."));
      QApplication::processEvents();
      form.Handle()->grab().save(QString::fromLocal8Bit(docs) + QStringLiteral("/messaging-form.png"));
    }
  }
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest());
}
