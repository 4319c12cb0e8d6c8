// Linux implementation of the process start: posix_spawn (which borrows the caller's memory until the
// program is loaded instead of copying its page tables, as fork would for a large GUI process) with every
// inherited descriptor above 2 closed in the child, the failures of the working folder and of exec reported
// as its result, waits through a pidfd, unwaited children reaped by a detached thread.
#include "os/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

extern char **environ;

namespace {

// The spawn's attributes and the child's steps before exec, released when the start is done.
class TSpawnSetup {
 public:
  TSpawnSetup() {
    FAttrOk = ::posix_spawnattr_init(&FAttr) == 0;
    FActionsOk = ::posix_spawn_file_actions_init(&FActions) == 0;
  }
  ~TSpawnSetup() {
    if (FActionsOk) ::posix_spawn_file_actions_destroy(&FActions);
    if (FAttrOk) ::posix_spawnattr_destroy(&FAttr);
  }
  TSpawnSetup(const TSpawnSetup &) = delete;
  TSpawnSetup &operator=(const TSpawnSetup &) = delete;

  // 0 or the errno of the step that could not be prepared.
  int Prepare(const QByteArray &folder, bool detached) {
    if (!FAttrOk || !FActionsOk) return ENOMEM;
    // Signal mask and handlers pass to the program as exec passes them.
    if (detached) {
      if (int rc = ::posix_spawnattr_setflags(&FAttr, POSIX_SPAWN_SETSID); rc != 0) return rc;
    }
    if (int rc = ::posix_spawn_file_actions_addclosefrom_np(&FActions, 3); rc != 0) return rc;
    if (!folder.isEmpty()) return ::posix_spawn_file_actions_addchdir_np(&FActions, folder.constData());
    return 0;
  }
  const posix_spawnattr_t *Attr() const { return &FAttr; }
  const posix_spawn_file_actions_t *Actions() const { return &FActions; }

 private:
  posix_spawnattr_t FAttr{};
  posix_spawn_file_actions_t FActions{};
  bool FAttrOk = false, FActionsOk = false;
};

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return STILL_ACTIVE;
}

// A child nobody waits for any more is reaped when it ends, so that no zombie is left behind.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Waits up to `timeoutMs` (negative: without limit) for the child; true with its status when it ended.
bool WaitFor(pid_t pid, int timeoutMs, int *status) {
  if (timeoutMs < 0) {
    while (::waitpid(pid, status, 0) < 0)
      if (errno != EINTR) return false;
    return true;
  }
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidFd >= 0) {
    pollfd p{pidFd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    ::close(pidFd);
    if (rc <= 0) return false;
    return ::waitpid(pid, status, 0) == pid;
  }
  // Kernels without pidfd: look every few milliseconds.
  for (int waited = 0;; waited += 5) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    if (waited >= timeoutMs) return false;
    ::usleep(5000);
  }
}

// Runs `spawn` so that the program it starts runs at `nice` from its first instruction: a priority is each
// thread's own and a child takes its starting thread's, so the start goes from a thread of its own that took
// the priority first (the caller's own stays as it was). False when no thread could be made and the start
// went from the caller's thread: the program is then given its priority once it runs.
template <typename Spawn>
bool SpawnAtPriority(int nice, Spawn &spawn) {
  if (nice == 0) {
    spawn();
    return true;
  }
  try {
    std::thread starter([&] {
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
      spawn();
    });
    starter.join();
    return true;
  } catch (const std::system_error &) {
    spawn();
    return false;
  }
}

class TRealStarter : public IProcessStarter {
 public:
  TProcessResult Start(const TProcessRequest &request) override {
    TStartedProcess started = Begin(request);
    return Finish(started);
  }

