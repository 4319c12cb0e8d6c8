// A minimal blocking client of the wire protocol for the server tests, and a fixture that runs a server
// in-process on an ephemeral loopback port.
#pragma once

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QIODevice>
#include <QList>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ZeltDBServer/ZeltDBServer.h"
#include "nxprotocol/nxMessages.h"

#include "TestSupport.h"

class TTestClient {
 public:
  TTestClient();
  ~TTestClient();
  // `from`: the loopback address to connect from (127.0.0.2, ...); the system's choice when null.
  bool ConnectTcp(quint16 port, const QHostAddress &from = QHostAddress());
  bool ConnectLocal(const QString &path);
  // 0 on success (the session id is kept), else the error code of the reply.
  int32_t Login(const QString &user = QStringLiteral("tester"),
                const QString &password = QStringLiteral("secret"),
                int32_t version = static_cast<int32_t>(nx::kProtocolVersion));
  // Sends a request and waits for its reply; pushes that arrive meanwhile are kept.
  nx::TFrame Request(uint32_t messageId, const QByteArray &body = QByteArray());
  // A request whose error reply is thrown as EProtocolError (its code and text as sent).
  QByteArray Call(uint32_t messageId, const QByteArray &body = QByteArray());
  void Post(uint32_t messageId, const QByteArray &body = QByteArray());
  nx::TSqlExecuteReply Sql(const QString &alias, const QString &sql, bool live = false);
  // All rows of a query, fetched in pieces.
  QList<nx::TRow> Rows(const QString &alias, const QString &sql);
  QList<nx::TRow> FetchAll(const nx::TCursorDescription &cursor);
  bool WaitPush(int timeoutMs = 10000);
  void SendRaw(const QByteArray &bytes);
  // Reads one frame as it comes (or none when the connection closes first).
  std::optional<nx::TFrame> ReadFrame(int timeoutMs = 10000);
  bool WaitClosed(int timeoutMs = 10000);
  uint32_t SessionId() const { return FSession; }
  void SetSessionId(uint32_t id) { FSession = id; }
  QList<nx::TFrame> Pushes;

 private:
  std::unique_ptr<QIODevice> FSocket;
  nx::TFrameReader FReader;
  uint32_t FSession = 0;
  uint32_t FNextRequest = 1;
};

// A new connection from `from` (the system's choice when null) logs in and has its session answer a
// query, retried while earlier connections are still being closed by the server.
bool LoginSucceedsWithin(quint16 port, int timeoutMs = 30000, const QHostAddress &from = QHostAddress());

// A request the server must refuse with `code` (0: with any error), the code in its text.
struct TRefusedRequest {
  const char *name;
  uint32_t id;
  QByteArray body;
  int32_t code = 0;
};
void ExpectRefused(TTestClient &client, const QList<TRefusedRequest> &requests);

// Collects the server's log lines (they come from its threads) for as long as it lives.
class TLogCapture {
 public:
  TLogCapture();
  ~TLogCapture();
  TLogCapture(const TLogCapture &) = delete;
  TLogCapture &operator=(const TLogCapture &) = delete;
  // Waits until a line holds every one of `parts`; gives that line, empty after `timeoutMs`.
  QString WaitFor(const QStringList &parts, int timeoutMs = 30000);

 private:
  static void Handle(QtMsgType, const QMessageLogContext &, const QString &message);
  QtMessageHandler FPrevious = nullptr;
  std::mutex FMutex;
  std::condition_variable FChanged;
  QStringList FLines;
};

// Settings of a test server: loopback only, an ephemeral port, a fresh data folder, no discovery.
TServerSettings TestServerSettings(const QString &name = QStringLiteral("TEST"));

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Lets a derived fixture change the settings before the server starts.
  virtual void Configure(TServerSettings &) {}
  // A client connected and logged in over TCP.
  std::unique_ptr<TTestClient> Connect();
  std::unique_ptr<TZeltDBServer> Server;
};
