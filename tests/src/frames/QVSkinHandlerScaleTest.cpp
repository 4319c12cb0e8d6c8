// The skin handler's scale from design pixels at 96, 120 and 144 DPI, its metrics, and the skinned
// application hint window it installs.
#include <gtest/gtest.h>

#include <QApplication>

#include "CustomControlFrame.h"
#include "ExtCtrls.h"
#include "QVSkinHandler.h"
#include "VclTestStartup.h"

TEST(SkinScale, ScaleValueRoundsHalfAwayFromZero) {
  struct Case {
    int dpi, design, screen;
  } cases[] = {
      {96, 2, 2},    {96, -19, -19}, {96, 0, 0},    {96, 13, 13},    {120, 2, 3},
      {120, -2, -3}, {120, 13, 16},  {120, 17, 21}, {120, -19, -24}, {144, 13, 20},
      {144, 12, 18}, {144, 1, 2},    {144, -1, -2}, {144, -19, -29}, {144, 3, 5},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TSkinHandler handler;
    EXPECT_EQ(handler.GetScreenDPI(), float(c.dpi));
    EXPECT_EQ(handler.ScaleValue(c.design), c.screen) << c.dpi << " dpi, " << c.design;
  }
  ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, 120));
  TSkinHandler handler;
  EXPECT_EQ(handler.GetScale(), 1.25f);
  EXPECT_EQ(handler.GetDesignMetric(smCheckBoxGlyph), 13.0f);
  EXPECT_EQ(handler.GetScaledMetric(smCheckBoxGlyph), 16.25f);
  EXPECT_EQ(handler.GetScaledMetric(smScrollBar), 21.25f);
  ASSERT_TRUE(testsupport::StartVclForTest());
}

TEST(SkinScale, TheStartupMakesTheHandlerAndItsHintWindow) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  ASSERT_NE(SkinHandler, nullptr);
  EXPECT_EQ(ScaleValue(-19), SkinHandler->ScaleValue(-19));

  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  TPanel panel(&form);
  panel.SetParent(&form);
  panel.SetBounds(0, 0, 100, 50);
  panel.SetHint(QStringLiteral("Skinned hint"));
  panel.SetShowHint(true);
  form.Show();
  ASSERT_TRUE(Application->ActivateHintFor(&panel, TPoint(5, 5)));
  auto *window = dynamic_cast<TQVHintWindow *>(Application->HintWindow());
  ASSERT_NE(window, nullptr);
  const QImage picture = window->PaintToImage();
  EXPECT_EQ(QColorToColor(picture.pixelColor(0, 0)), clQVBtnShadow);
  EXPECT_EQ(QColorToColor(picture.pixelColor(picture.width() - 1, picture.height() - 1)), clQVBtnShadow);
  EXPECT_EQ(QColorToColor(picture.pixelColor(1, picture.height() / 2)), clQVHintBk);
  Application->CancelHint();
}
