// Child processes of a benchmark: a program started with its own arguments whose CPU time (from wait4) and
// peak memory (its address space's high-water mark) are the kernel's figures for that process alone. A
// benchmark program can also start itself in a child role (BenchChildRole).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace benchsupport {

// True when the benchmark runs as a quick check that it still works (the test suite sets
// BRAMLIND_BENCH_SMOKE): small sizes, a few iterations.
inline bool Smoke() {
  return qEnvironmentVariableIntValue("BRAMLIND_BENCH_SMOKE") != 0;
}

// Called in a child between its fork and its exec: the child is killed when the benchmark ends, in whatever
// way (a benchmark killed mid-run leaves no server or display behind, adopted by init). False when the
// benchmark (`parent`) has already ended before the child asked for that signal: the child then ends at
// once. Only calls that are safe after a fork of a process with threads. The signal comes when the thread
// that forked ends; the benchmarks start their children from their main thread.
inline bool DieWithBench(pid_t parent) {
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

// What the kernel kept of a child that ended.
struct TChildUsage {
  int ExitCode = -1;
  double CpuSeconds = 0;  // user + system
  double PeakRssMiB = 0;
};

class TChildProcess {
 public:
  TChildProcess() = default;
  TChildProcess(const TChildProcess &) = delete;
  TChildProcess &operator=(const TChildProcess &) = delete;
  ~TChildProcess() {
    if (FPid > 0) {
      Signal(SIGKILL);
      Wait();
    }
    StopWatching();
    StopDraining();
    if (FOutput) std::fclose(FOutput);
  }

  // Whether Start has the child's peak memory read while it runs (a thread per child).
  bool WatchPeak = true;
  // Whether the child starts a process group of its own, so that Signal reaches the processes it starts too.
  bool OwnGroup = false;

  // Starts the program; with captureOutput its standard output (or, with fromStderr, its standard error)
  // is read through ReadLine.
  bool Start(const QString &program, const QStringList &arguments, bool captureOutput = false,
             bool fromStderr = false) {
    std::vector<std::string> args{program.toStdString()};
    for (const QString &a : arguments) args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child tells through `failed` (closed by a successful exec) why it did not start.
    int pipeFds[2] = {-1, -1};
    int failed[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    if (::pipe2(failed, O_CLOEXEC) != 0) {
      if (captureOutput) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
      }
      return false;
    }
    // Everything the child needs is made before the fork: the benchmark has threads, so that between the
    // fork and the exec the child calls only what is safe after a fork.
    const pid_t parent = ::getpid();
    const bool ownGroup = OwnGroup;
    const int target = fromStderr ? 2 : 1;
    FPid = ::fork();
    if (FPid == 0) {
      if ((!ownGroup || ::setpgid(0, 0) == 0) && DieWithBench(parent) &&
          (!captureOutput || ::dup2(pipeFds[1], target) >= 0))
        ::execve(argv[0], argv.data(), environ);
      const int error = errno;
      [[maybe_unused]] const ssize_t told = ::write(failed[1], &error, sizeof error);
      ::_exit(127);
    }
    ::close(failed[1]);
    int error = 0;
    ssize_t told = 0;
    if (FPid > 0) {
      while ((told = ::read(failed[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
    }
    ::close(failed[0]);
    if (FPid > 0 && told != 0) {
      // The exec did not happen: the child has ended, or ends now.
      while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
      }
      FPid = -1;
    }
    if (captureOutput) {
      ::close(pipeFds[1]);
      if (FPid > 0) {
        FOutput = ::fdopen(pipeFds[0], "r");
      } else {
        ::close(pipeFds[0]);
      }
    }
    if (FPid <= 0) {
      FPid = -1;
      return false;
    }
    if (WatchPeak)
      FWatcher = std::thread([this, pid = FPid] {
        while (!FStopWatching.load()) {
          FPeakMiB.store(std::max(FPeakMiB.load(), HighestWaterMiB(pid)));
          ::usleep(1000);
        }
      });
    return true;
  }

  // One line of the captured output without its line end; false at its end.
  bool ReadLine(QString &text) {
    char line[4096];
    if (!FOutput || !std::fgets(line, sizeof line, FOutput)) return false;
    text = QString::fromLocal8Bit(line).trimmed();
    return true;
  }

  // From here on the rest of the captured output is read in a thread of its own, so that a child that
  // writes much (a server's log under load) never waits for a reader; its last `keep` lines are kept for
  // LastLines. The thread ends with the output, once the child has ended.
  void DrainOutput(int keep = 40) {
    if (!FOutput || FDrainer.joinable()) return;
    FDrainer = std::thread([this, keep] {
      QString line;
      while (ReadLine(line)) {
        std::lock_guard lock(FLinesMutex);
        FLastLines.append(line);
        if (FLastLines.size() > keep) FLastLines.removeFirst();
      }
    });
  }

  // The last lines DrainOutput read so far.
  QStringList LastLines() const {
    std::lock_guard lock(FLinesMutex);
    return FLastLines;
  }

  pid_t Pid() const { return FPid; }

  // Sends the signal to the child, or with OwnGroup to every process of its group.
  void Signal(int sig) {
    if (FPid > 0) ::kill(OwnGroup ? -FPid : FPid, sig);
  }

  // The CPU time (user + system) the running child has used so far, in seconds; 0 when it is not running.
  // Read from the child's CPU-time clock, to the nanosecond: /proc's figure comes in whole clock ticks
  // (10 ms), as large as a small run's share of the child.
  double CpuSecondsSoFar() const {
    clockid_t clock{};
    timespec used{};
    if (FPid <= 0 || ::clock_getcpuclockid(FPid, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
  }

  // The child's resident size now in MiB; 0 when it is not running.
  double ResidentMiB() const { return FPid > 0 ? StatusMiB(FPid, "VmRSS:") : 0; }

  // Waits for the child's end. Its peak memory is read while it runs: what wait4 reports (ru_maxrss) is
  // not the child's own, as a spawned child starts from its parent's high-water mark. The mark only
  // grows, so the last reading, at most a millisecond before the child's memory goes, is its peak; the
  // peak is that of the child or of a process it started, whichever is higher. The CPU time holds that of
  // the processes it started and waited for.
  TChildUsage Wait() {
    TChildUsage usage;
    if (FPid <= 0) return usage;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    StopWatching();
    int status = 0;
    struct rusage ru {};
    while (::wait4(FPid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    FPid = -1;
    StopDraining();
    usage.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usage.CpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    usage.PeakRssMiB = FPeakMiB.load();
    return usage;
  }

 private:
  // The highest VmHWM in MiB of a running process and the processes it started (a launcher's elevated
  // copy); 0 when it cannot be read (the process has ended).
  static double HighestWaterMiB(pid_t pid) {
    double highest = StatusMiB(pid, "VmHWM:");
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    if (FILE *children = std::fopen(path.c_str(), "r")) {
      long child = 0;
      while (std::fscanf(children, "%ld", &child) == 1)
        highest = std::max(highest, StatusMiB(pid_t(child), "VmHWM:"));
      std::fclose(children);
    }
    return highest;
  }

  // A size in the status of a running process ("VmHWM:", "VmRSS:") in MiB; 0 when it cannot be read.
  static double StatusMiB(pid_t pid, const char *field) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *status = std::fopen(path.c_str(), "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, field, length) == 0) kib = std::strtod(line + length, nullptr);
    std::fclose(status);
    return kib / 1024.0;
  }

  void StopWatching() {
    FStopWatching.store(true);
    if (FWatcher.joinable()) FWatcher.join();
  }

  // Once the child has ended: the drainer reads the output to its end.
  void StopDraining() {
    if (FDrainer.joinable()) FDrainer.join();
  }

  pid_t FPid = -1;
  FILE *FOutput = nullptr;
  std::thread FDrainer;  // reads the output after DrainOutput
  mutable std::mutex FLinesMutex;
  QStringList FLastLines;
  std::thread FWatcher;  // reads the child's high-water mark until it has ended
  std::atomic<bool> FStopWatching{false};
  std::atomic<double> FPeakMiB{0};
};

// Runs the program to its end with its output captured; the output's lines go to `lines`.
inline TChildUsage RunChild(const QString &program, const QStringList &arguments,
                            QStringList *lines = nullptr) {
  TChildProcess child;
  if (!child.Start(program, arguments, lines != nullptr)) return {};
  QString line;
  while (lines && child.ReadLine(line)) lines->append(line);
  return child.Wait();
}

// A benchmark program started as its own child: "<program> --child <role> args...". Returns the role and
// its arguments, or an empty role for the benchmark itself.
inline QString BenchChildRole(int argc, char **argv, QStringList &arguments) {
  if (argc < 3 || std::string(argv[1]) != "--child") return QString();
  for (int i = 3; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return QString::fromLocal8Bit(argv[2]);
}

// Runs `work` with an application object, as the child roles that need one do; its exit code.
template <class Work>
int WithApplication(int &argc, char **argv, Work work) {
  QCoreApplication app(argc, argv);
  return work();
}

}  // namespace benchsupport
