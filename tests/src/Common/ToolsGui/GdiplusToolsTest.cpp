#include "ToolsGui/GdiplusTools.h"

#include <gtest/gtest.h>

using namespace GdiplusTools;

TEST(GdiplusTools, ArgbArithmetic) {
  EXPECT_EQ(ColorToARGB(RGB(0x12, 0x34, 0x56), 0x80), 0x80123456u);
  // A system colour is resolved before its bytes are taken.
  EXPECT_EQ(ColorToARGB(clBtnFace, 255) & 0xFF000000u, 0xFF000000u);
  EXPECT_EQ(ColorToARGB(clBtnFace, 255) & 0xFFFFFFu, ColorToARGB(ColorToRGB(clBtnFace), 255) & 0xFFFFFFu);

  struct Case {
    ARGB In;
    ARGB Lightened32, Grey;
  };
  const Case cases[] = {
      {0x80F0F010u, 0x80FFFF30u, 0x80D6D6D6u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x00000000u, 0x00202020u, 0x00000000u},
      {0xFF808080u, 0xFFA0A0A0u, 0xFF808080u},
  };
  for (const Case &c : cases) {
    ARGB value = c.In;
    LightenARGB(value, 32);
    EXPECT_EQ(value, c.Lightened32) << std::hex << c.In;
    value = c.In;
    GreyARGB(value);
    EXPECT_EQ(value, c.Grey) << std::hex << c.In;
    value = c.In;
    SetARGBAlpha(value, 0xA0);
    EXPECT_EQ(value, (c.In & 0xFFFFFFu) | 0xA0000000u);
  }
}
