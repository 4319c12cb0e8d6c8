// Tests of the canvas on bitmaps: the window system's pixel rules for rectangles, lines and text, clipping,
// DrawText and transparent drawing.
#include <gtest/gtest.h>

#include <QtMath>
#include <utility>

#include "gdiplus/GdiPlus.h"
#include "vcl/Graphics.h"

namespace {

// One row of a bitmap as '#' (not white, or the given colour) and '.'.
std::string Row(TBitmap &bmp, int y, TColor ink = clNone) {
  std::string s;
  for (int x = 0; x < bmp.Width(); ++x) {
    const TColor c = bmp.Canvas()->Pixel(x, y);
    s += (ink == clNone ? c != clWhite : c == ink) ? '#' : '.';
  }
  return s;
}

std::vector<std::string> Rows(TBitmap &bmp, TColor ink) {
  std::vector<std::string> rows;
  for (int y = 0; y < bmp.Height(); ++y) rows.push_back(Row(bmp, y, ink));
  return rows;
}

}  // namespace

TEST(Canvas, FillRectAndRectangleLeaveOutRightAndBottomEdges) {
  TBitmap bmp(8, 8);
  TCanvas *c = bmp.Canvas();
  c->Brush()->SetColor(clRed);
  c->FillRect(Rect(1, 1, 4, 3));
  EXPECT_EQ(Row(bmp, 1), ".###....");
  EXPECT_EQ(Row(bmp, 2), ".###....");
  EXPECT_EQ(Row(bmp, 3), "........");

  TBitmap frame(8, 8);
  TCanvas *f = frame.Canvas();
  f->Pen()->SetColor(clBlack);
  f->Brush()->SetColor(clRed);
  f->Rectangle(1, 1, 6, 6);
  const std::vector<std::string> expect = {"........", ".#####..", ".#...#..", ".#...#..",
                                           ".#...#..", ".#####..", "........", "........"};
  EXPECT_EQ(Rows(frame, clBlack), expect);
  EXPECT_EQ(f->Pixel(3, 3), clRed);
  EXPECT_EQ(f->Pixel(1, 1), clBlack);

  // Without a pen the filled area ends where the outline would have been.
  TBitmap bare(8, 8);
  bare.Canvas()->Pen()->SetStyle(psClear);
  bare.Canvas()->Brush()->SetColor(clBlue);
  bare.Canvas()->Rectangle(1, 1, 6, 6);
  EXPECT_EQ(Row(bare, 1), ".####...");
  EXPECT_EQ(Row(bare, 5), "........");

  // A cleared brush leaves the inside alone.
  TBitmap hollow(8, 8);
  hollow.Canvas()->Brush()->SetStyle(bsClear);
  hollow.Canvas()->Rectangle(0, 0, 4, 4);
  EXPECT_EQ(Row(hollow, 1), "#..#....");
}

TEST(Canvas, LineToLeavesOutItsEndPoint) {
  struct Case {
    TPoint from, to;
    std::vector<TPoint> drawn, notDrawn;
  };
  const Case cases[] = {
      {{0, 2}, {5, 2}, {{0, 2}, {4, 2}}, {{5, 2}}},
      {{6, 0}, {6, 4}, {{6, 0}, {6, 3}}, {{6, 4}}},
      {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {3, 3}}, {{4, 4}, {1, 0}}},
      {{5, 5}, {1, 5}, {{5, 5}, {2, 5}}, {{1, 5}}},
  };
  for (const Case &c : cases) {
    TBitmap bmp(8, 8);
    TCanvas *canvas = bmp.Canvas();
    canvas->MoveTo(c.from.X, c.from.Y);
    canvas->LineTo(c.to.X, c.to.Y);
    EXPECT_EQ(canvas->PenPos(), c.to);
    for (const TPoint &p : c.drawn) EXPECT_EQ(canvas->Pixel(p.X, p.Y), clBlack) << p.X << "," << p.Y;
    for (const TPoint &p : c.notDrawn) EXPECT_EQ(canvas->Pixel(p.X, p.Y), clWhite) << p.X << "," << p.Y;
  }

  // A polyline leaves out only its last point; a dotted pen draws three pixels on, three off.
  TBitmap bmp(16, 4);
  TCanvas *canvas = bmp.Canvas();
  canvas->Polyline({{0, 0}, {3, 0}, {3, 2}});
  EXPECT_EQ(Row(bmp, 0).substr(0, 5), "####.");
  EXPECT_EQ(canvas->Pixel(3, 1), clBlack);
  EXPECT_EQ(canvas->Pixel(3, 2), clWhite);
  canvas->Pen()->SetStyle(psDot);
  canvas->MoveTo(0, 3);
  canvas->LineTo(14, 3);
  EXPECT_EQ(Row(bmp, 3), "###...###...##..");
}

