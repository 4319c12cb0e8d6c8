// Files and folders of the shared helper library: listing by masks and attributes, deleting by masks and
// whole trees (links are removed, never followed), the in-use tests, the time stamp, shell links and the
// file-type registration.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "KTTools/KTToolsFiles.h"
#include "OsTestSupport.h"
#include "TestSupport.h"
#include "Tools/FileTools.h"
#include "Tools/MessageTools.h"
#include "os/DesktopEntry.h"
#include "os/FileSystem.h"
#include "os/FileTypes.h"
#include "os/Registry.h"
#include "rtl/Classes.h"

namespace {

using namespace KTTools;
using FileTools::FILE_ATTRIBUTE_DIRECTORY;
using FileTools::FILE_ATTRIBUTE_HIDDEN;

QStringList Sorted(const TStrings &list) {
  QStringList out;
  for (int i = 0; i < list.Count(); ++i) out.append(list[i]);
  out.sort();
  return out;
}

void Touch(const QString &path) {
  testsupport::WriteFileBytes(path, "x");
}

// Holds an exclusive lock on a file, as another program using it would.
class TFileLock {
 public:
  explicit TFileLock(const QString &path)
      : FFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(FFd, 0);
    EXPECT_EQ(::flock(FFd, LOCK_EX), 0);
  }
  ~TFileLock() { ::close(FFd); }

 private:
  int FFd;
};

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = testsupport::MakeTempFolder(QStringLiteral("files"));
    for (const char *name : {"Bramlind.exe", "ZeltAdmin.EXE", "zelt.dll", "readme.txt", ".hidden", "noext"})
      Touch(Folder + u'/' + QLatin1String(name));
    QDir().mkpath(Folder + QStringLiteral("/sub/deeper"));
    Touch(Folder + QStringLiteral("/sub/inner.exe"));
  }
  QString Folder;
};

TEST_F(FilesTest, ListingByMasksAndAttributes) {
  const struct {
    const char *Masks;
    uint32_t Required;
    uint32_t Excluded;
    QStringList Expected;
  } kCases[] = {
      {"*.exe;*.dll", 0, FILE_ATTRIBUTE_DIRECTORY, {"Bramlind.exe", "ZeltAdmin.EXE", "zelt.dll"}},
      {"*.*;*.exe",
       0,
       FILE_ATTRIBUTE_DIRECTORY,
       {".hidden", "Bramlind.exe", "ZeltAdmin.EXE", "noext", "readme.txt", "zelt.dll"}},
      {"*", FILE_ATTRIBUTE_DIRECTORY, 0, {"sub"}},
      {"*",
       0,
       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN,
       {"Bramlind.exe", "ZeltAdmin.EXE", "noext", "readme.txt", "zelt.dll"}},
      {"z?lt*", 0, 0, {"ZeltAdmin.EXE", "zelt.dll"}},
      {"*.none", 0, 0, {}},
      // A bit both required and excluded counts as required.
      {"*", FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY, {"sub"}},
  };
  for (const auto &c : kCases) {
    TStringList list;
    list.Add(QStringLiteral("stale"));
    const bool any = GetAllFilesInDir(list, Folder, QLatin1String(c.Masks), false, c.Required, c.Excluded);
    QStringList expected = c.Expected;
    expected.sort();
    EXPECT_EQ(Sorted(list), expected) << c.Masks;
    EXPECT_EQ(any, !expected.isEmpty()) << c.Masks;
  }
  TStringList full;
  ASSERT_TRUE(GetAllFilesInDir(full, Folder + u'/', QStringLiteral("*.dll"), true, 0, 0));
  EXPECT_EQ(full[0], Folder + QStringLiteral("/zelt.dll"));
}

