// A race for the tests of what root does below a folder that other accounts may write: a tree with a
// folder D and a link DL to a victim folder beside it, a thread that swaps the two (renameat2 with
// RENAME_EXCHANGE) while a step runs, and a snapshot of everything the victim folder holds.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "os/PosixAcl.h"

namespace racetest {

// Everything that can be changed of the victim folder and the files in it, as one comparable text.
inline QString Snapshot(const QString &folder) {
  QString text;
  const auto describe = [&text](const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      text += path + QStringLiteral(": missing\n");
      return;
    }
    text += QStringLiteral("%1: uid %2 gid %3 mode %4\n")
                .arg(path)
                .arg(st.st_uid)
                .arg(st.st_gid)
                .arg(st.st_mode, 0, 8);
    for (const bool isDefault : {false, true}) {
      if (isDefault && !S_ISDIR(st.st_mode)) continue;
      TPosixAcl acl;
      ReadPosixAcl(path, isDefault, &acl);
      for (const TPosixAclEntry &e : acl.Entries)
        text += QStringLiteral("  %1 %2:%3:%4\n")
                    .arg(isDefault ? QStringLiteral("default") : QStringLiteral("access"))
                    .arg(int(e.Tag))
                    .arg(e.Id)
                    .arg(e.Perms);
    }
    if (S_ISREG(st.st_mode))
      text += QStringLiteral("  content ") + testsupport::ReadFileBytes(path).toHex() + u'\n';
  };
  describe(folder);
  QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  names.sort();
  for (const QString &name : names) describe(folder + u'/' + name);
  return text;
}

// A tree as the tester left it: the install folder (writable for others, here root's own) with a folder
// D of many files, among them v1, and beside it the link DL to the victim folder, which holds its own v1.
struct TRaceTree {
  static constexpr uid_t kTesterId = 65534;
  QString Root, Install, Victim;

  explicit TRaceTree(int files) {
    Root = testsupport::MakeTempFolder(QStringLiteral("race"));
    Install = Root + QStringLiteral("/Zelt3Client");
    Victim = Root + QStringLiteral("/victim");
    EXPECT_TRUE(QDir().mkpath(Install + QStringLiteral("/D")));
    EXPECT_TRUE(QDir().mkpath(Victim));
    testsupport::WriteFileBytes(Victim + QStringLiteral("/v1"), "root's own\n");
    EXPECT_EQ(::chmod(QFile::encodeName(Victim + QStringLiteral("/v1")).constData(), 0644), 0);
    testsupport::WriteFileBytes(Install + QStringLiteral("/D/v1"), "tester's\n");
    for (int i = 0; i < files; ++i)
      testsupport::WriteFileBytes(Install + QStringLiteral("/D/f%1").arg(i), QByteArray());
    EXPECT_TRUE(QFile::link(Victim, Install + QStringLiteral("/DL")));
    // The link is the tester's, another account's than the one the steps run as.
    EXPECT_EQ(::lchown(QFile::encodeName(Install + QStringLiteral("/DL")).constData(), kTesterId, kTesterId),
              0);
  }
};

// Swaps D and DL in the install folder (renameat2 with RENAME_EXCHANGE) on a thread of its own until it is
// stopped, at most kMaxSwaps times; it leaves D a folder again.
class TLinkSwapper {
 public:
  static constexpr long kMaxSwaps = 20'000'000;

  explicit TLinkSwapper(const QString &folder)
      : FFolder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(FFolder, 0);
    FThread = std::thread([this] {
      while (!FStop.load(std::memory_order_relaxed) && FSwaps < kMaxSwaps) {
        if (::renameat2(FFolder, "D", FFolder, "DL", RENAME_EXCHANGE) != 0) {
          FError = errno;
          return;
        }
        ++FSwaps;
      }
    });
  }
  ~TLinkSwapper() { Stop(); }

  void Stop() {
    if (!FThread.joinable()) return;
    FStop = true;
    FThread.join();
    struct stat st {};
    if (::fstatat(FFolder, "D", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      ::renameat2(FFolder, "D", FFolder, "DL", RENAME_EXCHANGE);
    ::close(FFolder);
  }
  long Swaps() const { return FSwaps; }
  int Error() const { return FError; }

 private:
  int FFolder;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<long> FSwaps{0};
  std::atomic<int> FError{0};
};

// Runs the step over and over while D and DL are swapped, at most maxRuns times and about maxSeconds
// long, and returns how many times it ran; the swapper has swapped more often than that.
inline int RunWhileSwapping(const TRaceTree &tree, int maxRuns, int maxSeconds,
                            const std::function<void()> &step) {
  TLinkSwapper swapper(tree.Install);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  int runs = 0;
  for (; runs < maxRuns && std::chrono::steady_clock::now() < end; ++runs) step();
  swapper.Stop();
  EXPECT_EQ(swapper.Error(), 0) << "renameat2 failed: " << std::strerror(swapper.Error());
  EXPECT_GT(swapper.Swaps(), runs) << "the link was swapped in while the step ran";
  return runs;
}

}  // namespace racetest
