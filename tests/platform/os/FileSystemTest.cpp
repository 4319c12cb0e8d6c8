// The folder handle: every name below an opened folder is reached without following a link. Links planted
// at every depth of the way and at the name itself (to folders, to files, dangling) stop the call with an
// error that names the link, and nothing outside the folder changes.
#include "os/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;
using testsupport::SetWriteTime;
using testsupport::WriteFileBytes;

namespace {

void Link(const QString &target, const QString &link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
      << link.toStdString();
}

// A file of `bytes` whose write time is `seconds`.
void WriteFileAt(const QString &path, const QByteArray &bytes, time_t seconds) {
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes(path, bytes));
  SetWriteTime(path, seconds);
}

mode_t FullModeOf(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Every name below the folder with its kind, mode and content: what "nothing changed" is compared by.
QMap<QString, QString> Snapshot(const QString &folder) {
  QMap<QString, QString> result;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QString value = QString::number(FullModeOf(path), 8);
    if (info.isSymLink())
      value += QStringLiteral(" -> ") + info.symLinkTarget();
    else if (info.isFile())
      value += QLatin1Char(' ') + QString::fromLatin1(ReadFileBytes(path));
    result.insert(path.mid(folder.size()), value);
  }
  return result;
}

// An install folder with links planted at three depths and at names, and a tree outside it that the links
// point into.
struct TPlantedFolder {
  QString Base, Outside;

  TPlantedFolder() {
    const QString root = MakeTempFolder(QStringLiteral("planted"));
    Base = root + QStringLiteral("/install");
    Outside = root + QStringLiteral("/outside");
    QDir().mkpath(Base + QStringLiteral("/d1/d2"));
    QDir().mkpath(Outside + QStringLiteral("/a/b"));
    for (const char *name : {"/victim", "/a/victim", "/a/b/victim"}) {
      WriteFileBytes(Outside + QLatin1String(name), "precious");
      ::chmod(QFile::encodeName(Outside + QLatin1String(name)).constData(), 0444);
    }
    Link(Outside, Base + QStringLiteral("/L"));                                 // depth 1, a folder link
    Link(Outside + QStringLiteral("/a"), Base + QStringLiteral("/d1/L"));       // depth 2
    Link(Outside + QStringLiteral("/a/b"), Base + QStringLiteral("/d1/d2/L"));  // depth 3
    Link(Outside + QStringLiteral("/gone"), Base + QStringLiteral("/D"));       // dangling, on the way
    Link(Outside + QStringLiteral("/victim"), Base + QStringLiteral("/filelink"));
    Link(Outside, Base + QStringLiteral("/dirlink"));
    Link(Outside + QStringLiteral("/gone"), Base + QStringLiteral("/dangling"));
  }
};

}  // namespace

TEST(FolderHandle, LinksOnTheWayStopEveryCallAndAreNamed) {
  const struct {
    const char *way;   // the name asked for
    const char *link;  // the link below the base that must stop it
  } ways[] = {
      {"L/victim", "L"},          {"L/a/victim", "L"},           {"d1/L/victim", "d1/L"},
      {"d1/L/b/victim", "d1/L"},  {"d1/d2/L/victim", "d1/d2/L"}, {"D/new", "D"},
      {"filelink/x", "filelink"},
  };
  const struct {
    const char *call;
    std::function<bool(TFolderHandle &, const QString &)> run;
  } calls[] = {
      {"delete", [](TFolderHandle &h, const QString &n) { return h.DeleteFile(n); }},
      {"make writable", [](TFolderHandle &h, const QString &n) { return h.MakeWritable(n); }},
      {"create", [](TFolderHandle &h, const QString &n) { return h.WriteNewFile(n, "evil"); }},
      {"remove folder", [](TFolderHandle &h, const QString &n) { return h.RemoveFolder(n); }},
      {"lock", [](TFolderHandle &h, const QString &n) { return h.TestExclusiveLock(n, true); }},
      {"rename", [](TFolderHandle &h, const QString &n) { return h.Rename(n, n + QStringLiteral("2")); }},
      {"info",
       [](TFolderHandle &h, const QString &n) {
         TFileEntryInfo info;
         return h.Info(n, info);
       }},
      {"open folder",
       [](TFolderHandle &h, const QString &n) {
         TFolderHandle sub;
         return h.OpenFolder(n, sub, true);
       }},
  };
  TPlantedFolder planted;
  const QMap<QString, QString> before = Snapshot(planted.Outside);
  TFolderHandle base;
  ASSERT_TRUE(base.Open(planted.Base)) << base.ErrorText().toStdString();
  for (const auto &way : ways) {
    for (const auto &call : calls) {
      SCOPED_TRACE(std::string(call.call) + " " + way.way);
      const QString link = planted.Base + QLatin1Char('/') + QLatin1String(way.link);
      EXPECT_FALSE(call.run(base, QLatin1String(way.way)));
      EXPECT_EQ(base.BlockingLink(), link);
      EXPECT_TRUE(base.ErrorText().contains(link)) << base.ErrorText().toStdString();
    }
  }
  EXPECT_EQ(Snapshot(planted.Outside), before);
  EXPECT_FALSE(QFileInfo::exists(planted.Outside + QStringLiteral("/gone")));
}

