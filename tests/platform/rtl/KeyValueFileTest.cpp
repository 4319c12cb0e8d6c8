// The reader of the program's own key=value files: which files it trusts, and how it reads their lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "PipeSupport.h"
#include "TestSupport.h"
#include "rtl/KeyValueFile.h"

namespace {

constexpr uid_t kNobody = 65534;

QString WriteFile(const QString &folder, const QByteArray &content, mode_t mode = 0600) {
  const QString path = QDir(folder).filePath(QStringLiteral("settings.conf"));
  testsupport::WriteFileBytes(path, content);
  EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  return path;
}

TEST(KeyValueFileTest, OnlyAFileOfThisAccountOrRootThatOthersCannotReachIsRead) {
  struct Case {
    const char *Name;
    mode_t FileMode;
    uid_t FileOwner;  // 0: root, -1: this account
    mode_t FolderMode;
    uid_t FolderOwner;
    bool ThroughLink;     // the path is a link, in a folder of its own, to the file
    const char *Refused;  // nullptr: read
  } cases[] = {
      {"private file", 0600, uid_t(-1), 0755, uid_t(-1), false, nullptr},
      {"root's file in root's folder", 0400, 0, 0755, 0, false, nullptr},
      {"through a link to a trusted file", 0600, uid_t(-1), 0755, uid_t(-1), true, nullptr},
      {"readable by the group", 0640, uid_t(-1), 0755, uid_t(-1), false, "0600"},
      {"writable by others", 0602, uid_t(-1), 0755, uid_t(-1), false, "0600"},
      {"file of another account", 0600, kNobody, 0755, uid_t(-1), false, "must belong"},
      {"folder of another account", 0600, uid_t(-1), 0755, kNobody, false, "its folder"},
      {"folder the group may write", 0600, uid_t(-1), 0775, uid_t(-1), false, "its folder"},
      {"folder everyone may write", 0600, uid_t(-1), 01777, uid_t(-1), false, "its folder"},
      {"link to a file of another account", 0600, kNobody, 0755, uid_t(-1), true, "reached through"},
  };
  for (const Case &c : cases) {
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("kv"));
    QString path = WriteFile(folder, "Key=secret\n", c.FileMode);
    const uid_t self = ::geteuid();
    if ((c.FileOwner != uid_t(-1) || c.FolderOwner != uid_t(-1)) && self != 0)
      GTEST_SKIP() << "giving files to other accounts needs root";
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.FileOwner == uid_t(-1) ? self : c.FileOwner,
                      gid_t(-1)),
              0)
        << c.Name;
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(),
                      c.FolderOwner == uid_t(-1) ? self : c.FolderOwner, gid_t(-1)),
              0)
        << c.Name;
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.FolderMode), 0) << c.Name;
    if (c.ThroughLink) {
      const QString link = QDir(testsupport::MakeTempFolder(QStringLiteral("kv"))).filePath("link.conf");
      ASSERT_TRUE(QFile::link(path, link)) << c.Name;
      path = link;
    }
    TKeyValueLines lines{{9, QStringLiteral("Old"), QStringLiteral("Kept"), "1"}};
    QString error;
    const TKeyValueRead read = ReadKeyValueFile(path, 1024, lines, error);
    if (!c.Refused) {
      EXPECT_EQ(read, TKeyValueRead::Read) << c.Name << ": " << error.toStdString();
      ASSERT_EQ(lines.size(), 1) << c.Name;
      EXPECT_EQ(lines[0].Value, QByteArray("secret")) << c.Name;
      continue;
    }
    EXPECT_EQ(read, TKeyValueRead::Refused) << c.Name;
    EXPECT_TRUE(error.contains(QLatin1String(c.Refused))) << c.Name << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(QFileInfo(path).fileName())) << c.Name << ": names the file";
    EXPECT_FALSE(error.contains(QLatin1String("secret'"))) << c.Name;
    EXPECT_EQ(lines.size(), 1) << c.Name << ": untouched";
    EXPECT_EQ(lines[0].Key, QStringLiteral("Kept")) << c.Name;
  }
}

TEST(KeyValueFileTest, MissingEmptyAndTooLargeFilesAndFolders) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("kv"));
  TKeyValueLines lines;
  QString error;
  EXPECT_EQ(ReadKeyValueFile(QDir(folder).filePath("missing.conf"), 1024, lines, error),
            TKeyValueRead::Missing);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(ReadKeyValueFile(folder, 1024, lines, error), TKeyValueRead::Damaged);
  EXPECT_EQ(error, QStringLiteral("The file '%1' is not read: it is no regular file").arg(folder));
  lines = {{9, QString(), QStringLiteral("Kept"), "1"}};
  EXPECT_EQ(ReadKeyValueFile(WriteFile(folder, QByteArray()), 1024, lines, error), TKeyValueRead::Read);
  EXPECT_TRUE(lines.isEmpty()) << "an empty file has no lines";
  const QString path = WriteFile(folder, QByteArray(101, 'x'));
  EXPECT_EQ(ReadKeyValueFile(path, 100, lines, error), TKeyValueRead::Damaged);
  EXPECT_TRUE(error.contains(QLatin1String("too large"))) << error.toStdString();
}

