// The skin's painters drawn into bitmaps and read back pixel by pixel: rounded rectangles in every style,
// the glyphs at 96 and 144 DPI, list, check-list and grid rows, owner-drawn menu items, the scroll button
// with its arrow and the slider thumb.
#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>
#include <functional>

#include "VclTestStartup.h"
#include "frames/QVSkinHandler.h"
#include "vcl/CheckLst.h"
#include "vcl/Grids.h"
#include "vcl/Menus.h"

namespace {

constexpr TColor kBack = TColor{0x00FF00};  // a background no skin colour uses

class SkinPainters : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::StartVclForTest()); }
  void TearDown() override { ASSERT_TRUE(testsupport::StartVclForTest()); }

  // A fresh bitmap filled with the background colour.
  static std::unique_ptr<TBitmap> Surface(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>(width, height);
    bitmap->Canvas()->Brush()->SetColor(kBack);
    bitmap->Canvas()->FillRect(TRect(0, 0, width, height));
    return bitmap;
  }
  static QColor At(TBitmap &bitmap, int x, int y) { return bitmap.Image().pixelColor(x, y); }
  static QColor Q(TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
  // Every pixel of the bitmap still shows the background.
  static bool Untouched(TBitmap &bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        if (bitmap.Canvas()->Pixel(x, y) != kBack) return false;
    return true;
  }
  // The columns (or rows) that hold a pixel of the colour, as the first and last index.
  static std::pair<int, int> Extent(TBitmap &bitmap, bool columns, int across) {
    int first = -1, last = -1;
    const int n = columns ? bitmap.Width() : bitmap.Height();
    for (int i = 0; i < n; ++i) {
      const TColor c = columns ? bitmap.Canvas()->Pixel(i, across) : bitmap.Canvas()->Pixel(across, i);
      if (c != kBack) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return {first, last};
  }
};

bool Near(const QColor &a, const QColor &b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(SkinPainters, RoundRectStyles) {
  TSkinHandler handler;
  const TColor red = TColor{0x0000FF}, blue = TColor{0xFF0000};
  struct Case {
    const char *what;
    int right, bottom, radius, style;
    TColor color2;
    // Expected colours at the top-left inner corner (1, 1), the middle, the left and right inner edge at
    // mid height, the top and bottom inner edge at mid width; invalid: the background stays.
    QColor corner, middle, atLeft, atRight, atTop, atBottom;
  } cases[] = {
      {"radius 0 fills the corner", 40, 20, 0, 200, clNone, Q(red), Q(red), Q(red), Q(red), Q(red), Q(red)},
      {"radius 6 leaves the corner", 40, 20, 6, 200, clNone, Q(kBack), Q(red), Q(red), Q(red), Q(red),
       Q(red)},
      {"horizontal gradient", 40, 20, 0, 200, blue, Q(red), QColor(), Q(red), Q(blue), QColor(), QColor()},
      {"vertical gradient", 40, 20, 0, 210, blue, Q(red), QColor(), QColor(), QColor(), Q(red), Q(blue)},
      {"outline only", 40, 20, 0, 100, clNone, Q(kBack), Q(kBack), Q(kBack), Q(kBack), Q(kBack), Q(kBack)},
      {"unknown style", 40, 20, 0, 150, clNone, Q(kBack), Q(kBack), Q(kBack), Q(kBack), Q(kBack), Q(kBack)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto bitmap = Surface(40, 20);
    handler.DrawRoundRect(bitmap->Canvas(), 0, 0, c.right, c.bottom, c.radius, c.style, red, c.color2, 255,
                          255, 1);
    auto check = [&](const QColor &want, int x, int y) {
      if (!want.isValid()) return;
      EXPECT_TRUE(Near(At(*bitmap, x, y), want, 60))
          << x << "," << y << " " << At(*bitmap, x, y).name().toStdString();
    };
    check(c.corner, 1, 1);
    check(c.middle, 20, 10);
    check(c.atLeft, 1, 10);
    check(c.atRight, 37, 10);
    check(c.atTop, 20, 1);
    check(c.atBottom, 20, 17);
  }

  // The outline sits on the rectangle's edge pixels.
  auto frame = Surface(40, 20);
  handler.DrawRoundFrame(frame->Canvas(), 0, 0, 40, 20, 0, red, 1, 255);
  EXPECT_TRUE(Near(At(*frame, 0, 10), Q(red), 24));
  EXPECT_TRUE(Near(At(*frame, 20, 0), Q(red), 24));
}

TEST_F(SkinPainters, RoundRectEdgeCases) {
  TSkinHandler handler;
  // No width or no height: nothing at all, whatever the style.
  for (int style : {100, 200, 210, 300, 310}) {
    auto bitmap = Surface(20, 20);
    handler.DrawRoundRect(bitmap->Canvas(), 5, 5, 5, 15, 2, style, clRed, clBlue, 255, 255, 1);
    handler.DrawRoundRect(bitmap->Canvas(), 5, 5, 15, 5, 2, style, clRed, clBlue, 255, 255, 1);
    handler.DrawRoundRect(bitmap->Canvas(), 15, 5, 5, 15, 2, style, clRed, clBlue, 255, 255, 1);
    EXPECT_TRUE(Untouched(*bitmap)) << style;
  }
  handler.DrawRoundRect(nullptr, 0, 0, 10, 10, 2, 200, clRed, clBlue, 255, 255, 1);

  // A second colour of clNone fills evenly in the first.
  auto even = Surface(60, 20);
  handler.FillRoundRect(even->Canvas(), 0, 0, 60, 20, 2, clRed, clNone, false, 255, 255);
  EXPECT_EQ(At(*even, 3, 10), At(*even, 56, 10));
  EXPECT_EQ(At(*even, 30, 10), Q(clRed));

  // The gloss covers only the upper half (vertical) or the left half (horizontal), fading from alpha 150.
  auto upper = Surface(40, 20);
  handler.DrawRoundGloss(upper->Canvas(), 0, 0, 40, 20, 2, TColor{0xFFFFFF}, true);
  EXPECT_NE(At(*upper, 20, 2), Q(kBack));
  EXPECT_EQ(At(*upper, 20, 14), Q(kBack));
  auto leftHalf = Surface(40, 20);
  handler.DrawRoundGloss(leftHalf->Canvas(), 0, 0, 40, 20, 2, TColor{0xFFFFFF}, false);
  EXPECT_NE(At(*leftHalf, 3, 10), Q(kBack));
  EXPECT_EQ(At(*leftHalf, 30, 10), Q(kBack));
  // Gloss is translucent: the background shows through.
  EXPECT_NE(At(*leftHalf, 3, 10), QColor(Qt::white));
}

// A radius of 1 (the header label's expand button) still rounds the corners; only a radius below 1 draws
// them square: the corner pixel as a plain rectangle has it.
TEST_F(SkinPainters, OnlyARadiusBelowOneDrawsSquareCorners) {
  TSkinHandler handler;
  const TColor red = TColor{0x0000FF};
  const auto corner = [&](int radius) {
    auto bitmap = Surface(20, 12);
    handler.FillRoundRect(bitmap->Canvas(), 0, 0, 20, 12, radius, red, clNone, false, 255, 255);
    EXPECT_EQ(At(*bitmap, 10, 6), Q(red));
    return At(*bitmap, 0, 0);
  };
  const QColor square = corner(0);
  for (const auto &[radius, isSquare] : {std::pair{-2, true}, std::pair{1, false}, std::pair{2, false}}) {
    SCOPED_TRACE(radius);
    EXPECT_EQ(corner(radius) == square, isSquare) << corner(radius).name().toStdString();
  }
}

TEST_F(SkinPainters, CheckBoxGlyphSizesAt96And144Dpi) {
  struct Case {
    int dpi, size, border;
  } cases[] = {{96, 13, 2}, {144, 20, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dpi);
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TSkinHandler handler;
    auto bitmap = Surface(30, 30);
    TCanvas *canvas = bitmap->Canvas();
    handler.DrawCheckBoxGlyph(canvas, 2, 2, false, false, true, 0);
    const int last = 2 + c.size - 1;
    EXPECT_EQ(canvas->Pixel(2, 2), clQVDarkBlue);
    EXPECT_EQ(canvas->Pixel(last, last), clQVDarkBlue);
    EXPECT_EQ(canvas->Pixel(last + 1, last), kBack);
    EXPECT_EQ(canvas->Pixel(last, last + 1), kBack);
    EXPECT_EQ(canvas->Pixel(2 + c.border - 1, 10), clQVDarkBlue);
    EXPECT_EQ(canvas->Pixel(2 + c.border, 10), clQVWindow);
    EXPECT_EQ(canvas->Pixel(2 + c.size / 2, 2 + c.size / 2), clQVWindow);  // unchecked: empty inside

    // Checked: a dark-blue check mark inside.
    handler.DrawCheckBoxGlyph(canvas, 2, 2, false, true, true, 0);
    int marks = 0;
    for (int y = 2 + c.border; y <= last - c.border; ++y)
      for (int x = 2 + c.border; x <= last - c.border; ++x) marks += canvas->Pixel(x, y) == clQVDarkBlue;
    EXPECT_GT(marks, c.size);
  }
}

TEST_F(SkinPainters, CheckBoxGlyphStates) {
  TSkinHandler handler;
  struct Case {
    bool grayed, checked, enabled;
    TColor border, face, centre;
  } cases[] = {
      {false, false, false, clQVBtnShadow, clQVAppWorkSpace, clQVAppWorkSpace},
      {true, false, true, clQVDarkBlue, clQVAppWorkSpace, clQVAppWorkSpace},
      {true, true, true, clQVDarkBlue, clQVWindow, clQVDarkBlue},  // grayed and checked: a filled square
      {true, true, false, clQVBtnShadow, clQVAppWorkSpace, clQVBtnShadow},
  };
  for (const Case &c : cases) {
    auto bitmap = Surface(20, 20);
    handler.DrawCheckBoxGlyph(bitmap->Canvas(), 0, 0, c.grayed, c.checked, c.enabled, 0);
    EXPECT_EQ(bitmap->Canvas()->Pixel(0, 6), c.border) << c.grayed << c.checked << c.enabled;
    EXPECT_EQ(bitmap->Canvas()->Pixel(2, 6), c.face) << c.grayed << c.checked << c.enabled;
    EXPECT_EQ(bitmap->Canvas()->Pixel(6, 6), c.centre) << c.grayed << c.checked << c.enabled;
  }
  // The disabled check mark is drawn in the shadow colour.
  auto disabled = Surface(20, 20);
  handler.DrawCheckBoxGlyph(disabled->Canvas(), 0, 0, false, true, false, 0);
  int shadow = 0;
  for (int y = 2; y < 11; ++y)
    for (int x = 2; x < 11; ++x) shadow += disabled->Canvas()->Pixel(x, y) == clQVBtnShadow;
  EXPECT_GT(shadow, 5);
  handler.DrawCheckBoxGlyph(nullptr, 0, 0, false, true, true, 0);
}

TEST_F(SkinPainters, MaterialCheckBoxGlyphIsTheLibrarysIcon) {
  TSkinHandler handler;
  ASSERT_NE(handler.GetCheckedGlyph(), nullptr);
  auto bitmap = Surface(30, 30);
  handler.DrawCheckBoxGlyph(bitmap->Canvas(), 0, 0, false, true, true, 1);
  const int size = bitmap->Canvas()->TextHeight(QStringLiteral("Yy"));
  EXPECT_FALSE(Untouched(*bitmap));
  // Drawn as high as the canvas's text, nothing below it.
  for (int x = 0; x < 30; ++x) EXPECT_EQ(bitmap->Canvas()->Pixel(x, size + 1), kBack) << x;
}

TEST_F(SkinPainters, RadioGlyphSizesAt96And144Dpi) {
  struct Case {
    int dpi, extent;
  } cases[] = {{96, 12}, {144, 18}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dpi);
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TSkinHandler handler;
    auto bitmap = Surface(30, 30);
    handler.DrawRadioGlyph(bitmap->Canvas(), 4, 4, false, true, true, clRed);
    const int middle = 4 + c.extent / 2;
    // In design pixels the dot has radius 2 and the ring runs from radius 4 to 6.
    const double scale = c.extent / 12.0;
    const int white = int(middle - 3 * scale), ring = int(middle - 5 * scale);
    // The dot in the middle, white between dot and ring, the ring near the edge, nothing beyond the extent.
    EXPECT_EQ(At(*bitmap, middle, middle), Q(clRed));
    // The ellipse of 12 design pixels spans from its first to its last pixel centre: 13 (19) pixels.
    EXPECT_EQ(Extent(*bitmap, true, middle), std::make_pair(4, 4 + c.extent));
    EXPECT_EQ(Extent(*bitmap, false, middle), std::make_pair(4, 4 + c.extent));
    EXPECT_TRUE(Near(At(*bitmap, white, middle), Q(clQVWindow), 60))
        << At(*bitmap, white, middle).name().toStdString();
    EXPECT_TRUE(Near(At(*bitmap, ring, middle), Q(clRed), 60))
        << At(*bitmap, ring, middle).name().toStdString();

    // Unchecked and disabled: no dot, the face grey, the ring in the shadow colour.
    auto off = Surface(30, 30);
    handler.DrawRadioGlyph(off->Canvas(), 4, 4, false, false, false, clRed);
    EXPECT_EQ(At(*off, middle, middle), Q(clQVBtnFace));
    EXPECT_TRUE(Near(At(*off, ring, middle), Q(clQVBtnShadow), 60))
        << At(*off, ring, middle).name().toStdString();
  }
}

TEST_F(SkinPainters, ItemHeights) {
  struct Case {
    int dpi, fontHeight;
  } cases[] = {{96, -8}, {144, -8}, {96, -30}, {144, -30}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, font " << c.fontHeight);
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TSkinHandler handler;
    TListBox list(nullptr);
    list.Font()->SetHeight(c.fontHeight);
    TCanvas measure;
    measure.SetFont(*list.Font());
    const int text = measure.TextHeight(QStringLiteral("Yy"));
    const int padding = handler.ScaleValue(2) * 2;
    // The glyph (13 design pixels) rules for a small font, the text for a large one.
    const int glyphRow = c.dpi == 96 ? 13 + 4 : 20 + 6;
    EXPECT_EQ(handler.GetListItemHeight(&list), std::max(glyphRow, text + padding));
    if (c.fontHeight == -8) {
      EXPECT_EQ(handler.GetListItemHeight(&list), glyphRow);
    } else {
      EXPECT_GT(handler.GetListItemHeight(&list), glyphRow);
    }
    handler.ApplyListItemHeight(&list);
    EXPECT_EQ(list.ItemHeight(), handler.GetListItemHeight(&list));
    EXPECT_EQ(handler.GetListBoxItemHeight(&list, 50), 50 + padding);
    EXPECT_EQ(handler.GetItemHeight(&measure, 0), text + padding);

    TStringGrid grid(nullptr);
    grid.Font()->SetHeight(c.fontHeight);
    handler.ApplyGridRowHeight(&grid);
    EXPECT_EQ(grid.DefaultRowHeight(), text + 2 * handler.ScaleValue(3));
  }
  TSkinHandler handler;
  EXPECT_EQ(handler.GetItemHeight(nullptr, 5), 0);
  handler.ApplyListItemHeight(nullptr);
  handler.ApplyGridRowHeight(nullptr);
}

TEST_F(SkinPainters, SkinItemRows) {
  TSkinHandler handler;
  struct Case {
    TOwnerDrawState state;
    QString text;
    TColor background;
  } cases[] = {
      {0, QStringLiteral("Row"), clQVWindow},
      {odSelected, QStringLiteral("Row"), clQVHighlight},
      {odSelected | odGrayed, QStringLiteral("Row"), clQVBtnShadow},
      {odGrayed, QStringLiteral("Row"), clQVWindow},
  };
  for (const Case &c : cases) {
    auto bitmap = Surface(80, 20);
    handler.DrawSkinItem(bitmap->Canvas(), TRect(0, 0, 80, 20), c.state, c.text, nullptr, 0);
    EXPECT_EQ(bitmap->Canvas()->Pixel(70, 2), c.background) << c.state;
    // Some text in the font colour of the state.
    const TColor font = c.state & odSelected ? clQVHighlightText
                        : c.state & odGrayed ? clQVBtnShadow
                                             : clQVWindowText;
    // The text is smoothed: its darkest (or lightest) pixel comes close to the font colour.
    int closest = 1000;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        const QColor p = At(*bitmap, x, y), f = Q(font);
        closest = std::min(closest, std::abs(p.red() - f.red()) + std::abs(p.green() - f.green()) +
                                        std::abs(p.blue() - f.blue()));
      }
    EXPECT_LT(closest, 120) << c.state;
  }

  // "-" is a separator: one line across the middle, no text.
  auto separator = Surface(80, 20);
  handler.DrawSkinItem(separator->Canvas(), TRect(0, 0, 80, 20), 0, QStringLiteral("-"), nullptr, 0);
  EXPECT_EQ(separator->Canvas()->Pixel(40, 10), clQVWindowText);
  EXPECT_EQ(separator->Canvas()->Pixel(40, 9), clQVWindow);
  EXPECT_EQ(separator->Canvas()->Pixel(2, 10), clQVWindowText);

  // Focused but not selected: the dotted focus frame on the row's edge.
  auto focused = Surface(80, 20);
  handler.DrawSkinItem(focused->Canvas(), TRect(0, 0, 80, 20), odFocused, QStringLiteral("Row"), nullptr, 0);
  int dark = 0;
  for (int x = 0; x < 80; ++x) dark += focused->Canvas()->Pixel(x, 0) == clBlack;
  EXPECT_GT(dark, 20);
  EXPECT_LT(dark, 60);

  // With an icon the cell left of the text is button-faced unless selected, and the text moves right.
  ZeltIconFactory::TZeltIcon *icon = handler.GetCheckedGlyph();
  ASSERT_NE(icon, nullptr);
  auto withIcon = Surface(80, 20);
  handler.DrawSkinItem(withIcon->Canvas(), TRect(0, 0, 80, 20), 0, QString(), icon, 16);
  EXPECT_EQ(withIcon->Canvas()->Pixel(21, 1), clQVBtnFace);
  EXPECT_EQ(withIcon->Canvas()->Pixel(22, 1), clQVWindow);
}

TEST_F(SkinPainters, CheckListRows) {
  TSkinHandler handler;
  TCheckListBox box(nullptr);
  box.Items()->Add(QStringLiteral("Alpha"));
  box.Items()->Add(QStringLiteral("Beta"));
  box.SetChecked(1, true);
  // The box's canvas draws on a picture of its own, as it does on the list while the list paints.
  TCanvas *canvas = box.Canvas();
  auto paintRows = [&](int height, const std::function<void()> &draw) {
    QImage picture(120, height, QImage::Format_RGB32);
    picture.fill(Q(kBack));
    QPainter painter(&picture);
    canvas->SetHandle(&painter);
    draw();
    canvas->SetHandle(nullptr);
    painter.end();
    return picture;
  };
  // The rows start right of the check cell, as the box hands them over.
  const QImage rows = paintRows(40, [&] {
    handler.DrawListItem(&box, 0, TRect(20, 0, 120, 17), 0, false);
    handler.DrawListItem(&box, 1, TRect(20, 17, 120, 34), 0, false);
  });
  auto pixel = [](const QImage &image, int x, int y) { return QColorToColor(image.pixelColor(x, y)); };

  // The cell (trunc(20 - 13 - 2) = 5 .. 20) is white with the glyph centred at 5 + (15 - 13) / 2 = 6 and
  // 2 pixels down in the 17-pixel row.
  EXPECT_EQ(pixel(rows, 5, 1), clQVWindow);
  EXPECT_EQ(pixel(rows, 4, 1), kBack);
  EXPECT_EQ(pixel(rows, 6, 2), clQVDarkBlue);
  EXPECT_EQ(pixel(rows, 18, 14), clQVDarkBlue);
  EXPECT_EQ(pixel(rows, 19, 8), clQVWindow);
  EXPECT_EQ(pixel(rows, 6, 1), clQVWindow);
  int marks[2] = {0, 0};
  for (int row = 0; row < 2; ++row)
    for (int y = 4; y < 13; ++y)
      for (int x = 8; x < 17; ++x) marks[row] += pixel(rows, x, row * 17 + y) == clQVDarkBlue;
  EXPECT_EQ(marks[0], 0);
  EXPECT_GT(marks[1], 10);

  // A disabled box greys its rows; a plain list box is not a check-list box and gets nothing.
  box.SetEnabled(false);
  TListBox plain(nullptr);
  plain.Items()->Add(QStringLiteral("x"));
  const QImage grey = paintRows(20, [&] {
    handler.DrawListItem(&box, 1, TRect(20, 0, 120, 17), odSelected, false);
    handler.DrawListItem(&plain, 0, TRect(0, 0, 120, 17), 0, false);
    handler.DrawListItem(&box, 5, TRect(0, 0, 120, 17), 0, false);
  });
  EXPECT_EQ(pixel(grey, 100, 2), clQVBtnShadow);
  EXPECT_EQ(pixel(grey, 6, 8), clQVBtnShadow);  // the disabled glyph's border
  EXPECT_EQ(pixel(grey, 2, 18), kBack);
}

TEST_F(SkinPainters, MenuItems) {
  struct Case {
    int dpi, fontHeight;
  } cases[] = {{96, -11}, {96, -30}, {144, -11}};
  for (const Case &c : cases) {
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TSkinHandler handler;
    TForm form(nullptr);
    form.Font()->SetHeight(c.fontHeight);
    TPopupMenu menu(&form);
    auto *line = new TMenuItem(&menu);
    line->SetCaption(QStringLiteral("-"));
    menu.Items()->Add(line);
    handler.SkinMenu(&menu);
    EXPECT_TRUE(menu.OwnerDraw());
    TCanvas canvas;
    int width = 0, height = 0;
    ASSERT_TRUE(line->OnMeasureItem);
    line->MeasureItem(&canvas, width, height);
    EXPECT_EQ(height, c.dpi == 96 ? 7 : 11) << c.dpi << " " << c.fontHeight;
  }
  ASSERT_TRUE(testsupport::StartVclForTest());
  TSkinHandler handler;
  TForm form(nullptr);
  TPopupMenu menu(&form);
  auto *item = new TMenuItem(&menu);
  item->SetCaption(QStringLiteral("Kopieren"));
  auto *sub = new TMenuItem(&menu);
  sub->SetCaption(QStringLiteral("Mehr"));
  sub->Add(new TMenuItem(&menu));
  auto *own = new TMenuItem(&menu);
  bool ownDrawn = false;
  own->OnDrawItem = [&](TObject *, TCanvas *, const TRect &, bool) { ownDrawn = true; };
  menu.Items()->Add(item);
  menu.Items()->Add(sub);
  menu.Items()->Add(own);
  handler.SkinMenu(&menu);
  EXPECT_TRUE(sub->Items(0)->OnAdvancedDrawItem);  // sub-items are skinned too
  EXPECT_FALSE(own->OnAdvancedDrawItem);           // an item's own drawing stays

  // Width: text width + text height + 2 x 8 + 1, and 16 more for a sub-menu.
  TCanvas canvas;
  canvas.SetFont(*form.Font());
  const int textWidth = canvas.TextWidth(QStringLiteral("Kopieren"));
  const int textHeight = canvas.TextHeight(QStringLiteral("Kopieren"));
  int width = 0, height = 0;
  item->MeasureItem(&canvas, width, height);
  EXPECT_EQ(width, textWidth + textHeight + 17);
  EXPECT_EQ(height, textHeight + 8);
  int subWidth = 0;
  sub->MeasureItem(&canvas, subWidth, height);
  EXPECT_EQ(subWidth, canvas.TextWidth(QStringLiteral("Mehr")) + textHeight + 17 + 16);

  // A disabled, checked item: the check mark and the caption in the shadow colour, on the button face.
  item->SetChecked(true);
  item->SetEnabled(false);
  auto bitmap = Surface(120, 22);
  item->AdvancedDrawItem(bitmap->Canvas(), TRect(0, 0, 120, 22), odDisabled);
  EXPECT_EQ(bitmap->Canvas()->Pixel(110, 2), clQVBtnFace);
  int glyphShadow = 0, textShadow = 0;
  for (int y = 0; y < 22; ++y) {
    for (int x = 6; x < 16; ++x) glyphShadow += bitmap->Canvas()->Pixel(x, y) == clQVBtnShadow;
    for (int x = 40; x < 100; ++x) textShadow += bitmap->Canvas()->Pixel(x, y) == clQVBtnShadow;
  }
  EXPECT_GT(glyphShadow, 10);
  EXPECT_GT(textShadow, 5);
  // The gutter in the gutter colour, its shadow line right of it.
  const int gutterRight = textHeight + 8;
  EXPECT_EQ(bitmap->Canvas()->Pixel(gutterRight - 1, 1), clQVHighlightTo);
  EXPECT_EQ(bitmap->Canvas()->Pixel(gutterRight + 1, 1), clQVBtnShadow);

  // Selected: the whole row highlighted.
  auto selected = Surface(120, 22);
  item->SetEnabled(true);
  item->SetChecked(false);
  item->AdvancedDrawItem(selected->Canvas(), TRect(0, 0, 120, 22), odSelected);
  EXPECT_EQ(selected->Canvas()->Pixel(2, 2), clQVHighlight);
  EXPECT_EQ(selected->Canvas()->Pixel(110, 2), clQVHighlight);
}

TEST_F(SkinPainters, ArrowShapePointsItsWay) {
  TSkinHandler handler;
  // For each direction: which end of the shape is its narrow tip.
  for (int direction = 0; direction < 4; ++direction) {
    SCOPED_TRACE(direction);
    auto bitmap = Surface(30, 30);
    handler.DrawArrowShape(bitmap->Canvas(), 0, 0, 30, 30, 16, direction, clRed, true, 0);
    const bool horizontal = direction < 2;
    // The shape is centred: equal margins on both sides (within one pixel), in both directions.
    const auto across = Extent(*bitmap, true, 15), down = Extent(*bitmap, false, 15);
    ASSERT_GE(across.first, 0);
    EXPECT_NEAR(across.first, 29 - across.second, 1);
    EXPECT_NEAR(down.first, 29 - down.second, 1);
    // Thickness near the two ends along the arrow's axis.
    const auto ends = horizontal ? across : down;
    auto thickness = [&](int at) {
      const auto e = Extent(*bitmap, !horizontal, at);
      return e.first < 0 ? 0 : e.second - e.first + 1;
    };
    const int nearStart = thickness(ends.first + 2), nearEnd = thickness(ends.second - 2);
    const bool tipAtStart = direction == 0 || direction == 2;
    if (tipAtStart) {
      EXPECT_LT(nearStart, nearEnd);
    } else {
      EXPECT_GT(nearStart, nearEnd);
    }
  }
  // A double arrow is twice as long as a single one along its axis.
  auto single = Surface(40, 40), twice = Surface(40, 40);
  handler.DrawArrowShape(single->Canvas(), 0, 0, 40, 40, 10, 3, clRed, true, 0);
  handler.DrawArrowShape(twice->Canvas(), 0, 0, 40, 40, 10, 3, clRed, true, 1);
  const auto a = Extent(*single, false, 20), b = Extent(*twice, false, 20);
  EXPECT_NEAR(b.second - b.first, 2 * (a.second - a.first), 2);
}

TEST_F(SkinPainters, ScrollButton) {
  TSkinHandler handler;
  struct Case {
    bool enabled, hot, pressed;
    QColor arrow;
    bool gloss;
  } cases[] = {
      {true, false, false, QColor(Qt::black), true},
      {false, false, false, Q(clQVBtnShadow), false},
      {true, true, true, QColor(Qt::black), false},
  };
  for (const Case &c : cases) {
    auto bitmap = Surface(17, 17);
    handler.DrawScrollButton(bitmap->Canvas(), 0, 0, 17, 17, 3, c.enabled, c.hot, c.pressed, true, 0);
    EXPECT_EQ(At(*bitmap, 8, 7), c.arrow) << c.enabled << c.hot << c.pressed;
    EXPECT_TRUE(Near(At(*bitmap, 0, 8), Q(clQVBtnShadow), 30));  // the frame
    // Without gloss the top is the plain button face, with it lighter.
    const QColor top = At(*bitmap, 3, 2);
    if (c.gloss) {
      EXPECT_GT(top.lightness(), Q(clQVBtnFace).lightness() - 1);
    } else {
      EXPECT_TRUE(Near(top, Q(clQVBtnFace), 12)) << top.name().toStdString();
    }
  }
}

TEST_F(SkinPainters, SliderThumb) {
  TSkinHandler handler;
  auto empty = Surface(20, 20);
  handler.DrawSliderThumb(empty->Canvas(), 5, 5, 5, 15, true, 0, false, true);
  handler.DrawSliderThumb(empty->Canvas(), 5, 5, 15, 5, true, 0, false, true);
  EXPECT_TRUE(Untouched(*empty));

  struct Case {
    bool pointing;
    int orientation;
    int x, y;  // a corner the tip cuts away
    bool cornerFilled;
  } cases[] = {
      {true, 0, 18, 1, false},   // tip to the right: the top-right corner is empty
      {false, 0, 1, 28, false},  // tip downward: the bottom-left corner is empty
      {true, 1, 1, 1, false},    // tip to the left
      {false, 1, 1, 1, false},   // tip upward
      {true, 2, 18, 1, true},    // no tip
  };
  for (const Case &c : cases) {
    auto bitmap = Surface(20, 30);
    handler.DrawSliderThumb(bitmap->Canvas(), 0, 0, 20, 30, c.pointing, c.orientation, false, true);
    EXPECT_NE(At(*bitmap, 10, 15), Q(kBack)) << c.orientation << c.pointing;
    EXPECT_EQ(At(*bitmap, c.x, c.y) != Q(kBack), c.cornerFilled) << c.orientation << c.pointing;
  }
  // Hot and enabled starts the gradient from the hot colour; disabled from the workspace colour.
  auto hot = Surface(20, 30), disabled = Surface(20, 30);
  handler.DrawSliderThumb(hot->Canvas(), 0, 0, 20, 30, false, 2, true, true);
  handler.DrawSliderThumb(disabled->Canvas(), 0, 0, 20, 30, false, 2, true, false);
  EXPECT_TRUE(Near(At(*disabled, 2, 15), Q(clQVAppWorkSpace), 12));
  EXPECT_NE(At(*hot, 15, 15), At(*disabled, 15, 15));
}

TEST_F(SkinPainters, GutterAndDarkBlueRects) {
  TSkinHandler handler;
  auto bitmap = Surface(20, 10);
  handler.FillGutterRect(bitmap->Canvas(), TRect(0, 0, 10, 10));
  handler.FillDarkBlueRect(bitmap->Canvas(), TRect(10, 0, 20, 10));
  EXPECT_EQ(bitmap->Canvas()->Pixel(9, 9), clQVHighlightTo);
  EXPECT_EQ(bitmap->Canvas()->Pixel(10, 0), clQVDarkBlue);
  handler.FillGutterRect(nullptr, TRect(0, 0, 1, 1));
}
