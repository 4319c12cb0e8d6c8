// The icon image list and the image data module: images by icon number, holes, a list left alone without
// library, the run-time state of the module, and reloads that leave no freed icon behind.
#include <gtest/gtest.h>

#include <memory>

#include "IconTestSupport.h"
#include "ToolsGui/KTToolsScoped.h"
#include "VclTestStartup.h"
#include "frames/QVImagesModule.h"
#include "frames/ZeltIconImageList.h"

using namespace ZeltIconFactory;

namespace {

const QRgb kFuchsia = 0xFFFF00FF;

// True when every pixel of the image is the colour.
bool IsFilledWith(const QImage &image, QRgb colour) {
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != colour) return false;
  return true;
}

// The picture the list must hold for an icon: the icon drawn framed on the button face at the size.
QImage IconPicture(TZeltIcon &icon, int size) {
  std::unique_ptr<TBitmap> bitmap(icon.CreateIconBitmap(size, size, clQVBtnFace));
  return bitmap ? bitmap->ToImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

QImage ListImage(const TCustomImageList &list, int index) {
  return list.Image(index).convertToFormat(QImage::Format_RGB32);
}

class IconImageList : public icontest::TSkinFixture {
 protected:
  TZeltIconLibrary &Library() { return *Handler.GetIconLibrary(); }
};

}  // namespace

TEST_F(IconImageList, ImageNumberIIsTheBuiltInIconOfIndexI) {
  ASSERT_GT(Library().Count(), 0);
  int32_t highest = -1;
  for (int32_t i = 0; i < Library().Count(); ++i) highest = std::max(highest, Library().Items(i)->index);

  TZeltIconImageList list(nullptr);
  list.SetSize(24, 24);
  ASSERT_TRUE(list.FillImages());
  ASSERT_EQ(list.Count(), highest + 1);
  // The logo, the wizard's server, the dialog's OK and the checked box glyph.
  for (int32_t index : {546, 438, 58, 233}) {
    TZeltIcon *icon = Library().FindByIndex(index);
    ASSERT_NE(icon, nullptr) << index;
    const QImage image = ListImage(list, index);
    EXPECT_EQ(image.size(), QSize(24, 24)) << index;
    EXPECT_EQ(image, IconPicture(*icon, 24)) << index;
    EXPECT_FALSE(IsFilledWith(image, kFuchsia)) << index;
  }
  EXPECT_NE(ListImage(list, 546), ListImage(list, 438));
  // A number no icon has is a fuchsia square; a number beyond the last icon has no image.
  ASSERT_EQ(Library().FindByIndex(2), nullptr);
  EXPECT_TRUE(IsFilledWith(ListImage(list, 2), kFuchsia));
  EXPECT_TRUE(list.Image(highest + 1).isNull());
}

TEST_F(IconImageList, HolesAreFuchsiaAndATwiceUsedIndexShowsTheFirstIcon) {
  Library().Clear();
  icontest::AddSquareIcon(Library(), 3, "green", 0xFF00C000);
  icontest::AddSquareIcon(Library(), 0, "red", 0xFFC00000);
  icontest::AddSquareIcon(Library(), 3, "blue", 0xFF0000C0);
  icontest::AddSquareIcon(Library(), -1, "unnumbered", 0xFF808080);

  TZeltIconImageList list(nullptr);
  list.SetSize(24, 24);
  ASSERT_TRUE(list.FillImages());
  ASSERT_EQ(list.Count(), 4);
  const struct {
    int Number;
    QRgb Colour;
  } cases[] = {{0, 0xFFC00000}, {1, kFuchsia}, {2, kFuchsia}, {3, 0xFF00C000}};
  for (const auto &c : cases) EXPECT_TRUE(IsFilledWith(ListImage(list, c.Number), c.Colour)) << c.Number;

  // A second fill replaces the pictures rather than adding to them.
  Library().Clear();
  icontest::AddSquareIcon(Library(), 1, "only", 0xFF00C000);
  ASSERT_TRUE(list.FillImages());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(IsFilledWith(ListImage(list, 0), kFuchsia));
  EXPECT_TRUE(IsFilledWith(ListImage(list, 1), 0xFF00C000));
}

TEST_F(IconImageList, AnIndexBeyondTheLimitMakesNoPictures) {
  Library().Clear();
  icontest::AddSquareIcon(Library(), 0, "first", 0xFFC00000);
  icontest::AddSquareIcon(Library(), 2000000000, "far away", 0xFF00C000);
  TZeltIconImageList list(nullptr);
  list.SetSize(2, 2);
  ASSERT_TRUE(list.FillImages());
  EXPECT_EQ(list.Count(), TZeltIconImageList::kMaxIconImages + 1);
  EXPECT_TRUE(IsFilledWith(ListImage(list, 0), 0xFFC00000));
}

TEST_F(IconImageList, WithoutHandlerOrLibraryTheListIsLeftAsItWas) {
  TZeltIconImageList list(nullptr);
  list.SetSize(24, 24);
  QImage red(24, 24, QImage::Format_RGB32);
  red.fill(0xFFC00000);
  list.Add(red);

  TSkinHandler withoutLibrary(false);
  for (TSkinHandler *handler : {static_cast<TSkinHandler *>(nullptr), &withoutLibrary}) {
    SkinHandler = handler;
    EXPECT_FALSE(list.FillImages());
    list.ReloadImages();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(IsFilledWith(ListImage(list, 0), 0xFFC00000));
  }
  SkinHandler = &Handler;
}

