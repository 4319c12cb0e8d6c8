// Tests of the GDI+ layer: paths and matrices by their points, fills, gradients and pens by their pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "gdiplus/GdiPlus.h"

using namespace Gdiplus;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

QImage MakeImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(kWhite);
  return image;
}

// Pixels of one row that are no longer the white background, as a string of '#' and '.'.
std::string RowPattern(const QImage &image, int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += image.pixel(x, y) == kWhite ? '.' : '#';
  return s;
}

bool Near(QRgb pixel, int r, int g, int b, int tolerance) {
  return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
         std::abs(qBlue(pixel) - b) <= tolerance;
}

}  // namespace

TEST(GdiPlusPath, PointsAndTypesAreCheckedWhenAPathIsBuiltFromThem) {
  const PointF pts[7] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 20}, {30, 20}, {30, 30}};
  struct Case {
    const char *name;
    std::vector<BYTE> types;
    bool valid;
  };
  const Case cases[] = {
      {"closed square", {0, 1, 1, 0x81}, true},
      {"two figures", {0, 1, 1, 0x81, 0, 1, 1}, true},
      {"one bezier", {0, 3, 3, 3}, true},
      {"bezier cut short", {0, 3, 3}, false},
      {"bezier broken by a line", {0, 3, 3, 1, 3}, false},
      {"line without start", {1, 1, 1}, false},
      {"line after close", {0, 1, 0x81, 1}, false},
      {"unknown kind", {0, 2, 1}, false},
      {"empty", {}, true},
  };
  for (const Case &c : cases) {
    GraphicsPath path(pts, c.types.data(), INT(c.types.size()));
    EXPECT_EQ(path.GetLastStatus(), c.valid ? Ok : InvalidParameter) << c.name;
    EXPECT_EQ(path.GetPointCount(), c.valid ? INT(c.types.size()) : 0) << c.name;
  }
}

