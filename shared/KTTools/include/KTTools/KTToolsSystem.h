// What the shared helper library asks the system about the machine, the session and files' versions:
// the temporary and program folders, special folders, the workstation name (the client's in a remote
// session), version texts and flags, the administrator check, name lookups and the message pump (the two
// folder dialogs are in KTToolsDialogs.h).
#pragma once

#include <functional>

#include <QString>

class QObject;

namespace KTTools {

// The temporary folder, with a trailing delimiter.
QString GetTempFolder();
// The program folder with a trailing delimiter: the registry's "ProgramW6432Dir" (64-bit flag) or
// "ProgramFilesDir" under HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\CurrentVersion" when set, else
// the machine's program folder (<root>/opt).
QString GetProgramFilesFolder(bool is64Bit);
// The folder of a shell folder identifier (CSIDL), without a trailing delimiter; empty when unknown.
QString GetSpecialFolderPath(int csidl);

bool IsRemoteSession();
// The client computer of the remote session, trimmed and upper-cased; empty outside one.
QString GetTerminalClientName();
// The client's name in a remote session, else the computer name.
QString GetWorkstationName();
// "USER [WORKSTATION]", with "UNKNOWN" for a user name that cannot be read.
QString GetUserAndWorkstation();

// The version of a file: this program carries the build's project version (empty file name or the
// program's own path); other files have no version record here and give the empty text. Short form "a.b",
// full form "a.b.c  (d)".
QString GetFileVersionText(const QString &fileName, bool shortForm);
// The flags of the program's version record (debug for a build without NDEBUG; the others are never set).
// For any other file the unexpected-error report runs and the result is false, the out-values untouched.
bool GetFileFlags(bool &debug, bool &preRelease, bool &privateBuild, bool &specialBuild,
                  const QString &fileName);
bool IsPreReleaseBuild(const QString &fileName);

bool IsWinNT();
bool IsUserAdmin();
// Puts another answer to IsUserAdmin in place (a test asks as a user without administrator rights); an
// empty check restores the system's.
void SetUserAdminCheck(std::function<bool()> check);

// Reverse and forward IPv4 lookups; empty when unknown.
QString HostNameFromIP(const QString &address);
QString IPFromHostName(const QString &hostName);

// Handles every event already waiting (for all windows: the window system cannot pick one window's
// events) and returns without waiting for new ones.
void ProcessPendingMessages(QObject *window);

}  // namespace KTTools
