// The secured methods of ZeltDBServer.
#include "SecuredMethods.h"

#include "RootPaths.h"
#include "ZeltDBServer.h"
#include "uqSecuredSettings.h"

namespace {

// A connection proxy of a server-mode transport as the server connection's frame wrapper.
class TProxyWrapper : public TTransportWrapper {
 public:
  explicit TProxyWrapper(std::shared_ptr<TnxBaseSecuredConnectionProxy> proxy) : FProxy(std::move(proxy)) {}
  bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override {
    return FProxy->Unwrap(outer, inner, direct);
  }
  nx::TFrame Wrap(const nx::TFrame &inner) override { return FProxy->Wrap(inner); }
  void SetLoginProcessor(std::function<nx::TFrame(const nx::TFrame &login)> processor) override {
    FProxy->SetLoginProcessor(std::move(processor));
  }

 private:
  std::shared_ptr<TnxBaseSecuredConnectionProxy> FProxy;
};

}  // namespace

std::unique_ptr<TTransportWrapper> MakeProxyWrapper(std::shared_ptr<TnxBaseSecuredConnectionProxy> proxy) {
  return std::make_unique<TProxyWrapper>(std::move(proxy));
}

std::unique_ptr<TTransportWrapper> MakeProxyWrapper(TnxProxySecuredTransport &transport) {
  return MakeProxyWrapper(transport.CreateProxy());
}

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
    server.RegisterSecuredMethod(name, [transport] { return MakeProxyWrapper(*transport); });
  }
  return true;
}

QString ServerSecuredSecretsPath() {
  return MachinePath(QStringLiteral("/etc/zeltdb3/secured-transports.conf"));
}

bool LoadServerSecuredSecrets(const QString &path, QString &error) {
  TuqSecuredSecrets secrets = DefaultSecuredSecrets();
  if (!LoadSecuredSecrets(path, secrets, error)) return false;
  SetSecuredSecrets(secrets);
  return true;
}
