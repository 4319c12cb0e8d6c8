#include "rtl/RootPaths.h"

#include <pwd.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <vector>

#include "rtl/SysUtils.h"

namespace {

QString EnvText(const char *name) {
  return QString::fromLocal8Bit(qgetenv(name));
}

struct TAccount {
  QString name;
  QString home;
  bool found = false;
};

TAccount AccountOf(const passwd *pw) {
  if (!pw) return {};
  return {QString::fromLocal8Bit(pw->pw_name), QString::fromLocal8Bit(pw->pw_dir), true};
}

// getpwuid_r/getpwnam_r with a buffer of the size the system asks for.
template <typename Lookup>
TAccount LookUpAccount(Lookup lookup) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd *result = nullptr;
  if (lookup(&pw, buffer.data(), buffer.size(), &result) != 0) return {};
  return AccountOf(result);
}

TAccount AccountByUid(uid_t uid) {
  return LookUpAccount(
      [uid](passwd *pw, char *b, size_t n, passwd **r) { return ::getpwuid_r(uid, pw, b, n, r); });
}

TAccount AccountByName(const QByteArray &name) {
  return LookUpAccount([&name](passwd *pw, char *b, size_t n, passwd **r) {
    return ::getpwnam_r(name.constData(), pw, b, n, r);
  });
}

// The invoking user's account; `isSelf` tells whether the process runs as that user.
TAccount InvokingAccount(bool *isSelf = nullptr) {
  TAccount account;
  bool ok = false;
  const uint pkexecUid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
  if (ok) account = AccountByUid(uid_t(pkexecUid));
  if (!account.found && qEnvironmentVariableIsSet("SUDO_USER") && !qgetenv("SUDO_USER").isEmpty())
    account = AccountByName(qgetenv("SUDO_USER"));
  const bool elevated = account.found;
  if (!account.found) account = AccountByUid(::getuid());
  if (!account.found) {
    // No passwd entry (some containers): fall back to the environment.
    account.name = EnvText("USER");
    account.home = EnvText("HOME");
    account.found = true;
  }
  if (isSelf) *isSelf = !elevated || AccountByUid(::getuid()).name == account.name;
  return account;
}

// The environment's XDG folder when it belongs to the invoking user, else the default below its home.
QString XdgFolder(const char *variable, const QString &defaultBelowHome) {
  bool isSelf = false;
  InvokingAccount(&isSelf);
  const QString value = EnvText(variable);
  if (BramlindRoot().isEmpty() && isSelf && value.startsWith(PathDelim))
    return ExcludeTrailingPathDelimiter(value);
  return InvokingUserHome() + PathDelim + defaultBelowHome;
}

}  // namespace

QString BramlindRoot() {
  QString root = EnvText("BRAMLIND_ROOT");
  while (root.endsWith(PathDelim)) root.chop(1);
  return root;
}

QString MachinePath(const QString &absolutePath) {
  const QString root = BramlindRoot();
  if (root.isEmpty()) return absolutePath;
  return absolutePath.startsWith(PathDelim) ? root + absolutePath : root + PathDelim + absolutePath;
}

QString InvokingUserName() {
  return InvokingAccount().name;
}

QString InvokingUserHome() {
  const TAccount account = InvokingAccount();
  const QString root = BramlindRoot();
  if (!root.isEmpty()) return root + QStringLiteral("/home/") + account.name;
  return ExcludeTrailingPathDelimiter(account.home);
}

QString XdgDataHome() {
  return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString XdgConfigHome() {
  return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString XdgDesktopDir() {
  const QString home = InvokingUserHome();
  QFile dirs(XdgConfigHome() + QStringLiteral("/user-dirs.dirs"));
  if (dirs.open(QIODevice::ReadOnly)) {
    // Lines like XDG_DESKTOP_DIR="$HOME/Schreibtisch"; only "$HOME/..." and absolute paths count.
    while (!dirs.atEnd()) {
      const QString line = QString::fromUtf8(dirs.readLine(4096)).trimmed();
      if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR="))) continue;
      QString value = line.mid(16);
      if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
      if (value.startsWith(QStringLiteral("$HOME/"))) {
        const QString rest = value.mid(6);
        if (!rest.isEmpty() && !rest.split(PathDelim).contains(QStringLiteral("..")))
          return ExcludeTrailingPathDelimiter(home + PathDelim + rest);
      } else if (value.startsWith(PathDelim) && BramlindRoot().isEmpty()) {
        return ExcludeTrailingPathDelimiter(value);
      }
      break;
    }
  }
  return home + QStringLiteral("/Desktop");
}

QString TempFolder() {
  const QString root = BramlindRoot();
  if (!root.isEmpty()) {
    const QString folder = root + QStringLiteral("/tmp");
    QDir().mkpath(folder);
    return folder;
  }
  const QString tmp = EnvText("TMPDIR");
  if (tmp.startsWith(PathDelim)) return ExcludeTrailingPathDelimiter(tmp);
  return QStringLiteral("/tmp");
}
