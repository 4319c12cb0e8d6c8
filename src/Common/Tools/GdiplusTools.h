// ARGB colour arithmetic of the drawing helpers: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
#pragma once

#include <cstdint>

#include "Graphics.h"

namespace GdiplusTools {

using ARGB = uint32_t;

// The colour resolved to RGB (system colours included) with the given alpha.
ARGB ColorToARGB(TColor color, uint8_t alpha);
// Replaces the alpha and keeps the colour bytes.
void SetARGBAlpha(ARGB &argb, uint8_t alpha);
// Raises red, green and blue by the amount, each capped at 255; alpha unchanged.
void LightenARGB(ARGB &argb, uint8_t amount);
// Red, green and blue all become the colour's luminance; alpha unchanged.
void GreyARGB(ARGB &argb);

}  // namespace GdiplusTools
