// The listening side of ZeltDBServer, in a thread of its own: TCP and local-socket listeners that give
// every accepted connection its own thread, and the UDP discovery answerer.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ZeltDBServer/EventThread.h"
#include "ZeltDBServer/ServerConnection.h"

// A listening socket: TCP, or the local socket file every local account may connect to. An accept that
// fails (the process has no descriptor left, say) is reported and tried again a moment later: the listener
// stays open, where QLocalServer would close for good and QTcpServer would try again at once, over and
// over, for as long as no descriptor is free.
class TListener : public QObject {
  Q_OBJECT
 public:
  std::function<void(qintptr)> OnIncoming;
  std::function<void(const QString &)> OnAcceptFailed;

  ~TListener() override;
  // Listens on `address` (an IP address) and `port` (0: one the system picks); false with `error` when it
  // cannot.
  bool ListenTcp(const QString &address, quint16 port, QString &error);
  // Listens at `path` (a socket file there is replaced); false with `error` when it cannot.
  bool ListenLocal(const QString &path, QString &error);
  // The TCP port listened on.
  quint16 Port() const { return FPort; }
  // Stops listening and removes the socket file.
  void Close();

 private:
  void Watch(int fd);
  void AcceptAll();
  // Accepts again after a failed accept.
  void Resume();

  int FFd = -1;
  QString FPath;
  quint16 FPort = 0;
  QSocketNotifier *FNotifier = nullptr;
  QTimer *FRetry = nullptr;
};

class TServerAcceptor : public QObject {
  Q_OBJECT

 public:
  // `thread`: the thread the acceptor is moved to, which runs what the connections hand back to it.
  TServerAcceptor(TServerContext &context, TEventThread &thread) : FContext(context), FThread(thread) {}
  ~TServerAcceptor() override;
  // Both run in the acceptor's thread.
  bool Listen(QString &error);
  void StopAll();

  quint16 TcpPort() const { return FTcpPort; }
  quint16 DiscoveryPort() const { return FDiscoveryPort; }
  QString LocalSocketPath() const { return FLocalPath; }

 private:
  bool ListenLocal(QString &error);
  bool ListenDiscovery(QString &error);
  void Spawn(qintptr descriptor, bool local);
  // Spawn, from the listeners: what fails there ends neither the listener nor the server.
  void GuardedSpawn(qintptr descriptor, bool local);
  void Refuse(qintptr descriptor, const QString &peer, int32_t code, const QString &reason);
  // Closes the connection counted as `pendingId` among those waiting to log in, which a newer one replaced.
  void Replace(uint64_t pendingId, const QString &reason, const QString &newcomer);
  // Logs a line about a connection from `peer` at most once in kRefusalLogMs per peer and kind, with the
  // count since: `line` gets the peer as %1, `reason` as %2 and that count as %3.
  void LogLimited(const QString &kind, const QString &peer, const QString &line, const QString &reason);
  // Counts out and ends the connections that have ended since the last time.
  void ReapEnded();
  void OnFinished(TServerConnection *connection);
  void OnDiscoveryQuery();
  // A listener (`where`: the TCP port; empty for the local socket) could not accept a connection; it
  // tries again by itself.
  void OnAcceptFailed(const QString &where, const QString &reason);

  TServerContext &FContext;
  TEventThread &FThread;
  TListener *FTcp = nullptr;
  TListener *FLocal = nullptr;
  QUdpSocket *FUdp = nullptr;
  quint16 FTcpPort = 0;
  quint16 FDiscoveryPort = 0;
  QString FLocalPath;
  std::map<TServerConnection *, std::unique_ptr<TEventThread>> FConnections;
  std::map<uint64_t, TServerConnection *> FWaiting;  // by pending id, while they may not have logged in
  std::set<TServerConnection *> FGivenUp;            // given up for a newcomer, not ended yet
  std::mutex FEndedMutex;                            // guards FEnded, which the connections' threads add to
  std::vector<TServerConnection *> FEnded;
  uint64_t FLastPendingId = 0;
  bool FHandedOn = false;  // Spawn has given the descriptor to a connection, or closed it
  // Refused connections are logged per address at most once in kRefusalLogMs, with the count since.
  struct TRefusalLog {
    qint64 LastMs = 0;
    int Since = 0;
  };
  std::map<QString, TRefusalLog> FRefusals;
  // Started again by every connection that ends: once none has ended for its interval, the freed heap of
  // the connections' threads is given back.
  QTimer *FHeapTrim = nullptr;
};
