// What the set-up weighs before it touches the install folder (the file system's blocks and files, old
// files that cannot be removed, names the file system cannot take) and how the new files take the old ones'
// places: a run that fails or is killed at any step leaves the old files whole or, finished by the next
// run, the new ones.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "PipeSupport.h"
#include "TestSupport.h"
#include "ZeltClientSetup/ClientFiles.h"
#include "os/FileSystem.h"
#include "rtl/LineText.h"
#include "zip/ZipForge.h"

using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// A small file system of its own (tmpfs with the given options) mounted on a fresh folder below the test
// root, unmounted at the end. Mounting needs root; Mounted() tells whether it worked.
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(const char *options) : FPath(MakeTempFolder(QStringLiteral("smallfs"))) {
    FMounted = ::mount("tmpfs", QFile::encodeName(FPath).constData(), "tmpfs", 0, options) == 0;
  }
  ~TSmallFileSystem() {
    if (!FMounted) return;
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-R"), QStringLiteral("-i"), FPath});
    ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem &) = delete;
  TSmallFileSystem &operator=(const TSmallFileSystem &) = delete;
  bool Mounted() const { return FMounted; }
  QString Folder() const { return FPath + QLatin1Char('/'); }

 private:
  QString FPath;
  bool FMounted = false;
};

bool MakeImmutable(const QString &path) {
  return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
}

QList<TClientImageFile> ImageOf(int count, int64_t size, const QString &prefix = QStringLiteral("n")) {
  QList<TClientImageFile> files;
  for (int i = 0; i < count; ++i) files.append({QStringLiteral("%1%2.dll").arg(prefix).arg(i), size});
  return files;
}

}  // namespace

// The fit is weighed in the file system's blocks and files; an old file that cannot be removed frees
// nothing. Each case makes its own small file system.
TEST(ClientImageFit, CountsWhatTheFileSystemCounts) {
  const struct {
    const char *label;
    const char *options;
    int oldFiles;
    int64_t oldSize;
    bool oldImmutable;  // the first old file
    int newFiles;
    int64_t newSize;
    const char *refused;  // a part of the refusal; nullptr when the image fits
    bool oldAndNewFit;
    bool oldLinkedOutside = false;  // the first old file has a second name outside the install folder
  } cases[] = {
      // 100 bytes of new files fit by bytes, but each takes a block of its own.
      {"too few blocks", "size=256k,nr_inodes=1000", 11, 1, false, 100, 1, "nicht genug Platz", false},
      {"too few files", "size=4m,nr_inodes=60", 11, 1, false, 100, 1, "nicht genug Dateien", false},
      // The old file would free 40 blocks, but it cannot be removed.
      {"an old file that cannot be removed", "size=256k", 1, 40 * 4096, true, 1, 30 * 4096,
       "nicht genug Platz", false},
      {"only once the old files are gone", "size=256k", 1, 40 * 4096, false, 1, 30 * 4096, nullptr, false},
      {"old and new together", "size=4m", 11, 1, false, 100, 1, nullptr, true},
      // 256 blocks, 100 of them the old file's: 230 blocks of new files fit only in all the space the old
      // one gives back, 300 blocks fit in no way.
      {"nine tenths of what is free once the old file is gone", "size=1m", 1, 100 * 4096, false, 1,
       230 * 4096, nullptr, false},
      {"a sixth more than the whole file system", "size=1m", 1, 100 * 4096, false, 1, 300 * 4096,
       "nicht genug Platz", false},
      // Removing one of two names of a file frees none of its blocks.
      {"an old file with a second name elsewhere", "size=1m", 1, 100 * 4096, false, 1, 230 * 4096,
       "nicht genug Platz", false, true},
      // 16384 free blocks; a file of 16372 blocks needs 17 more that map its blocks (past the 12 an inode
      // maps itself), besides the journal's and the names': its data alone would fit.
      {"a large file's blocks that map its blocks", "size=64m", 0, 0, false, 1, (16384 - 12) * 4096,
       "nicht genug Platz", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const TSmallFileSystem fs(c.options);
    if (!fs.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    const QString folder = fs.Folder() + QStringLiteral("client/");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < c.oldFiles; ++i)
      WriteFileBytes(folder + QStringLiteral("old%1.dll").arg(i), QByteArray(c.oldSize, 'o'));
    if (c.oldImmutable && !MakeImmutable(folder + QStringLiteral("old0.dll")))
      GTEST_SKIP() << "files cannot be made immutable here";
    if (c.oldLinkedOutside) {
      ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("old0.dll")).constData(),
                       QFile::encodeName(fs.Folder() + QStringLiteral("elsewhere.dll")).constData()),
                0);
    }
    const TClientImageFit fit = CheckClientImageFits(folder, ImageOf(c.newFiles, c.newSize));
    if (c.refused) {
      EXPECT_TRUE(fit.Refused.contains(QString::fromUtf8(c.refused))) << fit.Refused.toStdString();
    } else {
      EXPECT_TRUE(fit.Refused.isEmpty()) << fit.Refused.toStdString();
    }
    EXPECT_EQ(fit.OldAndNewFit, c.oldAndNewFit);
    EXPECT_EQ(fit.Stuck, c.oldImmutable ? QStringList{QStringLiteral("old0.dll")} : QStringList{});
  }
}

