// The headline: its distances and height at 96 and 144 DPI, the stored limits of icon number and size,
// and where icon and text land in the dark blue strip.
#include <gtest/gtest.h>

#include "SkinTestFrame.h"
#include "VclTestStartup.h"
#include "frames/QVHeadlineFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

// The first and last columns (horizontal) or rows (vertical) of the picture that hold anything but the
// strip's dark blue.
std::pair<int, int> InkSpan(const QImage &image, Qt::Orientation across) {
  const bool columns = across == Qt::Horizontal;
  const int lines = columns ? image.width() : image.height(),
            length = columns ? image.height() : image.width();
  int first = -1, last = -1;
  for (int i = 0; i < lines; ++i)
    for (int j = 0; j < length; ++j)
      if (PixelAt(image, columns ? i : j, columns ? j : i) != clQVDarkBlue) {
        if (first < 0) first = i;
        last = i;
        break;
      }
  return {first, last};
}
std::pair<int, int> InkColumns(const QImage &image) {
  return InkSpan(image, Qt::Horizontal);
}
std::pair<int, int> InkRows(const QImage &image) {
  return InkSpan(image, Qt::Vertical);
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

      // Icon and text stand in the strip with the margin above and below the taller of them: nothing but the
      // strip's blue in the margins, and the taller reaching them (the icon's picture keeps a rim of its
      // own inside its box, an eighth of it at most; the text's lines reach their box).
      const struct {
        QString caption;
        bool textIsTaller;
      } captions[] = {{QString(), false},
                      {QStringLiteral("Client Setup"), false},
                      {QStringLiteral("Client Setup\nZweite Zeile\nDritte Zeile"), true}};
      for (const auto &each : captions) {
        SCOPED_TRACE(each.caption.toStdString());
        headline->SetCaption(each.caption);
        const QImage image = PaintFrameImage(*headline);
        ASSERT_EQ(image.height(), headline->Height());
        const auto [top, bottom] = InkRows(image);
        ASSERT_GE(top, 0);
        const int below = image.height() - 1 - bottom;
        EXPECT_GE(top, c.margin);
        EXPECT_GE(below, c.margin);
        const int slack = each.textIsTaller ? 2 : c.icon / 8;
        EXPECT_LE(top, c.margin + slack);
        EXPECT_LE(below, c.margin + slack);
        EXPECT_EQ(headline->Height() > c.icon + 2 * c.margin, each.textIsTaller);
      }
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
