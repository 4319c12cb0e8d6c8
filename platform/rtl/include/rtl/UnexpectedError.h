// The report of a state that must not occur, for units that sit below the program's own report (the code
// scrambler, say). A program with a user interface binds its report (protocol entry and the box that may
// end the program) at start; without one, as in ZeltDBServer and the build tools, a report is one line on
// standard error.
#pragma once

#include <QString>
#include <functional>

using TUnexpectedErrorHandler = std::function<void(const QString &message, const QString &functionName,
                                                   const char *sourceFile, const char *buildDate, int line)>;

// Binds the program's report; empty restores the line on standard error. Returns the previous one.
TUnexpectedErrorHandler SetUnexpectedErrorHandler(TUnexpectedErrorHandler handler);

// Use the macro ReportUnexpectedState, which supplies the caller's source file, build date and line.
void ReportUnexpectedStateAt(const QString &message, const QString &functionName, const char *sourceFile,
                             const char *buildDate, int line);

#define ReportUnexpectedState(message, functionName) \
  ReportUnexpectedStateAt((message), (functionName), __FILE__, __DATE__, __LINE__)