// On a surface the window system scales by 150 % (a screen at 144 dpi) a line stays whole: every device
// pixel along a row and down a column is inked, none of the line's neighbours is, and a dotted pen keeps its
// gaps.
TEST(Canvas, LinesStayWholeOnAFractionallyScaledSurface) {
  TBitmap bmp(24, 24);
  QImage *image = bmp.Canvas()->Image();
  ASSERT_NE(image, nullptr);
  image->setDevicePixelRatio(1.5);  // 24 device pixels are 16 canvas pixels
  TCanvas *canvas = bmp.Canvas();
  canvas->Brush()->SetStyle(bsClear);
  canvas->Rectangle(2, 2, 14, 14);  // outline from device pixel 3 to 20
  canvas->Pen()->SetStyle(psDot);
  canvas->MoveTo(0, 15);
  canvas->LineTo(12, 15);
  canvas->Pen()->SetStyle(psSolid);
  const auto inked = [&](int x, int y) { return image->pixelColor(x, y) != QColor(Qt::white); };
  int gapsInRow = 0, gapsInColumn = 0, inkInside = 0;
  for (int d = 3; d <= 20; ++d) {
    gapsInRow += !inked(d, 3);
    gapsInColumn += !inked(3, d);
  }
  for (int d = 6; d < 18; ++d) inkInside += inked(d, 10) + inked(10, d);
  EXPECT_EQ(gapsInRow, 0);
  EXPECT_EQ(gapsInColumn, 0);
  EXPECT_EQ(inkInside, 0);
  int dotted = 0;
  for (int d = 0; d < 18; ++d) dotted += inked(d, 23);
  EXPECT_GT(dotted, 0);
  EXPECT_LT(dotted, 18);
}

TEST(Canvas, TextOutFillsItsCellWithTheBrushAndMovesThePen) {
  TBitmap bmp(120, 30);
  TCanvas *c = bmp.Canvas();
  c->Font()->SetName(QStringLiteral("DejaVu Sans"));
  c->Font()->SetHeight(-13);
  const TSize size = c->TextExtent(QStringLiteral("Hallo"));
  EXPECT_EQ(size.cx, c->TextWidth(QStringLiteral("Hallo")));
  EXPECT_GT(size.cx, 20);
  EXPECT_GE(size.cy, 13);
  c->Brush()->SetColor(clYellow);
  c->TextOut(5, 5, QStringLiteral("Hallo"));
  EXPECT_EQ(c->PenPos(), TPoint(5 + size.cx, 5));
  EXPECT_EQ(c->Pixel(5, 5), clYellow);  // the cell's corner is background
  EXPECT_EQ(c->Pixel(5 + size.cx - 1, 5 + size.cy - 1), clYellow);
  EXPECT_EQ(c->Pixel(5 + size.cx, 5), clWhite);
  int ink = 0;
  for (int y = 5; y < 5 + size.cy; ++y)
    for (int x = 5; x < 5 + size.cx; ++x) ink += c->Pixel(x, y) != clYellow ? 1 : 0;
  EXPECT_GT(ink, 20);

  c->Brush()->SetStyle(bsClear);
  c->TextOut(5, 20, QStringLiteral("x"));
  EXPECT_EQ(c->Pixel(5, 20), clWhite);
}

TEST(Canvas, ClipRectanglesLimitDrawing) {
  TBitmap bmp(8, 4);
  TCanvas *c = bmp.Canvas();
  EXPECT_EQ(c->ClipRect(), Rect(0, 0, 8, 4));
  c->IntersectClipRect(Rect(2, 0, 6, 4));
  c->IntersectClipRect(Rect(0, 0, 4, 4));
  EXPECT_EQ(c->ClipRect(), Rect(2, 0, 4, 4));
  c->Brush()->SetColor(clBlack);
  c->FillRect(Rect(0, 0, 8, 1));
  EXPECT_EQ(Row(bmp, 0), "..##....");
  c->SelectClipRect(nullptr);
  c->FillRect(Rect(0, 1, 8, 2));
  EXPECT_EQ(Row(bmp, 1), "########");
}

