// Plugin clients of a session: the server information (date and time, statistics) and the message
// relay, whose messages reach the user-interface thread through the Qt event loop.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>

#include "nx/nxDB.h"
#include "rtl/PostedCalls.h"

using TDateTime = double;

class TnxRemoteServerInfoPlugin : public TComponent {
  Q_OBJECT
 public:
  explicit TnxRemoteServerInfoPlugin(TComponent *owner = nullptr) : TComponent(owner) {}

  TnxSession *Session() const { return FSession; }
  void SetSession(TnxSession *session) { FSession = session; }
  QString DisplayCategory() const { return FDisplayCategory; }
  void SetDisplayCategory(const QString &value) { FDisplayCategory = value; }

  // Needs a started session.
  void Open();
  void Close() { FActive = false; }
  TnxState State() const;

  void GetServerDateTime(TDateTime &value);
  TDateTime GetServerDateTime();
  // The server's statistics as "name=value" lines.
  void GetStatistics(QStringList &values);

 private:
  TnxSession &StartedSession() const;

  QPointer<TnxSession> FSession;
  QString FDisplayCategory;
  bool FActive = false;
};

struct TnxRelayClientInfo {
  QUuid ClientId;
  QString Description;
};

struct TnxRelayMessage {
  QUuid From;
  QUuid To;  // null for a broadcast
  QString Text;
  QByteArray Data;
};

// A client of the server's message relay. Open registers it with its description; the server lists the
// registered clients in the order of registration. Received messages are delivered on the thread this
// object lives on (the user-interface thread), one at a time, through the Qt event loop.
class TnxMessageRelayClient : public TComponent {
  Q_OBJECT
 public:
  using TMessageReceivedEvent = std::function<void(TnxMessageRelayClient *, const TnxRelayMessage &)>;

  explicit TnxMessageRelayClient(TComponent *owner = nullptr);
  ~TnxMessageRelayClient() override;

  TnxSession *Session() const { return FSession; }
  void SetSession(TnxSession *session) { FSession = session; }
  QString Description() const { return FDescription; }
  void SetDescription(const QString &value) { FDescription = value; }
  // A promiscuous client also receives the messages sent to other clients.
  bool Promiscuous() const { return FPromiscuous; }
  void SetPromiscuous(bool value) { FPromiscuous = value; }
  QString DisplayCategory() const { return FDisplayCategory; }
  void SetDisplayCategory(const QString &value) { FDisplayCategory = value; }

  TMessageReceivedEvent OnMessageReceived;

  // Registers the client; a client still registered with an earlier session registers again.
  void Open();
  void Close();
  // Registered with the session as it runs now.
  bool Active() const;
  QUuid ClientId() const { return FClientId; }

  void SendMessage(const QUuid &to, const QString &text, const QByteArray &data);
  // Sends to every registered client but this one; returns how many received it.
  int BroadcastMessage(const QString &text, const QByteArray &data);
  QList<TnxRelayClientInfo> GetRegisteredClients();

 private:
  void Deliver(const QUuid &registration, const TnxRelayMessage &message);
  void CheckActive() const;
  // Forgets the registration without telling the server (its session is gone).
  void Forget();

  QPointer<TnxSession> FSession;
  QPointer<TnxBaseCommandHandler> FHandler;
  QString FDescription;
  QString FDisplayCategory;
  bool FPromiscuous = false;
  bool FActive = false;
  uint32_t FRegisteredSession = 0;
  QUuid FClientId;
  int FPushHandle = 0;
  // Received messages, handed from the transport's callback thread to this object's thread.
  TPostedCalls *FReceived;
};