TEST(GdiPlusPath, FiguresJoinLinesAndArcsAndCloseShapes) {
  GraphicsPath path;
  path.AddLine(0, 0, 10, 0);
  path.AddLine(10, 0, 10, 10);       // continues from the last point: no second start point
  path.AddArc(0, 0, 20, 20, 0, 90);  // joined to (10, 10) by a line to the arc's start (20, 10)
  path.AddRectangle(RectF(50, 50, 5, 5));
  const std::vector<BYTE> expectTypes = {0, 1, 1, 1, 3, 3, 3, 0, 1, 1, 0x81};
  ASSERT_EQ(path.GetPointCount(), INT(expectTypes.size()));
  EXPECT_EQ(path.Types(), expectTypes);
  const PointF arcStart = path.Points()[3], arcEnd = path.Points()[6];
  EXPECT_NEAR(arcStart.X, 20, 1e-4);
  EXPECT_NEAR(arcStart.Y, 10, 1e-4);
  EXPECT_NEAR(arcEnd.X, 10, 1e-4);
  EXPECT_NEAR(arcEnd.Y, 20, 1e-4);

  path.AddLine(0, 0, 1, 1);  // after a closed rectangle a new figure begins
  EXPECT_EQ(path.Types()[11], PathPointTypeStart);

  EXPECT_EQ(path.AddArc(0, 0, 0, 10, 0, 90), InvalidParameter);
  EXPECT_EQ(path.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(path.GetLastStatus(), Ok);  // handed out once
}

TEST(GdiPlusPath, ArcAnglesAreTrueAnglesOnAnEllipse) {
  GraphicsPath path;
  path.AddArc(0, 0, 200, 100, 45, 45);
  PointF first = path.Points().front();
  // The arc starts where the 45 degree ray from the centre (100, 50) meets the ellipse.
  EXPECT_NEAR(first.X - 100, first.Y - 50, 1e-3);
  EXPECT_NEAR(std::pow((first.X - 100) / 100, 2) + std::pow((first.Y - 50) / 50, 2), 1.0, 1e-4);
  PointF last;
  ASSERT_EQ(path.GetLastPoint(&last), Ok);
  EXPECT_NEAR(last.X, 100, 1e-3);
  EXPECT_NEAR(last.Y, 100, 1e-3);

  GraphicsPath ellipse;
  ellipse.AddEllipse(0, 0, 40, 20);
  EXPECT_EQ(ellipse.GetPointCount(), 13);
  EXPECT_TRUE(ellipse.IsVisible(20, 10));
  EXPECT_FALSE(ellipse.IsVisible(1, 1));
  RectF bounds;
  ellipse.GetBounds(&bounds);
  EXPECT_NEAR(bounds.Width, 40, 0.01);
  EXPECT_NEAR(bounds.Height, 20, 0.01);
}

TEST(GdiPlusMatrix, PrependAppliesFirstAndAppendLast) {
  struct Case {
    MatrixOrder order;
    REAL x, y;
  };
  for (const Case &c : {Case{MatrixOrderPrepend, 12, 2}, Case{MatrixOrderAppend, 22, 2}}) {
    Matrix m;
    m.Translate(10, 0);
    m.Scale(2, 2, c.order);
    PointF p(1, 1);
    m.TransformPoints(&p);
    EXPECT_FLOAT_EQ(p.X, c.x) << c.order;
    EXPECT_FLOAT_EQ(p.Y, c.y) << c.order;
  }
  Matrix rotate;
  rotate.Rotate(90);  // clockwise on the screen: +x turns to +y
  PointF p(1, 0);
  rotate.TransformPoints(&p);
  EXPECT_NEAR(p.X, 0, 1e-6);
  EXPECT_NEAR(p.Y, 1, 1e-6);

  Matrix around;
  around.RotateAt(180, PointF(5, 5));
  PointF q(0, 0);
  around.TransformPoints(&q);
  EXPECT_NEAR(q.X, 10, 1e-5);
  EXPECT_NEAR(q.Y, 10, 1e-5);

  Matrix singular(0, 0, 0, 0, 1, 1);
  EXPECT_EQ(singular.Invert(), InvalidParameter);
  REAL e[6];
  singular.GetElements(e);
  EXPECT_EQ(e[4], 1);  // left unchanged

  GraphicsPath path;
  path.AddLine(1, 0, 2, 0);
  path.Transform(&rotate);
  EXPECT_NEAR(path.Points()[1].Y, 2, 1e-6);
}

TEST(GdiPlusFill, FillModeDecidesWhetherANestedFigureIsAHole) {
  for (FillMode mode : {FillModeAlternate, FillModeWinding}) {
    QImage image = MakeImage(30, 30);
    {
      Graphics g(&image);
      GraphicsPath path(mode);
      path.AddRectangle(RectF(0, 0, 30, 30));
      path.AddRectangle(RectF(10, 10, 10, 10));  // same turning sense as the outer one
      SolidBrush black(Color(0, 0, 0));
      EXPECT_EQ(g.FillPath(&black, &path), Ok);
    }
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 15), mode == FillModeAlternate ? kWhite : qRgb(0, 0, 0)) << mode;
  }
}

