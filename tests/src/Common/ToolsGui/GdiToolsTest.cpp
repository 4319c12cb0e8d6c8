// Drawing helpers checked by their pixels on small bitmaps, and the GDI+ start-up count and colour maths.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <utility>

#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "VclTestStartup.h"
#include "vcl/Graphics.h"

using namespace GdiTools;
using namespace GdiplusTools;

namespace {

// A white bitmap with a black pen; the tests read which pixels turned black.
struct TPixels {
  TBitmap Bitmap;
  TPixels(int w, int h) : Bitmap(w, h) {
    Bitmap.Canvas()->Brush()->SetColor(clWhite);
    Bitmap.Canvas()->FillRect(TRect(0, 0, w, h));
    Bitmap.Canvas()->Pen()->SetColor(clBlack);
    Bitmap.Canvas()->Brush()->SetColor(clYellow);
  }
  TCanvas *Canvas() { return Bitmap.Canvas(); }
  std::set<std::pair<int, int>> Black() {
    std::set<std::pair<int, int>> set;
    for (int y = 0; y < Bitmap.Height(); ++y)
      for (int x = 0; x < Bitmap.Width(); ++x)
        if (Canvas()->Pixel(x, y) == clBlack) set.insert({x, y});
    return set;
  }
};

}  // namespace

TEST(GdiToolsGlyphs, SizesByDirection) {
  struct Case {
    int direction, size, thickness, gap;
    TSize arrow, chevron;
  } cases[] = {
      {0, 4, 2, 1, TSize(5, 9), TSize(9, 9)}, {1, 4, 2, 1, TSize(5, 9), TSize(9, 9)},
      {2, 4, 2, 1, TSize(9, 5), TSize(9, 9)}, {3, 3, 1, 2, TSize(7, 4), TSize(7, 7)},
      {4, 4, 2, 1, TSize(0, 0), TSize(0, 0)}, {-1, 4, 2, 1, TSize(0, 0), TSize(0, 0)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetArrowGlyphSize(c.direction, c.size), c.arrow) << c.direction;
    EXPECT_EQ(GetChevronGlyphSize(c.direction, c.size, c.thickness, c.gap), c.chevron) << c.direction;
  }
  EXPECT_EQ(GetCheckGlyphSize(3, 2), TSize(10, 8));
  EXPECT_EQ(GetCheckGlyphSize(-1, 0), TSize(0, 0));
}

TEST(GdiToolsGlyphs, UpArrowFillsItsTriangleAndRestoresTheBrush) {
  TPixels p(9, 5);
  DrawArrowGlyph(p.Canvas(), 2, 0, 0, 9, 5, 4);
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y <= 4; ++y)
    for (int x = 4 - y; x <= 4 + y; ++x) expected.insert({x, y});
  EXPECT_EQ(p.Black(), expected);
  EXPECT_EQ(p.Canvas()->Brush()->Color(), clYellow);
  EXPECT_EQ(p.Canvas()->Pen()->Width(), 1);
}

TEST(GdiToolsGlyphs, ArrowIsCentredWithHalvesTowardZero) {
  TPixels p(12, 12);
  // A right arrow of size 2 (3 x 5) in (0, 0, 12, 12): origin (4, 3).
  DrawArrowGlyph(p.Canvas(), 1, 0, 0, 12, 12, 2);
  const auto black = p.Black();
  EXPECT_TRUE(black.count({4, 3}));
  EXPECT_TRUE(black.count({6, 5}));
  EXPECT_TRUE(black.count({4, 7}));
  EXPECT_FALSE(black.count({3, 5}));
  EXPECT_FALSE(black.count({7, 5}));
}

TEST(GdiToolsGlyphs, RightChevronsReachTheirEndPixelsAndKeepThePenWidth) {
  TPixels p(8, 6);
  p.Canvas()->Pen()->SetWidth(3);
  DrawChevronGlyphAt(p.Canvas(), 1, 0, 0, 2, 1, 1);
  const std::set<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4},
                                                  {2, 0}, {3, 1}, {4, 2}, {3, 3}, {2, 4}};
  EXPECT_EQ(p.Black(), expected);
  EXPECT_EQ(p.Canvas()->Pen()->Width(), 3);
}

TEST(GdiToolsGlyphs, CheckMarkLinesAndDegenerateSizes) {
  TPixels p(10, 8);
  DrawCheckGlyphAt(p.Canvas(), 0, 1, 2, 1);
  const auto black = p.Black();
  // (0, 3) -> (2, 5) -> (7, 0), the end pixel left out.
  for (auto pixel : {std::pair{0, 3}, {1, 4}, {2, 5}, {3, 4}, {6, 1}}) EXPECT_TRUE(black.count(pixel));
  EXPECT_FALSE(black.count({7, 0}));

  TPixels none(10, 8);
  DrawCheckGlyphAt(none.Canvas(), 0, 1, 0, 2);
  DrawCheckGlyphAt(none.Canvas(), 0, 1, 2, 0);
  DrawCheckGlyphAt(nullptr, 0, 1, 2, 2);
  EXPECT_TRUE(none.Black().empty());
}

