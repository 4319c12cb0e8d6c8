#include "BuildIconLibrary/IconSource.h"

#include <QImage>

#include <gtest/gtest.h>

#include "Tools/MessageTools.h"
#include "ZeltIconLib/ZeltIconLib.h"
#include "frames/QVSkinHandler.h"

using namespace ZeltIconFactory;

namespace {

class IconSource : public ::testing::Test {
 protected:
  IconSource() { SkinHandler = &Skin; }
  ~IconSource() override { SkinHandler = nullptr; }

  bool Read(const QByteArray &text) { return iconbuild::ReadIconSource("test.icon", text, Library, Errors); }

  TSkinHandler Skin;
  TZeltIconLibrary Library;
  QStringList Errors;
};

QImage Render(TZeltIcon &icon, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  Gdiplus::Graphics graphics(&image);
  icon.RenderIcon(&graphics, 0, 0, float(size), float(size), false, true, false);
  return image;
}

}  // namespace

TEST_F(IconSource, ReadsIconsElementsFillsAndTemplates) {
  ASSERT_TRUE(Read(R"(
# a comment
template dot
element
fill solid #FF0000/128
ellipse 0 0 512 512

icon 7 ring
style 3
element
fill radial #FFFFFF clQVDarkBlue 0 0 512 512
ellipse 0 0 512 512
ellipse 128 128 256 256

icon 8 dotted
use dot
element
fill linear #000000 #FFFFFF 90 0 0 512 512
polygon 0 0 512 0 512 512
arc 0 0 100 100 180 90
arc 0 0 100 100 270 90
close
)")) << Errors.join('\n').toStdString();
  ASSERT_EQ(Library.Count(), 2);
  TZeltIcon *ring = Library.FindByIndex(7);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->style, 3);
  EXPECT_EQ(ring->width, 512);
  EXPECT_EQ(ring->guid,
            QUuid::createUuidV5(QUuid("{5C0B7A41-2E38-4C4B-9D0E-7B3A1F6E2D90}"), QString("ring")));
  const TZeltIconFilling &radial = *ring->Element(0)->filling;
  EXPECT_EQ(radial.style, TZeltIconFilling::fsPath);
  EXPECT_EQ(radial.gradientColor.skinColor, Skin.GetColorItem(3));
  EXPECT_EQ(radial.gradientEllipse->GetWidth(), 512);
  // Two shapes in one element: the inner ellipse is a hole.
  const QImage image = Render(*ring, 32);
  EXPECT_EQ(image.pixel(16, 16), 0xFFFFFFFFu);
  EXPECT_NE(image.pixel(16, 3), 0xFFFFFFFFu);

  TZeltIcon *dotted = Library.FindByName("dotted");
  ASSERT_EQ(dotted->ElementCount(), 2);
  EXPECT_EQ(dotted->Element(0)->filling->primaryColor.GetARGB(), 0x80FF0000u);
  EXPECT_EQ(dotted->Element(1)->filling->style, TZeltIconFilling::fsLinear);
  EXPECT_FLOAT_EQ(dotted->Element(1)->filling->linearAngle, 90);
  // A polygon is an outline of its own; the two arcs join into a second one, closed.
  const Gdiplus::GraphicsPath &outlines = *dotted->Element(1)->path;
  EXPECT_EQ(
      std::count(outlines.Types().begin(), outlines.Types().end(), uint8_t(Gdiplus::PathPointTypeStart)), 2);
  EXPECT_TRUE(outlines.Types()[2] & Gdiplus::PathPointTypeCloseSubpath);
  EXPECT_TRUE(outlines.Types().back() & Gdiplus::PathPointTypeCloseSubpath);
  EXPECT_EQ(Library.FindByName("dot"), nullptr);
  EXPECT_TRUE(iconbuild::CheckIconLibrary(Library, Errors));
}