TEST(Canvas, DrawTextMeasuresAndAlignsAndHandlesShortcutMarks) {
  TBitmap bmp(200, 40);
  TCanvas *c = bmp.Canvas();
  c->Font()->SetName(QStringLiteral("DejaVu Sans"));
  struct Case {
    QString text;
    QString shown;
  };
  for (const Case &k : {Case{QStringLiteral("&File"), QStringLiteral("File")},
                        Case{QStringLiteral("A && B"), QStringLiteral("A & B")}}) {
    TRect r(0, 0, 0, 0);
    const int h = DrawCanvasTextW(*c, k.text, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, c->TextHeight(k.shown));
    EXPECT_EQ(r.Width(), c->TextWidth(k.shown)) << k.text.toStdString();
    TRect plain(0, 0, 0, 0);
    DrawCanvasTextW(*c, k.text, &plain, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(plain.Width(), c->TextWidth(k.text));
  }
  // A canvas without a surface still hands out a context to measure in.
  TCanvas bare;
  bare.Font()->SetName(QStringLiteral("DejaVu Sans"));
  TRect measured(0, 0, 0, 0);
  ASSERT_NE(bare.Handle(), nullptr);
  EXPECT_EQ(DrawTextW(bare.Handle(), QStringLiteral("Hallo"), -1, &measured, DT_CALCRECT | DT_SINGLELINE),
            bare.TextHeight(QStringLiteral("Hallo")));
  EXPECT_EQ(measured.Width(), bare.TextWidth(QStringLiteral("Hallo")));
  EXPECT_EQ(bare.Pixel(0, 0), clNone);
  TRect two(0, 0, 0, 0);
  EXPECT_EQ(DrawCanvasTextW(*c, QStringLiteral("a\r\nb"), &two, DT_CALCRECT),
            2 * c->TextHeight(QStringLiteral("a")));
  TRect none(0, 0, 10, 10);
  EXPECT_EQ(DrawCanvasTextW(*c, QString(), &none, 0), 0);

  // Right-aligned text ends at the rectangle's right edge and nothing is drawn left of it.
  TRect box(0, 0, 200, 40);
  DrawCanvasTextW(*c, QStringLiteral("Ende"), &box, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  const int w = c->TextWidth(QStringLiteral("Ende"));
  int leftmost = 200;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (c->Pixel(x, y) != clWhite) leftmost = std::min(leftmost, x);
  EXPECT_GE(leftmost, 200 - w);
  EXPECT_LT(leftmost, 200);
}

TEST(Bitmap, ResizeKeepsThePictureAndTransparentDrawingSkipsTheKeyColour) {
  TBitmap bmp(4, 4);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(Rect(0, 0, 2, 2));
  bmp.SetSize(6, 6);
  EXPECT_EQ(bmp.Width(), 6);
  EXPECT_EQ(bmp.Canvas()->Pixel(1, 1), clRed);
  EXPECT_EQ(bmp.Canvas()->Pixel(5, 5), clWhite);

  // The key colour is the bottom-left pixel (white here); only the red part is drawn.
  bmp.SetTransparent(true);
  EXPECT_EQ(bmp.TransparentColor(), clWhite);
  TBitmap target(6, 6);
  target.Canvas()->Brush()->SetColor(clBlue);
  target.Canvas()->FillRect(Rect(0, 0, 6, 6));
  target.Canvas()->Draw(0, 0, &bmp);
  EXPECT_EQ(target.Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(target.Canvas()->Pixel(4, 4), clBlue);

  TBitmap copy;
  copy.Assign(bmp);
  EXPECT_EQ(copy.Canvas()->Pixel(1, 1), clRed);
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clRed), clRed);
}

// A bitmap painted at a screen's density (1.5 or 2 of its pixels to one of the canvas's) keeps its size and
// its picture; drawing, reading, clipping and copying all go in the canvas's coordinates.
TEST(Bitmap, ADevicePixelRatioKeepsTheCanvasCoordinates) {
  for (const qreal ratio : {2.0, 1.5}) {
    SCOPED_TRACE(ratio);
    TBitmap bmp(10, 6);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 2, 2));
    bmp.SetDevicePixelRatio(ratio);
    EXPECT_EQ(std::pair(bmp.Width(), bmp.Height()), std::pair(10, 6));
    EXPECT_EQ(bmp.Image().size(), QSize(qCeil(10 * ratio), qCeil(6 * ratio)));
    EXPECT_EQ(bmp.Canvas()->Pixel(1, 1), clRed);  // the picture stays
    EXPECT_EQ(bmp.Canvas()->Pixel(2, 2), clWhite);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(Rect(4, 2, 6, 4));
    EXPECT_EQ(bmp.Canvas()->Pixel(4, 2), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 3), clBlue);
    EXPECT_EQ(bmp.Canvas()->Pixel(6, 3), clWhite);
    EXPECT_EQ(bmp.Canvas()->ClipRect(), Rect(0, 0, 10, 6));
    bmp.SetSize(12, 8);
    EXPECT_EQ(std::pair(bmp.Width(), bmp.Height()), std::pair(12, 8));
    EXPECT_EQ(bmp.Canvas()->Pixel(5, 3), clBlue);
    // Copied out in the canvas's coordinates, onto a bitmap of 1.
    TBitmap plain(4, 4);
    plain.Canvas()->CopyRect(Rect(0, 0, 2, 2), bmp.Canvas(), Rect(4, 2, 6, 4));
    EXPECT_EQ(plain.Canvas()->Pixel(0, 0), clBlue);
    EXPECT_EQ(plain.Canvas()->Pixel(1, 1), clBlue);
    EXPECT_EQ(plain.Canvas()->Pixel(2, 2), clWhite);
    ASSERT_TRUE(BitBlt(plain.Canvas()->Handle(), 2, 2, 2, 2, bmp.Canvas()->Handle(), 0, 0));
    EXPECT_EQ(plain.Canvas()->Pixel(3, 3), clRed);
  }
}

