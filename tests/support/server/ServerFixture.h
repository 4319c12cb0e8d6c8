// A real ZeltDBServer in the test process (127.0.0.1, ephemeral ports, data in the test root) and a plain
// client session on it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ZeltDBServer.h"
#include "nx/nxDB.h"
#include "nx/nxTransport.h"

namespace testsupport {

class TTestServer {
 public:
  // Starts the server, with the settings changed first where the test says; a failed start fails the
  // calling test (check HasFatalFailure()).
  explicit TTestServer(const QString &name = QStringLiteral("TEST"),
                       const std::function<void(TServerSettings &)> &adjust = nullptr);
  ~TTestServer();

  TZeltDBServer &Server() { return *FServer; }
  const TServerSettings &Settings() const { return FSettings; }
  // "ZELTDB3-<name>@127.0.0.1:<port>"
  QString ConnectText() const;
  // A started session on its own TCP connection, owned by the fixture.
  TnxSession &Login();
  // Stops the server (the sessions stay and notice it).
  void Stop();

 private:
  TServerSettings FSettings;
  std::unique_ptr<TZeltDBServer> FServer;
  TnxSimpleCommandHandler FHandler;
  std::vector<std::unique_ptr<TnxBaseTransport>> FTransports;
  std::vector<std::unique_ptr<TnxRemoteServerEngine>> FEngines;
  std::vector<std::unique_ptr<TnxSession>> FSessions;
};

}  // namespace testsupport