TEST_F(IconImageList, AtRunTimeTheModulesListsStayEmptyAndAReloadOnlyReloadsTheLibrary) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  SkinHandler = &Handler;
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  KTTools::TScopedPointerRef<TmodQVImages> holder(&modQVImages);
  TZeltIconImageList *list = modQVImages->iml24x24;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Width(), 24);
  EXPECT_EQ(list->Height(), 24);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(modQVImages->FindComponent("iml24x24"), list);

  const uint32_t generation = Library().Generation();
  list->ReloadImages();
  EXPECT_GT(Library().Generation(), generation);
  EXPECT_GT(Library().Count(), 0);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(IconImageList, TheModuleHoldsItsListsInOrder) {
  const struct {
    const char *Name;
    int Width, Height;
    bool VectorIcons;
  } lists[] = {
      {"InfoBtnImageList", 8, 12, false},
      {"iml16x16", 16, 16, true},
      {"iml24x24", 24, 24, true},
      {"iml32x32", 32, 32, false},
      {"iml16x16Transparent", 16, 16, false},
      {"PointsLabelImageList", 19, 19, false},
      {"iml11x11", 11, 11, false},
      {"VariableImageList", 25, 25, false},
  };
  TmodQVImages module(nullptr);
  module.AfterConstruction();
  ASSERT_EQ(module.ComponentCount(), int(std::size(lists)));
  for (int i = 0; i < module.ComponentCount(); ++i) {
    auto *list = qobject_cast<TCustomImageList *>(module.Components(i));
    ASSERT_NE(list, nullptr) << i;
    EXPECT_EQ(list->Name(), lists[i].Name);
    EXPECT_EQ(list->Width(), lists[i].Width) << lists[i].Name;
    EXPECT_EQ(list->Height(), lists[i].Height) << lists[i].Name;
    EXPECT_EQ(qobject_cast<TZeltIconImageList *>(list) != nullptr, lists[i].VectorIcons) << lists[i].Name;
    EXPECT_FALSE(list->HasState(csLoading)) << lists[i].Name;
  }
}

TEST_F(IconImageList, AReloadLeavesNoFreedIconInTheListOrTheHandler) {
  TZeltIconImageList list(nullptr);
  list.SetSize(24, 24);
  ASSERT_TRUE(list.FillImages());
  const int count = list.Count();
  const QImage logo = ListImage(list, 546);

  ASSERT_TRUE(Handler.LoadIconLibrary());
  // Every icon the library and the handler hold is a live one (the address sanitizer reads each), and a
  // fill after the reload draws from the new library the same pictures.
  for (int32_t i = 0; i < Library().Count(); ++i)
    EXPECT_EQ(Library().FindByGuid(Library().Items(i)->guid), Library().Items(i));
  ASSERT_NE(Handler.GetCheckedGlyph(), nullptr);
  EXPECT_EQ(Handler.GetCheckedGlyph()->index, 233);
  ASSERT_TRUE(list.FillImages());
  EXPECT_EQ(list.Count(), count);
  EXPECT_EQ(ListImage(list, 546), logo);
}

// Plain bit buttons show the module's 24-pixel pictures: a button made before the module takes them when
// the module has been constructed (one freed meanwhile is skipped), a later one at once; without a module
// a button keeps its number and shows nothing.
TEST_F(IconImageList, ButtonsTakeTheModulesPicturesAlsoWhenMadeBeforeIt) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  SkinHandler = &Handler;
  ASSERT_EQ(modQVImages, nullptr);
  TBitBtn early(nullptr);
  SetButtonImage(&early, 162);
  auto freed = std::make_unique<TBitBtn>(nullptr);
  SetButtonImage(freed.get(), 61);
  freed.reset();
  EXPECT_EQ(early.ImageIndex(), 162);
  EXPECT_EQ(early.Images(), nullptr);
  EXPECT_TRUE(early.ShownImage().isNull());

  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  {
    KTTools::TScopedPointerRef<TmodQVImages> holder(&modQVImages);
    TBitBtn late(nullptr);
    SetButtonImage(&late, 61);
    const struct {
      TBitBtn *button;
      int32_t icon;
    } cases[] = {{&early, 162}, {&late, 61}};
    for (const auto &c : cases) {
      SCOPED_TRACE(c.icon);
      EXPECT_EQ(c.button->Images(), modQVImages->iml24x24);
      TZeltIcon *icon = Library().FindByIndex(c.icon);
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(c.button->ShownImage().convertToFormat(QImage::Format_RGB32), IconPicture(*icon, 24));
    }
    delete modQVImages;
    EXPECT_EQ(modQVImages, nullptr);  // the module's destructor clears it
  }

  TBitBtn after(nullptr);
  SetButtonImage(&after, 58);
  EXPECT_EQ(after.ImageIndex(), 58);
  EXPECT_TRUE(after.ShownImage().isNull());
}
