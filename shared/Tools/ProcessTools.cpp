#include "Tools/ProcessTools.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "os/Process.h"
#include "rtl/WinError.h"

namespace ProcessTools {

namespace {

// The request that starts the file in its folder; false (with the last error set) when a document has no
// program to open it.
bool BuildShellRequest(const QString &filePath, const QStringList &parameters, int timeoutMs,
                       TProcessRequest &request) {
  const QFileInfo info(filePath);
  request.WorkingFolder = info.absolutePath();
  request.TimeoutMs = timeoutMs;
  if (info.isFile() && !info.isExecutable()) {
    // A document: its default application opens it.
    request.Program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    request.Arguments = QStringList{info.absoluteFilePath()} + parameters;
    if (request.Program.isEmpty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
  } else {
    request.Program = filePath;
    request.Arguments = parameters;
  }
  return true;
}

bool TakeResult(const TProcessResult &result, int *exitCode) {
  if (!result.Started) return false;
  if (exitCode) *exitCode = result.Finished ? result.ExitCode : STILL_ACTIVE;
  return true;
}

}  // namespace

TElevatedShellStart::TElevatedShellStart(const QString &filePath, const QStringList &parameters,
                                         int showCommand, int timeoutMs) {
  (void)showCommand;
  TProcessRequest request;
  if (BuildShellRequest(filePath, parameters, timeoutMs, request))
    FStart = std::make_unique<TElevatedStart>(request);
}

TElevatedShellStart::~TElevatedShellStart() = default;

bool TElevatedShellStart::Finish(int *exitCode) {
  if (exitCode) *exitCode = 0;
  return FStart && TakeResult(FStart->Finish(), exitCode);
}

bool RunShellProcess(const QString &filePath, const QStringList &parameters, int showCommand, int timeoutMs,
                     int *exitCode, bool elevate) {
  if (elevate) return TElevatedShellStart(filePath, parameters, showCommand, timeoutMs).Finish(exitCode);
  if (exitCode) *exitCode = 0;
  TProcessRequest request;
  if (!BuildShellRequest(filePath, parameters, timeoutMs, request)) return false;
  return TakeResult(RunProcess(request), exitCode);
}

}  // namespace ProcessTools