// One rule for the image tool and the unpacking: no part of a name past 255 bytes of UTF-8, no path past
// the system's limit below the install folder.
TEST(ClientImageFit, NamesTheFileSystemCannotTakeAreRefusedByName) {
  const QString folder = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/");
  const QString deep = QLatin1Char('/') + QString(3900, QLatin1Char('d')) + QLatin1Char('/');
  const struct {
    const char *label;
    QString name;
    QString folder;
    TClientNameFault fault;
  } cases[] = {
      {"255 bytes", QString(251, QLatin1Char('a')) + QStringLiteral(".dll"), folder, TClientNameFault::None},
      {"256 bytes", QString(252, QLatin1Char('a')) + QStringLiteral(".dll"), folder,
       TClientNameFault::NameTooLong},
      {"128 two-byte letters", QString(128, QChar(0xE4)), folder, TClientNameFault::NameTooLong},
      {"127 two-byte letters", QString(127, QChar(0xE4)), folder, TClientNameFault::None},
      {"a folder part too long", QString(256, QLatin1Char('f')) + QStringLiteral("/a.dll"), folder,
       TClientNameFault::NameTooLong},
      {"a path past the limit", QString(200, QLatin1Char('p')), deep, TClientNameFault::PathTooLong},
      {"a path at the limit", QString(4095 - deep.size(), QLatin1Char('p')), deep, TClientNameFault::None},
      // Neither the journal, a line per file, nor the disk keeps these as they are.
      {"a line break", QStringLiteral("a\nb.dll"), folder, TClientNameFault::ControlCharacters},
      {"a carriage return", QStringLiteral("a.dll\r"), folder, TClientNameFault::ControlCharacters},
      {"a tab", QStringLiteral("a\tb.dll"), folder, TClientNameFault::ControlCharacters},
      {"a NUL", QStringLiteral("a") + QChar(0) + QStringLiteral(".dll"), folder,
       TClientNameFault::ControlCharacters},
      {"a line break in a folder part", QStringLiteral("sub\n/a.dll"), folder,
       TClientNameFault::ControlCharacters},
      {"half of a surrogate pair", QStringLiteral("a") + QChar(0xDC00) + QStringLiteral(".dll"), folder,
       TClientNameFault::ControlCharacters},
      {"a whole surrogate pair", QStringLiteral("a\U0001F600.dll"), folder, TClientNameFault::None},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ClientFileNameFault(c.name, c.folder), c.fault);
    const QString refusal = ClientFileNameRefusal(c.folder, c.name);
    EXPECT_EQ(refusal.isEmpty(), c.fault == TClientNameFault::None);
    if (!refusal.isEmpty()) {
      // Named on one line, each control character shown.
      EXPECT_TRUE(refusal.contains(ShownSingleLine(c.name))) << refusal.toStdString();
      EXPECT_FALSE(refusal.contains(u'\n')) << refusal.toStdString();
    }
  }
  // The image tool holds every file to the same rule before it stores anything.
  EXPECT_TRUE(ClientFileFault(QString(256, QLatin1Char('t')), true, QStringLiteral("file"))
                  .contains(QStringLiteral("longer than the 255 bytes")));
  EXPECT_EQ(ClientFileFault(QString(255, QLatin1Char('t')), true, QStringLiteral("file")), QString());
  // The set-up refuses such an image before it touches the folder.
  const QString install = MakeTempFolder(QStringLiteral("names")) + QLatin1Char('/');
  WriteFileBytes(install + QStringLiteral("old.dll"), "old");
  const QString tooLong = QString(256, QLatin1Char('x'));
  const TClientImageFit fit = CheckClientImageFits(install, {{QStringLiteral("a.dll"), 1}, {tooLong, 1}});
  EXPECT_TRUE(fit.Refused.contains(tooLong)) << fit.Refused.toStdString();
}

