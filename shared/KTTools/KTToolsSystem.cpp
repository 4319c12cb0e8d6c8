#include "KTTools/KTToolsSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "KTTools/KTToolsProgram.h"
#include "Tools/SystemTools.h"
#include "os/Registry.h"
#include "os/ShellFolders.h"
#include "os/SystemInfo.h"
#include "rtl/RootPaths.h"

namespace KTTools {

namespace {

QString WithTrailingDelimiter(const QString &path) {
  return path.endsWith(u'/') ? path : path + u'/';
}

bool IsOwnProgram(const QString &fileName) {
  return fileName.isEmpty() || QFileInfo(fileName).absoluteFilePath() == GetExeFileName();
}

// The four version words of this program: the project version, padded with zeros.
bool OwnVersion(unsigned parts[4]) {
  const QStringList words = QStringLiteral(BRAMLIND_VERSION).split(u'.');
  for (int i = 0; i < 4; ++i) parts[i] = i < words.size() ? words[i].toUInt() : 0;
  return true;
}

}  // namespace

QString GetTempFolder() {
  return WithTrailingDelimiter(TempFolder());
}

QString GetProgramFilesFolder(bool is64Bit) {
  QString folder;
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (reg.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"))) {
    try {
      folder =
          reg.ReadString(is64Bit ? QStringLiteral("ProgramW6432Dir") : QStringLiteral("ProgramFilesDir"));
    } catch (const ERegistryException &) {
      folder.clear();
    }
  }
  if (folder.isEmpty()) folder = GetSpecialFolder(is64Bit ? CSIDL_PROGRAM_FILES : CSIDL_PROGRAM_FILESX86);
  return WithTrailingDelimiter(folder);
}

QString GetSpecialFolderPath(int csidl) {
  return GetSpecialFolder(csidl);
}

bool IsRemoteSession() {
  return ::IsRemoteSession();
}

QString GetTerminalClientName() {
  return IsRemoteSession() ? GetRemoteClientName().trimmed().toUpper() : QString();
}

QString GetWorkstationName() {
  return IsRemoteSession() ? GetTerminalClientName() : GetComputerNameText();
}

QString GetUserAndWorkstation() {
  QString user = GetLoggedOnUserName();
  if (user.isEmpty()) user = QStringLiteral("UNKNOWN");
  return user + QStringLiteral(" [") + GetWorkstationName() + u']';
}

QString GetFileVersionText(const QString &fileName, bool shortForm) {
  unsigned v[4];
  if (!IsOwnProgram(fileName) || !OwnVersion(v)) return {};
  if (shortForm) return QStringLiteral("%1.%2").arg(v[0]).arg(v[1]);
  return QStringLiteral("%1.%2.%3  (%4)").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

bool GetFileFlags(bool &debug, bool &preRelease, bool &privateBuild, bool &specialBuild,
                  const QString &fileName) {
  if (!IsOwnProgram(fileName)) {
    ReportUnexpectedError(QStringLiteral("File ") + fileName + QStringLiteral(" has no File Version Info"),
                          QStringLiteral("GetFileFlags"));
    return false;
  }
#ifdef NDEBUG
  debug = false;
#else
  debug = true;
#endif
  preRelease = false;
  privateBuild = false;
  specialBuild = false;
  return true;
}

bool IsPreReleaseBuild(const QString &fileName) {
  bool debug = false, preRelease = false, privateBuild = false, specialBuild = false;
  return GetFileFlags(debug, preRelease, privateBuild, specialBuild, fileName) && preRelease;
}

bool IsWinNT() {
  return SystemTools::IsWinNT();
}

namespace {
std::function<bool()> &UserAdminCheck() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

void SetUserAdminCheck(std::function<bool()> check) {
  UserAdminCheck() = std::move(check);
}

bool IsUserAdmin() {
  return UserAdminCheck() ? UserAdminCheck()() : ::IsUserAdmin();
}

QString HostNameFromIP(const QString &address) {
  return HostNameFromIPv4(address);
}

QString IPFromHostName(const QString &hostName) {
  return IPv4FromHostName(hostName);
}

void ProcessPendingMessages(QObject *window) {
  (void)window;
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace KTTools
