#include <memory>
#include <utility>

#include "IconTestSupport.h"

using namespace ZeltIconFactory;
using namespace icontest;

namespace {

class IconRenderer : public TSkinFixture {
 protected:
  // One square element covering the icon, with its filling set up by the caller.
  TZeltIcon *Square(uint32_t primary) { return AddSquareIcon(Library, 1, "square", primary); }

  TZeltIconLibrary Library;
};

constexpr uint32_t Red = 0xFFFF0000u, Blue = 0xFF0000FFu, White = 0xFFFFFFFFu;

}  // namespace

TEST_F(IconRenderer, SolidFillCoversTheTarget) {
  TZeltIcon *icon = Square(0xFF2040C0u);
  const QImage image = Render(*icon, 16, false, true, false);
  for (const QPoint &p : {QPoint(0, 0), QPoint(8, 8), QPoint(15, 15)})
    EXPECT_TRUE(Near(Pixel(image, p.x(), p.y()), 0xFF2040C0u, 2)) << p.x() << "," << p.y();
}

TEST_F(IconRenderer, LinearGradientRunsAlongItsAngle) {
  struct Case {
    float Angle;
    QPoint Start, End, Across1, Across2;
  };
  const Case cases[] = {
      {0, QPoint(0, 16), QPoint(31, 16), QPoint(16, 1), QPoint(16, 30)},
      {90, QPoint(16, 0), QPoint(16, 31), QPoint(1, 16), QPoint(30, 16)},
  };
  for (const Case &c : cases) {
    TZeltIcon *icon = Square(Red);
    TZeltIconFilling &filling = *icon->Element(0)->filling;
    filling.style = TZeltIconFilling::fsLinear;
    filling.gradientColor.SetARGBNoSkin(Blue);
    filling.SetLinearAngle(c.Angle);
    filling.gradientRect->SetX2(512);
    filling.gradientRect->SetY2(512);
    const QImage image = Render(*icon, 32, false, true, false);
    EXPECT_TRUE(Near(Pixel(image, c.Start.x(), c.Start.y()), Red, 16)) << c.Angle;
    EXPECT_TRUE(Near(Pixel(image, c.End.x(), c.End.y()), Blue, 16)) << c.Angle;
    EXPECT_TRUE(
        Near(Pixel(image, c.Across1.x(), c.Across1.y()), Pixel(image, c.Across2.x(), c.Across2.y()), 2))
        << c.Angle;
    EXPECT_TRUE(Near(Pixel(image, 16, 16), 0xFF800080u, 20)) << c.Angle;
  }
}

TEST_F(IconRenderer, PathGradientShinesFromTheEllipseCentreAndPaintsNothingOutside) {
  TZeltIcon *icon = Square(Red);
  TZeltIconFilling &filling = *icon->Element(0)->filling;
  filling.style = TZeltIconFilling::fsPath;
  filling.gradientColor.SetARGBNoSkin(Blue);
  filling.gradientEllipse->SetX2(512);
  filling.gradientEllipse->SetY2(512);
  const QImage image = Render(*icon, 32, false, true, false);
  EXPECT_TRUE(Near(Pixel(image, 16, 16), Red, 24));
  EXPECT_TRUE(Near(Pixel(image, 16, 1), Blue, 48));
  EXPECT_EQ(Pixel(image, 0, 0), White);
  EXPECT_EQ(Pixel(image, 31, 31), White);
}

TEST_F(IconRenderer, DisabledIsGreyAtAlpha160AndHotIsLighter) {
  struct Case {
    uint32_t Primary;
    bool Enabled, Hot;
    uint32_t Expected;
  };
  // Luminance of red is 76; at alpha 160 over white that shows as 76 * 160/255 + 255 * 95/255 = 143.
  const Case cases[] = {
      {Red, false, false, 0xFF8F8F8Fu},
      {0x00FF0000u, false, false, 0xFF8F8F8Fu},  // the colour's own alpha does not count
      {Red, false, true, 0xFF8F8F8Fu},           // hot is not looked at when disabled
      {0xFFFA0A00u, true, true, 0xFFFF281Eu},
      {White, true, true, White},
      {0xFFFA0A00u, true, false, 0xFFFA0A00u},
  };
  for (const Case &c : cases) {
    TZeltIcon *icon = Square(c.Primary);
    const QImage image = Render(*icon, 8, false, c.Enabled, c.Hot);
    EXPECT_TRUE(Near(Pixel(image, 4, 4), c.Expected, 2))
        << std::hex << c.Primary << " " << c.Enabled << c.Hot << " got " << Pixel(image, 4, 4);
  }
}