// What the listing reads from the folder itself: a link counts as what it points to (a dangling one not at
// all), a file without write permission is read-only, names that differ only in case appear once, and a
// folder named through a link is listed.
TEST_F(FilesTest, ListingFollowsLinksAndReadsAttributesFromTheFolder) {
  ASSERT_EQ(::symlink("zelt.dll", QFile::encodeName(Folder + QStringLiteral("/link.dll")).constData()), 0);
  ASSERT_EQ(::symlink("sub", QFile::encodeName(Folder + QStringLiteral("/linkdir")).constData()), 0);
  ASSERT_EQ(::symlink("missing", QFile::encodeName(Folder + QStringLiteral("/dangling.dll")).constData()), 0);
  ASSERT_TRUE(QFile::setPermissions(Folder + QStringLiteral("/readme.txt"), QFile::ReadOwner));
  Touch(Folder + QStringLiteral("/ZELT.DLL"));
  const QString viaLink = Folder + QStringLiteral("/sub/outer");
  ASSERT_EQ(::symlink(QFile::encodeName(Folder).constData(), QFile::encodeName(viaLink).constData()), 0);
  const struct {
    const char *Name;
    QString Folder;
    const char *Masks;
    uint32_t Required;
    uint32_t Excluded;
    QStringList Expected;
  } kCases[] = {
      {"links to files are files", Folder, "link*", 0, FILE_ATTRIBUTE_DIRECTORY, {"link.dll"}},
      {"links to folders are folders", Folder, "*", FILE_ATTRIBUTE_DIRECTORY, 0, {"linkdir", "sub"}},
      {"read-only", Folder, "*", FileTools::FILE_ATTRIBUTE_READONLY, 0, {"readme.txt"}},
      {"through a linked folder", viaLink, "*.txt", 0, 0, {"readme.txt"}},
  };
  for (const auto &c : kCases) {
    TStringList list;
    const bool any = GetAllFilesInDir(list, c.Folder, QLatin1String(c.Masks), false, c.Required, c.Excluded);
    QStringList expected = c.Expected;
    expected.sort();
    EXPECT_EQ(Sorted(list), expected) << c.Name;
    EXPECT_EQ(any, !expected.isEmpty()) << c.Name;
  }
  // "zelt.dll" and "ZELT.DLL" once, and the link to it; not the dangling link.
  TStringList dlls;
  GetAllFilesInDir(dlls, Folder, QStringLiteral("*.dll"), false, 0, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(dlls.Count(), 2);
  EXPECT_TRUE(Sorted(dlls).contains(QStringLiteral("link.dll")));
  // Of the spellings, the first in the order of the names stays, beyond ASCII as well.
  EXPECT_TRUE(Sorted(dlls).contains(QStringLiteral("ZELT.DLL")));
  Touch(Folder + QStringLiteral("/\u00FCbung.txt"));
  Touch(Folder + QStringLiteral("/\u00DCBUNG.txt"));
  Touch(Folder + QStringLiteral("/\u00DCbung.txt"));
  TStringList umlauts;
  GetAllFilesInDir(umlauts, Folder, QStringLiteral("*bung.txt;*BUNG.txt"), false, 0, 0);
  EXPECT_EQ(Sorted(umlauts), QStringList{QStringLiteral("\u00DCBUNG.txt")});
  TStringList none;
  EXPECT_FALSE(GetAllFilesInDir(none, Folder + QStringLiteral("/missing"), QStringLiteral("*"), false, 0, 0));
  EXPECT_EQ(none.Count(), 0);
}

// The list's order is that of QString's comparison of the names (by UTF-16 units, a name before the longer
// ones it begins), whether the names share a long beginning or not; the statuses come in the same order; a
// name that is no text (not UTF-8) is listed as shown (\xNN); of names that differ only in case, in a
// folder of hundreds, the first in that order is listed.
TEST(FileListing, NamesComeInTheOrderOfTheirTextsWithTheirStatuses) {
  const struct {
    const char *Case;
    QStringList Names;  // created in this order, the n-th with n bytes
    QStringList Expected;
  } kCases[] = {
      {"a long shared beginning",
       {QStringLiteral("Module00010.dll"), QStringLiteral("Module0001"), QStringLiteral("Module00009.dll"),
        QStringLiteral("Module00001.exe"), QStringLiteral("Module"), QStringLiteral("Module00001.dll"),
        QStringLiteral("Module0000"), QStringLiteral("Module00001.dllx"), QStringLiteral("Module00001.dl")},
       {QStringLiteral("Module"), QStringLiteral("Module0000"), QStringLiteral("Module00001.dl"),
        QStringLiteral("Module00001.dll"), QStringLiteral("Module00001.dllx"),
        QStringLiteral("Module00001.exe"), QStringLiteral("Module00009.dll"), QStringLiteral("Module0001"),
        QStringLiteral("Module00010.dll")}},
      // A character beyond U+FFFF is a pair of surrogates, which come before U+E000 (in UTF-8 it is after).
      {"beyond ASCII",
       {QStringLiteral("x\uFF21"), QStringLiteral("x\U0001F600"), QStringLiteral("x\u00E9"),
        QStringLiteral("xZ"), QStringLiteral("x_"), QStringLiteral("x")},
       {QStringLiteral("x"), QStringLiteral("xZ"), QStringLiteral("x_"), QStringLiteral("x\u00E9"),
        QStringLiteral("x\U0001F600"), QStringLiteral("x\uFF21")}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Case);
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("order"));
    for (int i = 0; i < c.Names.size(); ++i)
      testsupport::WriteFileBytes(folder + u'/' + c.Names[i], QByteArray(i + 1, 'x'));
    TStringList list;
    QList<TFileEntryInfo> listed;
    ASSERT_TRUE(GetAllFilesInDir(list, folder, QStringLiteral("*"), false, 0, 0, &listed));
    EXPECT_EQ(list.ToStringList(), c.Expected);
    ASSERT_EQ(listed.size(), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
      EXPECT_EQ(listed[i].Name, list[i]);
      EXPECT_EQ(listed[i].Size, c.Names.indexOf(list[i]) + 1) << list[i].toStdString();
    }
  }

  const QString folder = testsupport::MakeTempFolder(QStringLiteral("spellings"));
  const QByteArray raw = QFile::encodeName(folder) + "/bad\xFF.dll";
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // Up to three spellings of each name; the one that stays is the first in the order of the names:
  // "FILE007.TXT" before "file007.TXT" before "file007.txt".
  QStringList expected{QStringLiteral("bad\\xFF.dll")};
  for (int i = 0; i < 300; ++i) {
    const QString name = QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0'));
    const QString upper = name.toUpper(), upperExtension = name.left(8) + name.mid(8).toUpper();
    Touch(folder + u'/' + name);
    if (i % 3 == 0) Touch(folder + u'/' + upper);
    if (i % 5 == 0) Touch(folder + u'/' + upperExtension);
    expected << (i % 3 == 0 ? upper : i % 5 == 0 ? upperExtension : name);
  }
  std::sort(expected.begin(), expected.end());
  TStringList list;
  QList<TFileEntryInfo> listed;
  ASSERT_TRUE(GetAllFilesInDir(list, folder, QStringLiteral("*"), true, 0, 0, &listed));
  ASSERT_EQ(list.Count(), expected.size());
  ASSERT_EQ(listed.size(), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list[i], folder + u'/' + expected[i]);
    EXPECT_EQ(listed[i].NameIsText, i != expected.indexOf(QStringLiteral("bad\\xFF.dll")));
  }
}