  TStartedProcess Begin(const TProcessRequest &request) override {
    TStartedProcess started;
    started.TimeoutMs = request.TimeoutMs;
    TProcessResult &result = started.Result;
    if (request.Program.isEmpty()) {
      result.Error = ERROR_FILE_NOT_FOUND;
      return started;
    }
    // Everything the child needs is built before the spawn.
    std::vector<QByteArray> argBytes;
    argBytes.push_back(QFile::encodeName(request.Program));
    for (const QString &a : request.Arguments) argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envBytes;
    QStringList overridden;
    for (const QString &e : request.Environment) overridden.append(e.section(u'=', 0, 0) + u'=');
    for (char **e = environ; e && *e; ++e) {
      const QString entry = QString::fromLocal8Bit(*e);
      bool replaced = false;
      for (const QString &prefix : overridden) replaced = replaced || entry.startsWith(prefix);
      if (!replaced) envBytes.push_back(*e);
    }
    for (const QString &e : request.Environment) envBytes.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envBytes) envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(request.WorkingFolder);
    const int nice = request.Priority == TProcessPriority::Idle   ? 19
                     : request.Priority == TProcessPriority::High ? -5
                                                                  : 0;

    TSpawnSetup setup;
    pid_t pid = -1;
    int error = setup.Prepare(folder, request.Detached);
    const auto spawn = [&] {
      error = ::posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attr(), argv.data(), envp.data());
      if (error != ENOEXEC) return;
      // A file the system cannot run by itself (a script without "#!") is run by the shell, as exec's
      // search does.
      const QString found =
          request.Program.contains(u'/') ? request.Program : QStandardPaths::findExecutable(request.Program);
      QByteArray shell("/bin/sh"), script = QFile::encodeName(found);
      std::vector<char *> shellArgv{shell.data(), script.data()};
      shellArgv.insert(shellArgv.end(), argv.begin() + 1, argv.end());
      error = found.isEmpty() ? ENOEXEC
                              : ::posix_spawn(&pid, shell.constData(), setup.Actions(), setup.Attr(),
                                              shellArgv.data(), envp.data());
    };
    const bool atPriority = error != 0 || SpawnAtPriority(nice, spawn);
    if (error != 0) {
      result.Error = ErrnoToWinError(error);
      return started;
    }
    // A priority the account may not take is left as it is.
    if (!atPriority) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
    result.Started = true;
    result.ExitCode = STILL_ACTIVE;
    started.Pid = pid;
    return started;
  }

  TProcessResult Finish(TStartedProcess &started) override {
    if (started.Pid < 0) return started.Result;
    const auto pid = static_cast<pid_t>(started.Pid);
    started.Pid = -1;
    TProcessResult &result = started.Result;
    const int timeout = started.TimeoutMs > 0 ? started.TimeoutMs : started.TimeoutMs == -1 ? -1 : 0;
    int status = 0;
    if (started.TimeoutMs != 0 && started.TimeoutMs >= -1 && WaitFor(pid, timeout, &status)) {
      result.Finished = true;
      result.ExitCode = ExitCodeOf(status);
    } else {
      ReapLater(pid);
    }
    return result;
  }
};

TRealStarter &RealStarter() {
  static TRealStarter starter;
  return starter;
}

std::atomic<IProcessStarter *> g_starter{nullptr};

}  // namespace

TStartedProcess IProcessStarter::Begin(const TProcessRequest &request) {
  TStartedProcess started;
  started.TimeoutMs = request.TimeoutMs;
  started.Result = Start(request);
  return started;
}

TProcessResult IProcessStarter::Finish(TStartedProcess &started) {
  return started.Result;
}

IProcessStarter &ProcessStarter() {
  IProcessStarter *starter = g_starter.load();
  return starter ? *starter : RealStarter();
}

void SetProcessStarter(IProcessStarter *starter) {
  g_starter.store(starter);
}

TProcessResult RunProcess(const TProcessRequest &request) {
  TProcessResult result = ProcessStarter().Start(request);
  SetLastError(result.Started ? ERROR_SUCCESS : result.Error);
  return result;
}

