// The secured methods of ZeltDBServer.
#include "SecuredMethods/SecuredMethods.h"

#include <QFileInfo>

#include "ZeltDBServer/ZeltDBServer.h"
#include "connection/uqSecuredSettings.h"
#include "rtl/RootPaths.h"

bool InstallSecuredMethods(TZeltDBServer &server, TuqSecuredCommandHandler &handler, QString &error) {
  QStringList names = server.Settings().OfferedMethods();
  if (!names.contains(QStringLiteral("Selector"))) names << QStringLiteral("Selector");
  for (const QString &name : names) {
    // A handler that serves an earlier server already has the method; this server still needs its wrapper.
    if (!handler.Method(name) && !handler.AddMethod(name)) {
      error = QStringLiteral("The secured method '%1' is not known").arg(name);
      return false;
    }
    // "UU" needs no wrapper: its clients log in with the account directly.
    if (name == QLatin1String("UU")) continue;
    auto *transport = qobject_cast<TnxProxySecuredTransport *>(handler.Method(name));
    server.RegisterSecuredMethod(name, [transport] { return transport->CreateProxy(); });
  }
  return true;
}

QString ServerSecuredSecretsPath() {
  return MachinePath(QStringLiteral("/etc/zeltdb3/secured-transports.conf"));
}

bool LoadServerSecuredSecrets(const QString &path, QString &error) {
  // The file was named, so it must be there; LoadSecuredSecrets checks that it may be trusted.
  if (!QFileInfo::exists(path)) {
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
    return false;
  }
  TuqSecuredSecrets secrets = DefaultSecuredSecrets();
  if (!LoadSecuredSecrets(path, secrets, error)) return false;
  SetSecuredSecrets(secrets);
  return true;
}