TEST_F(FilesTest, DeletingByMasksLeavesOthersAndSubfolders) {
  ASSERT_TRUE(QFile::setPermissions(Folder + QStringLiteral("/Bramlind.exe"), QFile::ReadOwner));
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  EXPECT_TRUE(DeleteFilesInDir(Folder, QStringLiteral("*.exe;*.dll"), QStringLiteral("title"), QString()));
  EXPECT_TRUE(box.Requests().empty());
  TStringList left;
  GetAllFilesInDir(left, Folder, QStringLiteral("*"), false, 0, 0);
  EXPECT_EQ(Sorted(left), (QStringList{QStringLiteral(".hidden"), QStringLiteral("noext"),
                                       QStringLiteral("readme.txt"), QStringLiteral("sub")}));
  EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/sub/inner.exe")));
}

// A name that is no text (not UTF-8) cannot be named through the platform's names: emptying the folder
// leaves that file as it is and is no failure; a name with a line break in it is text and goes.
TEST_F(FilesTest, EmptyingAFolderLeavesANameThatIsNoText) {
  const QByteArray raw = QFile::encodeName(Folder) + "/bad\xFF.dll";
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  Touch(Folder + QStringLiteral("/two\nlines.dll"));
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  TStringList failures;
  EXPECT_TRUE(DeleteFilesInDir(Folder, QStringLiteral("*"), QString(), QString(), &failures))
      << failures.Text().toStdString();
  EXPECT_TRUE(box.Requests().empty());
  EXPECT_EQ(::access(raw.constData(), F_OK), 0) << "the file whose name is no text stays";
  EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/two\nlines.dll")));
  EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Bramlind.exe")));
}

