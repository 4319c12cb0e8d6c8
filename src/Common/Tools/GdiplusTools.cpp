// ARGB colour arithmetic.
#include "GdiplusTools.h"

#include <algorithm>

#include "ColorTools.h"

namespace GdiplusTools {

namespace {

uint8_t Channel(ARGB argb, int shift) {
  return uint8_t(argb >> shift);
}

ARGB MakeARGB(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  return (ARGB(alpha) << 24) | (ARGB(red) << 16) | (ARGB(green) << 8) | ARGB(blue);
}

}  // namespace

ARGB ColorToARGB(TColor color, uint8_t alpha) {
  const TColor rgb = ColorToRGB(color);
  return MakeARGB(alpha, uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16));
}

void SetARGBAlpha(ARGB &argb, uint8_t alpha) {
  argb = (argb & 0x00FFFFFFu) | (ARGB(alpha) << 24);
}

void LightenARGB(ARGB &argb, uint8_t amount) {
  const auto up = [amount](uint8_t value) { return uint8_t(std::min(255, value + amount)); };
  argb = MakeARGB(Channel(argb, 24), up(Channel(argb, 16)), up(Channel(argb, 8)), up(Channel(argb, 0)));
}

void GreyARGB(ARGB &argb) {
  const auto grey = uint8_t(ColorTools::GetLuminance(Channel(argb, 16), Channel(argb, 8), Channel(argb, 0)));
  argb = MakeARGB(Channel(argb, 24), grey, grey, grey);
}

}  // namespace GdiplusTools
