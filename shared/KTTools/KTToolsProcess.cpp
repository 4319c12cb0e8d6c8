#include "KTTools/KTToolsProcess.h"

#include "KTTools/KTToolsProgram.h"
#include "os/EventLog.h"
#include "os/Process.h"

namespace KTTools {

bool RunProcessAndWait(const QString &programPath, const QStringList &parameters, int showWindow,
                       int priority, int timeoutMs, bool showError) {
  TProcessRequest request;
  request.Program = programPath;
  request.Arguments = parameters;
  request.Detached = showWindow == 0;
  request.Priority = priority == 0                    ? TProcessPriority::Idle
                     : priority == 2 || priority == 3 ? TProcessPriority::High
                                                      : TProcessPriority::Normal;
  request.TimeoutMs = timeoutMs > 0 || timeoutMs == -1 ? timeoutMs : 0;
  const TProcessResult result = RunProcess(request);
  if (!result.Started && showError) ShowLastSystemError(GetExeBaseName());
  return result.Started;
}

void WriteEventLog(const QString &message, bool isError) {
  WriteProtocol(message);
  ReportEventLogEntry(GetExeBaseName(), message, isError);
}

}  // namespace KTTools