// A file nobody may delete, root included (the immutable attribute); skips when the file system or the
// process cannot set it. The attribute is cleared again when the test ends.
class TUndeletableFile {
 public:
  explicit TUndeletableFile(const QString &path) : FPath(path) {
    const ostest::TToolRun run = ostest::RunTool(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    FSet = run.Found && run.ExitCode == 0;
  }
  ~TUndeletableFile() {
    if (FSet) ostest::RunTool(QStringLiteral("chattr"), {QStringLiteral("-i"), FPath});
  }
  bool IsSet() const { return FSet; }

 private:
  QString FPath;
  bool FSet = false;
};

TEST_F(FilesTest, FilesThatStayAreReportedAndTheRestIsDeleted) {
  const QString stuck = Folder + QStringLiteral("/zelt.dll");
  TUndeletableFile undeletable(stuck);
  if (!undeletable.IsSet()) GTEST_SKIP() << "the immutable attribute cannot be set here";
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  EXPECT_FALSE(
      DeleteFilesInDir(Folder, QStringLiteral("*.exe;*.dll"), QString(), QStringLiteral("%1 bleibt")));
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Text, stuck + QStringLiteral(" bleibt"));
  EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Bramlind.exe")));
  EXPECT_FALSE(DeleteFilesInDir(Folder, QStringLiteral("*.dll"), QString(), QString()));
  ASSERT_EQ(box.Requests().size(), 2u);
  EXPECT_EQ(
      box.Requests()[1].Text,
      QStringLiteral("Kann Datei %1 nicht l(oe)schen!\nBitte ggf. Schreibschutz entfernen!").arg(stuck));

  TStringList failures;
  EXPECT_FALSE(DeleteDirTree(Folder, &failures, false));
  EXPECT_EQ(Sorted(failures), (QStringList{Folder, stuck}));
  EXPECT_TRUE(QFileInfo::exists(stuck));
  EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/sub"))) << "deletion goes on after a failure";
}