TEST(Canvas, GdiPlusDrawsOnACanvasThroughItsHandle) {
  TBitmap bmp(20, 20);
  TCanvas *canvas = bmp.Canvas();
  canvas->Brush()->SetColor(clBlue);
  canvas->FillRect(Rect(0, 0, 20, 20));
  {
    Gdiplus::Graphics g(canvas->Handle());
    ASSERT_EQ(g.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(TCanvas::FromHandle(canvas->Handle()), canvas);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
    g.FillEllipse(&red, Gdiplus::RectF(2, 2, 16, 16));
  }
  EXPECT_EQ(canvas->Pixel(10, 10), clRed);
  EXPECT_EQ(canvas->Pixel(0, 0), clBlue);
  // The canvas draws on with its own rules afterwards.
  canvas->Brush()->SetColor(clGreen);
  canvas->FillRect(Rect(0, 0, 2, 2));
  EXPECT_EQ(canvas->Pixel(1, 1), clGreen);
  EXPECT_EQ(canvas->Pixel(2, 2), clBlue);
}

// A line drawn into a rectangle as wide as DT_CALCRECT measured it is whole: the ellipsis is for text that
// does not fit, not for the fraction of a pixel a measured width leaves out.
TEST(Canvas, TextInARectangleOfItsMeasuredWidthKeepsItsEnd) {
  const QStringList texts = {QStringLiteral("Measurement"),
                             QStringLiteral("Background"),
                             QStringLiteral("Annotation"),
                             QStringLiteral("Hintergrundfarbe"),
                             QStringLiteral("Standard wiederherstellen"),
                             QStringLiteral("Messlinie")};
  for (int height : {-11, -13, -16}) {
    for (const QString &text : texts) {
      SCOPED_TRACE(text.toStdString() + " " + std::to_string(height));
      TBitmap whole(240, 30), ellipsis(240, 30);
      TRect measured(0, 0, 0, 0);
      for (TBitmap *bmp : {&whole, &ellipsis}) {
        bmp->Canvas()->Font()->SetName(QStringLiteral("DejaVu Sans"));
        bmp->Canvas()->Font()->SetHeight(height);
      }
      DrawCanvasTextW(*whole.Canvas(), text, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      TRect r1 = measured, r2 = measured;
      DrawCanvasTextW(*whole.Canvas(), text, &r1, DT_SINGLELINE | DT_NOPREFIX);
      DrawCanvasTextW(*ellipsis.Canvas(), text, &r2, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      EXPECT_EQ(Rows(ellipsis, clNone), Rows(whole, clNone));
      // Two pixels less and the end gives way to the ellipsis.
      TBitmap narrow(240, 30);
      narrow.Canvas()->Font()->Assign(*whole.Canvas()->Font());
      TRect r3 = measured;
      r3.Right -= 2;
      DrawCanvasTextW(*narrow.Canvas(), text, &r3, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      EXPECT_NE(Rows(narrow, clNone), Rows(whole, clNone));
    }
  }
}
