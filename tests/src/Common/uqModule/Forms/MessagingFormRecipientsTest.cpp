// The messaging form's recipient list: rows as high as the skin wants them and drawn by the skin, the check
// marks as the skin's glyphs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cmath>

#include "Common/ToolsGui/KTToolsScoped.h"
#include "Common/uqModule/Forms/MessagingForm.h"
#include "VclTestStartup.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "translation/Dictionary/uqDictionary.h"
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
    // The glyph's border in the skin's dark blue in the check cell of each row, a check mark only in the
    // checked one.
    auto darkBlue = [&](const TRect &row, int fromX, int toX) {
      int n = 0;
      for (int y = row.Top; y < row.Bottom; ++y)
        for (int x = fromX; x < toX; ++x) n += colour(x, y) == clQVDarkBlue;
      return n;
    };
    const int cell = list->CheckWidth();
    const int border = int(2 * SkinHandler->GetScale());
    const int glyph = int(std::ceil(SkinHandler->GetScaledMetric(smCheckBoxGlyph)));
    EXPECT_GT(darkBlue(first, 0, cell), 0);
    // Inside the glyph's border, where only a check mark can be dark blue.
    const float size = SkinHandler->GetScaledMetric(smCheckBoxGlyph);
    const int cellLeft = int(std::trunc(float(cell) - size - 2.0f));
    const int glyphX = int(std::trunc(float(cellLeft) + (float(cell - cellLeft) - size) * 0.5f));
    auto inner = [&](const TRect &row) {
      const int glyphY = int(std::trunc(float(row.Top) + (float(row.Height()) - size) * 0.5f));
      return darkBlue(TRect(0, glyphY + border + 1, 0, glyphY + glyph - border - 1), glyphX + border + 1,
                      glyphX + glyph - border - 1);
    };
    const int inner0 = inner(first), inner1 = inner(second);
    EXPECT_EQ(inner0, 0);
    EXPECT_GT(inner1, 4);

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