TEST(FolderHandle, LinksAtTheNameAreTreatedAsLinks) {
  TPlantedFolder planted;
  const QMap<QString, QString> before = Snapshot(planted.Outside);
  TFolderHandle base;
  ASSERT_TRUE(base.Open(planted.Base));

  for (const char *name : {"filelink", "dirlink", "dangling"}) {
    SCOPED_TRACE(name);
    const QString path = planted.Base + QLatin1Char('/') + QLatin1String(name);
    TFileEntryInfo info;
    ASSERT_TRUE(base.Info(QLatin1String(name), info));
    EXPECT_TRUE(info.IsLink);
    EXPECT_FALSE(info.IsDirectory);
    // Made writable through the link: refused, naming it.
    EXPECT_FALSE(base.MakeWritable(QLatin1String(name)));
    EXPECT_EQ(base.BlockingLink(), path);
    // A new file in its place: refused, nothing written through it.
    EXPECT_FALSE(base.WriteNewFile(QLatin1String(name), "evil"));
    EXPECT_FALSE(base.TestExclusiveLock(QLatin1String(name), true));
    TFolderHandle sub;
    EXPECT_FALSE(base.OpenFolder(QLatin1String(name), sub));
    EXPECT_EQ(base.BlockingLink(), path);
    EXPECT_FALSE(base.RemoveFolder(QLatin1String(name)));
    // Deleted: the link itself goes, never what it points to.
    EXPECT_TRUE(base.DeleteFile(QLatin1String(name))) << base.ErrorText().toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
  }
  EXPECT_EQ(Snapshot(planted.Outside), before);
  EXPECT_FALSE(QFileInfo::exists(planted.Outside + QStringLiteral("/gone")));
}

TEST(FolderHandle, OpeningRefusesALinkAsTheFolderAndOnRequestAnyLinkAbove) {
  TPlantedFolder planted;
  TFolderHandle handle;
  EXPECT_FALSE(handle.Open(planted.Base + QStringLiteral("/dirlink")));
  EXPECT_EQ(handle.BlockingLink(), planted.Base + QStringLiteral("/dirlink"));
  EXPECT_FALSE(handle.IsOpen());
  // A link above the folder is followed by default and refused without following.
  EXPECT_TRUE(handle.Open(planted.Base + QStringLiteral("/L/a")));
  EXPECT_FALSE(handle.Open(planted.Base + QStringLiteral("/L/a"), false));
  EXPECT_EQ(handle.BlockingLink(), planted.Base + QStringLiteral("/L"));
  EXPECT_TRUE(handle.Open(planted.Base + QStringLiteral("/d1/d2/"), false))
      << handle.ErrorText().toStdString();
  EXPECT_EQ(handle.Path(), planted.Base + QStringLiteral("/d1/d2"));
  EXPECT_FALSE(handle.Open(planted.Base + QStringLiteral("/missing")));
  EXPECT_EQ(handle.ErrorCode(), ENOENT);
  EXPECT_TRUE(handle.BlockingLink().isEmpty());
}