TEST_F(IconRenderer, SkinnedColoursShowTheirValueAtEveryPaint) {
  TZeltIcon *icon = Square(Red);
  TZeltIconColor &primary = icon->Element(0)->filling->primaryColor;
  primary.skinColor = Handler.FindColorByGuid(QUuid("{9CE0986B-6466-4EAE-9990-886B13E61A3C}"));
  ASSERT_NE(primary.skinColor, nullptr);
  const TColor saved = clQVDarkBlue;
  clQVDarkBlue = RGB(0x10, 0x20, 0x30);
  const uint32_t first = Pixel(Render(*icon, 8, false, true, false), 4, 4);
  clQVDarkBlue = RGB(0x30, 0x20, 0x10);
  const uint32_t second = Pixel(Render(*icon, 8, false, true, false), 4, 4);
  clQVDarkBlue = saved;
  EXPECT_TRUE(Near(first, 0xFF102030u, 1));
  EXPECT_TRUE(Near(second, 0xFF302010u, 1));
}

TEST_F(IconRenderer, FrameInsetsAndMargins) {
  struct Case {
    int32_t Style;
    bool Frame;
    // Whether the edge pixel at (12, 0) and the pixel just inside the frame at (12, 2) show the element.
    bool EdgeIsElement, InnerIsElement;
    bool EdgeIsWhite;
  };
  const Case cases[] = {
      {TZeltIcon::isNone, true, true, true, false},  // no frame shape: no inset, no margin
      {TZeltIcon::isRounded, false, true, true, false},
      {TZeltIcon::isRounded, true, false, false, false},  // frame layers outside the 13/15 drawing
      {7, true, false, false, true},                      // no frame shape, still inset and margin
  };
  for (const Case &c : cases) {
    TZeltIcon *icon = Square(Red);
    icon->style = c.Style;
    const QImage image = Render(*icon, 24, c.Frame, true, false);
    EXPECT_EQ(Near(Pixel(image, 12, 0), Red, 8), c.EdgeIsElement) << c.Style << c.Frame;
    EXPECT_EQ(Near(Pixel(image, 12, 2), Red, 8), c.InnerIsElement) << c.Style << c.Frame;
    EXPECT_EQ(Pixel(image, 12, 0) == White, c.EdgeIsWhite) << c.Style << c.Frame;
    EXPECT_TRUE(Near(Pixel(image, 12, 12), Red, 2)) << c.Style << c.Frame;
  }
}

