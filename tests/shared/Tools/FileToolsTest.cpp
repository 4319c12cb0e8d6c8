#include "Tools/FileTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

#include "SharedFolderRace.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "rtl/WinError.h"

using namespace FileTools;

namespace {

class FileToolsTest : public ::testing::Test {
 protected:
  QString Folder = testsupport::MakeTempFolder(QStringLiteral("files"));
  QString At(const QString &relative) const { return Folder + QLatin1Char('/') + relative; }
};

}  // namespace

TEST_F(FileToolsTest, ForceDirectoryCreatesEveryMissingParent) {
  EXPECT_TRUE(ForceDirectory(At(QStringLiteral("a/b/c"))));
  EXPECT_EQ(GetLastError(), 0);
  EXPECT_TRUE(QFileInfo(At(QStringLiteral("a/b/c"))).isDir());
  // An existing folder with a trailing delimiter, and the root, are done without creating anything.
  EXPECT_TRUE(ForceDirectory(At(QStringLiteral("a/b/c/"))));
  EXPECT_TRUE(ForceDirectory(QStringLiteral("/")));
  EXPECT_EQ(QDir(At(QStringLiteral("a/b/c"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

TEST_F(FileToolsTest, ForceDirectoryRefusesPathsWithoutAnEnd) {
  const QString relative = QStringLiteral("bramlind-relative-%1/x").arg(QCoreApplication::applicationPid());
  for (const QString &path : {QString(), QStringLiteral(""), relative}) {
    SetLastError(0);
    EXPECT_FALSE(ForceDirectory(path)) << path.toStdString();
    EXPECT_EQ(GetLastError(), 87) << path.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(relative));
}

TEST_F(FileToolsTest, ForceDirectoryBelowAFileFailsAndCreatesNothing) {
  testsupport::WriteFileBytes(At(QStringLiteral("file")), "x");
  EXPECT_FALSE(ForceDirectory(At(QStringLiteral("file/sub/deeper"))));
  EXPECT_GT(GetLastError(), 0);
  EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("file/sub"))));
  EXPECT_EQ(testsupport::ReadFileBytes(At(QStringLiteral("file"))), QByteArray("x"));
}

// The folders made below a folder others may write are made from the folder above, never through a link
// swapped in on the way: nothing appears in the victim folder the link points at.
TEST(ForceDirectoryRace, SwappingAFolderWithALinkMakesNothingOutside) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  const racetest::TRaceTree tree(100);
  const QString before = racetest::Snapshot(tree.Victim);
  int made = 0;
  const int runs = racetest::RunWhileSwapping(tree, 200, 10, [&] {
    if (ForceDirectory(tree.Install + QStringLiteral("/D/n%1/deeper").arg(made))) ++made;
  });
  EXPECT_EQ(racetest::Snapshot(tree.Victim), before) << "after " << runs << " runs";
  EXPECT_GT(made, 0) << "the folders were made whenever D was the folder";
}

// A link at an inner part of the path: the tester's link is refused, the account's own is followed.
TEST(ForceDirectoryRace, ALinkOnTheWayIsFollowedOnlyWhenItIsTheAccountsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  // A link to the tree's own folder leads on to the victim folder through a folder that is there already.
  const struct {
    const char *Link, *Made;
    bool Own, Expected, ToTheTree;
  } kCases[] = {
      {"DL", "DL/new", false, false, false},
      {"D/inner", "D/inner/new/deeper", false, false, false},
      {"D/up", "D/up/victim/new", false, false, true},
      {"D/own", "D/own/new", true, true, false},
      {"D/ownUp", "D/ownUp/victim/new", true, true, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Made);
    const racetest::TRaceTree tree(3);
    const QString link = tree.Install + u'/' + QLatin1String(c.Link);
    if (!QFileInfo(link).isSymLink()) {
      ASSERT_TRUE(QFile::link(c.ToTheTree ? tree.Root : tree.Victim, link));
    }
    const uid_t owner = c.Own ? ::geteuid() : racetest::TRaceTree::kTesterId;
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), owner, owner), 0);
    const QString before = racetest::Snapshot(tree.Victim);
    EXPECT_EQ(ForceDirectory(tree.Install + u'/' + QLatin1String(c.Made)), c.Expected);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (!c.Expected) {
      EXPECT_NE(GetLastError(), 0);
      EXPECT_EQ(racetest::Snapshot(tree.Victim), before);
    }
  }
}

