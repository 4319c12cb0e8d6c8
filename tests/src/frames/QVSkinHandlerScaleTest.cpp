// The skin handler's scale from design pixels at 96, 120 and 144 DPI, its metrics, and the skinned
// application hint window it installs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegion>
#include <QWidget>

#include "VclTestStartup.h"
#include "frames/CustomControlFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/ExtCtrls.h"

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

TEST(SkinBorders, ControlBorderAndInsetRegion) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  TSkinHandler handler;
  TForm form(nullptr);
  form.AfterConstruction();
  TPanel control(&form);
  control.SetParent(&form);
  control.SetBounds(10, 10, 30, 15);
  control.SetColor(clYellow);

  struct Case {
    bool extendRight, highlight, visible;
    int dx;
    TColor outer, inner;
    int rightEdge;  // x of the outer outline's right side
  } cases[] = {
      {false, false, true, 0, clQVBtnShadow, clYellow, 39},
      {true, false, true, 0, clQVBtnShadow, clYellow, 44},
      {false, true, true, 2, clQVBtnHighlight, clQVBtnHighlight, 41},
      {false, false, false, 0, clWhite, clWhite, 39},
  };
  for (const Case &c : cases) {
    control.SetVisible(c.visible);
    TBitmap bitmap(60, 40);
    TCanvas *canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, 60, 40));
    handler.DrawControlBorder(canvas, &control, c.extendRight, 5, c.highlight, c.dx, 0);
    EXPECT_EQ(canvas->Pixel(10 + c.dx, 17), c.outer);
    EXPECT_EQ(canvas->Pixel(c.rightEdge, 17), c.outer);
    EXPECT_EQ(canvas->Pixel(11 + c.dx, 17), c.inner);
    EXPECT_EQ(canvas->Pixel(12 + c.dx, 17), clWhite);  // the clear brush leaves the inside alone
  }

  form.Show();
  control.SetVisible(true);
  handler.SetInsetWindowRegion(&control);
  EXPECT_EQ(control.Handle()->mask(), QRegion(2, 2, 26, 11));
  handler.SetInsetWindowRegion(nullptr);
}

// The start-up applies the screen's pixels per inch before its steps run, so the global skin handler it
// makes scales by the screen's DPI from the first start on.
TEST(SkinScale, TheGlobalHandlerScalesByTheStartupsDpi) {
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, 144));
  ASSERT_NE(SkinHandler, nullptr);
  EXPECT_EQ(SkinHandler->GetScreenDPI(), 144.0f);
  EXPECT_EQ(ScaleValue(12), 18);
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest());
  EXPECT_EQ(ScaleValue(12), 12);
}