TEST(GdiPlusFill, PixelOffsetAndSmoothingPlaceEdges) {
  struct Case {
    SmoothingMode smoothing;
    PixelOffsetMode offset;
    const char *row;  // pixels 0..9 of a row through the rectangle (2, 2, 4, 4)
  };
  const Case cases[] = {
      {SmoothingModeNone, PixelOffsetModeNone, "..####...."},
      {SmoothingModeNone, PixelOffsetModeHalf, "..####...."},
      {SmoothingModeAntiAlias, PixelOffsetModeHalf, "..####...."},
      // Whole coordinates are pixel centres: the edges cover half of pixels 2 and 6.
      {SmoothingModeAntiAlias, PixelOffsetModeNone, "..#####..."},
  };
  for (const Case &c : cases) {
    QImage image = MakeImage(10, 10);
    {
      Graphics g(&image);
      g.SetSmoothingMode(c.smoothing);
      g.SetPixelOffsetMode(c.offset);
      SolidBrush black(Color(0, 0, 0));
      g.FillRectangle(&black, 2, 2, 4, 4);
    }
    EXPECT_EQ(RowPattern(image, 3, 0, 9), c.row) << c.smoothing << "/" << c.offset;
    if (c.smoothing == SmoothingModeAntiAlias && c.offset == PixelOffsetModeNone) {
      EXPECT_TRUE(Near(image.pixel(6, 3), 128, 128, 128, 20));  // half covered
      EXPECT_EQ(image.pixel(3, 3), qRgb(0, 0, 0));
    }
  }
}

TEST(GdiPlusFill, TransformMovesAndScalesWhatIsDrawn) {
  QImage image = MakeImage(40, 40);
  {
    Graphics g(&image);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.TranslateTransform(10, 10);
    g.ScaleTransform(2, 2);  // prepended: scale first, then move
    SolidBrush red(Color(255, 0, 0));
    g.FillRectangle(&red, 0, 0, 5, 5);
    Matrix m;
    g.GetTransform(&m);
    EXPECT_FLOAT_EQ(m.OffsetX(), 10);
  }
  EXPECT_EQ(image.pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(19, 19), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(20, 20), kWhite);
  EXPECT_EQ(image.pixel(9, 9), kWhite);
}

TEST(GdiPlusBrush, LinearGradientRunsAlongItsAngleAndTiles) {
  QImage image = MakeImage(200, 100);
  {
    Graphics g(&image);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    LinearGradientBrush horizontal(RectF(0, 0, 100, 50), Color(255, 0, 0), Color(0, 0, 255), 0.0f, false);
    EXPECT_EQ(horizontal.GetWrapMode(), WrapModeTile);
    g.FillRectangle(&horizontal, 0, 0, 200, 50);
    LinearGradientBrush vertical(RectF(0, 50, 100, 50), Color(0, 0, 0), Color(255, 255, 255), 90.0f, false);
    g.FillRectangle(&vertical, 0, 50, 100, 50);
  }
  EXPECT_TRUE(Near(image.pixel(0, 10), 255, 0, 0, 6));
  EXPECT_TRUE(Near(image.pixel(99, 10), 0, 0, 255, 6));
  EXPECT_TRUE(Near(image.pixel(50, 10), 127, 0, 127, 6));
  EXPECT_EQ(image.pixel(50, 10), image.pixel(50, 40));    // constant across the gradient
  EXPECT_TRUE(Near(image.pixel(100, 10), 255, 0, 0, 6));  // the tile starts over
  EXPECT_TRUE(Near(image.pixel(150, 10), 127, 0, 127, 6));
  EXPECT_EQ(image.pixel(10, 75), image.pixel(90, 75));
  EXPECT_TRUE(Near(image.pixel(10, 51), 0, 0, 0, 10));
  EXPECT_TRUE(Near(image.pixel(10, 98), 255, 255, 255, 10));

  // At 45 degrees on a square the colours sit on opposite corners.
  QImage diag = MakeImage(50, 50);
  {
    Graphics g(&diag);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    LinearGradientBrush brush(RectF(0, 0, 50, 50), Color(0, 0, 0), Color(255, 255, 255), 45.0f, false);
    g.FillRectangle(&brush, 0, 0, 50, 50);
  }
  EXPECT_TRUE(Near(diag.pixel(0, 0), 0, 0, 0, 10));
  EXPECT_TRUE(Near(diag.pixel(49, 49), 255, 255, 255, 10));
  EXPECT_TRUE(Near(diag.pixel(49, 0), qRed(diag.pixel(0, 49)), qGreen(diag.pixel(0, 49)),
                   qBlue(diag.pixel(0, 49)), 2));
  EXPECT_TRUE(Near(diag.pixel(49, 0), 127, 127, 127, 8));
}