TEST_F(FileToolsTest, CreateEmptyFileMakesItsFolderAndNeverReplacesAFile) {
  EXPECT_TRUE(CreateEmptyFile(At(QStringLiteral("new/folder")), QStringLiteral("empty.ini")));
  EXPECT_EQ(GetLastError(), 0);
  EXPECT_EQ(QFileInfo(At(QStringLiteral("new/folder/empty.ini"))).size(), 0);

  testsupport::WriteFileBytes(At(QStringLiteral("kept.ini")), "content");
  EXPECT_FALSE(CreateEmptyFile(Folder, QStringLiteral("kept.ini")));
  EXPECT_EQ(GetLastError(), 80);
  EXPECT_EQ(testsupport::ReadFileBytes(At(QStringLiteral("kept.ini"))), QByteArray("content"));
}

TEST_F(FileToolsTest, ExistenceTestsLeaveTheirCodes) {
  testsupport::WriteFileBytes(At(QStringLiteral("f")), "x");
  struct Case {
    QString Path;
    bool File, Dir, Any;
  } cases[] = {
      {At(QStringLiteral("f")), true, false, true},
      {Folder, false, true, true},
      {At(QStringLiteral("missing")), false, false, false},
  };
  for (const Case &c : cases) {
    SetLastError(77);
    EXPECT_EQ(PathExists(c.Path), c.Any) << c.Path.toStdString();
    EXPECT_EQ(GetLastError(), 77) << "PathExists leaves the code alone";
    EXPECT_EQ(FileExistsNotDir(c.Path), c.File) << c.Path.toStdString();
    EXPECT_EQ(GetLastError(), c.File ? 0 : 2);
    EXPECT_EQ(DirectoryExistsW(c.Path), c.Dir) << c.Path.toStdString();
    EXPECT_EQ(GetLastError(), c.Dir ? 0 : 3);
  }
}

TEST_F(FileToolsTest, DeleteSingleFile) {
  EXPECT_TRUE(DeleteSingleFile(At(QStringLiteral("missing")), false, false));
  EXPECT_EQ(GetLastError(), 2);
  EXPECT_FALSE(DeleteSingleFile(At(QStringLiteral("missing")), false, true));
  EXPECT_EQ(GetLastError(), 2);
  EXPECT_FALSE(DeleteSingleFile(Folder, false, true)) << "a folder is not deleted";
  EXPECT_TRUE(QFileInfo(Folder).isDir());

  testsupport::WriteFileBytes(At(QStringLiteral("ro")), "x");
  ASSERT_TRUE(SetFileReadOnly(At(QStringLiteral("ro")), true));
  EXPECT_FALSE(DeleteSingleFile(At(QStringLiteral("ro")), false, true));
  EXPECT_EQ(GetLastError(), 5);
  EXPECT_TRUE(QFileInfo::exists(At(QStringLiteral("ro"))));
  EXPECT_TRUE(DeleteSingleFile(At(QStringLiteral("ro")), true, true));
  EXPECT_EQ(GetLastError(), 0);
  EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("ro"))));
}