TEST_F(IconSource, FaultsNameTheirLine) {
  struct Case {
    QByteArray Text;
    QString Error;
  };
  const Case cases[] = {
      {"element", "test.icon:1: 'element' before the first icon"},
      {"icon 1 a\nrect 0 0 1 1", "test.icon:2: 'rect' outside an element"},
      {"icon -1 a", "test.icon:1: icon takes an index of 0 or more and a name"},
      {"icon 1 a\nstyle 6", "test.icon:2: style takes one number 0 to 5"},
      {"icon 1 a\nelement\nrect 0 0 x 1", "test.icon:3: 'x' is not a number"},
      {"icon 1 a\nelement\nellipse 0 0 1", "test.icon:3: ellipse takes 4 numbers, not 3"},
      {"icon 1 a\nelement\npolygon 0 0 1", "test.icon:3: polygon takes pairs of numbers"},
      {"icon 1 a\nelement\nfill solid clQVNoSuch", "test.icon:3: 'clQVNoSuch' is no skin colour"},
      {"icon 1 a\nelement\nfill solid #12345",
       "test.icon:3: '#12345' is no colour (#RRGGBB, #RRGGBB/alpha or a skin colour)"},
      {"icon 1 a\nelement\nfill solid #123456/300",
       "test.icon:3: '#123456/300' is no colour (#RRGGBB, #RRGGBB/alpha or a skin colour)"},
      {"icon 1 a\nuse b", "test.icon:2: use takes the name of an icon or template defined before"},
      {"icon 1 a\nelement\nsquare 1", "test.icon:3: unknown command 'square'"},
      {"icon 1 a\nelement\npolygon 0 0 1 1 2 0\nclose", "test.icon:4: close without arcs to close"},
  };
  for (const Case &c : cases) {
    TZeltIconLibrary library;
    QStringList errors;
    EXPECT_FALSE(iconbuild::ReadIconSource("test.icon", c.Text, library, errors)) << c.Text.constData();
    ASSERT_FALSE(errors.isEmpty()) << c.Text.constData();
    EXPECT_EQ(errors[0], c.Error);
  }
}

TEST_F(IconSource, LibraryCheckFindsClashes) {
  ASSERT_TRUE(Read("icon 1 a\nelement\nrect 0 0 1 1\nicon 1 b\nelement\nrect 0 0 1 1\nicon 2 a\nicon 3 c\n"));
  EXPECT_FALSE(iconbuild::CheckIconLibrary(Library, Errors));
  EXPECT_EQ(Errors, (QStringList{"icon b (1) has the index of a", "icon name a is used twice",
                                 "icon a has no element", "icon c has no element"}));
}

TEST_F(IconSource, TheBuiltInLibraryHoldsTheWizardIcons) {
  ASSERT_TRUE(HasBuiltInIconLibrary());
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scope(boxes);
  ASSERT_TRUE(Library.LoadFromResource(0, "ZELT_ICON_LIB"));
  EXPECT_TRUE(boxes.Requests().empty());
  QString previous;
  for (int32_t i = 0; i < Library.Count(); ++i) {
    EXPECT_LT(previous.compare(Library.Items(i)->name, Qt::CaseInsensitive), 0)
        << "stored in the order of names";
    previous = Library.Items(i)->name;
  }
  for (int32_t index : {438, 439, 441, 442, 443, 444, 546, 548}) {
    TZeltIcon *icon = Library.FindByIndex(index);
    ASSERT_NE(icon, nullptr) << index;
    EXPECT_EQ(icon->width, 512);
    EXPECT_FALSE(icon->guid.isNull());
    // Something is drawn in the middle of the icon.
    const QImage image = Render(*icon, 48);
    int painted = 0;
    for (int y = 12; y < 36; ++y)
      for (int x = 12; x < 36; ++x) painted += image.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(painted, 100) << index;
  }
  // Every icon the forms, frames and language tables ask for by number.
  const int32_t asked[] = {0,   1,   24,  26,  38,  58,  61,  66,  67,  149, 159, 160, 162, 233, 258,
                           259, 260, 267, 389, 401, 423, 424, 425, 426, 427, 428, 429, 430, 431, 432,
                           433, 438, 439, 441, 442, 443, 444, 501, 502, 523, 530, 531, 532, 533, 534,
                           538, 546, 548, 604, 605, 606, 651, 686, 850, 890, 902, 906};
  for (int32_t index : asked) EXPECT_NE(Library.FindByIndex(index), nullptr) << index;
  EXPECT_EQ(Library.FindByIndex(531)->name, "drop_down");
  EXPECT_EQ(Library.FindByIndex(423)->name, "country_flag_germany");
  EXPECT_EQ(Library.FindByIndex(546)->name, "bramlind");
  EXPECT_EQ(Library.FindByIndex(548)->name, "zelt_client_setup");
}