// The new files wait under temporary names; the journal makes the swap one the next run can finish. A run
// that fails (an error at the step) or is killed (SIGKILL at the step) leaves the old files whole when it
// ends before the journal is durable; after that the next run finishes it, and the new files are whole.
TEST(ClientFolderSwap, ARunEndedAtAnyStepLeavesTheOldOrTheNewFilesWhole) {
  const QStringList oldFiles{QStringLiteral("a.dll=old a"), QStringLiteral("b.dll=old b"),
                             QStringLiteral("gone.dll=old gone"), QStringLiteral("stuck.dll=stays")};
  const QStringList newFiles{QStringLiteral("a.dll=new a"), QStringLiteral("c.exe=new c"),
                             QStringLiteral("d.dll=new d"), QStringLiteral("stuck.dll=stays")};
  const struct {
    TClientSwapStep step;
    int index;
    bool oldWhole;
  } steps[] = {{TClientSwapStep::Journal, 0, true}, {TClientSwapStep::Rename, 0, false},
               {TClientSwapStep::Rename, 2, false}, {TClientSwapStep::Remove, 0, false},
               {TClientSwapStep::Remove, 1, false}, {TClientSwapStep::Done, 0, false}};
  for (const bool killed : {false, true}) {
    for (const auto &s : steps) {
      SCOPED_TRACE(testing::Message()
                   << (killed ? "killed" : "failed") << " at step " << int(s.step) << "/" << s.index);
      const QString folder = MakeTempFolder(QStringLiteral("swap")) + QLatin1Char('/');
      for (const QString &file : oldFiles)
        WriteFileBytes(folder + file.section(QLatin1Char('='), 0, 0),
                       file.section(QLatin1Char('='), 1).toLatin1());
      // What the unpacking leaves: each new file under a temporary name of its own.
      QList<QPair<QString, QString>> renames;
      for (const QString &file : newFiles.mid(0, 3)) {
        const QString temp = TZipForge::NewTemporaryName();
        WriteFileBytes(folder + temp, file.section(QLatin1Char('='), 1).toLatin1());
        renames.append({temp, file.section(QLatin1Char('='), 0, 0)});
      }
      const TClientSwapFault fault = [&s, killed](TClientSwapStep step, int index) {
        if (step != s.step || index != s.index) return;
        if (killed) ::kill(::getpid(), SIGKILL);
        throw Exception(QStringLiteral("injected"));
      };
      const auto swap = [&] {
        WriteClientUpdateJournal(folder, renames, {QStringLiteral("stuck.dll")}, fault);
        const QString unfinished = FinishClientUpdate(folder, fault);
        if (!unfinished.isEmpty()) throw Exception(unfinished);
      };
      if (killed) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          try {
            swap();
          } catch (...) {
          }
          std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run was not ended at the step";
      } else {
        EXPECT_THROW(swap(), Exception);
      }
      // A run ended at a removal had put every new file in its place before the first old file went (and,
      // ended at the first removal, still holds every old one).
      if (s.step == TClientSwapStep::Remove) {
        const QStringList left = FolderFiles(folder);
        QStringList expected = newFiles;
        if (s.index == 0) expected << oldFiles.mid(1, 2);
        for (const QString &file : expected) {
          EXPECT_TRUE(left.contains(file)) << file.toStdString();
        }
      }
      // The next run finds the folder as this one left it and finishes or clears what it began.
      EXPECT_EQ(FinishClientUpdate(folder), QString());
      EXPECT_EQ(FolderFiles(folder), s.oldWhole ? oldFiles : newFiles);
    }
  }
}