TEST_F(IconRenderer, FramedIconKeepsAFifteenthOfTheInnerSizeAsMargin) {
  // Inside the one-pixel frame inset, a margin of 1/15 of the remaining size on each side: at these sizes
  // the margin is whole pixels, so the element's first and last pixel columns are exact.
  struct Case {
    int Size;
    int First, Last;  // the element's first and last covered pixel along each axis
  };
  const Case cases[] = {
      {17, 2, 14},  // inner 15: margin 1, drawn 13 from 1 + 1
      {32, 3, 28},  // inner 30: margin 2, drawn 26 from 1 + 2
      {47, 4, 42},  // inner 45: margin 3, drawn 39 from 1 + 3
  };
  for (const Case &c : cases) {
    TZeltIcon *icon = Square(Red);
    icon->style = TZeltIcon::isRounded;
    TZeltIcon *frameOnly = AddSquareIcon(Library, 2, "frame only", 0x00FF0000u);  // fills nothing
    frameOnly->style = TZeltIcon::isRounded;
    const QImage image = Render(*icon, c.Size, true, true, false);
    const QImage frame = Render(*frameOnly, c.Size, true, true, false);
    const int mid = c.Size / 2;
    for (int i = 0; i < c.Size; ++i) {
      const bool inside = i >= c.First && i <= c.Last;
      for (const auto &[x, y] : {std::pair{i, mid}, std::pair{mid, i}}) {
        if (inside)
          EXPECT_TRUE(Near(Pixel(image, x, y), Red, 2)) << c.Size << " at " << x << "," << y;
        else
          EXPECT_EQ(Pixel(image, x, y), Pixel(frame, x, y)) << c.Size << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(IconRenderer, DisabledFrameIsOpaqueGrey) {
  TZeltIcon *icon = Square(Red);
  icon->style = TZeltIcon::isRounded;
  const QImage image = Render(*icon, 24, true, false, false);
  const uint32_t face = Pixel(image, 12, 1);
  EXPECT_EQ(face >> 24, 0xFFu);
  EXPECT_EQ((face >> 16) & 0xFF, (face >> 8) & 0xFF);
  EXPECT_EQ((face >> 8) & 0xFF, face & 0xFF);
}

TEST_F(IconRenderer, AnEmptyDrawingSpaceDrawsNothing) {
  TZeltIcon *icon = Square(Red);
  icon->style = TZeltIcon::isRounded;
  icon->width = 0;
  const QImage image = Render(*icon, 8, true, true, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(image, x, y), White) << x << "," << y;
}

TEST_F(IconRenderer, BitmapsOnlyForSizesUpTo512) {
  TZeltIcon *icon = Square(Red);
  struct Case {
    int W, H;
    bool Made;
  };
  for (const Case &c : {Case{512, 512, true}, Case{513, 16, false}, Case{0, 16, false}, Case{16, 16, true}}) {
    std::unique_ptr<TBitmap> bitmap(icon->CreateIconBitmap(c.W, c.H, clWhite));
    EXPECT_EQ(bitmap != nullptr, c.Made) << c.W << "x" << c.H;
    if (bitmap) {
      EXPECT_EQ(bitmap->Width(), c.W);
      EXPECT_EQ(bitmap->PixelFormat(), pf24bit);
      EXPECT_TRUE(Near(bitmap->Image().pixel(c.W / 2, c.H / 2), Red, 2));
    }
  }
  TBitmap bitmap(4, 4);
  EXPECT_FALSE(Library.DrawIcon(&bitmap, 1, 600, 16, clWhite, false));
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_FALSE(Library.DrawIcon(&bitmap, 2, 16, 16, clWhite, false));
  EXPECT_FALSE(Library.DrawIcon(nullptr, 1, 16, 16, clWhite, false));
  ASSERT_TRUE(Library.DrawIcon(&bitmap, 1, 10, 12, clWhite, false));
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 12);
  EXPECT_TRUE(Near(bitmap.Image().pixel(5, 6), Red, 2));
  // A margin leaves the background around the icon.
  ASSERT_TRUE(icon->RenderToBitmap(&bitmap, 12, 12, clWhite, false, 3));
  EXPECT_EQ(bitmap.Image().pixel(1, 1), White);
  EXPECT_TRUE(Near(bitmap.Image().pixel(6, 6), Red, 2));
}

TEST_F(IconRenderer, FramePathsOfTheStyles) {
  TZeltIcon icon(nullptr);
  struct Case {
    int32_t Style;
    // A point well inside the frame's tip side, and the point at the opposite side's mid-height.
    QPointF Tip, Flat;
  };
  const Case cases[] = {
      {TZeltIcon::isTagLeft, QPointF(1, 12), QPointF(23.5, 12)},
      {TZeltIcon::isTagRight, QPointF(23, 12), QPointF(0.5, 12)},
      {TZeltIcon::isTagUp, QPointF(12, 1), QPointF(12, 23.5)},
      {TZeltIcon::isTagDown, QPointF(12, 23), QPointF(12, 0.5)},
  };
  for (const Case &c : cases) {
    icon.style = c.Style;
    Gdiplus::GraphicsPath path;
    icon.BuildFramePath(&path, 0, 0, 24, 24, 2, 2);
    EXPECT_TRUE(path.IsVisible(float(c.Tip.x()), float(c.Tip.y()))) << c.Style;
    EXPECT_TRUE(path.IsVisible(float(c.Flat.x()), float(c.Flat.y()))) << c.Style;
    // The tip narrows the frame: its corners on the tip side are cut away.
    const QPointF corner = c.Style == TZeltIcon::isTagLeft    ? QPointF(1, 1)
                           : c.Style == TZeltIcon::isTagRight ? QPointF(23, 23)
                           : c.Style == TZeltIcon::isTagUp    ? QPointF(23, 1)
                                                              : QPointF(1, 23);
    EXPECT_FALSE(path.IsVisible(float(corner.x()), float(corner.y()))) << c.Style;
  }
  icon.style = 9;
  Gdiplus::GraphicsPath none;
  icon.BuildFramePath(&none, 0, 0, 24, 24, 2, 2);
  EXPECT_EQ(none.GetPointCount(), 0);
}