TEST(GdiPlusBrush, PathGradientOnAnEllipsePaintsOnlyInsideIt) {
  QImage image = MakeImage(101, 101);
  {
    Graphics g(&image);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    GraphicsPath ellipse;
    ellipse.AddEllipse(0, 0, 101, 101);
    PathGradientBrush brush(&ellipse);
    PointF centre;
    brush.GetCenterPoint(&centre);
    EXPECT_NEAR(centre.X, 50.5, 0.05);
    EXPECT_NEAR(centre.Y, 50.5, 0.05);
    brush.SetCenterColor(Color(255, 0, 0));
    Color surround(0, 0, 255);
    INT one = 1;
    EXPECT_EQ(brush.SetSurroundColors(&surround, &one), Ok);
    INT tooMany = 100;
    EXPECT_EQ(brush.SetSurroundColors(&surround, &tooMany), InvalidParameter);
    // The filled path is the whole square; the brush limits the paint to its ellipse.
    EXPECT_EQ(g.FillRectangle(&brush, 0, 0, 101, 101), Ok);
  }
  EXPECT_TRUE(Near(image.pixel(50, 50), 255, 0, 0, 8));
  EXPECT_TRUE(Near(image.pixel(50, 1), 0, 0, 255, 15));
  EXPECT_TRUE(Near(image.pixel(25, 50), 127, 0, 127, 10));
  for (const QPoint &corner : {QPoint(2, 2), QPoint(98, 2), QPoint(2, 98), QPoint(98, 98)}) {
    EXPECT_EQ(image.pixel(corner), kWhite) << corner.x() << "," << corner.y();
  }
}

