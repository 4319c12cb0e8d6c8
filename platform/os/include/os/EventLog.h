// The application event log and the debugger output: syslog(3) and standard error while a debugger is
// attached.
#pragma once

#include <QString>

// Writes one entry to the system log, as an error or as information, under the source's name.
void ReportEventLogEntry(const QString &source, const QString &message, bool isError);

// True while a debugger (any tracer) is attached to the process.
bool IsDebuggerPresent();

// The tracer's process id in the text of /proc/<pid>/status; 0 when none is named.
int TracerPidFromStatus(const QByteArray &statusText);

// Sends the text to the attached debugger (standard error); nothing without one.
void OutputDebugString(const QString &text);
