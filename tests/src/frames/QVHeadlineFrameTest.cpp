// The headline: its distances and height at 96 and 144 DPI, the stored limits of icon number and size,
// and where icon and text land in the dark blue strip.
#include <gtest/gtest.h>

#include "Common/Tools/GenericTools.h"
#include "SkinTestFrame.h"
#include "VclTestStartup.h"
#include "frames/QVHeadlineFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

// The first and last columns of the picture that hold anything but the strip's dark blue.
std::pair<int, int> InkColumns(const QImage &image) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (PixelAt(image, x, y) != clQVDarkBlue) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

}  // namespace

TEST(Headline, DistancesAndHeightAt96And144Dpi) {
  const struct {
    int dpi, icon, margin, iconGap, lineGap;
  } cases[] = {{96, 48, 6, 8, 6}, {144, 72, 9, 12, 9}};
  for (const auto &c : cases) {
    TScopedScreenDpi screen(c.dpi);
    ASSERT_TRUE(screen.Started);
    {
      TForm form(nullptr);
      form.AfterConstruction();
      form.SetBounds(0, 0, 450, 300);
      auto *headline = new TfmeQVHeadline(&form);
      headline->SetParent(&form);
      EXPECT_EQ(headline->Align(), alTop);
      ASSERT_NE(headline->Icon(), nullptr);
      EXPECT_EQ(headline->GetIconSize(), c.icon);
      EXPECT_EQ(headline->GetMargin(), c.margin);
      EXPECT_EQ(headline->GetIconGap(), c.iconGap);
      EXPECT_EQ(headline->GetLineGap(), c.lineGap);

      // Without a caption: the larger of icon and product line, and the margins; no line gap.
      ASSERT_GT(headline->ProductBounds().Height, 0);
      headline->Remeasure();
      const float product = headline->ProductBounds().Height;
      EXPECT_EQ(headline->Height(),
                GenericTools::RoundFloat(std::max(float(c.icon), product)) + 2 * c.margin);

      headline->SetCaption(QStringLiteral("Client Setup"));
      const float text = product + headline->CaptionBounds().Height + float(c.lineGap);
      ASSERT_GT(headline->CaptionBounds().Height, 0);
      EXPECT_EQ(headline->Height(), GenericTools::RoundFloat(std::max(float(c.icon), text)) + 2 * c.margin);
      EXPECT_EQ(headline->Width(), form.ClientWidth());
    }
  }
}

TEST(Headline, IconNumberAndSizeAreKeptInRange) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  TForm form(nullptr);
  auto *headline = new TfmeQVHeadline(&form);
  EXPECT_EQ(headline->IconIndex(), 546);
  headline->SetIconIndex(548);
  EXPECT_NE(headline->Icon(), nullptr);
  headline->SetIconIndex(-7);
  EXPECT_EQ(headline->IconIndex(), -1);
  EXPECT_EQ(headline->Icon(), nullptr);
  const struct { int asked, stored; } sizes[] = {{4, 8}, {5000, 2048}, {64, 64}};
  for (const auto &s : sizes) {
    headline->SetIconSize(s.asked);
    EXPECT_EQ(headline->IconSize(), s.stored);
  }
  // The letters follow the icon size.
  const float small = headline->ProductBounds().Height;
  headline->SetIconSize(96);
  EXPECT_GT(headline->ProductBounds().Height, small * 1.3f);
}

TEST(Headline, PaintsIconAndTextAsOneCentredBlock) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  TForm form(nullptr);
  form.AfterConstruction();
  form.SetBounds(0, 0, 450, 300);
  auto *headline = new TfmeQVHeadline(&form);
  headline->SetParent(&form);
  headline->SetCaption(QStringLiteral("Client Setup"));
  headline->SetIconIndex(548);
  QImage image = PaintFrameImage(*headline);
  EXPECT_EQ(PixelAt(image, 0, 0), clQVDarkBlue);
  EXPECT_EQ(PixelAt(image, 449, headline->Height() - 1), clQVDarkBlue);
  auto [first, last] = InkColumns(image);
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first + last, 450, 12);  // centred as one block

  // Without an icon the text block is centred alone.
  headline->SetIconIndex(-1);
  image = PaintFrameImage(*headline);
  std::tie(first, last) = InkColumns(image);
  const float textWidth = std::max(headline->ProductBounds().Width, headline->CaptionBounds().Width);
  EXPECT_NEAR(last - first, textWidth, 4);
  EXPECT_NEAR(first + last, 450, 6);

  // Narrower than its content: the block starts at the margin and runs past the right edge.
  headline->SetIconIndex(548);
  form.SetBounds(0, 0, 120, 300);
  ASSERT_EQ(headline->Width(), form.ClientWidth());
  image = PaintFrameImage(*headline);
  std::tie(first, last) = InkColumns(image);
  EXPECT_GE(first, headline->GetMargin());
  EXPECT_LT(first, headline->GetMargin() + 12);
  EXPECT_EQ(last, headline->Width() - 1);
}