// Old files whose names the journal cannot hold as a line of text (a line break, a name that is no text)
// are no client files' and stay where they are: a line break cannot make the journal remove a new file,
// and neither name counts as an old file that cannot be removed.
TEST(ClientFolderSwap, AnOldFileWhoseNameIsNoLineOfTextStaysAndTheNewFilesAreWhole) {
  const QString folder = MakeTempFolder(QStringLiteral("odd-names")) + QLatin1Char('/');
  WriteFileBytes(folder + QStringLiteral("a.dll"), "old a");
  WriteFileBytes(folder + QStringLiteral("gone.dll"), "old gone");
  const QString lineBreak = QStringLiteral("x\nD a.dll");
  WriteFileBytes(folder + lineBreak, "odd");
  const QByteArray noText = QFile::encodeName(folder) + "bad\xFF.dll";
  const int fd = ::open(noText.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);

  const TClientImageFit fit = CheckClientImageFits(folder, ImageOf(1, 10, QStringLiteral("a")));
  EXPECT_TRUE(fit.Refused.isEmpty()) << fit.Refused.toStdString();
  EXPECT_EQ(fit.Stuck, QStringList{}) << "neither name is an old file that cannot be removed";

  const QString temp = TZipForge::NewTemporaryName();
  WriteFileBytes(folder + temp, "new a");
  WriteClientUpdateJournal(folder, {{temp, QStringLiteral("a.dll")}}, {});
  EXPECT_EQ(FinishClientUpdate(folder), QString());
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("a.dll")), QByteArray("new a"));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("gone.dll")));
  EXPECT_EQ(ReadFileBytes(folder + lineBreak), QByteArray("odd"));
  EXPECT_EQ(::access(noText.constData(), F_OK), 0);
}

namespace {

// What stands directly in the folder, hidden names too, files with their content: "name=content" for a
// file, "name/" for a folder, "name@" for a link, "name|" for anything else.
QStringList FolderEntries(const QString &folder) {
  QStringList entries;
  for (const QFileInfo &info :
       QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (info.isSymLink())
      entries << info.fileName() + QLatin1Char('@');
    else if (info.isDir())
      entries << info.fileName() + QLatin1Char('/');
    else if (struct stat st{};
             ::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      entries << info.fileName() + QLatin1Char('|');  // never opened: a pipe would wait
    else
      entries << info.fileName() + QLatin1Char('=') + QString::fromLatin1(ReadFileBytes(info.filePath()));
  }
  entries.sort();
  return entries;
}

// Every file below the folder with its content, for "nothing outside was touched".
QStringList TreeFiles(const QString &folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files << path + QLatin1Char('=') + QString::fromLatin1(ReadFileBytes(path));
  }
  files.sort();
  return files;
}

}  // namespace

