// The server's log on standard error. Serving never waits for it: a line that cannot be written at once (a
// pipe nobody reads, say) is dropped and counted, and the count is written ahead of the next line that can
// be written, or at exit.
#pragma once

#include <QByteArray>

// Sends Qt's messages of this process (qInfo, qWarning, ...) to the log.
void InstallServerLog();
// Writes `line` (a newline is added) unless the log cannot take it now; false when it was dropped.
bool WriteServerLogLine(const QByteArray &line);
// At exit: writes the count of the lines dropped since the last one written, if there are any and the log
// takes it now.
void EndServerLog();
