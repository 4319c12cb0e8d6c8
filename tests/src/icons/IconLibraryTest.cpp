#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "IconTestSupport.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"

using namespace ZeltIconFactory;
using namespace icontest;

namespace {

class IconLibrary : public TSkinFixture {
 protected:
  // A library of three icons, saved to a file and read back.
  void Fill(TZeltIconLibrary &library) {
    AddSquareIcon(library, 5, "beta", 0xFF00FF00u);
    AddSquareIcon(library, 3, "Alpha", 0xFFFF0000u)->style = TZeltIcon::isTagUp;
    AddSquareIcon(library, 5, "gamma", 0xFF0000FFu);
  }

  QStringList Names(const TZeltIconLibrary &library) {
    QStringList names;
    for (int i = 0; i < library.Count(); ++i) names << library.Items(i)->name;
    return names;
  }

  MessageTools::TScriptedMessageBoxBackend Boxes;
  MessageTools::TScopedMessageBoxBackend Scope{Boxes};
};

}  // namespace

TEST_F(IconLibrary, FindsTheFirstIconOfAnIndexGuidOrName) {
  TZeltIconLibrary library;
  Fill(library);
  EXPECT_EQ(library.FindByIndex(5)->name, "beta");
  EXPECT_EQ(library.FindByIndex(-1), nullptr);
  EXPECT_EQ(library.FindByIndex(6), nullptr);
  EXPECT_EQ(library.FindByName("alpha"), nullptr);
  EXPECT_EQ(library.FindByName("Alpha")->index, 3);
  EXPECT_EQ(library.FindByGuid(library.Items(2)->guid), library.Items(2));
  EXPECT_EQ(library.FindByGuid(QUuid()), nullptr);
  EXPECT_EQ(library.Items(3), nullptr);
}

TEST_F(IconLibrary, SortsByItsKeys) {
  TZeltIconLibrary library;
  Fill(library);
  struct Case {
    int32_t Mode;
    bool Descending;
    QStringList Order;
  };
  const Case cases[] = {
      {TZeltIconLibrary::smName, false, {"Alpha", "beta", "gamma"}},
      {TZeltIconLibrary::smIndex, false, {"Alpha", "beta", "gamma"}},
      {TZeltIconLibrary::smIndex, true, {"gamma", "beta", "Alpha"}},
      {TZeltIconLibrary::smStyle, false, {"beta", "gamma", "Alpha"}},
      {TZeltIconLibrary::smNone, false, {"beta", "gamma", "Alpha"}},  // unsorted keeps the order it had
  };
  for (const Case &c : cases) {
    library.SetDescending(c.Descending);
    library.SetSortMode(c.Mode);
    library.Sort();
    EXPECT_EQ(Names(library), c.Order) << c.Mode << c.Descending;
  }
}

TEST_F(IconLibrary, SavedFileLoadsBackWithoutIconsOfNegativeIndex) {
  TZeltIconLibrary library;
  Fill(library);
  library.Items(1)->index = -1;
  const QString file = testsupport::MakeTempFolder() + "/new/folder/icons.lib";
  ASSERT_TRUE(library.SaveToFile(file));
  // The old file is replaced as a whole.
  library.Items(1)->index = 3;
  ASSERT_TRUE(library.SaveToFile(file));
  library.Items(1)->index = -1;
  ASSERT_TRUE(library.SaveToFile(file));
  EXPECT_EQ(QFileInfo(file).dir().entryList(QDir::Files), QStringList{"icons.lib"});

  TZeltIconLibrary loaded;
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_TRUE(Boxes.Requests().empty());
  EXPECT_EQ(Names(loaded), (QStringList{"beta", "gamma"}));
  TZeltIcon *gamma = loaded.FindByName("gamma");
  EXPECT_EQ(gamma->guid, library.Items(2)->guid);
  EXPECT_EQ(gamma->width, 512);
  ASSERT_EQ(gamma->ElementCount(), 1);
  EXPECT_EQ(gamma->Element(0)->filling->primaryColor.GetARGB(), 0xFF0000FFu);
  EXPECT_TRUE(Near(Pixel(Render(*gamma, 8, false, true, false), 4, 4), 0xFF0000FFu, 2));
}