TEST(FolderHandle, WorksBelowTheFolderWithoutLinks) {
  const QString base = MakeTempFolder(QStringLiteral("plain"));
  TFolderHandle handle;
  ASSERT_TRUE(handle.Open(base));

  // Folders are made on the way when asked; the new file is written once and never over something.
  TFolderHandle sub;
  ASSERT_TRUE(handle.OpenFolder(QStringLiteral("x/./y"), sub, true, 0750));
  EXPECT_EQ(sub.Path(), base + QStringLiteral("/x/y"));
  EXPECT_TRUE(handle.WriteNewFile(QStringLiteral("x/y/f.dll"), "one"));
  EXPECT_FALSE(handle.WriteNewFile(QStringLiteral("x/y/f.dll"), "two"));
  EXPECT_EQ(handle.ErrorCode(), EEXIST);
  EXPECT_EQ(ReadFileBytes(base + QStringLiteral("/x/y/f.dll")), QByteArray("one"));

  // A read-only file is made writable and deleted; a missing name, also below a missing folder, is done.
  ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/x/y/f.dll")).constData(), 0444), 0);
  TFileEntryInfo info;
  ASSERT_TRUE(handle.Info(QStringLiteral("x/y/f.dll"), info));
  EXPECT_FALSE(info.OwnerWritable);
  EXPECT_TRUE(info.IsRegular);
  EXPECT_EQ(info.Size, 3);
  EXPECT_TRUE(handle.MakeWritable(QStringLiteral("x/y/f.dll")));
  EXPECT_EQ(FullModeOf(base + QStringLiteral("/x/y/f.dll")) & 0777, 0644u);
  EXPECT_TRUE(handle.Rename(QStringLiteral("x/y/f.dll"), QStringLiteral("x/y/g.dll")));
  EXPECT_FALSE(handle.Rename(QStringLiteral("x/y/g.dll"), QStringLiteral("x/g.dll")));  // not across folders
  EXPECT_TRUE(handle.DeleteFile(QStringLiteral("x/y/g.dll")));
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/x/y/g.dll")));
  EXPECT_TRUE(handle.DeleteFile(QStringLiteral("x/y/g.dll")));
  EXPECT_TRUE(handle.DeleteFile(QStringLiteral("nowhere/g.dll")));
  EXPECT_FALSE(handle.Info(QStringLiteral("x/y/g.dll"), info));
  EXPECT_EQ(handle.ErrorCode(), ENOENT);

  // A folder is not deleted as a file, only removed when empty.
  EXPECT_FALSE(handle.DeleteFile(QStringLiteral("x")));
  EXPECT_FALSE(handle.RemoveFolder(QStringLiteral("x")));
  EXPECT_TRUE(handle.RemoveFolder(QStringLiteral("x/y")));

  QList<TFileEntryInfo> entries;
  ASSERT_TRUE(handle.List(entries));
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].Name, QStringLiteral("x"));
  EXPECT_TRUE(entries[0].IsDirectory);
  EXPECT_TRUE(handle.Sync());
  EXPECT_GT(handle.FreeSpace(), 0);
}

// A file is opened with or without a look at its name first (a caller's listing that found it regular
// stands for that look): either way the status is the opened file's, under its own name, and what is no
// regular file is refused once it is open.
TEST(FolderHandle, OpeningARegularFileDescribesTheOpenedFile) {
  const QString base = MakeTempFolder(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkdir(base + QStringLiteral("/x")));
  WriteFileBytes(base + QStringLiteral("/x/f.dll"), "one");
  ASSERT_EQ(::mkfifo(QFile::encodeName(base + QStringLiteral("/x/p.dll")).constData(), 0644), 0);
  TFolderHandle handle;
  ASSERT_TRUE(handle.Open(base));
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed as regular" : "looked at first");
    TFileEntryInfo info;
    const int fd = handle.OpenRegularFile(QStringLiteral("x/f.dll"), info, listed);
    ASSERT_GE(fd, 0) << handle.ErrorText().toStdString();
    ::close(fd);
    EXPECT_EQ(info.Name, QStringLiteral("f.dll"));
    EXPECT_TRUE(info.IsRegular);
    EXPECT_EQ(info.Size, 3);
    EXPECT_EQ(handle.OpenRegularFile(QStringLiteral("x/p.dll"), info, listed), -1);
    EXPECT_TRUE(handle.ErrorText().contains(QStringLiteral("is a pipe, not a regular file")))
        << handle.ErrorText().toStdString();
  }
}

// The image tool lists a folder and opens each file it listed as regular without looking again: a link
// swapped in at a listed name between the listing and the open is refused and named, nothing is read
// through it.
TEST(FolderHandle, ALinkSwappedInAfterTheListingIsNotFollowed) {
  const QString base = MakeTempFolder(QStringLiteral("swap"));
  ASSERT_TRUE(QDir().mkdir(base + QStringLiteral("/x")));
  WriteFileBytes(base + QStringLiteral("/x/f.dll"), "listed");
  WriteFileBytes(base + QStringLiteral("/secret"), "not for the image");
  TFolderHandle handle;
  ASSERT_TRUE(handle.Open(base + QStringLiteral("/x")));
  QList<TFileEntryInfo> listed;
  ASSERT_TRUE(handle.List(listed));
  ASSERT_EQ(listed.size(), 1);
  ASSERT_TRUE(listed[0].IsRegular);
  ASSERT_TRUE(QFile::remove(base + QStringLiteral("/x/f.dll")));
  ASSERT_TRUE(QFile::link(base + QStringLiteral("/secret"), base + QStringLiteral("/x/f.dll")));
  TFileEntryInfo info;
  const int fd = handle.OpenRegularFile(listed[0].Name, info, true);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(fd, -1) << "the link was followed";
  EXPECT_EQ(handle.BlockingLink(), base + QStringLiteral("/x/f.dll"));
}

