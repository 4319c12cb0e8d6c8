// The atomic file write: a new file gets its mode (and the folder's default access list), a replaced one
// keeps its mode and access list, and a failed write (missing folder, a link or a folder in the file's
// place) changes nothing. The access lists are looked at through the os layer's reader.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "os/PosixAcl.h"
#include "rtl/AtomicFile.h"
#include "rtl/WinError.h"

namespace {

// The fsync calls of the program while a test records them: the path each descriptor stood for and, for a
// file, its content at that moment. Every call is passed on to the kernel.
std::mutex gSyncMutex;
bool gRecordingSyncs = false;
QList<std::pair<QString, QByteArray>> gSyncs;
// When not 0: the error every fsync of a folder answers with, as a failing disk or a file system that cannot
// sync a folder would; the folder is not synced then.
int gFolderSyncError = 0;

}  // namespace

extern "C" int fsync(int fd) {
  {
    std::lock_guard lock(gSyncMutex);
    if (gRecordingSyncs) {
      char target[PATH_MAX];
      const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
      const ssize_t n = ::readlink(link.constData(), target, sizeof target);
      const QString path =
          n > 0 ? QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n))) : QString();
      gSyncs.append({path, QFileInfo(path).isFile() ? testsupport::ReadFileBytes(path) : QByteArray()});
    }
    struct stat st {};
    if (gFolderSyncError != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = gFolderSyncError;
      return -1;
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

mode_t PermissionsOf(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, NewAndReplacedFiles) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("atomic"));
  const QString path = folder + QStringLiteral("/secret");
  ASSERT_TRUE(WriteFileAtomically(path, "one", 0600));
  EXPECT_EQ(PermissionsOf(path), 0600u);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "two", 0600));
  EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("two"));
  EXPECT_EQ(PermissionsOf(path), 0640u) << "a replaced file keeps its mode";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("secret")});
}

// What makes the write survive a crash: the temporary file's whole content reaches the disk before it takes
// the name, and the folder's new entry after it, for a new file and a replaced one alike.
TEST(AtomicFile, TheFileThenItsFolderReachTheDisk) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("durable"));
  const QString path = folder + QStringLiteral("/settings.ini");
  for (const QByteArray &content : {QByteArray("[Zelt]\nPath=/opt\n"), QByteArray("[Zelt]\nPath=/srv\n")}) {
    SCOPED_TRACE(content.toStdString());
    {
      std::lock_guard lock(gSyncMutex);
      gSyncs.clear();
      gRecordingSyncs = true;
    }
    const bool written = WriteFileAtomically(path, content);
    std::lock_guard lock(gSyncMutex);
    gRecordingSyncs = false;
    ASSERT_TRUE(written);
    ASSERT_EQ(gSyncs.size(), 2);
    EXPECT_TRUE(gSyncs[0].first.startsWith(folder + QStringLiteral("/.settings.ini.tmp-")))
        << gSyncs[0].first.toStdString();
    EXPECT_EQ(gSyncs[0].second, content) << "the file is synced once it is whole";
    EXPECT_EQ(gSyncs[1].first, folder) << "then its folder";
  }
}

// A batch of files: each file is synced whole before it takes its name, as alone, but each folder only once,
// when the batch is finished; a batch inside it syncs its own folders. A batch ended without Finish still
// syncs them.
TEST(AtomicFile, ABatchSyncsEachFolderOnceAtItsEnd) {
  const QString one = testsupport::MakeTempFolder(QStringLiteral("batch-one"));
  const QString two = testsupport::MakeTempFolder(QStringLiteral("batch-two"));
  const auto record = [](bool on) {
    std::lock_guard lock(gSyncMutex);
    if (on) gSyncs.clear();
    gRecordingSyncs = on;
  };
  const auto folderSyncs = [](const QString &folder) {
    std::lock_guard lock(gSyncMutex);
    int count = 0;
    for (const auto &sync : gSyncs) count += sync.first == folder ? 1 : 0;
    return count;
  };
  record(true);
  {
    TFolderSyncBatch batch;
    const char *const names[] = {"/a.desktop", "/b.desktop", "/c.desktop"};
    for (const char *name : names)
      ASSERT_TRUE(WriteFileAtomically(one + QLatin1String(name), QByteArray(name)));
    {
      TFolderSyncBatch inner;
      ASSERT_TRUE(WriteFileAtomically(two + QStringLiteral("/values"), "inner"));
      EXPECT_TRUE(inner.Finish());
      EXPECT_EQ(folderSyncs(two), 1) << "the inner batch syncs its own folder";
    }
    ASSERT_TRUE(WriteFileAtomically(two + QStringLiteral("/d.desktop"), "d"));
    {
      std::lock_guard lock(gSyncMutex);
      ASSERT_EQ(gSyncs.size(), 6);  // four files and the inner batch's folder
      for (int i : {0, 1, 2}) {
        EXPECT_TRUE(gSyncs[i].first.startsWith(one + QStringLiteral("/."))) << gSyncs[i].first.toStdString();
        EXPECT_EQ(gSyncs[i].second, QByteArray(names[i]));
      }
    }
    EXPECT_EQ(folderSyncs(one), 0) << "no folder before the batch's end";
    EXPECT_TRUE(batch.Finish());
    EXPECT_EQ(folderSyncs(one), 1);
    EXPECT_EQ(folderSyncs(two), 2);
    EXPECT_TRUE(batch.Finish()) << "nothing left to sync";
    EXPECT_EQ(folderSyncs(one), 1);
    {
      TFolderSyncBatch unfinished;
      ASSERT_TRUE(WriteFileAtomically(one + QStringLiteral("/e.desktop"), "e"));
    }
    EXPECT_EQ(folderSyncs(one), 2) << "a batch ended without Finish";
  }
  ASSERT_TRUE(WriteFileAtomically(one + QStringLiteral("/f.desktop"), "f"));
  EXPECT_EQ(folderSyncs(one), 3) << "without a batch the folder follows each file at once";
  record(false);
  EXPECT_EQ(testsupport::ReadFileBytes(one + QStringLiteral("/b.desktop")), QByteArray("/b.desktop"));
}