TEST_F(FilesTest, DeletingATreeRemovesLinksNotTheirTargets) {
  const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside"));
  Touch(outside + QStringLiteral("/precious.txt"));
  ASSERT_TRUE(QFile::link(outside, Folder + QStringLiteral("/sub/link-to-folder")));
  ASSERT_TRUE(
      QFile::link(outside + QStringLiteral("/precious.txt"), Folder + QStringLiteral("/link-to-file")));
  ASSERT_TRUE(
      QFile::setPermissions(Folder + QStringLiteral("/sub/deeper"), QFile::ReadOwner | QFile::ExeOwner));
  TStringList failures;
  EXPECT_TRUE(DeleteDirTree(Folder, &failures, false)) << Sorted(failures).join(u',').toStdString();
  EXPECT_EQ(failures.Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(Folder));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
  EXPECT_TRUE(DeleteDirTree(Folder, nullptr, false)) << "a missing folder counts as done";

  // A link in the place of the folder itself is removed as a link.
  const QString linkFolder = testsupport::MakeTempFolder(QStringLiteral("lf")) + QStringLiteral("/tree");
  ASSERT_TRUE(QFile::link(outside, linkFolder));
  EXPECT_TRUE(DeleteDirTree(linkFolder, nullptr, false));
  EXPECT_FALSE(QFileInfo(linkFolder).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

TEST_F(FilesTest, EmptyingAFolderRemovesLinksNeverWhatTheyPointTo) {
  const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside"));
  Touch(outside + QStringLiteral("/precious.txt"));
  ASSERT_TRUE(QFile::setPermissions(outside + QStringLiteral("/precious.txt"), QFile::ReadOwner));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), Folder + QStringLiteral("/file.dll")));
  ASSERT_TRUE(QFile::link(outside, Folder + QStringLiteral("/folder.dll")));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/gone"), Folder + QStringLiteral("/dangling.dll")));
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  EXPECT_TRUE(DeleteFilesInDir(Folder, QStringLiteral("*"), QString(), QString()));
  EXPECT_TRUE(box.Requests().empty());
  TStringList left;
  GetAllFilesInDir(left, Folder, QStringLiteral("*"), false, 0, 0);
  EXPECT_EQ(Sorted(left), QStringList{QStringLiteral("sub")});
  EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("precious.txt")});
  EXPECT_EQ(QFile::permissions(outside + QStringLiteral("/precious.txt")) & QFile::WriteOwner, 0);
  EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/gone")));
}

TEST_F(FilesTest, CheckingATreeWithALockedFileDeletesNothing) {
  const QString locked = Folder + QStringLiteral("/sub/inner.exe");
  TFileLock lock(locked);
  TStringList failures;
  EXPECT_FALSE(DeleteDirTree(Folder, &failures, true));
  EXPECT_EQ(Sorted(failures), QStringList{locked});
  EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/Bramlind.exe")));
  EXPECT_TRUE(QFileInfo::exists(locked));
  EXPECT_FALSE(IsFileNotInUse(locked));
  EXPECT_TRUE(IsFileNotInUse(Folder + QStringLiteral("/Bramlind.exe")));
  EXPECT_TRUE(IsFileNotInUse(Folder + QStringLiteral("/missing")));
}

TEST_F(FilesTest, ForcedDeletionAndCopy) {
  EXPECT_TRUE(DeleteFileForced(Folder + QStringLiteral("/missing")));
  EXPECT_FALSE(DeleteFileForced(Folder + QStringLiteral("/sub")));
  ASSERT_TRUE(QFile::setPermissions(Folder + QStringLiteral("/noext"), QFile::ReadOwner));
  EXPECT_TRUE(DeleteFileForced(Folder + QStringLiteral("/noext")));
  EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/noext")));
  EXPECT_TRUE(
      CopyFileSimple(Folder + QStringLiteral("/zelt.dll"), Folder + QStringLiteral("/copy.dll"), true));
  EXPECT_FALSE(
      CopyFileSimple(Folder + QStringLiteral("/zelt.dll"), Folder + QStringLiteral("/copy.dll"), true));
  EXPECT_TRUE(
      CopyFileSimple(Folder + QStringLiteral("/readme.txt"), Folder + QStringLiteral("/copy.dll"), false));
}

TEST(FileNames, BaseNamesAndVolumes) {
  const struct {
    const char *Path;
    const char *Base;
  } kCases[] = {{"/opt/a/Bramlind.exe", "Bramlind"},
                {"archive.tar.gz", "archive.tar"},
                {"/a/noext", "noext"},
                {"/a.b/c", "c"}};
  for (const auto &c : kCases)
    EXPECT_EQ(ExtractFileBaseName(QLatin1String(c.Path)), QLatin1String(c.Base)) << c.Path;
  EXPECT_FALSE(GetVolumeFileSystem(testsupport::TestRoot()).isEmpty());
  EXPECT_FALSE(GetVolumeFileSystem(testsupport::TestRoot() + QStringLiteral("/not/yet/there")).isEmpty());
}