// A folder of thousands of names is statted by several threads at once: each entry still carries the
// status of its own name (its size, kind and time tell it), none is missing or listed twice, a link is
// reported as a link, and a second listing through the handle finds them all again. Folders of a few names,
// of just enough for helpers and of thousands, one processor or several, are covered by the sizes below and
// by running the test pinned to one processor.
TEST(FolderHandle, EveryListedEntryCarriesTheStatusOfItsOwnName) {
  for (const int files : {3, 130, 700, 3000}) {
    SCOPED_TRACE(files);
    const QString base = MakeTempFolder(QStringLiteral("many%1").arg(files));
    for (int i = 0; i < files; ++i) {
      ASSERT_NO_FATAL_FAILURE(
          WriteFileAt(base + QStringLiteral("/f%1.dll").arg(i), QByteArray(i % 97, 'x'), 1000000 + i));
    }
    ASSERT_TRUE(QDir().mkdir(base + QStringLiteral("/sub")));
    Link(base + QStringLiteral("/f0.dll"), base + QStringLiteral("/link.dll"));
    TFolderHandle handle;
    ASSERT_TRUE(handle.Open(base));
    QList<TFileEntryInfo> entries;
    ASSERT_TRUE(handle.List(entries));
    ASSERT_EQ(entries.size(), files + 2);
    QSet<QString> seen;
    for (const TFileEntryInfo &entry : entries) {
      EXPECT_FALSE(seen.contains(entry.Name)) << entry.Name.toStdString();
      seen.insert(entry.Name);
      if (entry.Name == QLatin1String("sub")) {
        EXPECT_TRUE(entry.IsDirectory);
      } else if (entry.Name == QLatin1String("link.dll")) {
        EXPECT_TRUE(entry.IsLink);
        EXPECT_FALSE(entry.IsRegular);
      } else {
        bool ok = false;
        const int i = entry.Name.mid(1, entry.Name.size() - 5).toInt(&ok);
        ASSERT_TRUE(ok) << entry.Name.toStdString();
        EXPECT_TRUE(entry.IsRegular) << entry.Name.toStdString();
        EXPECT_EQ(entry.Size, i % 97) << entry.Name.toStdString();
        EXPECT_EQ(entry.ModifiedSeconds, 1000000 + i) << entry.Name.toStdString();
      }
    }
    // The same handle lists the folder again, whole.
    QList<TFileEntryInfo> again;
    ASSERT_TRUE(handle.List(again));
    EXPECT_EQ(again.size(), entries.size());
  }
}

