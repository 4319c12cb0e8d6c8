// Image-list change links: every registered link hears a change, a link leaves its list when it dies (and
// a list that dies first leaves its links without a sender), and a bit button shows pictures that arrive in
// its list after the list was set.
#include <memory>

#include "VclTestSupport.h"
#include "vcl/Buttons.h"

namespace {

using ImageListChangeLinkTest = VclTest;

QImage Filled(QColor color) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

TEST_F(ImageListChangeLinkTest, LinksHearChangesUntilEitherSideIsGone) {
  auto list = std::make_unique<TImageList>(nullptr);
  TChangeLink first, moved;
  std::vector<std::pair<const char *, TObject *>> heard;
  first.OnChange = [&](TObject *sender) { heard.push_back({"first", sender}); };
  moved.OnChange = [&](TObject *sender) { heard.push_back({"moved", sender}); };
  list->RegisterChanges(&first);
  list->RegisterChanges(&first);  // once is enough
  {
    TImageList other(nullptr);
    other.RegisterChanges(&moved);
    list->RegisterChanges(&moved);  // takes the link from the other list
    EXPECT_EQ(moved.Sender(), list.get());
    other.Add(Filled(Qt::red));  // no longer heard
  }
  list->Add(Filled(Qt::blue));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_STREQ(heard[0].first, "first");
  EXPECT_EQ(heard[0].second, list.get());
  EXPECT_STREQ(heard[1].first, "moved");

  // A link that dies leaves the list; the next change reaches only the others (a freed link would be
  // reported by the sanitizer build).
  heard.clear();
  {
    TChangeLink shortLived;
    shortLived.OnChange = [&](TObject *) { heard.push_back({"short", nullptr}); };
    list->RegisterChanges(&shortLived);
  }
  list->UnRegisterChanges(&first);
  EXPECT_EQ(first.Sender(), nullptr);
  list->Clear();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_STREQ(heard[0].first, "moved");

  // A list that dies first leaves its links without a sender; their own end then touches nothing.
  list.reset();
  EXPECT_EQ(moved.Sender(), nullptr);
}

TEST_F(ImageListChangeLinkTest, AHandlerMayUnregisterAnotherLinkWhileTheListTellsThem) {
  TImageList list(nullptr);
  TChangeLink a, b;
  int bHeard = 0;
  a.OnChange = [&](TObject *) { list.UnRegisterChanges(&b); };
  b.OnChange = [&](TObject *) { ++bHeard; };
  list.RegisterChanges(&a);
  list.RegisterChanges(&b);
  list.Add(Filled(Qt::green));
  EXPECT_EQ(bHeard, 0);
}

TEST_F(ImageListChangeLinkTest, ABitButtonShowsPicturesThatArriveAfterItsListWasSet) {
  TForm form(nullptr);
  TImageList list(nullptr);
  auto *button = new TBitBtn(&form);
  button->SetParent(&form);
  button->SetImages(&list);
  button->SetImageIndex(1);
  EXPECT_TRUE(button->ShownImage().isNull());
  list.Add(Filled(Qt::red));
  list.Add(Filled(Qt::blue));
  EXPECT_EQ(button->ShownImage().pixelColor(8, 8), QColor(Qt::blue));
  auto *qt = qobject_cast<QPushButton *>(button->Handle());
  ASSERT_NE(qt, nullptr);
  EXPECT_FALSE(qt->icon().isNull());  // the native button was told too

  // Another list: the old one's changes no longer reach the button.
  TImageList other(nullptr);
  other.Add(Filled(Qt::green));
  other.Add(Filled(Qt::yellow));
  button->SetImages(&other);
  list.Clear();
  EXPECT_EQ(button->ShownImage().pixelColor(8, 8), QColor(Qt::yellow));
}

}  // namespace