// The journal lies in a folder every account of the users group may write into: whatever stands at its
// name, the next run ends in order. What cannot be read as a journal (no file, a link, past 16 MiB, no
// text) is set aside unread and removed; of a journal that can be read, each line the set-up never writes
// (a name out of the folder or through a link, a folder, a source that is none of its temporary files, a
// line cut off) is skipped and the others are done. Nothing outside the folder is touched, and no
// temporary name stays.
TEST(ClientFolderSwap, WhatStandsAtTheJournalsNameNeverStopsTheNextRun) {
  enum TKind { File, Pipe, LinkToOutside, Folder };
  // A journal of the given size: one line to do, and one long line of no kind the set-up writes.
  const auto ofSize = [](qsizetype size) {
    const QByteArray line = "R .~zfT1\ta.dll\n";
    return line + 'X' + QByteArray(size - line.size() - 2, 'x') + '\n';
  };
  const QStringList old{QStringLiteral("a.dll=old a"), QStringLiteral("b.dll=old b")};
  const QStringList renamed{QStringLiteral("a.dll=new a"), QStringLiteral("b.dll=old b")};
  const QString outsideFile = QStringLiteral("keep.dll");
  const struct {
    const char *label;
    TKind kind;
    QByteArray journal;
    QStringList files;  // the folder's files afterwards
    bool linkStays = true;
  } cases[] = {
      {"the eight bytes of no line the set-up writes", File, "R hello\n", old},
      {"a journal cut before a tab", File, "R .~zfT1", old},
      {"a journal cut after its tag", File, "R .~zfT1\ta.dll\nR ", renamed},
      {"a journal cut in its last line",
       File,
       "R .~zfT1\ta.dll\nD b.dll\nD gon",
       {QStringLiteral("a.dll=new a")}},
      {"a rename whose source is no temporary file", File, "R b.dll\ta.dll\n", old},
      {"a rename out of the folder", File, "R .~zfT1\t../outside/keep.dll\n", old},
      {"a rename through a link", File, "R .~zfT1\tlink/keep.dll\n", old},
      {"a rename onto a folder", File, "R .~zfT1\tsub\nD b.dll\n", {QStringLiteral("a.dll=old a")}},
      {"a rename onto the journal's name", File, "R .~zfT1\t.~zfjournal\n", old},
      {"a removal out of the folder", File, "D ../outside/keep.dll\n", old},
      {"an absolute removal", File, "D @OUTSIDE@keep.dll\n", old},
      {"a removal through a link", File, "D link/keep.dll\n", old},
      {"a removal of a name too long for the file system",
       File,
       "D " + QByteArray(300, 'n') + "\nD b.dll\n",
       {QStringLiteral("a.dll=old a")}},
      {"a rename to a name too long for the file system", File, "R .~zfT1\t" + QByteArray(300, 'n') + "\n",
       old},
      {"a removal of a link takes the link, not what it points to", File, "D link\n", old, false},
      {"a removal of a folder, then one of a file",
       File,
       "D sub\nD b.dll\n",
       {QStringLiteral("a.dll=old a")}},
      {"a name with a NUL", File, QByteArray("D a.dll\0x\nD b.dll\n", 18), {QStringLiteral("a.dll=old a")}},
      {"a line of another kind and a whole one", File, "X a.dll\nR .~zfT1\ta.dll\n", renamed},
      {"no text", File, "R .~zfT1\ta.dll\n\xFF\n", old},
      {"a journal of 16 MiB", File, ofSize(16 * 1024 * 1024), renamed},
      {"a journal one byte past 16 MiB", File, ofSize(16 * 1024 * 1024 + 1), old},
      {"a named pipe", Pipe, {}, old},
      {"a link to a file outside", LinkToOutside, {}, old},
      {"a folder", Folder, {}, old},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString base = MakeTempFolder(QStringLiteral("journal"));
    const QString folder = base + QStringLiteral("/client/"), outside = base + QStringLiteral("/outside/");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    WriteFileBytes(outside + outsideFile, "outside");
    WriteFileBytes(folder + QStringLiteral("a.dll"), "old a");
    WriteFileBytes(folder + QStringLiteral("b.dll"), "old b");
    WriteFileBytes(folder + QStringLiteral(".~zfT1"), "new a");
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("link")));
    const QString journal = folder + kClientUpdateJournal;
    switch (c.kind) {
      case File:
        WriteFileBytes(journal, QByteArray(c.journal).replace("@OUTSIDE@", QFile::encodeName(outside)));
        break;
      case Pipe:
        ASSERT_TRUE(testsupport::MakePipe(journal));
        break;
      case LinkToOutside:
        ASSERT_TRUE(QFile::link(outside + outsideFile, journal));
        break;
      case Folder:
        WriteFileBytes(journal + QStringLiteral("/deep/R .~zfT1\ta.dll"), "R .~zfT1\ta.dll\n");
        break;
    }
    const QStringList outsideBefore = TreeFiles(outside);

    QString unfinished;
    ASSERT_TRUE(
        testsupport::EndsWithoutWaitingOnPipe(journal, [&] { unfinished = FinishClientUpdate(folder); }));
    EXPECT_EQ(unfinished, QString());
    QStringList expected = c.files;
    expected << QStringLiteral("sub/");
    if (c.linkStays) expected << QStringLiteral("link@");
    expected.sort();
    EXPECT_EQ(FolderEntries(folder), expected);
    EXPECT_EQ(TreeFiles(outside), outsideBefore);
    // A second run finds the folder in order.
    EXPECT_EQ(FinishClientUpdate(folder), QString());
    EXPECT_EQ(FolderEntries(folder), expected);
  }
}