TEST(GdiPlusPen, DashPatternsAreInPenWidths) {
  struct Case {
    std::vector<REAL> pattern;
    REAL width;
    const char *row;  // pixels 0..11 of the line
  };
  const Case cases[] = {
      {{2, 2}, 1, "##..##..##.."},
      {{1, 1}, 1, "#.#.#.#.#.#."},
      {{3, 1}, 1, "###.###.###."},
      {{1, 1}, 2, "##..##..##.."},  // lengths scale with the width
  };
  for (const Case &c : cases) {
    QImage image = MakeImage(20, 10);
    {
      Graphics g(&image);
      g.SetSmoothingMode(SmoothingModeNone);
      g.SetPixelOffsetMode(PixelOffsetModeHalf);
      Pen pen(Color(0, 0, 0), c.width);
      EXPECT_EQ(pen.SetDashPattern(c.pattern.data(), INT(c.pattern.size())), Ok);
      EXPECT_EQ(pen.GetDashStyle(), DashStyleCustom);
      g.DrawLine(&pen, 0, 4, 20, 4);
    }
    EXPECT_EQ(RowPattern(image, 4, 0, 11), c.row);
  }
  Pen pen(Color(0, 0, 0));
  const REAL bad[] = {1, 0};
  EXPECT_EQ(pen.SetDashPattern(bad, 2), InvalidParameter);
  EXPECT_EQ(pen.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(pen.GetDashStyle(), DashStyleSolid);
}

TEST(GdiPlusPen, DottedFrameAlternatesOverASolidOne) {
  // Black solid first, white dots over it: the frame's pixels alternate black and white.
  QImage image = MakeImage(12, 12);
  {
    Graphics g(&image);
    g.SetSmoothingMode(SmoothingModeNone);
    Pen pen(Color(0, 0, 0), 1.0f);
    g.DrawRectangle(&pen, 1, 1, 9, 9);
    const REAL dots[] = {1, 1};
    pen.SetDashPattern(dots, 2);
    pen.SetColor(Color(255, 255, 255));
    g.DrawRectangle(&pen, 1, 1, 9, 9);
  }
  std::string top;
  for (int x = 1; x <= 10; ++x) top += image.pixel(x, 1) == kWhite ? 'w' : 'b';
  EXPECT_TRUE(top == "wbwbwbwbwb" || top == "bwbwbwbwbw") << top;
  EXPECT_EQ(image.pixel(0, 0), kWhite);
  EXPECT_EQ(image.pixel(5, 5), kWhite);   // inside untouched
  EXPECT_NE(image.pixel(10, 2), kWhite);  // right edge drawn at x = 1 + 9
}

TEST(GdiPlusText, TextPathsHaveGlyphOutlinesAndMissingFamiliesAreRecorded) {
  FontFamily family(QStringLiteral("DejaVu Sans"));
  ASSERT_TRUE(family.IsAvailable());
  GraphicsPath path;
  EXPECT_EQ(GdipAddPathString(&path, QStringLiteral("HH\r"), -1, &family, FontStyleRegular, 40, nullptr,
                              StringFormat::GenericTypographic()),
            Ok);
  ASSERT_GT(path.GetPointCount(), 8);
  RectF bounds;
  GdipGetPathWorldBounds(&path, &bounds, nullptr, nullptr);
  // Capital H of DejaVu Sans: cap height about 0.73 em, set below the line's ascent.
  EXPECT_NEAR(bounds.Height, 29.2, 1.5);
  EXPECT_GT(bounds.Y, 5);
  EXPECT_GT(bounds.Width, 40);
  EXPECT_LT(bounds.Width, 60);

  // The outline turns overlapping glyph strokes into one figure set without self-overlap.
  EXPECT_EQ(GdipWindingModeOutline(&path, nullptr, 0.25f), Ok);
  EXPECT_TRUE(path.IsVisible(bounds.X + 1, bounds.Y + bounds.Height / 2));

  FontFamily missing(QStringLiteral("No Such Family 123"));
  EXPECT_FALSE(missing.IsAvailable());
  EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
  GraphicsPath other;
  EXPECT_EQ(GdipAddPathString(&other, QStringLiteral("x"), -1, &missing, 0, 12, nullptr, nullptr),
            FontFamilyNotFound);
  EXPECT_EQ(other.GetLastStatus(), FontFamilyNotFound);
  EXPECT_EQ(other.GetPointCount(), 0);
  EXPECT_EQ(GdipResetPath(&path), Ok);
  EXPECT_EQ(path.GetPointCount(), 0);
}

TEST(GdiPlusText, DrawStringPaintsInsideItsMeasuredBox) {
  FontFamily family(QStringLiteral("DejaVu Sans"));
  Font font(&family, 20, FontStyleBold, UnitPixel);
  QImage image = MakeImage(120, 40);
  RectF box;
  {
    Graphics g(&image);
    SolidBrush black(Color(0, 0, 0));
    EXPECT_EQ(g.MeasureString(QStringLiteral("Test"), -1, &font, RectF(10, 5, 0, 0),
                              StringFormat::GenericTypographic(), &box),
              Ok);
    EXPECT_EQ(g.DrawString(QStringLiteral("Test"), -1, &font, RectF(10, 5, 0, 0),
                           StringFormat::GenericTypographic(), &black),
              Ok);
  }
  EXPECT_GT(box.Width, 30);
  EXPECT_NEAR(box.Height, 23.3, 1.5);
  int inked = 0, outside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == kWhite) continue;
      ++inked;
      const REAL px = static_cast<REAL>(x), py = static_cast<REAL>(y);
      if (px < box.X - 1 || px > box.GetRight() + 1 || py < box.Y - 1 || py > box.GetBottom() + 1) ++outside;
    }
  }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(outside, 0);
}