TElevationContext CurrentElevationContext() {
  TElevationContext context;
  context.IsRoot = ::geteuid() == 0;
  const QString root = BramlindRoot();
  context.ThrowAwayRoot = !root.isEmpty() && QDir::cleanPath(root) != QStringLiteral("/");
  context.Pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
  context.Env = QStandardPaths::findExecutable(QStringLiteral("env"));
  // pkexec starts the copy with a clean environment; these are what it needs to show its windows on the
  // user's display, to work in the same root and to know a remote session as one.
  for (const char *name :
       {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
        "BRAMLIND_ROOT", "LANG", "LC_ALL", "SSH_CONNECTION", "SSH_CLIENT"}) {
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty())
      context.PassEnvironment.append(QLatin1String(name) + u'=' + QString::fromLocal8Bit(value));
  }
  return context;
}

TProcessRequest BuildElevatedRequest(const TProcessRequest &request, const TElevationContext &context) {
  if (context.IsRoot || context.ThrowAwayRoot) return request;
  TProcessRequest elevated = request;
  const QString program = QFileInfo(request.Program).isAbsolute()
                              ? request.Program
                              : QFileInfo(QStandardPaths::findExecutable(request.Program).isEmpty()
                                              ? request.Program
                                              : QStandardPaths::findExecutable(request.Program))
                                    .absoluteFilePath();
  // env takes every leading word with "=" for a variable: such a program name cannot be passed.
  if (context.Pkexec.isEmpty() || context.Env.isEmpty() || program.contains(u'=')) {
    elevated.Program.clear();
    return elevated;
  }
  elevated.Program = context.Pkexec;
  // pkexec does not keep the working folder: env enters it before starting the program.
  QStringList chdir;
  if (!request.WorkingFolder.isEmpty()) chdir = {QStringLiteral("-C"), request.WorkingFolder};
  elevated.Arguments =
      QStringList{context.Env} + chdir + context.PassEnvironment + QStringList{program} + request.Arguments;
  return elevated;
}

TProcessResult RunElevated(const TProcessRequest &request) {
  return RunElevated(request, CurrentElevationContext());
}

TProcessResult RunElevated(const TProcessRequest &request, const TElevationContext &context) {
  TElevatedStart start(request, context);
  return start.Finish();
}

TElevatedStart::TElevatedStart(const TProcessRequest &request)
    : TElevatedStart(request, CurrentElevationContext()) {}

TElevatedStart::TElevatedStart(const TProcessRequest &request, const TElevationContext &context) {
  const TProcessRequest elevated = BuildElevatedRequest(request, context);
  if (elevated.Program.isEmpty()) {
    FStarted.Result = TProcessResult{false, ERROR_ELEVATION_REQUIRED, false, 0};
  } else {
    FViaPkexec = !context.IsRoot && !context.ThrowAwayRoot;
    FStarter = &ProcessStarter();
    FStarted = FStarter->Begin(elevated);
  }
  SetLastError(FStarted.Result.Started ? ERROR_SUCCESS : FStarted.Result.Error);
}

TElevatedStart::~TElevatedStart() {
  Finish();
}

TProcessResult TElevatedStart::Finish() {
  if (FFinished) return FResult;
  FFinished = true;
  // The starter that made the start waits for it.
  TProcessResult result = FStarter && FStarted.Result.Started ? FStarter->Finish(FStarted) : FStarted.Result;
  if (FViaPkexec && result.Started && result.Finished &&
      (result.ExitCode == kPkexecDismissed || result.ExitCode == kPkexecNotAuthorised)) {
    result.Started = false;
    result.Finished = false;
    result.Error = result.ExitCode == kPkexecDismissed ? ERROR_CANCELLED : ERROR_ACCESS_DENIED;
    result.ExitCode = 0;
  }
  SetLastError(result.Started ? ERROR_SUCCESS : result.Error);
  FResult = result;
  return result;
}

int SignalOfExitCode(int exitCode) {
  const int signal = exitCode - 128;
  return signal >= 1 && signal <= SIGRTMAX ? signal : 0;
}

QString SignalName(int signal) {
  const char *name = signal >= 1 ? ::sigabbrev_np(signal) : nullptr;
  return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signal);
}

bool KeepHeapReserve(int64_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's allocator has no such setting and refuses every one.
  (void)bytes;
  return true;
#else
  return ::mallopt(M_TOP_PAD,
                   static_cast<int>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<int>::max()))) == 1;
#endif
}