// An old file whose removal fails keeps the journal: the next run, once the file can go, removes it; the
// new files are in place all the while.
TEST(ClientFolderSwap, ARemovalThatFailsIsTriedAgainByTheNextRun) {
  const QString folder = MakeTempFolder(QStringLiteral("stuck-removal")) + QLatin1Char('/');
  WriteFileBytes(folder + QStringLiteral("a.dll"), "old a");
  WriteFileBytes(folder + QStringLiteral("gone.dll"), "old gone");
  const QString temp = TZipForge::NewTemporaryName();
  WriteFileBytes(folder + temp, "new a");
  WriteClientUpdateJournal(folder, {{temp, QStringLiteral("a.dll")}}, {});
  if (!testsupport::SetImmutable(folder + QStringLiteral("gone.dll"), true))
    GTEST_SKIP() << "files cannot be made immutable here";
  const QString unfinished = FinishClientUpdate(folder);
  ASSERT_TRUE(testsupport::SetImmutable(folder + QStringLiteral("gone.dll"), false));
  EXPECT_TRUE(unfinished.contains(QStringLiteral("gone.dll"))) << unfinished.toStdString();
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("a.dll")), QByteArray("new a"));
  EXPECT_EQ(FinishClientUpdate(folder), QString());
  EXPECT_EQ(FolderFiles(folder), QStringList{QStringLiteral("a.dll=new a")});
}

// A name from the server's table that the journal could not carry as a line of its own (a line break, a
// tab, a NUL) is refused, in the words for such a name in an archive, before anything of the folder changes.
TEST(ClientFolderSwap, TheJournalRefusesANameThatIsNoLineOfText) {
  for (const QString &name : {QStringLiteral("a\nD b.dll"), QStringLiteral("a\tb.dll"),
                              QStringLiteral("a") + QChar(0) + QStringLiteral("b.dll")}) {
    SCOPED_TRACE(name.toStdString());
    const QString folder = MakeTempFolder(QStringLiteral("journal-names")) + QLatin1Char('/');
    WriteFileBytes(folder + QStringLiteral("b.dll"), "old b");
    const QString temp = TZipForge::NewTemporaryName();
    WriteFileBytes(folder + temp, "new");
    try {
      WriteClientUpdateJournal(folder, {{temp, name}}, {});
      ADD_FAILURE() << "the name was written into the journal";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("Steuerzeichen"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(folder + kClientUpdateJournal));
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("b.dll")), QByteArray("old b"));
  }
}