// A folder that could not be synced after the rename: the disk's error fails the write, alone and in a
// batch, with the error given (the content has its name but is not known to be on the disk); a file system
// that cannot sync a folder at all leaves the rename as the most it offers, which is no failure.
TEST(AtomicFile, AFolderThatCouldNotBeSyncedFailsTheWrite) {
  struct TCase {
    const char *name;
    int error;
    bool done;
  };
  const TCase cases[] = {
      {"the disk's error", EIO, false},
      {"no space for the folder's entry", ENOSPC, false},
      {"a file system without folder sync", EINVAL, true},
      {"a file system that refuses folder sync", ENOTSUP, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("folder-sync"));
    const QString path = folder + QStringLiteral("/values");
    const auto failing = [&c](bool on) {
      std::lock_guard lock(gSyncMutex);
      gFolderSyncError = on ? c.error : 0;
    };
    failing(true);
    SetLastError(ERROR_SUCCESS);
    const bool alone = WriteFileAtomically(path, "alone");
    const int32_t aloneError = GetLastError();
    bool batched = false;
    int32_t batchError = ERROR_SUCCESS;
    {
      TFolderSyncBatch batch;
      const bool written = WriteFileAtomically(folder + QStringLiteral("/link.desktop"), "link");
      batched = written && batch.Finish();
      batchError = GetLastError();
    }
    failing(false);
    EXPECT_EQ(alone, c.done) << "a lone write";
    EXPECT_EQ(batched, c.done) << "a batch";
    EXPECT_EQ(aloneError != ERROR_SUCCESS, !c.done);
    EXPECT_EQ(batchError != ERROR_SUCCESS, !c.done);
    EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("alone")) << "the file was renamed either way";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
  }
}

TEST(AtomicFile, FailedWritesChangeNothing) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("fail"));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/no/such/file"), "x"));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);

  const QString target = folder + QStringLiteral("/target");
  testsupport::WriteFileBytes(target, "keep");
  ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link")));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/link"), "x")) << "never written through a link";
  EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("keep"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link")).isSymLink());

  ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/dir")));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/dir"), "x"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/dir")).isDir());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{QStringLiteral("link"), QStringLiteral("target")}))
      << "no temporary file is left behind";
}

TEST(AtomicFile, AccessListsAreKeptAndInherited) {
  constexpr uint32_t kNobody = 65534;
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("acl"));
  const QString path = folder + QStringLiteral("/values");
  testsupport::WriteFileBytes(path, "old");
  TPosixAcl granted;
  ASSERT_TRUE(ReadPosixAcl(path, false, &granted));
  granted.Set(TAclTag::User, kNobody, kAclRead | kAclWrite);
  granted.CalcMask();
  ASSERT_TRUE(WritePosixAcl(path, false, granted));
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  TPosixAcl kept;
  ASSERT_TRUE(ReadPosixAcl(path, false, &kept));
  ASSERT_NE(kept.Find(TAclTag::User, kNobody), nullptr) << "a replaced file keeps its access list";
  EXPECT_EQ(kept.Find(TAclTag::User, kNobody)->Perms, kAclRead | kAclWrite);

  // A folder whose default list lets a group write: a new shared file gets that list in full (not cut
  // down by the mode it was made with), without execute rights; a new private file keeps just its mode.
  TPosixAcl inherited;
  ASSERT_TRUE(ReadPosixAcl(folder, false, &inherited));
  inherited.Set(TAclTag::Group, kNobody, kAclRead | kAclWrite | kAclExecute);
  inherited.CalcMask();
  ASSERT_TRUE(WritePosixAcl(folder, true, inherited));
  ASSERT_TRUE(WriteFileAtomically(folder + QStringLiteral("/shared"), "x", 0644));
  TPosixAcl shared;
  ASSERT_TRUE(ReadPosixAcl(folder + QStringLiteral("/shared"), false, &shared));
  ASSERT_NE(shared.Find(TAclTag::Group, kNobody), nullptr);
  EXPECT_EQ(shared.Find(TAclTag::Group, kNobody)->Perms, kAclRead | kAclWrite);
  ASSERT_NE(shared.Find(TAclTag::Mask), nullptr);
  EXPECT_EQ(shared.Find(TAclTag::Mask)->Perms, kAclRead | kAclWrite);
  ASSERT_TRUE(WriteFileAtomically(folder + QStringLiteral("/private"), "x", 0600));
  EXPECT_EQ(PermissionsOf(folder + QStringLiteral("/private")), 0600u);
}

}  // namespace
