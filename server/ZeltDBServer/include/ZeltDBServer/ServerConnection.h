// One client connection of ZeltDBServer, living in a thread of its own: reads frames, checks the login,
// hands frames to a transport wrapper when one took the connection over, and answers every call.
#pragma once

#include <QIODevice>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "ZeltDBServer/LoginGuard.h"
#include "ZeltDBServer/RelayHub.h"
#include "ZeltDBServer/ServerSession.h"
#include "ZeltDBServer/ServerSettings.h"
#include "nxprotocol/nxFrameWrapper.h"

// What every connection of one server shares.
struct TServerContext {
  explicit TServerContext(const TServerSettings &settings)
      : Settings(settings), Logins(settings.FailedLoginDelayMs) {}
  TServerSettings Settings;
  TLoginGuard Logins;
  TRelayHub Hub;
  std::unique_ptr<TAdminModule> Admin;
  std::map<QString, TnxFrameWrapperFactory> Wrappers;  // by method name
  std::atomic<int> Connections{0};
  std::atomic<int> Sessions{0};
  TPendingLogins Pending;  // connections not logged in yet
  std::atomic<uint64_t> Requests{0};
  std::atomic<uint32_t> LastSessionId{0};
  qint64 StartedMs = 0;
  QStringList Stats() const;
};

class TConnectionPushTarget;
class TEventThread;

class TServerConnection : public QObject {
  Q_OBJECT

 public:
  // `peer`: the network address of the other end, empty for a local connection. The connection is
  // counted in the context's pending logins already (as `pendingId`); it takes that back when it logs in
  // or ends.
  // `thread`: the thread the connection is moved to.
  TServerConnection(TServerContext &context, TEventThread &thread, qintptr descriptor, bool local,
                    const QString &peer, uint64_t pendingId);
  ~TServerConnection() override;
  const QString &Peer() const { return FPeer; }
  // Runs one piece of this connection's work (a slot, a timer, work handed over by another thread): an
  // exception that escapes it is logged and closes this connection, and goes no further.
  void Guarded(const std::function<void()> &work);

  // A key agreement must end this long after the secured transport announced itself (or the time to log
  // in, when that is shorter).
  static constexpr int kKeyExchangeMs = 5000;
  // A key agreement that has had no message from the peer this long has stalled.
  static constexpr int kKeyExchangeStallMs = 2000;

 public Q_SLOTS:
  void Start();
  void Shutdown(const QString &reason);
  // A newer connection has taken this one's place among those waiting to log in: unless it has logged in
  // meanwhile, it is told so (12008, the answer to its first login) and closed.
  // With tellWhenKeyed (a newcomer of its own address took the place), one amid its key agreement is told
  // when that ends; without, it is closed at once.
  void GiveUpPlace(const QString &reason, bool tellWhenKeyed = false);
  // True while a secured transport has taken the connection over and its key agreement has not ended: it
  // could not be told that it is given up, only closed, and its client would not come back.
  bool InKeyExchange() const { return FInKeyExchange.load(); }
  // True while its key agreement has had nothing from the peer for kKeyExchangeStallMs: a client agrees on a
  // key in a few quick messages, so this peer has stopped, and the connection gives way to a newcomer of its
  // address. From any thread.
  bool KeyExchangeStalled() const;

 Q_SIGNALS:
  void Finished(TServerConnection *connection);

 private:
  enum class TState { AwaitLogin, Open, Closed };
  void OnReadyRead();
  // Replies wait to be read by the peer beyond what the connection may hold: nothing more is read from it
  // until they are.
  bool WritesPending() const;
  int KeyExchangeTimeoutMs() const;
  // A slot of this connection, guarded.
  std::function<void()> GuardedSlot(void (TServerConnection::*slot)());
  void HandleFrame(const nx::TFrame &frame);
  void HandleLogin(const nx::TFrame &frame);
  void AnswerLogin(const nx::TFrame &frame);
  void EndPending();
  void Dispatch(const nx::TFrame &frame);
  QByteArray HandleRelay(const nx::TFrame &frame);
  void Send(const nx::TFrame &frame);
  void Reply(const nx::TFrameHeader &request, const QByteArray &body, uint32_t sessionId);
  void ReplyError(const nx::TFrameHeader &request, int32_t code, const QString &text);
  void ReplyError(const nx::TFrameHeader &request, const nx::EProtocolError &error);
  void Close();
  // After a request: starts the wait for the next piece of a batch's values (anew after a piece), or stops
  // it when none are awaited.
  void WatchFill(bool piece);
  int FillQuietMs() const;
  friend class TConnectionPushTarget;
  void SendPush(uint32_t messageId, const QByteArray &body);

  TServerContext &FContext;
  TEventThread &FThread;
  qintptr FDescriptor;
  bool FLocal;
  QIODevice *FSocket = nullptr;
  QString FPeer;
  uint64_t FPendingId;
  QTimer *FIdle = nullptr;
  // Runs while the session awaits a batch's values: without a piece for this long, the batch is undone
  // and the write lock it holds let go.
  QTimer *FFillQuiet = nullptr;
  QTimer *FLoginDeadline = nullptr;
  bool FPending = true;        // counted in the pending logins
  bool FLoginDelayed = false;  // a login waits for its answer; nothing else is read meanwhile
  nx::TFrameReader FReader;
  QList<nx::TFrame> FQueued;  // taken from the stream, not handled yet
  TState FState = TState::AwaitLogin;
  std::shared_ptr<TnxFrameWrapper> FWrapper;
  std::atomic<bool> FInKeyExchange{false};  // read by the acceptor's thread
  std::atomic<int64_t> FKeyExchangeMs{0};   // when the peer last sent a message of its key agreement
  QString FGiveUpWhenKeyed;                 // given up amid its key agreement: told once that ends
  std::unique_ptr<TServerSession> FSession;
  std::shared_ptr<TConnectionPushTarget> FPushTarget;
};
