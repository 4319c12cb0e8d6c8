#include "ProcessTools.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "os/Process.h"
#include "rtl/WinError.h"

namespace ProcessTools {

bool RunShellProcess(const QString &filePath, const QStringList &parameters, int showCommand, int timeoutMs,
                     int *exitCode, bool elevate) {
  (void)showCommand;
  if (exitCode) *exitCode = 0;
  TProcessRequest request;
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
  const TProcessResult result = elevate ? RunElevated(request) : RunProcess(request);
  if (!result.Started) return false;
  if (exitCode) *exitCode = result.Finished ? result.ExitCode : STILL_ACTIVE;
  return true;
}

}  // namespace ProcessTools