// Listings of several large folders at once share the helper threads, again and again: each listing
// still finds its own folder's files (the folders hold the same names; the folder's number is in each
// file's size and time), never a name statted in another listing's folder.
TEST(FolderHandle, ListingsAtOnceEachFindTheirOwnFolder) {
  constexpr int kFolders = 4, kFiles = 300, kRounds = 25;
  QStringList bases;
  for (int k = 0; k < kFolders; ++k) {
    const QString base = MakeTempFolder(QStringLiteral("atonce%1").arg(k));
    for (int i = 0; i < kFiles; ++i) {
      ASSERT_NO_FATAL_FAILURE(
          WriteFileAt(base + QStringLiteral("/f%1.dll").arg(i), QByteArray(k + 1, 'x'), 1000000 + k));
    }
    bases << base;
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> listers;
  for (int k = 0; k < kFolders; ++k)
    listers.emplace_back([&, k] {
      TFolderHandle handle;
      if (!handle.Open(bases[k])) {
        ++wrong;
        return;
      }
      for (int round = 0; round < kRounds; ++round) {
        QList<TFileEntryInfo> entries;
        if (!handle.List(entries) || entries.size() != kFiles) ++wrong;
        for (const TFileEntryInfo &entry : entries)
          if (!entry.IsRegular || entry.Size != k + 1 || entry.ModifiedSeconds != 1000000 + k) ++wrong;
      }
    });
  for (std::thread &lister : listers) lister.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(FolderHandle, NamesThatLeaveTheFolderAreRefused) {
  const QString base = MakeTempFolder(QStringLiteral("names"));
  TFolderHandle handle;
  ASSERT_TRUE(handle.Open(base + QStringLiteral("/")));
  for (const char *name : {"", ".", "..", "../x", "a/../../x", "/etc/passwd", "./"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(handle.WriteNewFile(QLatin1String(name), "x"));
    EXPECT_EQ(handle.ErrorCode(), EINVAL);
    EXPECT_FALSE(handle.DeleteFile(QLatin1String(name)));
  }
  EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0);
  EXPECT_EQ(QDir(QFileInfo(base).path()).entryList({QStringLiteral("x")}).size(), 0);
}

// A handle moved from a failed call carries its failure along: code, text and the link that stopped it.
TEST(FolderHandle, MovingKeepsTheLastFailure) {
  const TPlantedFolder planted;
  TFolderHandle failed;
  ASSERT_TRUE(failed.Open(planted.Base));
  ASSERT_FALSE(failed.WriteNewFile(QStringLiteral("d1/L/x"), "x"));
  const int code = failed.ErrorCode();
  const QString text = failed.ErrorText(), link = failed.BlockingLink();
  ASSERT_EQ(code, ELOOP);
  ASSERT_FALSE(link.isEmpty());

  TFolderHandle constructed(std::move(failed));
  EXPECT_TRUE(constructed.IsOpen());
  EXPECT_EQ(constructed.ErrorCode(), code);
  EXPECT_EQ(constructed.ErrorText(), text);
  EXPECT_EQ(constructed.BlockingLink(), link);

  TFolderHandle assigned;
  ASSERT_TRUE(assigned.Open(planted.Outside));
  assigned = std::move(constructed);
  EXPECT_TRUE(assigned.IsOpen());
  EXPECT_EQ(assigned.Path(), planted.Base);
  EXPECT_EQ(assigned.ErrorCode(), code);
  EXPECT_EQ(assigned.ErrorText(), text);
  EXPECT_EQ(assigned.BlockingLink(), link);
}

TEST(FolderHandle, ALockHeldByAnotherProgramIsSeen) {
  const QString base = MakeTempFolder(QStringLiteral("lock"));
  WriteFileBytes(base + QStringLiteral("/f"), "x");
  TFolderHandle handle;
  ASSERT_TRUE(handle.Open(base));
  EXPECT_TRUE(handle.TestExclusiveLock(QStringLiteral("f"), false));
  const int fd = ::open(QFile::encodeName(base + QStringLiteral("/f")).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_FALSE(handle.TestExclusiveLock(QStringLiteral("f"), false));
  EXPECT_FALSE(handle.TestExclusiveLock(QStringLiteral("f"), true));
  ::close(fd);
  EXPECT_TRUE(handle.TestExclusiveLock(QStringLiteral("f"), true));
}

TEST(FileEntries, PathLevelInfoDoesNotFollowALinkUnlessAsked) {
  TPlantedFolder planted;
  TFileEntryInfo info;
  ASSERT_TRUE(ReadFileEntryInfo(planted.Base + QStringLiteral("/filelink"), info));
  EXPECT_TRUE(info.IsLink);
  EXPECT_EQ(info.OwnerId, EffectiveUserId());
  ASSERT_TRUE(ReadFileEntryInfo(planted.Base + QStringLiteral("/filelink"), info, true));
  EXPECT_TRUE(info.IsRegular);
  EXPECT_EQ(info.Size, 8);
  EXPECT_FALSE(ReadFileEntryInfo(planted.Base + QStringLiteral("/dangling"), info, true));
  EXPECT_FALSE(ReadFileEntryInfo(planted.Base + QStringLiteral("/missing"), info));
  EXPECT_FALSE(FileSystemTypeName(planted.Base).isEmpty());
  EXPECT_FALSE(FileSystemTypeName(planted.Base + QStringLiteral("/not/yet")).isEmpty());
}

// The type kept per device is each volume's own, however the volumes' first and later questions interleave.
TEST(FileEntries, TheFileSystemTypeIsKeptPerDevice) {
  TPlantedFolder planted;
  const QStringList paths{planted.Base + QStringLiteral("/filelink"), QStringLiteral("/proc/self/status"),
                          QStringLiteral("/dev/shm"), QStringLiteral("/proc/version"), planted.Base};
  for (int round = 0; round < 2; ++round) {
    for (const QString &path : paths) {
      TFileEntryInfo info;
      if (!ReadFileEntryInfo(path, info, true)) continue;  // a machine without it
      EXPECT_EQ(FileSystemTypeNameOfDevice(info.Device, path), FileSystemTypeName(path)) << qPrintable(path);
    }
  }
}
