// Drawing helpers on a canvas: text through DrawTextW, lines and the pixel-exact glyphs.
#include "ToolsGui/GdiTools.h"

#include <algorithm>
#include <vector>

namespace GdiTools {

namespace {

// The three corner points of each direction in glyph units (left, right, up, down).
struct TGlyphPoint {
  int X, Y;
};
constexpr TGlyphPoint kGlyphVertices[4][3] = {
    {{1, 0}, {0, 1}, {1, 2}},
    {{0, 0}, {1, 1}, {0, 2}},
    {{0, 1}, {1, 0}, {2, 1}},
    {{0, 0}, {1, 1}, {2, 0}},
};
// The polyline leaves out its end pixel, so a chevron's last point moves one pixel further along its stroke.
constexpr TGlyphPoint kChevronEndStep[4] = {{1, 1}, {-1, 1}, {1, 1}, {1, -1}};

bool IsDirection(int direction) {
  return direction >= 0 && direction <= 3;
}

std::vector<TPoint> GlyphPoints(int direction, int x, int y, int size) {
  std::vector<TPoint> points;
  for (const TGlyphPoint &p : kGlyphVertices[direction]) points.emplace_back(x + p.X * size, y + p.Y * size);
  return points;
}

// Pen width 1 for the drawing, the caller's width afterwards.
class TPenWidthOne {
 public:
  explicit TPenWidthOne(TCanvas *canvas) : FCanvas(canvas), FWidth(canvas->Pen()->Width()) {
    canvas->Pen()->SetWidth(1);
  }
  ~TPenWidthOne() { FCanvas->Pen()->SetWidth(FWidth); }

