// The single-instance lock: held against a second lock in this process and against flock(1) in another
// process, free again once released, and out of reach of every other account.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/Process.h"
#include "os/SingleInstance.h"
#include "rtl/WinError.h"

namespace {

const QString kMutex = QStringLiteral("{9F2556EB-51AF-4FBF-A584-F6292FA9674D}");

// flock -n on the lock file from another process: 0 when it got the lock, 99 when it is held.
int FlockFromAnotherProcess(const QString &path, bool *found) {
  const ostest::TToolRun run = ostest::RunTool(
      QStringLiteral("flock"),
      {QStringLiteral("-n"), QStringLiteral("-E"), QStringLiteral("99"), path, QStringLiteral("true")});
  *found = run.Found;
  return run.ExitCode;
}

TEST(SingleInstance, HeldUntilReleased) {
  const QString path = TSingleInstanceLock::LockFilePath(kMutex);
  EXPECT_EQ(QFileInfo(path).absolutePath(),
            testsupport::TestRoot() + QStringLiteral("/run/user/") + QString::number(::geteuid()));
  bool found = false;
  {
    TSingleInstanceLock first(kMutex);
    ASSERT_TRUE(first.Acquired());
    TSingleInstanceLock second(kMutex);
    EXPECT_FALSE(second.Acquired());
    EXPECT_EQ(second.Error(), ERROR_ALREADY_EXISTS);
    const int held = FlockFromAnotherProcess(path, &found);
    if (found) {
      EXPECT_EQ(held, 99);
    }
  }
  TSingleInstanceLock again(kMutex);
  EXPECT_TRUE(again.Acquired()) << "released with its owner";
  TSingleInstanceLock other(QStringLiteral("{other}"));
  EXPECT_TRUE(other.Acquired());
}

TEST(SingleInstance, AnotherProcessHoldingTheLockKeepsUsOut) {
  const QString name = QStringLiteral("{outside}");
  const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
  if (flock.isEmpty()) GTEST_SKIP() << "flock is not installed";
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("fifo"));
  const QString ready = folder + QStringLiteral("/ready");
  const QString gate = folder + QStringLiteral("/gate");
  ASSERT_EQ(::mkfifo(QFile::encodeName(ready).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
  {
    // The lock's folder exists once the lock has been taken; flock(1) makes only the file.
    TSingleInstanceLock made(name);
    ASSERT_TRUE(made.Acquired());
  }
  // flock(1) takes the lock, says so through one pipe and keeps it until the other pipe is closed.
  TProcessRequest request;
  request.Program = flock;
  request.Arguments = {TSingleInstanceLock::LockFilePath(name),
                       QStringLiteral("/bin/sh"),
                       QStringLiteral("-c"),
                       QStringLiteral("echo held > \"$1\"; cat \"$2\" > /dev/null"),
                       QStringLiteral("sh"),
                       ready,
                       gate};
  TProcessResult result;
  std::thread holder([&] { result = RunProcess(request); });
  {
    QFile readyPipe(ready);
    ASSERT_TRUE(readyPipe.open(QIODevice::ReadOnly));
    EXPECT_EQ(readyPipe.readAll().trimmed(), QByteArray("held"));
  }
  {
    TSingleInstanceLock ours(name);
    EXPECT_FALSE(ours.Acquired());
    EXPECT_EQ(ours.Error(), ERROR_ALREADY_EXISTS);
  }
  {
    QFile gatePipe(gate);
    EXPECT_TRUE(gatePipe.open(QIODevice::WriteOnly));
  }
  holder.join();
  EXPECT_TRUE(result.Finished);
  TSingleInstanceLock ours(name);
  EXPECT_TRUE(ours.Acquired()) << "free once the other process ended";
}

TEST(SingleInstance, NamesStayInsideTheLockFolder) {
  for (const TLockScope scope : {TLockScope::User, TLockScope::Machine})
    for (const char *name : {"../../etc/passwd", "a/b", ""}) {
      const QString path = TSingleInstanceLock::LockFilePath(QLatin1String(name), scope);
      EXPECT_EQ(QFileInfo(path).absolutePath(), TSingleInstanceLock::LockFolder(scope)) << name;
    }
}

// What another account gets when it opens the lock file (creating it if missing) and tries to lock it, in
// a child process that acts as `nobody`: 0 when it took the lock, 1 when it could not open the file, 2
// when it could not lock it; 3 when it cannot even pass through the test's root to the lock folder (the
// test would prove nothing then), -1 when the child did not run.
int TakeAsNobody(const QString &path) {
  const passwd *nobody = ::getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  const QByteArray file = QFile::encodeName(path);
  const QByteArray above = QFile::encodeName(QFileInfo(QFileInfo(path).absolutePath()).absolutePath());
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(4);
    if (::access(above.constData(), X_OK) != 0) ::_exit(3);
    const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) ::_exit(1);
    ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 2);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// No other account can open the launcher's lock nor the elevated copy's, so none can take it to make every
// set-up say it is already running. The folders above the lock folders are opened up for the test: only
// the lock folders themselves keep the other account out.
TEST(SingleInstance, AnotherAccountCannotTakeTheLock) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run: only root can act as another account (nobody) here";
  const QString name = QStringLiteral("{another-account}");
  for (const TLockScope scope : {TLockScope::User, TLockScope::Machine}) {
    SCOPED_TRACE(scope == TLockScope::User ? "the account's own lock" : "the machine's lock");
    const QString path = TSingleInstanceLock::LockFilePath(name, scope);
    {
      TSingleInstanceLock made(name, scope);
      ASSERT_TRUE(made.Acquired());
    }
    for (QString folder = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
         folder.startsWith(testsupport::TestRoot()); folder = QFileInfo(folder).absolutePath())
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
    EXPECT_EQ(TakeAsNobody(path), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    TSingleInstanceLock ours(name, scope);
    EXPECT_TRUE(ours.Acquired());
  }
}

// A lock folder that others may open, or that is a link, is not used: the lock is refused as not the
// account's own (it is not "held"), and the folder is left as it was.
TEST(SingleInstance, AFolderOthersMayOpenIsNotUsed) {
  const QString name = QStringLiteral("{shared-folder}");
  const QString folder = TSingleInstanceLock::LockFolder(TLockScope::Machine);
  {
    TSingleInstanceLock made(name, TLockScope::Machine);
    ASSERT_TRUE(made.Acquired());
  }
  const QByteArray folderName = QFile::encodeName(folder);
  ASSERT_EQ(::chmod(folderName.constData(), 01777), 0);
  {
    TSingleInstanceLock refused(name, TLockScope::Machine);
    EXPECT_FALSE(refused.Acquired());
    EXPECT_EQ(refused.Error(), ERROR_ACCESS_DENIED);
  }
  struct stat st {};
  ASSERT_EQ(::stat(folderName.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
  const QString elsewhere = testsupport::MakeTempFolder(QStringLiteral("lock-elsewhere"));
  ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), folderName.constData()), 0);
  {
    TSingleInstanceLock refused(name, TLockScope::Machine);
    EXPECT_FALSE(refused.Acquired());
    EXPECT_EQ(refused.Error(), ERROR_ACCESS_DENIED);
  }
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  ASSERT_EQ(::unlink(folderName.constData()), 0);
  TSingleInstanceLock ours(name, TLockScope::Machine);
  EXPECT_TRUE(ours.Acquired());
}

}  // namespace