// What a power loss can undo is made durable in the order that leaves the old or the new files whole: the
// journal's bytes before it takes its name, its name before the first file moves, every new name before
// an old file goes, and the folder before the journal is removed.
TEST(ClientFolderSwap, EachStepIsDurableBeforeTheNextOneDependsOnIt) {
  const QString folder = MakeTempFolder(QStringLiteral("durable")) + QLatin1Char('/');
  WriteFileBytes(folder + QStringLiteral("a.dll"), "old a");
  WriteFileBytes(folder + QStringLiteral("gone.dll"), "old gone");
  WriteFileBytes(folder + QStringLiteral("gone2.dll"), "old gone 2");
  QList<QPair<QString, QString>> renames;
  for (const QString &name : {QStringLiteral("a.dll"), QStringLiteral("c.dll")}) {
    renames.append({TZipForge::NewTemporaryName(), name});
    WriteFileBytes(folder + renames.last().first, "new");
  }
  QStringList changes;
  const TFolderChangeObserver before =
      SetFolderChangeObserver([&changes](TFolderChange change, const QString &, const QString &name) {
        static const char *const kinds[] = {"synced ", "folder synced", "renamed to ", "removed "};
        changes << QString::fromLatin1(kinds[int(change)]) + name;
      });
  WriteClientUpdateJournal(folder, renames, {});
  const QString unfinished = FinishClientUpdate(folder);
  SetFolderChangeObserver(before);
  ASSERT_EQ(unfinished, QString());
  SCOPED_TRACE(changes.join(QLatin1Char('\n')).toStdString());

  const auto first = [&changes](const QString &change) { return changes.indexOf(change); };
  const auto firstOf = [&changes](const QString &prefix, qsizetype from = 0) {
    for (qsizetype i = from; i < changes.size(); ++i)
      if (changes[i].startsWith(prefix)) return i;
    return qsizetype(-1);
  };
  const auto lastOf = [&changes](const QString &prefix) {
    for (qsizetype i = changes.size() - 1; i >= 0; --i)
      if (changes[i].startsWith(prefix)) return i;
    return qsizetype(-1);
  };
  const qsizetype journalSynced = firstOf(QStringLiteral("synced ")),
                  journalNamed = first(QStringLiteral("renamed to ") + kClientUpdateJournal),
                  firstRename = first(QStringLiteral("renamed to a.dll")),
                  lastRename = first(QStringLiteral("renamed to c.dll")),
                  firstRemoval = firstOf(QStringLiteral("removed gone")),
                  lastRemoval = lastOf(QStringLiteral("removed gone")),
                  journalRemoved = first(QStringLiteral("removed ") + kClientUpdateJournal);
  ASSERT_GE(journalSynced, 0);
  ASSERT_GE(firstRename, 0);
  ASSERT_GE(firstRemoval, 0);
  ASSERT_GE(journalRemoved, 0);
  EXPECT_LT(journalSynced, journalNamed);
  const qsizetype namedDurable = firstOf(QStringLiteral("folder synced"), journalNamed);
  EXPECT_GT(namedDurable, journalNamed);
  EXPECT_LT(namedDurable, firstRename);
  const qsizetype renamesDurable = firstOf(QStringLiteral("folder synced"), lastRename);
  EXPECT_GT(renamesDurable, lastRename);
  EXPECT_LT(renamesDurable, firstRemoval);
  const qsizetype removalsDurable = firstOf(QStringLiteral("folder synced"), lastRemoval);
  EXPECT_GT(removalsDurable, lastRemoval);
  EXPECT_LT(removalsDurable, journalRemoved);
  EXPECT_EQ(FolderFiles(folder), QStringList({QStringLiteral("a.dll=new"), QStringLiteral("c.dll=new")}));
}