 private:
  TCanvas *FCanvas;
  int FWidth;
};

// Top-left corner of a glyph of the given size centred in the rectangle, halves toward zero.
TPoint CentredOrigin(int left, int top, int right, int bottom, const TSize &size) {
  return TPoint(left + (right - left - size.cx) / 2, top + (bottom - top - size.cy) / 2);
}

unsigned ExtentFlags(bool noPrefix) {
  return DT_CALCRECT | DT_SINGLELINE | (noPrefix ? DT_NOPREFIX : 0u);
}

}  // namespace

TScopedGetDC::TScopedGetDC() : FSurface(1, 1, QImage::Format_RGB32) {
  FPainter = std::make_unique<QPainter>(&FSurface);
}

TScopedGetDC::~TScopedGetDC() {
  if (FPainter) FPainter->end();
}

TSize GetTextExtentDC(HDC dc, const QString &text, bool noPrefix) {
  TRect r(0, 0, 0, 0);
  const int height = DrawTextW(dc, text, -1, &r, ExtentFlags(noPrefix));
  return TSize(r.Right - r.Left, height);
}

TSize GetTextExtent(TCanvas *canvas, const QString &text, bool noPrefix) {
  if (!canvas) return TSize();
  TRect r(0, 0, 0, 0);
  const int height = DrawCanvasTextW(*canvas, text, &r, ExtentFlags(noPrefix));
  return TSize(r.Right - r.Left, height);
}

int GetTextHeightDC(HDC dc, const QString &text) {
  return GetTextExtentDC(dc, text, true).cy;
}

int GetTextHeight(TCanvas *canvas, const QString &text) {
  return GetTextExtent(canvas, text, true).cy;
}

int GetTextWidthDC(HDC dc, const QString &text) {
  return GetTextExtentDC(dc, text, true).cx;
}

int GetTextWidth(TCanvas *canvas, const QString &text) {
  return GetTextExtent(canvas, text, true).cx;
}

int DrawTextDC(HDC dc, TRect &rect, const QString &text, unsigned flags) {
  if (text.isEmpty()) return 0;
  return DrawTextW(dc, text, -1, &rect, flags);
}

int DrawCanvasText(TCanvas *canvas, TRect &rect, const QString &text, unsigned flags) {
  if (!canvas || text.isEmpty()) return 0;
  return DrawCanvasTextW(*canvas, text, &rect, flags);
}

void DrawLine(TCanvas *canvas, int x1, int y1, int x2, int y2) {
  if (!canvas) return;
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}

TSize GetArrowGlyphSize(int direction, int size) {
  if (direction == 0 || direction == 1) return TSize(size + 1, 2 * size + 1);
  if (direction == 2 || direction == 3) return TSize(2 * size + 1, size + 1);
  return TSize(0, 0);
}

void DrawArrowGlyphAt(TCanvas *canvas, int direction, int x, int y, int size) {
  if (!canvas || !IsDirection(direction)) return;
  TPenWidthOne pen(canvas);
  const TColor brushColor = canvas->Brush()->Color();
  const TBrushStyle brushStyle = canvas->Brush()->Style();
  canvas->Brush()->SetColor(canvas->Pen()->Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Polygon(GlyphPoints(direction, x, y, size));
  canvas->Brush()->SetColor(brushColor);
  canvas->Brush()->SetStyle(brushStyle);
}

void DrawArrowGlyph(TCanvas *canvas, int direction, int left, int top, int right, int bottom, int size) {
  const TPoint origin = CentredOrigin(left, top, right, bottom, GetArrowGlyphSize(direction, size));
  DrawArrowGlyphAt(canvas, direction, origin.X, origin.Y, size);
}

TSize GetChevronGlyphSize(int direction, int size, int thickness, int gap) {
  if (direction == 0 || direction == 1) return TSize(2 * thickness + gap + size, 2 * size + 1);
  if (direction == 2 || direction == 3) return TSize(2 * size + 1, 2 * thickness + gap + size);
  return TSize(0, 0);
}

void DrawChevronGlyphAt(TCanvas *canvas, int direction, int x, int y, int size, int thickness, int gap) {
  if (!canvas || !IsDirection(direction)) return;
  TPenWidthOne pen(canvas);
  const bool horizontal = direction == 0 || direction == 1;
  int px = x, py = y;
  for (int chevron = 0; chevron < 2; ++chevron) {
    for (int i = 0; i < thickness; ++i) {
      std::vector<TPoint> points = GlyphPoints(direction, px, py, size);
      points[2].X += kChevronEndStep[direction].X;
      points[2].Y += kChevronEndStep[direction].Y;
      canvas->Polyline(points);
      (horizontal ? px : py) += 1;
    }
    (horizontal ? px : py) += gap;
  }
}

void DrawChevronGlyph(TCanvas *canvas, int direction, int left, int top, int right, int bottom, int size,
                      int thickness, int gap) {
  const TPoint origin =
      CentredOrigin(left, top, right, bottom, GetChevronGlyphSize(direction, size, thickness, gap));
  DrawChevronGlyphAt(canvas, direction, origin.X, origin.Y, size, thickness, gap);
}

TSize GetCheckGlyphSize(int size, int thickness) {
  return TSize(std::max(0, 3 * size + 1), std::max(0, 2 * size + thickness));
}

void DrawCheckGlyphAt(TCanvas *canvas, int x, int y, int size, int thickness) {
  if (!canvas || size < 1 || thickness < 1) return;
  TPenWidthOne pen(canvas);
  for (int i = 0; i < thickness; ++i)
    canvas->Polyline(
        {TPoint(x, y + i + size), TPoint(x + size, y + i + 2 * size), TPoint(x + 3 * size + 1, y + i - 1)});
}

void DrawCheckGlyph(TCanvas *canvas, int left, int top, int right, int bottom, int size, int thickness) {
  const TPoint origin = CentredOrigin(left, top, right, bottom, GetCheckGlyphSize(size, thickness));
  DrawCheckGlyphAt(canvas, origin.X, origin.Y, size, thickness);
}

}  // namespace GdiTools
