// Settings of ZeltDBServer: defaults and the 0600 configuration file.
#include "ServerSettings/ServerConfig.h"

#include <QRegularExpression>
#include <QSysInfo>

#include "nxprotocol/nxProtocol.h"
#include "rtl/KeyValueFile.h"

namespace {

QString RootPath(const QString &path) {
  QString root = qEnvironmentVariable("BRAMLIND_ROOT");
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + path;
}

bool ParseInt(const QString &text, int low, int high, int &out) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < low || v > high) return false;
  out = v;
  return true;
}

bool ParseBool(const QString &text, bool &out) {
  const QString t = text.trimmed().toLower();
  if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes")) {
    out = true;
    return true;
  }
  if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no")) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

bool ApplyServerSetting(TServerSettings &s, const QString &key, const QString &value, QString &error) {
  const QString k = key.trimmed().toLower();
  const QString v = value.trimmed();
  bool ok = true;
  int maxBody = 0;
  if (k == QLatin1String("name")) {
    s.Name = v;
  } else if (k == QLatin1String("listenaddress")) {
    s.ListenAddress = v;
  } else if (k == QLatin1String("port")) {
    ok = ParseInt(v, 0, 65535, s.Port);
  } else if (k == QLatin1String("localsocket")) {
    ok = ParseBool(v, s.LocalSocket);
  } else if (k == QLatin1String("discovery")) {
    ok = ParseBool(v, s.Discovery);
  } else if (k == QLatin1String("discoveryaddress")) {
    s.DiscoveryAddress = v;
  } else if (k == QLatin1String("discoveryport")) {
    ok = ParseInt(v, 0, 65535, s.DiscoveryPort);
  } else if (k == QLatin1String("datafolder")) {
    s.DataFolder = v;
  } else if (k == QLatin1String("securedmethods")) {
    s.SecuredMethods = v;
  } else if (k == QLatin1String("user")) {
    s.UserName = v;
  } else if (k == QLatin1String("password")) {
    s.Password = value;  // kept exactly, blanks included
  } else if (k == QLatin1String("maxconnections")) {
    ok = ParseInt(v, 1, 10000, s.MaxConnections);
  } else if (k == QLatin1String("maxpendinglogins")) {
    ok = ParseInt(v, 1, 10000, s.MaxPendingLogins);
  } else if (k == QLatin1String("logintimeout")) {
    ok = ParseInt(v, 100, 600000, s.LoginTimeoutMs);
  } else if (k == QLatin1String("maxpendingloginsperaddress")) {
    ok = ParseInt(v, 1, 10000, s.MaxPendingLoginsPerAddress);
  } else if (k == QLatin1String("failedlogindelay")) {
    ok = ParseInt(v, 0, 60000, s.FailedLoginDelayMs);
  } else if (k == QLatin1String("idletimeout")) {
    ok = ParseInt(v, 0, 86400, s.IdleTimeoutSeconds);
  } else if (k == QLatin1String("busytimeout")) {
    ok = ParseInt(v, 0, 600000, s.BusyTimeoutMs);
  } else if (k == QLatin1String("statementtimeout")) {
    ok = ParseInt(v, 0, 86400, s.StatementTimeoutSeconds);
  } else if (k == QLatin1String("maxframebody")) {
    ok = ParseInt(v, static_cast<int>(nx::kMinMaxFrameBody), 256 * 1024 * 1024, maxBody);
    if (ok) s.MaxFrameBody = static_cast<uint32_t>(maxBody);
  } else {
    error = QStringLiteral("Unknown setting '%1'").arg(key.trimmed());
    return false;
  }
  if (!ok) {
    // The value of a secret never appears in a message.
    error = QStringLiteral("Bad value for the setting '%1'").arg(key.trimmed());
    return false;
  }
  return true;
}

QString TServerSettings::FullName() const {
  return nx::kServerNamePrefix + Name;
}

QStringList TServerSettings::OfferedMethods() const {
  QStringList names;
  static const QRegularExpression item(QStringLiteral("\\+([^;]*);"));
  auto it = item.globalMatch(SecuredMethods);
  while (it.hasNext()) names.append(it.next().captured(1));
  return names;
}

TServerSettings DefaultServerSettings() {
  TServerSettings s;
  // The name the kernel gives the machine, as gethostname reads it.
  s.Name = QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0).toUpper();
  s.DataFolder = RootPath(QStringLiteral("/var/lib/zeltdb3"));
  return s;
}

QString DefaultConfigPath() {
  return RootPath(QStringLiteral("/etc/zeltdb3/ZeltDBServer.conf"));
}

bool LoadServerConfig(const QString &path, TServerSettings &settings, QString &error) {
  TKeyValueLines lines;
  switch (ReadKeyValueFile(path, 1024 * 1024, lines, error)) {
    case TKeyValueRead::Read:
      break;
    case TKeyValueRead::Missing:
      error = QStringLiteral("Cannot read the configuration file '%1'").arg(path);
      return false;
    case TKeyValueRead::Refused:
    case TKeyValueRead::Damaged:
      return false;
  }
  // Section lines are allowed and say nothing: every key is the server's.
  for (const TKeyValueLine &line : lines) {
    const QString value = QString::fromUtf8(line.Value);
    if (line.Key.startsWith(QLatin1String("Method."), Qt::CaseInsensitive) &&
        line.Key.count(QLatin1Char('.')) >= 2) {
      settings.MethodSettings[line.Key.mid(7)] = value.trimmed();
      continue;
    }
    QString message;
    if (!ApplyServerSetting(settings, line.Key, value, message)) {
      error = QStringLiteral("%1, line %2: %3").arg(path).arg(line.Number).arg(message);
      return false;
    }
  }
  return true;
}