TEST(FileTimes, StampCountsUnitsOfTheWriteTime) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("stamp"));
  EXPECT_EQ(GetFileTimeStamp(folder + QStringLiteral("/missing")), kNoFileTimeStamp);
  const QString a = folder + QStringLiteral("/a");
  const QString b = folder + QStringLiteral("/b");
  Touch(a);
  Touch(b);
  ASSERT_NO_FATAL_FAILURE(testsupport::SetWriteTime(a, 1700000000));
  ASSERT_NO_FATAL_FAILURE(testsupport::SetWriteTime(b, 1700000000 + 3600));
  if (GetVolumeFileSystem(folder).startsWith(QLatin1String("FAT")))
    GTEST_SKIP() << "FAT adds the summer hour";
  // (1700000000 + 11644473600) * 2048 / 3600 - 7000000000, in whole units.
  EXPECT_EQ(GetFileTimeStamp(a), 591522759.0);
  EXPECT_EQ(GetFileTimeStamp(b) - GetFileTimeStamp(a), 2048.0);
  FILETIME time;
  ASSERT_TRUE(GetFileWriteTime(a, time));
  EXPECT_EQ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime,
            (1700000000ull + 11644473600ull) * 10000000ull);
}

TEST(ShellLinkFiles, LinksAreWrittenAndFailuresShownUnlessSilent) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("lnk"));
  const QString target = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ZeltAdmin.exe");
  ASSERT_TRUE(CreateShellLink(target, QStringLiteral("-a \"b c\""), folder + QStringLiteral("/ZeltAdmin.lnk"),
                              QStringLiteral("Bramlind - Anwenderverwaltung"),
                              QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"), 5, true, 0, QString()));
  EXPECT_EQ(GetShellLinkFileName(folder + QStringLiteral("/ZeltAdmin.lnk")),
            folder + QStringLiteral("/ZeltAdmin.desktop"));
  TShellLink link;
  ASSERT_TRUE(ReadShellLink(folder + QStringLiteral("/ZeltAdmin.lnk"), &link));
  EXPECT_EQ(link.Target, target);
  EXPECT_EQ(link.Arguments, (QStringList{QStringLiteral("-a"), QStringLiteral("b c")}));
  EXPECT_EQ(link.IconFile, target) << "an empty icon file means the target";

  // A web link takes its icon from its target, which an entry cannot name: it is left out.
  ASSERT_TRUE(CreateShellLink(QStringLiteral("https://www.example.com/"), QString(),
                              folder + QStringLiteral("/Bramlind im Internet.lnk"),
                              QStringLiteral("Bramlind Internetseite besuchen"), QString(), 5, true, 0,
                              QString()));
  ASSERT_TRUE(ReadShellLink(folder + QStringLiteral("/Bramlind im Internet.lnk"), &link));
  EXPECT_EQ(link.Target, QStringLiteral("https://www.example.com/"));
  EXPECT_EQ(link.IconFile, QString());
  const ostest::TToolRun validate =
      ostest::RunTool(QStringLiteral("desktop-file-validate"),
                      {GetShellLinkFileName(folder + QStringLiteral("/Bramlind im Internet.lnk"))});
  if (validate.Found) {
    EXPECT_EQ(validate.ExitCode, 0) << validate.Output.toStdString();
  }

  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  const QString unwritable = folder + QStringLiteral("/no/such/folder/x.lnk");
  EXPECT_FALSE(CreateShellLink(target, QString(), unwritable, QString(), QString(), 5, true, 0, QString()));
  EXPECT_TRUE(box.Requests().empty());
  EXPECT_FALSE(CreateShellLink(target, QString(), unwritable, QString(), QString(), 5, false, 0, QString()));
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Text, QStringLiteral("Couldn't create shortcut"));
  EXPECT_EQ(box.Requests()[0].Flags & MessageTools::MB_ICONMASK, MessageTools::MB_ICONERROR);
}

