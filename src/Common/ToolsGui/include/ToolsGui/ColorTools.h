// Colour helpers for readable text and glyph colours on a given background: HSL on a 0..240 scale,
// inverse, luminance and grey of a colour.
#pragma once

#include "vcl/Graphics.h"

#include <cstdint>

namespace ColorTools {

// A colour held both as hue, saturation, luminance (0..240 each) and as red, green, blue (0..255); every
// setter of one half recomputes the other.
class THSLColor {
 public:
  explicit THSLColor(TColor color);
  virtual ~THSLColor() = default;

  virtual uint32_t GetHSL() const;
  virtual uint32_t GetRGB() const;
  virtual TColor GetColor() const;
  virtual void SetHue(uint8_t value);
  virtual void SetSaturation(uint8_t value);
  virtual void SetLuminance(uint8_t value);
  virtual void SetRed(uint8_t value);
  virtual void SetGreen(uint8_t value);
  virtual void SetBlue(uint8_t value);
  // Packed low byte first: hue, saturation, luminance.
  virtual void SetHSL(uint32_t hsl);
  // Packed low byte first: red, green, blue.
  virtual void SetRGB(uint32_t rgb);
  virtual void SetColor(TColor color);
  virtual void UpdateRGB();
  virtual void UpdateHSL();
  virtual void ComplementHue();
  virtual void SetHSL(uint8_t hue, uint8_t saturation, uint8_t luminance);
  virtual void SetRGB(uint8_t red, uint8_t green, uint8_t blue);

  uint8_t Hue = 0;
  uint8_t Saturation = 0;
  uint8_t Luminance = 0;
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool Valid = false;

 private:
  // Stores a changed part, recomputes the other half and marks the colour valid; an unchanged value does
  // nothing at all.
  void StorePart(uint8_t &part, uint8_t value, void (THSLColor::*update)());
};

TColor InvertColor(TColor color);
// 0.299 red + 0.587 green + 0.114 blue, rounded half away from zero.
int GetLuminance(uint8_t red, uint8_t green, uint8_t blue);
int GetColorLuminance(TColor color);
TColor GetGreyColor(TColor color);

}  // namespace ColorTools
