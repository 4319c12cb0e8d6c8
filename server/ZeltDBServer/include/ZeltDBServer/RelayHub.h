// The message relay of ZeltDBServer: registered relay clients in registration order, sending to one client
// or to all, and the server's own "*Admin* " module that stores history lines in ServerHistory.
#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <mutex>

#include "ZeltDBServer/ServerStore.h"
#include "nxprotocol/nxMessages.h"

// Where a relay message for a client goes: the connection of its session, from any thread.
class TPushTarget {
 public:
  virtual ~TPushTarget() = default;
  virtual void Push(uint32_t messageId, const QByteArray &body) = 0;
};

class TRelayHub {
 public:
  using TModuleHandler = std::function<void(const nx::TRelayMessage &)>;

  QUuid Register(uint32_t sessionId, const QString &description, bool promiscuous,
                 std::shared_ptr<TPushTarget> target);
  // A client inside the server; its messages are handed to `handler` on the sender's thread.
  QUuid RegisterModule(const QString &description, TModuleHandler handler);
  void Unregister(uint32_t sessionId, const QUuid &id);  // throws 12005 for a foreign or unknown id
  void UnregisterSession(uint32_t sessionId);
  QList<nx::TRelayClientInfo> Clients() const;
  QString DescriptionOf(const QUuid &id) const;
  int Count() const;
  // Sends as a client of the session (sessionId 0: as a module). Throws 12005 for an unknown target or a
  // sender that is not the session's.
  void Send(uint32_t sessionId, const nx::TRelayMessage &message);
  // To every client but the sender; gives the number reached.
  int Broadcast(uint32_t sessionId, const nx::TRelayBroadcastRequest &request);

 private:
  struct TEntry {
    QUuid Id;
    QString Description;
    bool Promiscuous = false;
    uint32_t SessionId = 0;
    std::shared_ptr<TPushTarget> Target;
    TModuleHandler Module;
  };
  using TDelivery = QList<QPair<TEntry, nx::TRelayMessage>>;
  void CheckSender(uint32_t sessionId, const QUuid &from) const;
  static void Deliver(const TDelivery &deliveries);

  mutable std::mutex FMutex;
  QList<TEntry> FEntries;
};

// The server's module: registered first, it stores the history lines that clients send as kind-4 requests
// ("<code>@HistoryLine@<percent-encoded UTF-8>") and answers requests that carry a code with kind 5.
class TAdminModule {
 public:
  TAdminModule(TRelayHub &hub, const QString &dataFolder, int busyTimeoutMs, const QString &computerName);
  QUuid Id() const { return FId; }
  static QString DecodePercent(const QString &text);

 private:
  void Receive(const nx::TRelayMessage &message);
  QString StoreHistoryLine(const QString &sender, const QString &line);

  TRelayHub &FHub;
  std::mutex FMutex;
  TSqliteDb FSys;
  QUuid FId;
};
