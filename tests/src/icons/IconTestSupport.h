// Fixtures of the icon tests: a skin handler for the test's life, and small icons made in code.
#pragma once

#include <QImage>

#include <gtest/gtest.h>

#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

namespace icontest {

// Puts a skin handler in place for the fixture's life, as the program's start-up does.
class TSkinFixture : public ::testing::Test {
 protected:
  TSkinFixture() : Previous(SkinHandler) { SkinHandler = &Handler; }
  ~TSkinFixture() override { SkinHandler = Previous; }

  // The handler the start-up may have made stays its own and comes back afterwards.
  TSkinHandler *Previous;
  TSkinHandler Handler;
};

// A closed square path from (x, y) with the side length, in icon units.
Gdiplus::GraphicsPath SquarePath(float x, float y, float side);

// An icon of 512 x 512 icon units without frame whose one element covers the whole drawing space in a solid
// colour (ARGB), not linked to any skin colour.
ZeltIconFactory::TZeltIcon *AddSquareIcon(ZeltIconFactory::TZeltIconLibrary &library, int32_t index,
                                          const QString &name, uint32_t argb);

// Renders the icon on a white image of the given size.
QImage Render(ZeltIconFactory::TZeltIcon &icon, int size, bool frame, bool enabled, bool hot);

// The pixel as 0xAARRGGBB.
uint32_t Pixel(const QImage &image, int x, int y);

// True when every colour channel of the two ARGB values differs by at most the tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance);

}  // namespace icontest
