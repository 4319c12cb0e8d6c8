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
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "TestSupport.h"
#include "ZeltClientSetup/ClientFiles.h"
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
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const TSmallFileSystem fs(c.options);
    if (!fs.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
    for (int i = 0; i < c.oldFiles; ++i)
      WriteFileBytes(fs.Folder() + QStringLiteral("old%1.dll").arg(i), QByteArray(c.oldSize, 'o'));
    if (c.oldImmutable && !MakeImmutable(fs.Folder() + QStringLiteral("old0.dll")))
      GTEST_SKIP() << "files cannot be made immutable here";
    const TClientImageFit fit = CheckClientImageFits(fs.Folder(), ImageOf(c.newFiles, c.newSize));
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
