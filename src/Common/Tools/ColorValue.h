// The colour value of the tool units: 0x00BBGGRR for an RGB colour, a negative value names a system
// colour (0xFF000000 + its index), clNone means no colour.
#pragma once

#include <cstdint>

using TColor = int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

// System colours by their index (the Windows COLOR_ numbering).
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr uint8_t GetRValue(TColor color) {
  return static_cast<uint8_t>(color & 0xFF);
}
constexpr uint8_t GetGValue(TColor color) {
  return static_cast<uint8_t>((color >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor color) {
  return static_cast<uint8_t>((color >> 16) & 0xFF);
}
constexpr TColor RGB(uint8_t red, uint8_t green, uint8_t blue) {
  return red | (green << 8) | (blue << 16);
}