TEST(GdiPlusGraphics, OnAPainterItLeavesThePainterAsItFoundIt) {
  QImage image = MakeImage(30, 30);
  QPainter painter(&image);
  painter.translate(10, 10);
  {
    Graphics g(&painter);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.RotateTransform(90);
    SolidBrush red(Color(255, 0, 0));
    g.FillRectangle(&red, 0, 0, 5, 5);  // turned into x -5..0, y 0..5, then moved by the painter
  }
  EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(10, 10));
  EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
  painter.end();
  EXPECT_EQ(image.pixel(7, 12), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(12, 12), kWhite);
}

TEST(GdiPlusGraphics, ClipAndClearAndFailuresAreRecordedNotThrown) {
  QImage image = MakeImage(20, 20);
  {
    Graphics g(&image);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.SetClip(RectF(0, 0, 10, 20));
    EXPECT_EQ(g.Clear(Color(0, 255, 0)), Ok);
    EXPECT_EQ(g.FillPath(nullptr, nullptr), InvalidParameter);
    // Past the last mode, yet within what the enumeration can hold (a value beyond that is undefined).
    EXPECT_EQ(g.SetSmoothingMode(static_cast<SmoothingMode>(7)), InvalidParameter);
    EXPECT_EQ(g.SetPageUnit(UnitInch), NotImplemented);
    EXPECT_EQ(g.GetLastStatus(), NotImplemented);
    EXPECT_EQ(g.GetLastStatus(), Ok);
  }
  EXPECT_EQ(image.pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(15, 5), kWhite);

  Graphics none(static_cast<QImage *>(nullptr));
  EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
  SolidBrush brush(Color(0, 0, 0));
  EXPECT_EQ(none.FillRectangle(&brush, 0, 0, 1, 1), WrongState);

  std::uintptr_t token = 0;
  GdiplusStartupInput input;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
  EXPECT_NE(token, 0u);
  GdiplusShutdown(token);
  input.GdiplusVersion = 3;
  EXPECT_EQ(GdiplusStartup(&token, &input, nullptr), UnsupportedGdiplusVersion);
}

TEST(GdiPlusPath, FlattenWidenAndAddPathKeepTheShape) {
  GraphicsPath circle;
  circle.AddEllipse(0, 0, 100, 100);
  GraphicsPath flat(circle);
  ASSERT_EQ(flat.Flatten(), Ok);
  EXPECT_GT(flat.GetPointCount(), circle.GetPointCount());
  for (BYTE t : flat.Types()) EXPECT_NE(t & PathPointTypePathTypeMask, PathPointTypeBezier);
  EXPECT_TRUE(flat.Types().back() & PathPointTypeCloseSubpath);
  EXPECT_TRUE(flat.IsVisible(50, 50));
  EXPECT_FALSE(flat.IsVisible(3, 3));

  // A widened line covers the pen's width around the line and nothing beyond.
  GraphicsPath line;
  line.AddLine(10, 50, 90, 50);
  Pen pen(Color(0, 0, 0), 6);
  ASSERT_EQ(line.Widen(&pen), Ok);
  EXPECT_EQ(line.GetFillMode(), FillModeWinding);
  EXPECT_TRUE(line.IsVisible(50, 52));
  EXPECT_FALSE(line.IsVisible(50, 55));
  EXPECT_EQ(line.Widen(nullptr), InvalidParameter);

  // Adding a path with connect joins its first figure to the open figure.
  GraphicsPath open;
  open.AddLine(0, 0, 10, 0);
  GraphicsPath tail;
  tail.AddLine(20, 0, 30, 0);
  open.AddPath(&tail, true);
  EXPECT_EQ(open.Types(), (std::vector<BYTE>{0, 1, 1, 1}));
  GraphicsPath apart;
  apart.AddLine(0, 0, 10, 0);
  apart.AddPath(&tail, false);
  EXPECT_EQ(apart.Types(), (std::vector<BYTE>{0, 1, 0, 1}));
  EXPECT_EQ(apart.AddPath(&apart, false), ObjectBusy);
}
