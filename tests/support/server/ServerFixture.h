// A real ZeltDBServer in the test process (127.0.0.1, ephemeral ports, data in the test root) and a plain
// client session on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ZeltDBServer/ZeltDBServer.h"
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
  // A started session on its own TCP connection, owned by the fixture; with a port, it connects to that port
  // of 127.0.0.1 instead of the server's own (a TCountingProxy in front of the server).
  TnxSession &Login(quint16 port = 0);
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

// Passes every connection made to its port on to a TCP port of 127.0.0.1 and counts the bytes that come
// back from there: how much a client really receives for its work.
class TCountingProxy {
 public:
  // A failure to listen fails the calling test (check HasFatalFailure()).
  explicit TCountingProxy(quint16 targetPort);
  ~TCountingProxy();
  TCountingProxy(const TCountingProxy &) = delete;
  TCountingProxy &operator=(const TCountingProxy &) = delete;

  quint16 Port() const { return FPort; }
  uint64_t BytesToClients() const { return FToClients.load(); }
  // Holds the server still as the clients see it: while held, what the clients send is read but not passed
  // on, so nothing they ask is answered; let go, it is passed on.
  void Hold(bool held) { FHeld.store(held); }

 private:
  void Listen();
  void Accept();
  void Pass(int from, int to, bool toClient);

  quint16 FTargetPort;
  quint16 FPort = 0;
  int FListener = -1;
  std::atomic<uint64_t> FToClients{0};
  std::atomic<bool> FHeld{false};
  std::atomic<bool> FClosing{false};
  std::mutex FMutex;
  std::vector<int> FSockets;          // under FMutex
  std::vector<std::thread> FThreads;  // under FMutex, but the accepting thread
  std::thread FAccepting;
};

}  // namespace testsupport
