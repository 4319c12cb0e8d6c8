// Starting a program through the shell: plainly or elevated ("runas"), with an optional wait and its exit
// code. The launcher relaunches itself elevated with it.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TElevatedStart;

namespace ProcessTools {

// Starts the file with the parameters (a list: no parameter is ever split at its blanks) in the file's
// folder. timeoutMs > 0 waits at most that long, -1 without limit, 0 not at all. The exit code (when given)
// is set to 0 first, then to the program's exit code after the wait, or STILL_ACTIVE (259) when it is still
// running. A file that is not a program is opened with the desktop's default application. True when the
// program was started; a refused elevation is a failure. showCommand is accepted for the callers' sake: a
// started program chooses its own window state here.
bool RunShellProcess(const QString &filePath, const QStringList &parameters, int showCommand, int timeoutMs,
                     int *exitCode, bool elevate);

// The elevated RunShellProcess in two steps: the program is started when this is made, and Finish waits for
// it and answers as RunShellProcess (once; later calls answer the same). One not finished is waited for
// when it is destroyed.
class TElevatedShellStart {
 public:
  TElevatedShellStart(const QString &filePath, const QStringList &parameters, int showCommand, int timeoutMs);
  ~TElevatedShellStart();
  TElevatedShellStart(const TElevatedShellStart &) = delete;
  TElevatedShellStart &operator=(const TElevatedShellStart &) = delete;
  bool Finish(int *exitCode);

 private:
  std::unique_ptr<TElevatedStart> FStart;
};

}  // namespace ProcessTools
