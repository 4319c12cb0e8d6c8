// Drawing helpers on a canvas in the window system's pixel rules: text measured and drawn with DrawTextW,
// lines, and the small arrow, chevron and check glyphs of the skinned controls, drawn pixel-exact with the
// canvas's pen.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>

#include "ToolsGui/KTToolsScoped.h"
#include "vcl/Graphics.h"

namespace GdiTools {

// A device context for measuring (the screen's, as GetDC(0) gives it): the context lives as long as the
// holder and is released with it.
class TScopedGetDC : public KTTools::TScopedDC {
 public:
  TScopedGetDC();
  ~TScopedGetDC() override;
  HDC DC() const { return FPainter.get(); }

 private:
  QImage FSurface;
  std::unique_ptr<QPainter> FPainter;
};

// Width and height of one line of text (DT_CALCRECT | DT_SINGLELINE, with DT_NOPREFIX when asked).
TSize GetTextExtentDC(HDC dc, const QString &text, bool noPrefix);
TSize GetTextExtent(TCanvas *canvas, const QString &text, bool noPrefix);
int GetTextHeightDC(HDC dc, const QString &text);
int GetTextHeight(TCanvas *canvas, const QString &text);
int GetTextWidthDC(HDC dc, const QString &text);
int GetTextWidth(TCanvas *canvas, const QString &text);

// DrawTextW on the context or canvas; an empty text draws nothing and returns 0.
int DrawTextDC(HDC dc, TRect &rect, const QString &text, unsigned flags);
int DrawCanvasText(TCanvas *canvas, TRect &rect, const QString &text, unsigned flags);

// MoveTo (x1, y1), LineTo (x2, y2): the end pixel is not drawn.
void DrawLine(TCanvas *canvas, int x1, int y1, int x2, int y2);

// Glyph directions: 0 left, 1 right, 2 up, 3 down. Other directions measure 0 x 0 and draw nothing.
TSize GetArrowGlyphSize(int direction, int size);
void DrawArrowGlyphAt(TCanvas *canvas, int direction, int x, int y, int size);
void DrawArrowGlyph(TCanvas *canvas, int direction, int left, int top, int right, int bottom, int size);

TSize GetChevronGlyphSize(int direction, int size, int thickness, int gap);
void DrawChevronGlyphAt(TCanvas *canvas, int direction, int x, int y, int size, int thickness, int gap);
void DrawChevronGlyph(TCanvas *canvas, int direction, int left, int top, int right, int bottom, int size,
                      int thickness, int gap);

TSize GetCheckGlyphSize(int size, int thickness);
void DrawCheckGlyphAt(TCanvas *canvas, int x, int y, int size, int thickness);
void DrawCheckGlyph(TCanvas *canvas, int left, int top, int right, int bottom, int size, int thickness);

// The same glyphs centred in a rectangle.
inline void DrawArrowGlyph(TCanvas *canvas, int direction, const TRect &r, int size) {
  DrawArrowGlyph(canvas, direction, r.Left, r.Top, r.Right, r.Bottom, size);
}
inline void DrawChevronGlyph(TCanvas *canvas, int direction, const TRect &r, int size, int thickness,
                             int gap) {
  DrawChevronGlyph(canvas, direction, r.Left, r.Top, r.Right, r.Bottom, size, thickness, gap);
}
inline void DrawCheckGlyph(TCanvas *canvas, const TRect &r, int size, int thickness) {
  DrawCheckGlyph(canvas, r.Left, r.Top, r.Right, r.Bottom, size, thickness);
}

}  // namespace GdiTools
