// The skinned label: the message styles, the stored limits of icon number and size, its height from the
// content at 96 and 144 DPI, and where a one-line or a wrapped caption is drawn beside the icon.
#include <gtest/gtest.h>

#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "VclTestStartup.h"
#include "frames/QVLabelFrame.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

class SkinnedLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form.SetBounds(0, 0, 400, 300);
    label->SetParent(&form);
    label->SetBounds(0, 0, 300, 10);
    label->SetColor(clWhite);
  }

  int LineHeight(bool bold = false) {
    TCanvas *canvas = label->GetCanvas();
    canvas->Font()->Assign(*label->Font());
    if (bold) canvas->Font()->SetStyle(fsBold);
    return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }

  // The first and last rows of the picture with a pixel other than the label's colour, right of x.
  std::pair<int, int> InkRows(const QImage &image, int fromX) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = fromX; x < image.width(); ++x)
        if (PixelAt(image, x, y) != clWhite) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return {first, last};
  }

  TForm form{nullptr};
  TfmeQVLabel *label = new TfmeQVLabel(&form);
};

}  // namespace

TEST_F(SkinnedLabel, StyleSetsColourAndIconInOneStep) {
  const struct {
    TQVLabelStyle style;
    TColor colour;
    int icon;
  } cases[] = {
      {TQVLabelStyle::Info, 0xD5A19C, 401},
      {TQVLabelStyle::Warning, 0x93E6FD, 389},
      {TQVLabelStyle::Error, 0x8080FF, 501},
      {TQVLabelStyle::Success, 0xB9FFB9, 502},
  };
  for (const auto &c : cases) {
    label->SetStyle(c.style);
    EXPECT_EQ(label->Style(), c.style);
    EXPECT_EQ(label->IconIndex(), c.icon);
    EXPECT_EQ(label->Color(), c.colour);
    for (TQVFrameSpacer *indent :
         {label->Indents()->All(), label->Indents()->Left(), label->Indents()->Bottom()})
      EXPECT_EQ(indent->Color(), c.colour);
  }
  // None takes the skin's face colour as it is now.
  const TColor face = clQVBtnFace;
  clQVBtnFace = 0x123456;
  label->SetStyle(TQVLabelStyle::None);
  EXPECT_EQ(label->IconIndex(), -1);
  EXPECT_EQ(label->Color(), 0x123456);
  EXPECT_EQ(label->Indents()->Top()->Color(), 0x123456);
  clQVBtnFace = face;
  // A value beyond the table changes nothing.
  label->SetStyle(static_cast<TQVLabelStyle>(7));
  EXPECT_EQ(label->Style(), TQVLabelStyle::None);
  EXPECT_EQ(label->Color(), 0x123456);
}

TEST_F(SkinnedLabel, IconNumberAndSizeAreKeptInRange) {
  const struct {
    int index, size;
    int storedIndex, storedSize;
  } cases[] = {{-7, 1000, -1, 512}, {5, -5, 5, 0}, {401, 512, 401, 512}, {-1, 0, -1, 0}};
  for (const auto &c : cases) {
    label->SetIconIndex(c.index);
    label->SetIconSize(c.size);
    EXPECT_EQ(label->IconIndex(), c.storedIndex);
    EXPECT_EQ(label->IconSize(), c.storedSize);
  }
  EXPECT_FALSE(label->GetShowBorders());
  label->Borders()->SetTop(true);
  EXPECT_FALSE(label->GetShowBorders());
  label->SetShowBorders(true);
  EXPECT_TRUE(label->Borders()->Left() && label->Borders()->Bottom());
}

TEST_F(SkinnedLabel, HeightFollowsTheContent) {
  label->SetCaption(QStringLiteral("Eine Zeile"));
  EXPECT_EQ(label->Height(), LineHeight());
  label->SetCaptionBold(true);
  EXPECT_EQ(label->Height(), LineHeight(true));
  label->SetCaptionBold(false);

  label->SetIconIndex(401);
  ASSERT_NE(label->GetIcon(), nullptr);
  EXPECT_EQ(label->Height(), 24);
  EXPECT_EQ(label->CalcAutoWidth(), 8 + 24);
  label->SetBounds(0, 0, 300, 100);  // the form cannot make it higher than its content
  EXPECT_EQ(label->Height(), 24);

  label->Borders()->SetBottom(true);
  label->Spacers()->Top()->SetVisible(true);
  EXPECT_EQ(label->Height(), 24 + 1 + 6);
  EXPECT_EQ(label->CalcAutoWidth(), 8 + 24);

  // A caption too long for the width wraps, and the label grows.
  label->SetIconIndex(-1);
  label->SetCaption(
      QStringLiteral("Ein langer Hinweis, der in dieser schmalen Beschriftung auf mehrere Zeilen "
                     "umbrochen werden muss, damit er ganz zu lesen ist."));
  EXPECT_GE(label->Height(), 3 * LineHeight() + 7);
}

TEST_F(SkinnedLabel, OneLineIsCentredBesideTheIconAndWrappedTextStartsAtTheTop) {
  label->SetIconIndex(401);
  label->SetIconSize(48);
  label->SetCaption(QStringLiteral("Kurz"));
  ASSERT_EQ(label->Height(), 48);
  const int textLeft = 48 + 8;
  const auto [first, last] = InkRows(PaintFrameImage(*label), textLeft);
  ASSERT_GE(first, 0);
  EXPECT_GT(first, 12);
  EXPECT_LT(last, 36);
  EXPECT_NEAR(first + last, 48, 8);  // centred

  label->SetCaption(
      QStringLiteral("Eine Beschriftung, die neben dem Symbol in mehreren Zeilen stehen muss, "
                     "weil sie so lang ist."));
  const auto [wrappedFirst, wrappedLast] = InkRows(PaintFrameImage(*label), textLeft);
  EXPECT_LT(wrappedFirst, 5);
  EXPECT_GT(wrappedLast, 24);
}

TEST(SkinnedLabelScaled, IconAndDistanceScaleAt144Dpi) {
  TScopedScreenDpi screen(144);
  ASSERT_TRUE(screen.Started);
  {
    TForm form(nullptr);
    auto *label = new TfmeQVLabel(&form);
    label->SetParent(&form);
    label->SetBounds(0, 0, 300, 10);
    label->SetIconIndex(401);
    label->SetCaption(QStringLiteral("Kurz"));
    EXPECT_EQ(label->Height(), 36);
    EXPECT_EQ(label->CalcAutoWidth(), 12 + 36);
    label->Spacers()->Bottom()->SetVisible(true);
    EXPECT_EQ(label->Height(), 36 + 9);
  }
}
