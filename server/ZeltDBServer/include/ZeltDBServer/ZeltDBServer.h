// ZeltDBServer, the database server of the Bramlind client setup: start and stop, the secured-method hook
// and the addresses it listens on. It runs in threads of its own, so its owner needs no event loop.
#pragma once

#include <QString>
#include <memory>

#include "ZeltDBServer/ServerSettings.h"
#include "nxprotocol/nxFrameWrapper.h"

struct TServerContext;
class TServerAcceptor;
class TEventThread;

class TZeltDBServer {
 public:
  explicit TZeltDBServer(const TServerSettings &settings);
  ~TZeltDBServer();
  TZeltDBServer(const TZeltDBServer &) = delete;
  TZeltDBServer &operator=(const TZeltDBServer &) = delete;

  // Installs the server half of a secured transport; call before Start. The method is used only when the
  // settings offer its name.
  void RegisterSecuredMethod(const QString &name, TnxFrameWrapperFactory factory);
  // Checks the databases (CreateServerDatabases), creates those missing and opens the listeners; false
  // with `error` set, and logged, when that fails.
  bool Start(QString &error);
  // Tells every client, closes every connection and the listeners.
  void Stop();

  quint16 TcpPort() const;
  quint16 DiscoveryPort() const;
  QString LocalSocketPath() const;
  const TServerSettings &Settings() const;

 private:
  std::unique_ptr<TServerContext> FContext;
  std::unique_ptr<TEventThread> FThread;
  TServerAcceptor *FAcceptor = nullptr;
};