TEST_F(IconLibrary, AFailedSaveIsReportedAndLeavesWhatWasThere) {
  TZeltIconLibrary library;
  Fill(library);
  // The target is a folder with a file in it: the save cannot replace it and must not touch it.
  const QString target = testsupport::MakeTempFolder() + "/icons.lib";
  ASSERT_TRUE(QDir().mkpath(target));
  testsupport::WriteFileBytes(target + "/keep", "old");
  EXPECT_FALSE(library.SaveToFile(target));
  ASSERT_EQ(Boxes.Requests().size(), 1u);
  EXPECT_TRUE(Boxes.Requests()[0].Text.startsWith("Failed to export projects to library!\r\n\r\n"))
      << Boxes.Requests()[0].Text.toStdString();
  EXPECT_EQ(testsupport::ReadFileBytes(target + "/keep"), "old");
  EXPECT_EQ(QFileInfo(target).dir().entryList(QDir::Files), QStringList());
}

TEST_F(IconLibrary, LoadFailuresAreReportedAndLeaveTheLibraryEmpty) {
  const QString folder = testsupport::MakeTempFolder();
  TZeltIconLibrary library;
  Fill(library);
  EXPECT_FALSE(library.LoadFromFile(folder));
  EXPECT_EQ(library.Count(), 0);
  ASSERT_EQ(Boxes.Requests().size(), 1u);
  EXPECT_EQ(Boxes.Requests()[0].Text,
            "Failed to load icon library from file!\r\n\r\nFile not found.\r\n\r\n" + folder);
  EXPECT_EQ(Boxes.Requests()[0].Flags & 0xF0, 0x10u);

  Fill(library);
  EXPECT_FALSE(library.LoadFromResource(0, "NO_SUCH_LIBRARY"));
  EXPECT_EQ(library.Count(), 0);
  ASSERT_EQ(Boxes.Requests().size(), 2u);
  EXPECT_TRUE(
      Boxes.Requests()[1].Text.startsWith("Failed to load icon library from resource!\r\n\r\nResource "))
      << Boxes.Requests()[1].Text.toStdString();

  // Bytes that are no NAVA stream are an empty library, not an error.
  const QString other = folder + "/other.bin";
  testsupport::WriteFileBytes(other, "PK\x03\x04 something else");
  Fill(library);
  EXPECT_TRUE(library.LoadFromFile(other));
  EXPECT_EQ(library.Count(), 0);
  EXPECT_EQ(Boxes.Requests().size(), 2u);

  EXPECT_THROW(library.LoadFromStream(nullptr), Exception);
}

TEST_F(IconLibrary, ABrokenStreamKeepsTheIconsBeforeTheBreak) {
  TZeltIconLibrary library;
  Fill(library);
  const QString file = testsupport::MakeTempFolder() + "/icons.lib";
  ASSERT_TRUE(library.SaveToFile(file));
  QByteArray bytes = testsupport::ReadFileBytes(file);
  // Cut inside the last icon: the icons before it are whole, the last one holds what arrived of it.
  bytes.chop(bytes.size() / 4);
  TBytesStream stream(bytes);
  TZeltIconLibrary loaded;
  loaded.LoadFromStream(&stream);
  ASSERT_GE(loaded.Count(), 2);
  EXPECT_EQ(loaded.Items(0)->name, "beta");
  EXPECT_EQ(loaded.Items(0)->ElementCount(), 1);
  EXPECT_TRUE(Near(Pixel(Render(*loaded.Items(1), 8, false, true, false), 4, 4), 0xFFFF0000u, 2));
}

TEST_F(IconLibrary, AReloadLeavesNoFreedIconReachable) {
  TZeltIconLibrary library;
  Fill(library);
  const QString file = testsupport::MakeTempFolder() + "/icons.lib";
  ASSERT_TRUE(library.SaveToFile(file));
  const uint32_t generation = library.Generation();
  ASSERT_TRUE(library.LoadFromFile(file));
  EXPECT_NE(library.Generation(), generation);
  // Every icon the list holds now is one the reload made (address sanitising catches any freed one).
  for (int i = 0; i < library.Count(); ++i) {
    EXPECT_EQ(library.Items(i)->library, &library);
    EXPECT_EQ(library.Items(i)->ElementCount(), 1);
  }
  EXPECT_FALSE(library.LoadFromFile(file + ".missing"));
  EXPECT_EQ(library.Count(), 0);
  EXPECT_EQ(library.Items(0), nullptr);
  EXPECT_EQ(library.FindByIndex(5), nullptr);
}
