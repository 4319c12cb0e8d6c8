// Helpers of the database client tests: a scripted fake server on 127.0.0.1 for the transport's fault
// paths, and waiting for something that happens on another thread or in the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "nxprotocol/nxProtocol.h"

namespace nxtest {

// Polls the condition, running the Qt event loop in between, for up to ten seconds.
bool WaitFor(const std::function<bool()> &condition, int limitMs = 10000);

// Accepts connections on 127.0.0.1 (ephemeral port), one at a time, and hands every frame it receives
// to the script, which answers through Reply/Send or does something unusual on purpose.
class FakeServer {
 public:
  using Script = std::function<void(FakeServer &, const nx::TFrame &)>;

  explicit FakeServer(Script script);
  ~FakeServer();

  int Port() const { return FPort; }
  uint32_t SessionId() const { return 7; }

  // Answers a login with session 7 (returns true when the frame was the login).
  bool AnswerLogin(const nx::TFrame &frame);
  void Reply(const nx::TFrame &request, const QByteArray &body, int32_t errorCode = 0);
  void Send(const nx::TFrameHeader &header, const QByteArray &body);
  void SendRaw(const QByteArray &bytes);
  // Ends the current connection from the server's side.
  void Drop();
  int Connections() const { return FConnections.load(); }

 private:
  void Run();

  Script FScript;
  int FListen = -1;
  int FPort = 0;
  std::atomic<int> FClient{-1};
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::mutex FSendMutex;  // a send and the end of its connection never overlap
  std::thread FThread;
};

}  // namespace nxtest
