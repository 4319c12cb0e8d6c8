// The skinned progress bar: its sizes at 96 and 144 DPI and the picture of its filled share.
#include <gtest/gtest.h>

#include <limits>

#include <QImage>

#include "VclTestStartup.h"
#include "frames/QVProgressBarFrame.h"
#include "frames/QVSkinHandler.h"

namespace {

// A form with one bar on it, shown, so the bar measures and paints as on a dialog.
struct TBarForm {
  TBarForm() : Form(nullptr) {
    Form.SetBounds(0, 0, 300, 120);
    Form.SetColor(TColor{0x00FF00});
    Bar = new TfmeQVProgressBar(&Form);
    Bar->SetParent(&Form);
    Bar->SetBounds(10, 10, 201, 21);
    Form.Show();
  }
  TForm Form;
  TfmeQVProgressBar *Bar;
};

// The columns of a row whose colour is the skin's blue fill (blue clearly above red and green).
int BlueColumns(const QImage &picture, int y) {
  int n = 0;
  for (int x = 0; x < picture.width(); ++x) {
    const QColor c = picture.pixelColor(x, y);
    n += c.blue() > c.red() + 40 && c.blue() > c.green() + 20;
  }
  return n;
}

}  // namespace

TEST(SkinnedProgressBar, Sizes) {
  struct Case {
    int dpi;
    QString caption;
    bool spacers;
    int height;
  } cases[] = {
      {96, QString(), false, 21},
      {96, QString(), true, 21 + 12},   // top and bottom spacers of 6
      {144, QString(), false, 32},      // 21 x 1.5 = 31.5, away from zero
      {144, QString(), true, 32 + 18},  // spacers of 9
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, spacers " << c.spacers);
    FinalizeVcl();  // the skin handler is made anew at the screen's DPI
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TfmeQVProgressBar bar(&form);
    bar.SetParent(&form);
    bar.SetBounds(0, 0, 200, 5);
    EXPECT_EQ(bar.GetProgressSize(), c.dpi == 96 ? 21 : 32);
    if (c.spacers) {
      bar.Spacers()->Top()->SetVisible(true);
      bar.Spacers()->Bottom()->SetVisible(true);
    }
    bar.SetAutoHeight(true);
    EXPECT_EQ(bar.CalcAutoHeight(), c.height);
    EXPECT_EQ(bar.Height(), c.height);
    // A vertical bar is as wide as the bar and takes no height of its own.
    bar.SetOrientation(pbVertical);
    EXPECT_EQ(bar.GetContentHeight(), 0);
    EXPECT_EQ(bar.GetContentWidth(), bar.GetProgressSize());
  }
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest());

  // A caption taller than the bar sets the height: its text height and 4 pixels above and below.
  TForm form(nullptr);
  TfmeQVProgressBar bar(&form);
  bar.SetParent(&form);
  bar.Font()->SetHeight(-30);
  bar.SetCaption(QStringLiteral("50 %"));
  TCanvas measure;
  measure.SetFont(*bar.Font());
  EXPECT_EQ(bar.GetContentHeight(), measure.TextHeight(QStringLiteral("Yy")) + 8);
  bar.Font()->SetHeight(-8);
  EXPECT_EQ(bar.GetContentHeight(), 21);
}

TEST(SkinnedProgressBar, FilledShare) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  struct Case {
    const char *what;
    int min, max, position;
    int filled;  // blue columns in the middle row of a 201-pixel bar, within 2
  } cases[] = {
      {"empty", 0, 100, 0, 0},
      {"half", 0, 100, 50, 100},
      {"full after a clamp", 0, 100, 1000, 201},
      {"Min = Max draws no bar", 40, 40, 40, 0},
      {"negative range", -200, -100, -150, 100},
      {"the full 32-bit range, half way", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0,
       100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TBarForm f;
    f.Bar->SetMin(c.min);
    f.Bar->SetMax(c.max);
    f.Bar->SetMin(c.min);
    f.Bar->SetPosition(c.position);
    const QImage picture = f.Bar->PaintToImage();
    EXPECT_TRUE(f.Bar->Painted());
    EXPECT_NEAR(BlueColumns(picture, 14), c.filled, 2);
  }

  // The background is the bar's own colour when set, else the parent's; Smooth changes nothing drawn.
  TBarForm f;
  f.Bar->SetPosition(50);
  const QImage parentColour = f.Bar->PaintToImage();
  EXPECT_EQ(QColorToColor(parentColour.pixelColor(180, 18)), TColor{0x00FF00});
  f.Bar->SetSmooth(false);
  EXPECT_EQ(f.Bar->PaintToImage(), parentColour);
  f.Bar->SetBackColor(clWhite);
  EXPECT_EQ(QColorToColor(f.Bar->PaintToImage().pixelColor(180, 18)), clWhite);

  // A vertical bar fills from the bottom.
  f.Bar->SetOrientation(pbVertical);
  f.Bar->SetBounds(10, 10, 21, 101);
  const QImage vertical = f.Bar->PaintToImage();
  auto blue = [&](int y) {
    const QColor c = vertical.pixelColor(15, y);
    return c.blue() > c.red() + 40;
  };
  EXPECT_TRUE(blue(90));
  EXPECT_FALSE(blue(10));
}

TEST(SkinnedProgressBar, CaptionIsCentred) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  TBarForm f;
  f.Bar->SetBackColor(clWhite);
  const QImage empty = f.Bar->PaintToImage();
  f.Bar->SetCaption(QStringLiteral("Kopiere"));
  const QImage captioned = f.Bar->PaintToImage();
  int first = -1, last = -1;
  for (int x = 0; x < captioned.width(); ++x)
    for (int y = 0; y < captioned.height(); ++y)
      if (captioned.pixel(x, y) != empty.pixel(x, y)) {
        if (first < 0) first = x;
        last = x;
      }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, captioned.width() - 1 - last, 2);
}
