// Starting programs: the plain start with an optional wait and the exit code, and the elevated start
// ("runas"), which goes through pkexec unless the program already runs as root or in a throw-away root.
// Arguments are always a list, handed to the program one by one: no argument is ever split at its blanks.
// Starts go through a replaceable starter, so that tests can watch what would be started.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The exit code reported for a program that is still running when the wait ends.
inline constexpr int STILL_ACTIVE = 259;
// pkexec's own codes: the user dismissed the authentication dialog / was not authorised.
inline constexpr int kPkexecDismissed = 126;
inline constexpr int kPkexecNotAuthorised = 127;

enum class TProcessPriority { Idle, Normal, High };

struct TProcessRequest {
  QString Program;
  QStringList Arguments;
  QString WorkingFolder;  // empty: the caller's current folder
  // "NAME=value" entries set on top of the inherited environment.
  QStringList Environment;
  // > 0: wait at most that many milliseconds; -1: wait without limit; 0 and other values: do not wait.
  int TimeoutMs = -1;
  TProcessPriority Priority = TProcessPriority::Normal;
  // Starts the program in a session of its own, detached from the caller's terminal.
  bool Detached = false;
};

struct TProcessResult {
  bool Started = false;
  int32_t Error = 0;      // Windows error code when not started
  bool Finished = false;  // the program ended within the wait
  int ExitCode = 0;       // its exit code (128 + signal when a signal ended it); STILL_ACTIVE otherwise
};

// The signal an exit code of a program stands for (128 + the signal, as the shell and RunProcess report a
// program a signal ended); 0 for an exit code of a program that ended itself.
int SignalOfExitCode(int exitCode);
// The name of a signal ("SIGKILL"); the number as text for one without a name.
QString SignalName(int signal);

// A program started by Begin whose wait comes later (Finish). Until then `Result` says whether it started
// (for a starter that waits at once, also how it ended); `Pid` is the running child (-1: none to wait for).
struct TStartedProcess {
  TProcessResult Result;
  int64_t Pid = -1;
  int TimeoutMs = -1;
};

class IProcessStarter {
 public:
  virtual ~IProcessStarter() = default;
  // Starts the program and waits as the request's TimeoutMs says.
  virtual TProcessResult Start(const TProcessRequest &request) = 0;
  // Start in two steps: Begin starts the program, Finish waits for it as the request's TimeoutMs says and
  // answers what Start would have (once; a program not waited for is reaped when it ends). By default Begin
  // runs Start, wait included, and Finish answers its result.
  virtual TStartedProcess Begin(const TProcessRequest &request);
  virtual TProcessResult Finish(TStartedProcess &started);
};

// The starter in use: the real one unless a test installed its own (nullptr restores the real one).
IProcessStarter &ProcessStarter();
void SetProcessStarter(IProcessStarter *starter);

// Starts through the current starter. The started program inherits none of this program's descriptors
// but standard input, output and error; a program that is not waited for is reaped when it ends.
TProcessResult RunProcess(const TProcessRequest &request);

// What decides how an elevated start is made.
struct TElevationContext {
  bool IsRoot = false;          // the effective user is root
  bool ThrowAwayRoot = false;   // BRAMLIND_ROOT names a root other than "/"
  QString Pkexec;               // the pkexec program ("" when not installed)
  QString Env;                  // the env program that sets the copy's environment
  QStringList PassEnvironment;  // "NAME=value" entries the copy needs (display, root, platform)
};
TElevationContext CurrentElevationContext();

// The request that starts `request` elevated: unchanged when already root or in a throw-away root, else
// pkexec running env with the working folder, the passed environment, the program (made absolute) and
// its arguments. An empty program means the start cannot be made (no pkexec, or a program name env would
// misread).
TProcessRequest BuildElevatedRequest(const TProcessRequest &request, const TElevationContext &context);

// Starts elevated. pkexec's own codes 126 (dismissed) and 127 (not authorised) are a failed start
// (ERROR_CANCELLED / ERROR_ACCESS_DENIED), never the copy's exit code.
TProcessResult RunElevated(const TProcessRequest &request);
TProcessResult RunElevated(const TProcessRequest &request, const TElevationContext &context);

// The elevated start in two steps, for a caller with other work to do while the program starts: the start
// is made at once, the wait and the answer (as RunElevated's) come with Finish. Finish runs once; a start
// that is destroyed unfinished is finished then.
class TElevatedStart {
 public:
  explicit TElevatedStart(const TProcessRequest &request);
  TElevatedStart(const TProcessRequest &request, const TElevationContext &context);
  ~TElevatedStart();
  TElevatedStart(const TElevatedStart &) = delete;
  TElevatedStart &operator=(const TElevatedStart &) = delete;
  TProcessResult Finish();

 private:
  IProcessStarter *FStarter = nullptr;
  TStartedProcess FStarted;
  bool FViaPkexec = false;
  bool FFinished = false;
  TProcessResult FResult;
};

// Keeps `bytes` of freed memory at the top of the heap for the next allocations instead of handing it back
// to the system whenever the top grows free. A program that allocates and frees a few hundred KiB per item
// (a compressor's state per archive) would otherwise unmap those pages and fault them in again for every
// item, which in a program with more than one thread also costs a TLB flush on every core it ran on. False
// when the allocator refuses the setting (the program then runs as before, only slower).
bool KeepHeapReserve(int64_t bytes);
