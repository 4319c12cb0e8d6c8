// The single-instance lock: held against a second lock in this process and against flock(1) in another
// process, and free again once released.
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/Process.h"
#include "os/SingleInstance.h"
#include "rtl/RootPaths.h"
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
  EXPECT_EQ(QFileInfo(path).absolutePath(), RuntimeFolder());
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

TEST(SingleInstance, NamesStayInsideTheRuntimeFolder) {
  for (const char *name : {"../../etc/passwd", "a/b", ""}) {
    const QString path = TSingleInstanceLock::LockFilePath(QLatin1String(name));
    EXPECT_EQ(QFileInfo(path).absolutePath(), RuntimeFolder()) << name;
  }
}

}  // namespace