TEST_F(FileToolsTest, CopySingleFile) {
  testsupport::WriteFileBytes(At(QStringLiteral("src")), "new");
  testsupport::WriteFileBytes(At(QStringLiteral("dst")), "old");
  EXPECT_FALSE(CopySingleFile(QString(), At(QStringLiteral("dst")), false));
  EXPECT_EQ(GetLastError(), 87);
  EXPECT_FALSE(CopySingleFile(At(QStringLiteral("src")), At(QStringLiteral("dst")), true));
  EXPECT_EQ(GetLastError(), 80);
  EXPECT_EQ(testsupport::ReadFileBytes(At(QStringLiteral("dst"))), QByteArray("old"));
  EXPECT_TRUE(CopySingleFile(At(QStringLiteral("src")), At(QStringLiteral("dst")), false));
  EXPECT_EQ(testsupport::ReadFileBytes(At(QStringLiteral("dst"))), QByteArray("new"));
  EXPECT_FALSE(CopySingleFile(At(QStringLiteral("missing")), At(QStringLiteral("other")), false));
  EXPECT_EQ(GetLastError(), 2);
}

TEST_F(FileToolsTest, AttributeWords) {
  testsupport::WriteFileBytes(At(QStringLiteral("plain")), "x");
  testsupport::WriteFileBytes(At(QStringLiteral(".hidden")), "x");
  uint32_t word = 0;
  ASSERT_TRUE(ReadFileAttributes(At(QStringLiteral("plain")), word));
  EXPECT_EQ(word, FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(ReadFileAttributes(At(QStringLiteral(".hidden")), word));
  EXPECT_EQ(word, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(ReadFileAttributes(Folder, word));
  EXPECT_EQ(word, FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(SetFileReadOnly(At(QStringLiteral("plain")), true));
  ASSERT_TRUE(ReadFileAttributes(At(QStringLiteral("plain")), word));
  EXPECT_EQ(word, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(QFileInfo(At(QStringLiteral("plain"))).permission(QFileDevice::WriteOwner));
  ASSERT_TRUE(SetFileReadOnly(At(QStringLiteral("plain")), false));
  ASSERT_TRUE(ReadFileAttributes(At(QStringLiteral("plain")), word));
  EXPECT_EQ(word, FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_FALSE(ReadFileAttributes(At(QStringLiteral("missing")), word));
  EXPECT_EQ(word, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), 2);
  EXPECT_FALSE(SetFileReadOnly(At(QStringLiteral("missing")), true));
}

TEST(FileErrors, ShellResultsMapToOwnCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},       {0x71, -201}, {0x75, -205},  {1223, -205},    {0x76, -206},    {119, -1}, {0x77, -1},
      {0x80, -213}, {0xB7, -222}, {0x402, -223}, {0x10000, -224}, {0x10074, -225}, {-1, -1}};
  for (const auto &[shell, mapped] : cases) EXPECT_EQ(MapShellFileError(shell), mapped) << shell;
}

TEST(FileErrors, CodeTexts) {
  EXPECT_EQ(FileErrorCodeToText(-5, false), QString());
  EXPECT_EQ(FileErrorCodeToText(-5, true), QStringLiteral("\r\n\r\nError Code: -5"));
  EXPECT_EQ(FileErrorCodeToText(0, false), QStringLiteral("Successfully completed."));
  EXPECT_EQ(FileErrorCodeToText(-205, true),
            QStringLiteral(
                "The operation was cancelled by the user, or silently cancelled.\r\n\r\nError Code: -205"));
  EXPECT_EQ(FileErrorCodeToText(5, true), SysErrorMessage(5) + QStringLiteral("\r\n\r\nError Code: 5"));
  EXPECT_FALSE(SysErrorMessage(5).isEmpty());
  SetLastError(-1);
  EXPECT_EQ(GetFileErrorText(false), QStringLiteral("Unspecified failure."));
}

TEST(SystemErrorText, CodeZeroIsEmptyOthersCarryTheirCodeWhenAsked) {
  EXPECT_EQ(MessageTools::GetSystemErrorText(0, true), QString());
  EXPECT_EQ(MessageTools::GetSystemErrorText(5, false), SysErrorMessage(5));
  EXPECT_EQ(MessageTools::GetSystemErrorText(5, true),
            SysErrorMessage(5) + QStringLiteral("\r\n\r\nError Code: 5"));
  // The code is shown as an unsigned number.
  EXPECT_TRUE(
      MessageTools::GetSystemErrorText(-2147024891, true).endsWith(QStringLiteral("Error Code: 2147942405")));
}