TEST(GdiToolsText, ExtentsAndEmptyTexts) {
  TBitmap bitmap(10, 10);
  TCanvas *c = bitmap.Canvas();
  EXPECT_EQ(GetTextExtent(c, QString(), false).cx, 0);
  const TSize yy = GetTextExtent(c, QStringLiteral("Yy"), true);
  EXPECT_GT(yy.cx, 0);
  EXPECT_GT(yy.cy, 0);
  EXPECT_EQ(GetTextHeight(c, QStringLiteral("Yy")), yy.cy);
  EXPECT_GT(GetTextWidth(c, QStringLiteral("Wide text")), GetTextWidth(c, QStringLiteral("W")));
  // With prefixes the ampersand is a shortcut mark and takes no room.
  EXPECT_LT(GetTextExtent(c, QStringLiteral("&Ab"), false).cx,
            GetTextExtent(c, QStringLiteral("&Ab"), true).cx);
  TRect r(0, 0, 10, 10);
  EXPECT_EQ(DrawCanvasText(c, r, QString(), 0), 0);
  EXPECT_EQ(r, TRect(0, 0, 10, 10));
  TScopedGetDC dc;
  EXPECT_EQ(GetTextWidthDC(dc.DC(), QString()), 0);
  EXPECT_GT(GetTextHeightDC(dc.DC(), QStringLiteral("Yy")), 0);
}

TEST(GdiplusToolsStartup, IsCountedAndOwnsTheTypographicFormat) {
  // The window layer's start-up starts GDI+ for the unit.
  ASSERT_TRUE(testsupport::StartVclForTest());
  EXPECT_GE(GetGdiplusStartupCount(), 1);
  EXPECT_NE(GenericTypographicFormat(), nullptr);
  const int before = GetGdiplusStartupCount();
  ASSERT_EQ(StartupGdiplus(), Gdiplus::Ok);
  ASSERT_EQ(StartupGdiplus(), Gdiplus::Ok);
  EXPECT_EQ(GetGdiplusStartupCount(), before + 2);
  ASSERT_NE(GenericTypographicFormat(), nullptr);
  EXPECT_TRUE(GenericTypographicFormat()->GetFormatFlags() & Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
  ShutdownGdiplus();
  EXPECT_NE(GenericTypographicFormat(), nullptr);
  ShutdownGdiplus();
  EXPECT_EQ(GetGdiplusStartupCount(), before);
  if (before == 0) {
    EXPECT_EQ(GenericTypographicFormat(), nullptr);
  }
  ShutdownGdiplus();  // one too many does nothing
  EXPECT_EQ(GetGdiplusStartupCount(), std::max(0, before - 1));
}

TEST(GdiplusToolsColors, GdipRectFromCorners) {
  const Gdiplus::Rect r = RectToGdipRect(2, 3, 12, 8);
  EXPECT_EQ(std::tuple(r.X, r.Y, r.Width, r.Height), std::tuple(2, 3, 10, 5));
}

TEST(GdiplusToolsDrawing, FocusFrameIsADottedBorder) {
  TBitmap bitmap(8, 6);
  TCanvas *c = bitmap.Canvas();
  c->Brush()->SetColor(clRed);
  c->FillRect(TRect(0, 0, 8, 6));
  DrawFocusFrame(c, TRect(0, 0, 8, 6));
  int black = 0, white = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const TColor px = c->Pixel(x, y);
      const bool border = x == 0 || y == 0 || x == 7 || y == 5;
      if (!border) {
        EXPECT_EQ(px, clRed) << x << "," << y;
        continue;
      }
      EXPECT_TRUE(px == clBlack || px == clWhite) << x << "," << y << " " << std::hex << px;
      (px == clBlack ? black : white)++;
    }
  EXPECT_GT(black, 4);
  EXPECT_GT(white, 4);
  // Neighbours along the top edge alternate.
  EXPECT_NE(c->Pixel(2, 0), c->Pixel(3, 0));
  DrawFocusFrame(nullptr, TRect(0, 0, 8, 6));
}

TEST(GdiplusToolsDrawing, SmoothTrianglePointsTheAskedWay) {
  struct Case {
    int direction;
    TPoint inside, outside;
  } cases[] = {
      {0, TPoint(10, 11), TPoint(10, 3)},  // up: tip at y 5, base at y 13
      {1, TPoint(10, 8), TPoint(10, 16)},  // down: base at y 5, tip at y 13
      {2, TPoint(11, 10), TPoint(3, 10)},  // left: tip at x 5
      {3, TPoint(8, 10), TPoint(16, 10)},  // right: tip at x 13
  };
  for (const Case &c : cases) {
    TBitmap bitmap(20, 20);
    bitmap.Canvas()->Brush()->SetColor(clWhite);
    bitmap.Canvas()->FillRect(TRect(0, 0, 20, 20));
    DrawSmoothTriangleGlyph(bitmap.Canvas(), TRect(0, 0, 20, 20), 10, c.direction, clBlue);
    EXPECT_EQ(bitmap.Canvas()->Pixel(c.inside.X, c.inside.Y), clBlue) << c.direction;
    EXPECT_EQ(bitmap.Canvas()->Pixel(c.outside.X, c.outside.Y), clWhite) << c.direction;
  }
  TBitmap untouched(20, 20);
  untouched.Canvas()->Brush()->SetColor(clWhite);
  untouched.Canvas()->FillRect(TRect(0, 0, 20, 20));
  DrawSmoothTriangleGlyph(untouched.Canvas(), TRect(0, 0, 20, 20), 10, 4, clBlue);
  EXPECT_EQ(untouched.Canvas()->Pixel(10, 10), clWhite);
}
