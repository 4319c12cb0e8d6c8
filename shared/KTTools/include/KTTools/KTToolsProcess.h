// Starting programs from the shared helper library, and the application event log entry.
#pragma once

#include <QString>
#include <QStringList>

namespace KTTools {

// Starts the program with the parameters (a list: no parameter is ever split at its blanks) in the
// caller's current folder. showWindow 0 (SW_HIDE) detaches it from the caller's terminal; priority 0 idle,
// 2 and 3 high, anything else normal; timeoutMs > 0 waits at most that long, -1 without limit, anything else
// not at all. On failure with showError the system's reason is shown, headed by this program's base name.
// True when the program was started; its exit code is not read.
bool RunProcessAndWait(const QString &programPath, const QStringList &parameters, int showWindow,
                       int priority, int timeoutMs, bool showError);

// Writes the message to the protocol file, then to the system log as an error or as information, under
// this program's base name.
void WriteEventLog(const QString &message, bool isError);

}  // namespace KTTools