TEST(ShellLinkFiles, ADescriptionTheLinkCannotHoldIsPassedOverAndShownUnlessSilent) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("lnkdesc"));
  const QString target = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ZeltStat.exe");
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  for (const bool silent : {true, false}) {
    const QString linkFile = folder + (silent ? QStringLiteral("/silent.lnk") : QStringLiteral("/shown.lnk"));
    ASSERT_TRUE(CreateShellLink(target, QString(), linkFile, QStringLiteral("Bramlind\x01Statistik"), folder,
                                5, silent, 0, QString()));
    TShellLink link;
    ASSERT_TRUE(ReadShellLink(linkFile, &link));
    EXPECT_EQ(link.Target, target);
    EXPECT_EQ(link.Description, QString());
  }
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Text, QStringLiteral("Couldn't execute SetDescription"));
  EXPECT_EQ(box.Requests()[0].Flags & MessageTools::MB_ICONMASK, MessageTools::MB_ICONERROR);
}

QString ClassesRootValue(const QString &key) {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  return reg.OpenKeyReadOnly(key) ? reg.ReadString(QString()) : QStringLiteral("<missing>");
}

ino_t InodeOf(const QString &path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileAssociations, RegisteredOnceAndRepairedWhenIncomplete) {
  const QString program = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ZeltView.exe");
  const QString quoted = u'"' + program + u'"';
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".abcdefghijkl"), program, QStringLiteral("Bilddatei"),
                                      QString()));
  EXPECT_EQ(ClassesRootValue(QStringLiteral("\\.abcdefghijkl")), QStringLiteral("abcdefghijfile"));
  EXPECT_EQ(ClassesRootValue(QStringLiteral("\\abcdefghijfile")), QStringLiteral("Bilddatei"));
  EXPECT_EQ(ClassesRootValue(QStringLiteral("\\abcdefghijfile\\shell\\open\\command")),
            quoted + QStringLiteral(" \"%1\""));
  EXPECT_TRUE(IsFileAssociated(QStringLiteral(".abcdefghijkl"), quoted, QStringLiteral("abcdefghijfile")));
  EXPECT_FALSE(IsFileAssociated(QStringLiteral(".abcdefghijkl"), program, QStringLiteral("abcdefghijfile")));
  EXPECT_FALSE(IsFileAssociated(QStringLiteral(".abcdefghijkl"), quoted, QStringLiteral("ABCDEFGHIJfile")))
      << "the class name compares exactly";

  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\.abcdefghijkl")));
  const QString valuesFile = RegKeyValuesFile(reg.CurrentKey());
  const ino_t before = InodeOf(valuesFile);
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".abcdefghijkl"), quoted, QString(), QString()));
  EXPECT_EQ(InodeOf(valuesFile), before) << "in place: nothing written";
  ASSERT_TRUE(RegisterFileAssociation(QStringLiteral(".abcdefghijkl"), program, QString(), QString()));
  EXPECT_NE(InodeOf(valuesFile), before) << "unquoted: written again";

  // The desktop side missing makes the registration incomplete, and registering again repairs it.
  ASSERT_TRUE(QFile::remove(MimePackagePath(QStringLiteral("abcdefghijfile"))));
  EXPECT_FALSE(IsFileAssociated(QStringLiteral(".abcdefghijkl"), quoted, QStringLiteral("abcdefghijfile")));
  EXPECT_TRUE(RegisterFileAssociation(QStringLiteral(".abcdefghijkl"), quoted, QString(), QString()));
  EXPECT_TRUE(QFileInfo::exists(MimePackagePath(QStringLiteral("abcdefghijfile"))));
}

TEST(FileAssociations, AnExtensionTheDesktopCannotTakeIsNotRegistered) {
  EXPECT_FALSE(RegisterFileAssociation(QStringLiteral(".a b*"), QStringLiteral("/opt/x/p.exe"), QString(),
                                       QStringLiteral("weird")));
}

}  // namespace