TEST(KeyValueFileTest, LinesSectionsAndComments) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("kv"));
  const QString path = WriteFile(
      folder,
      "# comment\r\n  ; indented comment\r\n\r\nTop = a b  \r\n[ First ]\n\tName==x=\nEmpty=\n[]=v\n"
      "[Second]\r\nName=\xc3\xa4\r\n");
  TKeyValueLines lines;
  QString error;
  ASSERT_EQ(ReadKeyValueFile(path, 1024, lines, error), TKeyValueRead::Read) << error.toStdString();
  const TKeyValueLines expected = {
      {4, QString(), QStringLiteral("Top"), " a b  "},
      {6, QStringLiteral("First"), QStringLiteral("Name"), "=x="},
      {7, QStringLiteral("First"), QStringLiteral("Empty"), ""},
      {8, QStringLiteral("First"), QStringLiteral("[]"), "v"},
      {10, QStringLiteral("Second"), QStringLiteral("Name"), "\xc3\xa4"},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].Number, expected[i].Number) << i;
    EXPECT_EQ(lines[i].Section, expected[i].Section) << i;
    EXPECT_EQ(lines[i].Key, expected[i].Key) << i;
    EXPECT_EQ(lines[i].Value, expected[i].Value) << i;
  }
  EXPECT_EQ(TrimmedEnd(" a b \t\r"), QByteArray(" a b"));
  EXPECT_EQ(TrimmedEnd("\xc3\xa0"), QByteArray("\xc3\xa0")) << "a byte of a character is no blank";
}

// What counts as a blank around a name (a byte-order mark, a no-break space, a carriage return) counts as
// one before a comment's or a section's mark too: a name is written back without its blanks, and must then
// read as the same name, never as a comment or a section.
TEST(KeyValueFileTest, BlanksBeforeACommentOrSectionMarkAreThoseAroundANameToo) {
  const struct {
    const char *Name;
    QByteArray Line;
    const char *Section;  // the section of the "Next=1" line after it
    const char *Key;      // nullptr: the line gives no setting
  } cases[] = {
      {"mark then ;", "\r\xEF\xBB\xBF\r;\r\xEF\xBBo=", "Top", nullptr},
      {"mark then #", "\xEF\xBB\xBF#k=v", "Top", nullptr},
      {"no-break space then ;", "\xC2\xA0;k=v", "Top", nullptr},
      {"mark then a section", " \xEF\xBB\xBF[Other]", "Other", nullptr},
      {"no-break space then a section", "\xC2\xA0[ Other ]\xC2\xA0", "Other", nullptr},
      {"mark then a key", " \xEF\xBB\xBFKey\xC2\xA0=v", "Top", "Key"},
      {"a key that opens a bracket", "\xEF\xBB\xBF[Key=v", "Top", "[Key"},
  };
  for (const auto &c : cases) {
    const QString path =
        WriteFile(testsupport::MakeTempFolder(QStringLiteral("kv")), "[Top]\n" + c.Line + "\nNext=1\n");
    TKeyValueLines lines;
    QString error;
    ASSERT_EQ(ReadKeyValueFile(path, 1024, lines, error), TKeyValueRead::Read)
        << c.Name << ": " << error.toStdString();
    ASSERT_EQ(lines.size(), c.Key ? 2 : 1) << c.Name;
    if (c.Key) {
      EXPECT_EQ(lines[0].Key, QString::fromUtf8(c.Key)) << c.Name;
      EXPECT_EQ(lines[0].Value, QByteArray("v")) << c.Name;
    }
    EXPECT_EQ(lines.last().Key, QStringLiteral("Next")) << c.Name;
    EXPECT_EQ(lines.last().Section, QString::fromUtf8(c.Section)) << c.Name;
  }
}

TEST(KeyValueFileTest, ALineThatIsNoneOfTheseDamagesTheFile) {
  const struct {
    const char *Name;
    QByteArray Content;
    const char *Line;
  } cases[] = {
      {"no =", "# c\nKey=a\nk3yv4lu3\n", "line 3"},
      {"empty key", "=k3yv4lu3\n", "line 1"},
      {"blank key", "  =k3yv4lu3\n", "line 1"},
      {"unclosed section", "[Tcp\nKey=k3yv4lu3\n", "line 1"},
  };
  for (const auto &c : cases) {
    const QString path = WriteFile(testsupport::MakeTempFolder(QStringLiteral("kv")), c.Content);
    TKeyValueLines lines{{9, QString(), QStringLiteral("Kept"), "1"}};
    QString error;
    EXPECT_EQ(ReadKeyValueFile(path, 1024, lines, error), TKeyValueRead::Damaged) << c.Name;
    EXPECT_TRUE(error.contains(QLatin1String(c.Line))) << c.Name << ": " << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("k3yv4lu3"))) << c.Name << ": a value is never quoted";
    EXPECT_EQ(lines.size(), 1) << c.Name;
  }
}

// A pipe in the place of a settings file (the secrets, the server's or the image tool's configuration) is
// refused by its name, without waiting for a writer.
TEST(KeyValueFileTest, APipeIsRefusedWithoutWaiting) {
  const QString path =
      testsupport::MakeTempFolder(QStringLiteral("kv-pipe")) + QStringLiteral("/settings.conf");
  ASSERT_TRUE(testsupport::MakePipe(path));
  TKeyValueLines lines = {{9, QString(), QStringLiteral("Kept"), "1"}};
  QString error;
  TKeyValueRead result = TKeyValueRead::Read;
  EXPECT_TRUE(testsupport::EndsWithoutWaitingOnPipe(
      path, [&] { result = ReadKeyValueFile(path, 1024, lines, error); }));
  EXPECT_EQ(result, TKeyValueRead::Damaged);
  EXPECT_EQ(error, QStringLiteral("The file '%1' is not read: it is no regular file").arg(path));
  EXPECT_EQ(lines.size(), 1);
}

}  // namespace
