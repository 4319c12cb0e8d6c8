#include "ToolsGui/ColorTools.h"

#include "Tools/GenericTools.h"

#include <algorithm>

namespace ColorTools {

namespace {

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;  // the hue of a grey

uint8_t GetRValue(TColor color) {
  return static_cast<uint8_t>(color & 0xFF);
}
uint8_t GetGValue(TColor color) {
  return static_cast<uint8_t>((color >> 8) & 0xFF);
}
uint8_t GetBValue(TColor color) {
  return static_cast<uint8_t>((color >> 16) & 0xFF);
}

int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3)
    return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
  return n1;
}

uint8_t ToChannel(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, kRgbMax));
}
uint8_t ToScale(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, kHlsMax));
}
uint8_t LimitScale(uint8_t value) {
  return std::min<uint8_t>(value, kHlsMax);
}

}  // namespace

THSLColor::THSLColor(TColor color) {
  THSLColor::SetColor(color);
}

uint32_t THSLColor::GetHSL() const {
  return Hue | (Saturation << 8) | (Luminance << 16);
}
uint32_t THSLColor::GetRGB() const {
  return Red | (Green << 8) | (Blue << 16);
}
TColor THSLColor::GetColor() const {
  return Valid ? static_cast<TColor>(GetRGB()) : clNone;
}

void THSLColor::StorePart(uint8_t &part, uint8_t value, void (THSLColor::*update)()) {
  if (value == part) return;
  part = value;
  (this->*update)();
  Valid = true;
}

void THSLColor::SetHue(uint8_t value) {
  StorePart(Hue, LimitScale(value), &THSLColor::UpdateRGB);
}
void THSLColor::SetSaturation(uint8_t value) {
  StorePart(Saturation, LimitScale(value), &THSLColor::UpdateRGB);
}
void THSLColor::SetLuminance(uint8_t value) {
  StorePart(Luminance, LimitScale(value), &THSLColor::UpdateRGB);
}
void THSLColor::SetRed(uint8_t value) {
  StorePart(Red, value, &THSLColor::UpdateHSL);
}
void THSLColor::SetGreen(uint8_t value) {
  StorePart(Green, value, &THSLColor::UpdateHSL);
}
void THSLColor::SetBlue(uint8_t value) {
  StorePart(Blue, value, &THSLColor::UpdateHSL);
}

void THSLColor::SetHSL(uint32_t hsl) {
  SetHSL(hsl & 0xFF, (hsl >> 8) & 0xFF, (hsl >> 16) & 0xFF);
}

void THSLColor::SetRGB(uint32_t rgb) {
  SetRGB(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

void THSLColor::SetHSL(uint8_t hue, uint8_t saturation, uint8_t luminance) {
  Hue = LimitScale(hue);
  Saturation = LimitScale(saturation);
  Luminance = LimitScale(luminance);
  UpdateRGB();
  Valid = true;
}

void THSLColor::SetRGB(uint8_t red, uint8_t green, uint8_t blue) {
  Red = red;
  Green = green;
  Blue = blue;
  UpdateHSL();
  Valid = true;
}

void THSLColor::SetColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  Red = GetRValue(rgb);
  Green = GetGValue(rgb);
  Blue = GetBValue(rgb);
  UpdateHSL();
  Valid = color != clNone;
}

void THSLColor::UpdateRGB() {
  const int h = Hue, l = Luminance, s = Saturation;
  if (s == 0) {
    Red = Green = Blue = ToChannel((l * kRgbMax + kHlsMax / 2) / kHlsMax);
    return;
  }
  const int magic2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax
                                      : l + s - (l * s + kHlsMax / 2) / kHlsMax;
  const int magic1 = 2 * l - magic2;
  const auto channel = [&](int hue) {
    return ToChannel((HueToRGB(magic1, magic2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax);
  };
  Red = channel(h + kHlsMax / 3);
  Green = channel(h);
  Blue = channel(h - kHlsMax / 3);
}

void THSLColor::UpdateHSL() {
  const int r = Red, g = Green, b = Blue;
  const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  const int l = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  int h = kUndefinedHue, s = 0;
  if (cMax != cMin) {
    const int spread = cMax - cMin;
    s = l <= kHlsMax / 2 ? (spread * kHlsMax + (cMax + cMin) / 2) / (cMax + cMin)
                         : (spread * kHlsMax + (2 * kRgbMax - cMax - cMin) / 2) / (2 * kRgbMax - cMax - cMin);
    const auto delta = [&](int c) { return ((cMax - c) * (kHlsMax / 6) + spread / 2) / spread; };
    if (r == cMax)
      h = delta(b) - delta(g);
    else if (g == cMax)
      h = kHlsMax / 3 + delta(r) - delta(b);
    else
      h = kHlsMax * 2 / 3 + delta(g) - delta(r);
    if (h < 0) h += kHlsMax;
    if (h > kHlsMax) h -= kHlsMax;
  }
  Hue = ToScale(h);
  Luminance = ToScale(l);
  Saturation = ToScale(s);
}

void THSLColor::ComplementHue() {
  int hue = Hue + kHlsMax / 2;
  if (hue > kHlsMax) hue -= kHlsMax;
  Hue = static_cast<uint8_t>(hue);
  UpdateRGB();
}

TColor InvertColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return RGB(255 - GetRValue(rgb), 255 - GetGValue(rgb), 255 - GetBValue(rgb));
}

int GetLuminance(uint8_t red, uint8_t green, uint8_t blue) {
  const float sum = 0.299f * red + 0.587f * green + 0.114f * blue;
  return GenericTools::RoundFloat(sum);
}

int GetColorLuminance(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return GetLuminance(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor GetGreyColor(TColor color) {
  const uint8_t grey = static_cast<uint8_t>(GetColorLuminance(color) & 0xFF);
  return RGB(grey, grey, grey);
}

}  // namespace ColorTools
