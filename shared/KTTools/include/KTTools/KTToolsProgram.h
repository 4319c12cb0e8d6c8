// The running program's environment: its command line, its file names and folders, the maker's folder
// where it keeps its own files on the workstation, the protocol file, and the report of a state that must
// not occur (protocol entry, then a yes/no box that can end the program).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

#include "os/ShellFolders.h"

namespace KTTools {

// When on, the unexpected-error report writes its protocol entry but shows no box. Off at start.
extern bool SilentMode;

// The command line the functions below look at: parameter 0 is the program path. By default the
// application's arguments; the start-up (or a test) may set it.
void SetCommandLineArguments(const QStringList &arguments);
QStringList GetCommandLineArguments();

// Every parameter after the program path, each preceded by one blank, trimmed at both ends.
QString GetCommandLineText();
// The rest of the first parameter that begins with the prefix (ignoring case), one leading "=" dropped
// when asked; empty when none does.
QString GetCommandLineValue(const QString &prefix, bool stripEquals);
bool HasCommandLineSwitch(const QString &prefix);

QString GetExeFileName();
QString GetExeFolder();
QString GetExeBaseName();
QString GetComputerNameText();
QString GetLoggedOnUserName();
// The folder of a shell folder identifier (CSIDL_...); empty for one without a place on this system.
QString GetShellFolderPath(int csidl);
QString GetLocalAppDataFolder();

// The maker's folder below the local application data, always with a trailing delimiter. With create set
// a missing folder is created (and given to the user who started the program); when that fails the
// unexpected-error report runs and the result is empty.
QString GetUQLocalTempPath(bool create);
bool ForceLocalTempPath();

QString GetProtocolFileName(const QString &extension = QStringLiteral("PROT"),
                            const QString &fileName = QString());
// Appends one entry (an empty line, a header line, the message) to the protocol file; false when it could
// not be written. Never throws, never shows anything.
bool WriteProtocol(const QString &message, const QString &extension = QStringLiteral("PROT"),
                   const QString &fileName = QString());
// A problem the program works around but the user must hear of (a settings file it does not use, say):
// one line on standard error and an entry in the protocol file. Never shows a box, never throws.
void WriteWarning(const QString &message);
// Appends the lines, each ended by CR LF, to an existing file; false when it is missing or not writable.
bool AppendStringsToFile(const QString &fileName, const QStringList &lines);

// The report of a state that must not occur: use the macro ReportUnexpectedError, which supplies the
// caller's source file, build date and line. Returns only when the user answers No.
void ReportUnexpectedErrorAt(const QString &message, const QString &functionName, const char *sourceFile,
                             const char *buildDate, int line);
// The location text of a report: 'function' file (build date) Line:n.
QString GetUnexpectedErrorLocation(const QString &functionName, const char *sourceFile, const char *buildDate,
                                   int line);
// Makes this report the one of the units below the tool units (UnexpectedError.h); with bind false they
// report on standard error again.
void BindUnexpectedErrorReport(bool bind = true);
// What Yes in the report does: end the program with this exit code. Replaceable for tests.
void SetProgramEndHandler(std::function<void(int exitCode)> handler);

// The system text of the calling thread's last error; with a prefix it is also shown in an error box.
QString ShowLastSystemError(const QString &prefix);

// The report of a call through a seam the program has not bound (the program binds every seam once at its
// start): a programming error, reported as "Hook not bound: <seam>" in the seam's name.
void ReportUnboundHook(const QString &seam);

// Calls one operation of a seam: the bound operation, or for an unbound one the report above, after
// which the call answers the result type's empty value (false, 0, empty, null).
template <typename R, typename... Params, typename... Args>
R CallHook(const std::function<R(Params...)> &hook, const QString &seam, Args &&...args) {
  if (!hook) {
    ReportUnboundHook(seam);
    return R();
  }
  return hook(std::forward<Args>(args)...);
}

}  // namespace KTTools

#define ReportUnexpectedError(message, functionName) \
  KTTools::ReportUnexpectedErrorAt((message), (functionName), __FILE__, __DATE__, __LINE__)
