#include "ToolsGui/ColorTools.h"

#include <gtest/gtest.h>

using namespace ColorTools;

TEST(HSLColor, NoColorIsInvalidWithWhiteChannels) {
  const THSLColor color(clNone);
  EXPECT_FALSE(color.Valid);
  EXPECT_EQ(color.GetColor(), clNone);
  EXPECT_EQ(color.GetRGB(), 0xFFFFFFu);
  EXPECT_EQ(color.Red, 255);
  EXPECT_EQ(color.Green, 255);
  EXPECT_EQ(color.Blue, 255);
}

TEST(HSLColor, ConvertsOnTheScaleOf240) {
  struct TCase {
    TColor Color;
    uint8_t Hue, Saturation, Luminance;
  };
  const TCase cases[] = {
      {RGB(255, 0, 0), 0, 240, 120},     {RGB(0, 255, 0), 80, 240, 120},   {RGB(0, 0, 255), 160, 240, 120},
      {RGB(255, 255, 255), 160, 0, 240}, {RGB(0, 0, 0), 160, 0, 0},        {RGB(128, 128, 128), 160, 0, 120},
      {RGB(255, 255, 0), 40, 240, 120},  {RGB(0, 128, 128), 120, 240, 60}, {RGB(255, 128, 128), 0, 240, 180},
  };
  for (const TCase &c : cases) {
    THSLColor color(c.Color);
    EXPECT_TRUE(color.Valid);
    EXPECT_EQ(color.Hue, c.Hue) << std::hex << c.Color;
    EXPECT_EQ(color.Saturation, c.Saturation) << std::hex << c.Color;
    EXPECT_EQ(color.Luminance, c.Luminance) << std::hex << c.Color;
    EXPECT_EQ(color.GetHSL(), c.Hue | c.Saturation << 8 | c.Luminance << 16);
    THSLColor back(clBlack);
    back.SetHSL(c.Hue, c.Saturation, c.Luminance);
    EXPECT_EQ(back.GetColor(), c.Color) << std::hex << c.Color;
  }
}

TEST(HSLColor, EveryChannelCombinationComesBackWithinRounding) {
  THSLColor color(clBlack);
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        color.SetRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
        THSLColor back(clBlack);
        back.SetHSL(color.GetHSL());
        ASSERT_LE(std::abs(back.Red - r) + std::abs(back.Green - g) + std::abs(back.Blue - b), 9)
            << r << "," << g << "," << b;
      }
}

TEST(HSLColor, SettersLimitTheScaleAndDoNothingForAnUnchangedValue) {
  THSLColor color(clNone);
  color.SetHue(color.Hue);  // unchanged: not even valid
  EXPECT_FALSE(color.Valid);
  color.SetHue(250);
  EXPECT_EQ(color.Hue, 240);
  EXPECT_TRUE(color.Valid);
  color.SetHSL(0xF5F5F5u);  // every packed part above 240 becomes 240
  EXPECT_EQ(color.GetHSL(), 0xF0F0F0u);
  THSLColor grey(RGB(100, 100, 100));
  EXPECT_EQ(grey.Hue, 160);
  EXPECT_EQ(grey.Saturation, 0);
  grey.SetRed(200);  // a grey gets a real hue once a channel differs
  EXPECT_EQ(grey.Hue, 0);
  EXPECT_GT(grey.Saturation, 0);
  grey.SetLuminance(0);
  EXPECT_EQ(grey.GetColor(), clBlack);
}

TEST(HSLColor, ComplementHueTurnsHalfWayRound) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 120}, {120, 240}, {121, 1}, {200, 80}};
  for (const auto &[hue, complement] : cases) {
    THSLColor color(clNone);
    color.SetHSL(hue, 240, 120);
    color.Valid = false;
    color.ComplementHue();
    EXPECT_EQ(color.Hue, complement) << int(hue);
    EXPECT_FALSE(color.Valid);  // the complement leaves validity alone
  }
  THSLColor red(RGB(255, 0, 0));
  red.ComplementHue();
  EXPECT_EQ(red.GetColor(), RGB(0, 255, 255));
}

TEST(ColorFunctions, LuminanceGreyAndInverse) {
  EXPECT_EQ(GetLuminance(255, 255, 255), 255);
  EXPECT_EQ(GetLuminance(0, 0, 0), 0);
  EXPECT_EQ(GetLuminance(255, 0, 0), 76);
  EXPECT_EQ(GetLuminance(0, 255, 0), 150);
  EXPECT_EQ(GetLuminance(0, 0, 255), 29);
  EXPECT_EQ(GetColorLuminance(RGB(0, 255, 0)), 150);
  EXPECT_EQ(GetGreyColor(RGB(255, 0, 0)), RGB(76, 76, 76));
  EXPECT_EQ(InvertColor(RGB(255, 0, 16)), RGB(0, 255, 239));
  EXPECT_EQ(InvertColor(clNone), clBlack);
}

TEST(ColorFunctions, SystemColoursAreResolvedFirst) {
  const TColor window = ColorToRGB(clWindow);
  ASSERT_GE(window, 0);
  EXPECT_EQ(InvertColor(clWindow), window ^ 0xFFFFFF);
  EXPECT_EQ(THSLColor(clWindow).GetColor(), window);
  EXPECT_EQ(THSLColor(clBtnShadow).GetColor(), ColorToRGB(clBtnShadow));
  EXPECT_EQ(GetGreyColor(clWindowText), GetGreyColor(ColorToRGB(clWindowText)));
}
