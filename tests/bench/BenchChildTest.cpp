// A benchmark killed mid-run takes its children with it: none is left running, adopted by init.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "BenchChild.h"

namespace {

// This process adopts the orphans of the processes it starts (instead of init), so that it sees how a
// benchmark's child ended and leaves none behind; as before at the end.
class TAdoptOrphans {
 public:
  TAdoptOrphans() { Adopting = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~TAdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  bool Adopting = false;
};

// Waits up to `limitMs` for the adopted process to end; its wait status, or -1 when it still runs (it is
// then killed and collected).
int WaitForOrphan(pid_t pid, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  int status = 0;
  while (clock.elapsed() < limitMs) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return -1;
    QThread::msleep(10);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST(BenchChild, AChildIsKilledWithTheBenchmark) {
  for (const char *mode : {"plain", "group"}) {
    SCOPED_TRACE(mode);
    TAdoptOrphans adopt;
    ASSERT_TRUE(adopt.Adopting);
    benchsupport::TChildProcess bench;
    bench.WatchPeak = false;
    ASSERT_TRUE(bench.Start(QStringLiteral(BENCH_CHILD_HOLDER), {QString::fromLatin1(mode)}, true));
    QString line;
    ASSERT_TRUE(bench.ReadLine(line));
    bool number = false;
    const pid_t child = line.toInt(&number);
    ASSERT_TRUE(number && child > 0) << line.toStdString();
    ASSERT_EQ(::kill(child, 0), 0) << "the child runs while the benchmark runs";

    bench.Signal(SIGKILL);
    EXPECT_EQ(bench.Wait().ExitCode, 128 + SIGKILL);
    const int status = WaitForOrphan(child, 10000);
    ASSERT_NE(status, -1) << "the child still runs 10 s after its benchmark was killed";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
}

TEST(BenchChild, AProgramThatCannotStartIsAFailedStart) {
  benchsupport::TChildProcess child;
  EXPECT_FALSE(child.Start(QStringLiteral("/nonexistent/program"), {}, true));
  EXPECT_EQ(child.Pid(), -1);
}

}  // namespace
