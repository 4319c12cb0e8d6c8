// The program's use of GDI+: a counted start-up and shut-down with the shared typographic string format,
// ARGB colour arithmetic, and the anti-aliased glyphs drawn on a canvas (focus frame, triangle).
#pragma once

#include "gdiplus/GdiPlus.h"
#include "vcl/Graphics.h"

namespace GdiplusTools {

// Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using ARGB = Gdiplus::ARGB;

// The first call starts GDI+ and creates the shared string format; later calls only count. 0 is Ok.
Gdiplus::Status StartupGdiplus();
// Counts down; the last call releases the shared format and shuts GDI+ down. Extra calls do nothing.
void ShutdownGdiplus();
int GetGdiplusStartupCount();
// The generic typographic format with trailing spaces measured; null while GDI+ is not started.
const Gdiplus::StringFormat *GenericTypographicFormat();

// The colour resolved to RGB (system colours included) with the given alpha.
ARGB ColorToARGB(TColor color, uint8_t alpha);
// Replaces the alpha and keeps the colour bytes.
void SetARGBAlpha(ARGB &argb, uint8_t alpha);
// Raises red, green and blue by the amount, each capped at 255; alpha unchanged.
void LightenARGB(ARGB &argb, uint8_t amount);
// Red, green and blue all become the colour's luminance; alpha unchanged.
void GreyARGB(ARGB &argb);
Gdiplus::Rect RectToGdipRect(int left, int top, int right, int bottom);

// A one-pixel frame of alternating black and white dots inside the rectangle; nothing without a canvas.
void DrawFocusFrame(TCanvas *canvas, const TRect &rect);
// A filled anti-aliased triangle of the side length centred in the rectangle: direction 0 points up,
// 1 down, 2 left, 3 right; other directions draw nothing. The flag does not change the drawing.
void DrawSmoothTriangleGlyph(TCanvas *canvas, const TRect &rect, int size, int direction, TColor color,
                             bool flag = false);

}  // namespace GdiplusTools
