// One client connection of ZeltDBServer.
#include "ZeltDBServer/ServerConnection.h"

#include <poll.h>
#include <unistd.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "ZeltDBServer/EventThread.h"

using nx::EProtocolError;
using nx::TFrame;
using nx::TFrameHeader;
using nx::TMessageKind;

namespace {

// What a connection may hold before it has logged in: what the socket reads ahead of the server, a frame
// (the largest a login or a key exchange sends is a few KiB), and replies the peer has not read.
constexpr qint64 kPreLoginReadBuffer = 16 * 1024;
constexpr qsizetype kMaxPreLoginFrame = 64 * 1024;
constexpr qint64 kPreLoginPauseWrite = 8 * 1024;
constexpr qint64 kMaxPreLoginWrite = 64 * 1024;
// And after: replies beyond kSessionPauseWrite that the peer has not read stop the reading of its
// requests; what it still gets meanwhile (the replies to requests read already, pushes) is bounded by
// twice the largest frame on top of that, beyond which a peer that does not read is closed.
constexpr qint64 kSessionReadBuffer = 1024 * 1024;
constexpr qint64 kSessionPauseWrite = 4 * 1024 * 1024;
constexpr qsizetype kSeparateBodyFrom = 64 * 1024;
// The most one read takes from the socket before the frames in it are handled.
constexpr qint64 kReadChunk = 256 * 1024;

// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(const QString &a, const QString &b) {
  const QByteArray x = a.toUtf8();
  const QByteArray y = b.toUtf8();
  unsigned diff = x.size() == y.size() ? 0u : 1u;
  const qsizetype n = std::max(x.size(), y.size());
  for (qsizetype i = 0; i < n; ++i) {
    const auto cx = static_cast<unsigned char>(i < x.size() ? x[i] : 0);
    const auto cy = static_cast<unsigned char>(i < y.size() ? y[i] : 0);
    diff |= static_cast<unsigned>(cx ^ cy);
  }
  return diff == 0;
}

const QString kUnknownUserText = QStringLiteral("Unknown user name or password");

// "SecuredUserUQ" and "SecuredUser" announce a secured transport; they are no accounts.
bool IsRoutingUser(const QString &userName) {
  return userName == QLatin1String("SecuredUserUQ") || userName == QLatin1String("SecuredUser");
}

TFrame ReplyFrame(const TFrameHeader &request, const QByteArray &body, uint32_t sessionId) {
  TFrame f;
  f.Header = TFrameHeader{0, request.MessageId, sessionId, request.RequestNo, 0, TMessageKind::Reply};
  f.Body = body;
  return f;
}

TFrame ErrorFrame(const TFrameHeader &request, int32_t code, const QString &text, uint32_t sessionId) {
  TFrame f = ReplyFrame(request, nx::EncodeTextBody(nx::MakeErrorText(code, text)), sessionId);
  f.Header.ErrorCode = code;
  return f;
}

// The checks of a login message in the order a login meets them: a readable message, the protocol
// version, and for an account (any user but the routing users) its name and password. 0 when they pass,
// else the refusal's code and text.
int32_t CheckLogin(const TServerSettings &settings, const TFrame &frame, nx::TLoginRequest &login,
                   QString &text) {
  try {
    login = nx::TLoginRequest::Decode(frame.Body);
  } catch (const EProtocolError &e) {
    text = e.Text();
    return e.ErrorCode();
  }
  if (login.ProtocolVersion != static_cast<int32_t>(nx::kProtocolVersion)) {
    text = QStringLiteral("Protocol version %1 not supported (server: %2)")
               .arg(login.ProtocolVersion)
               .arg(nx::kProtocolVersion);
    return nx::err::ProtocolVersion;
  }
  if (IsRoutingUser(login.UserName)) return 0;
  if (!SameSecret(login.UserName, settings.UserName) || !SameSecret(login.Password, settings.Password)) {
    text = kUnknownUserText;
    return nx::err::UnknownUser;
  }
  return 0;
}

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A user name as it may appear in the log: short, and nothing that could break or forge a log line.
QString LoggableName(const QString &name) {
  QString out = name.left(80);
  for (QChar &c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u'?';
  return out;
}

void SetReadBufferSize(QIODevice *socket, qint64 size) {
  if (auto *tcp = qobject_cast<QAbstractSocket *>(socket)) tcp->setReadBufferSize(size);
  if (auto *local = qobject_cast<QLocalSocket *>(socket)) local->setReadBufferSize(size);
}

// Hands what the socket holds to the system as far as it takes it now, without waiting.
void WriteWhatTheSystemTakes(QIODevice *socket) {
  if (auto *tcp = qobject_cast<QAbstractSocket *>(socket)) tcp->flush();
  if (auto *local = qobject_cast<QLocalSocket *>(socket)) local->flush();
}

// The socket's descriptor while its connection is up, else -1.
qintptr ConnectedDescriptor(QIODevice *socket) {
  if (auto *tcp = qobject_cast<QAbstractSocket *>(socket))
    return tcp->isValid() && tcp->state() == QAbstractSocket::ConnectedState ? tcp->socketDescriptor() : -1;
  if (auto *local = qobject_cast<QLocalSocket *>(socket))
    return local->isValid() && local->state() == QLocalSocket::ConnectedState ? local->socketDescriptor()
                                                                              : -1;
  return -1;
}

// Hands what the socket holds to the system as the peer takes it, for up to `timeoutMs`. It waits on the
// descriptor itself: Qt's own wait, when a reset met amid it closes the socket, would go on waiting on the
// closed socket. A socket whose connection has ended (which it may meet on any write) is not waited on.
void WriteOut(QIODevice *socket, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    WriteWhatTheSystemTakes(socket);
    const qintptr descriptor = ConnectedDescriptor(socket);
    if (socket->bytesToWrite() <= 0 || descriptor < 0 || deadline.hasExpired()) return;
    pollfd ready{static_cast<int>(descriptor), POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100))) < 0 &&
        errno != EINTR)
      return;
  }
}

QString PeerText(const QString &peer) {
  return peer.isEmpty() ? QStringLiteral("the local socket") : peer;
}

void LogRefusedLogin(TServerContext &context, const QString &peer, const QString &userName) {
  const int refusals = context.Logins.Refused(peer, userName, MonotonicMs());
  qInfo("ZeltDBServer: login refused for user '%s' from %s (%d refused for this name from there lately)",
        qPrintable(LoggableName(userName)), qPrintable(PeerText(peer)), refusals);
}

// A login a transport wrapper verifies on its own behalf: the checks of a login and their answer, but no
// session is opened, nothing is closed or sent, and a routing user is refused as no account. The session
// limit does not apply, as no session is opened. A refusal counts for the address as any other does.
TFrame AnswerVerifiedLogin(TServerContext &context, const QString &peer, const TFrame &frame) {
  nx::TLoginRequest login;
  QString text;
  int32_t code = CheckLogin(context.Settings, frame, login, text);
  if (code == nx::err::UnknownUser) LogRefusedLogin(context, peer, login.UserName);
  if (code == 0 && !IsRoutingUser(login.UserName)) context.Logins.Passed(peer, login.UserName);
  if (code == 0 && IsRoutingUser(login.UserName)) {
    code = nx::err::UnknownUser;
    text = kUnknownUserText;
  }
  if (code != 0) return ErrorFrame(frame.Header, code, text, 0);
  return ReplyFrame(frame.Header, nx::EncodeLoginReply(nx::kProtocolVersion), 0);
}

// A connection closed for want of a login (`what`: "login" or "key agreement") is logged with its address;
// at most one line a second (with the count since), so that a crowd of silent peers does not flood the log.
void LogMissedLogin(const QString &peer, const char *what, int timeoutMs) {
  static std::mutex mutex;
  static qint64 lastMs = -1;
  static int since = 0;
  std::lock_guard lock(mutex);
  ++since;
  const qint64 now = MonotonicMs();
  if (lastMs >= 0 && now - lastMs < 1000) return;
  qWarning(
      "ZeltDBServer: closed a connection from %s: no %s within %d ms (%d closed so since the last "
      "report)",
      qPrintable(PeerText(peer)), what, timeoutMs, since);
  lastMs = now;
  since = 0;
}

}  // namespace

QStringList TServerContext::Stats() const {
  return {QStringLiteral("ServerName=") + Settings.FullName(),
          QStringLiteral("ServerVersion=") + QStringLiteral(BRAMLIND_VERSION),
          QStringLiteral("ProtocolVersion=%1").arg(nx::kProtocolVersion),
          QStringLiteral("Uptime=%1").arg((QDateTime::currentMSecsSinceEpoch() - StartedMs) / 1000),
          QStringLiteral("Sessions=%1").arg(Sessions.load()),
          QStringLiteral("Connections=%1").arg(Connections.load()),
          QStringLiteral("RelayClients=%1").arg(Hub.Count()),
          QStringLiteral("Requests=%1").arg(Requests.load())};
}

void TServerConnection::Guarded(const std::function<void()> &work) {
  QString failure;
  try {
    work();
    return;
  } catch (const Exception &e) {
    failure = e.Message();
  } catch (const std::exception &e) {
    failure = QString::fromLocal8Bit(e.what());
  } catch (...) {
    failure = QStringLiteral("an exception of unknown kind");
  }
  qCritical("ZeltDBServer: closing the connection from %s after a failure in its work: %s",
            qPrintable(PeerText(FPeer)), qPrintable(failure));
  try {
    Close();
  } catch (...) {
    qCritical("ZeltDBServer: the connection from %s failed while it closed", qPrintable(PeerText(FPeer)));
  }
}

std::function<void()> TServerConnection::GuardedSlot(void (TServerConnection::*slot)()) {
  return [this, slot] { Guarded([this, slot] { (this->*slot)(); }); };
}

// Lets the relay push to this connection from any thread; detached when the connection closes.
class TConnectionPushTarget : public TPushTarget {
 public:
  explicit TConnectionPushTarget(TServerConnection *connection) : FConnection(connection) {}
  void Push(uint32_t messageId, const QByteArray &body) override {
    std::lock_guard lock(FMutex);
    if (!FConnection) return;
    TServerConnection *c = FConnection;
    c->FThread.Post(
        [c, messageId, body] { c->Guarded([c, messageId, body] { c->SendPush(messageId, body); }); });
  }
  void Detach() {
    std::lock_guard lock(FMutex);
    FConnection = nullptr;
  }

 private:
  std::mutex FMutex;
  TServerConnection *FConnection;
};

TServerConnection::TServerConnection(TServerContext &context, TEventThread &thread, qintptr descriptor,
                                     bool local, const QString &peer, uint64_t pendingId)
    : FContext(context),
      FThread(thread),
      FDescriptor(descriptor),
      FLocal(local),
      FPeer(peer),
      FPendingId(pendingId),
      FReader(context.Settings.MaxFrameBody) {
  ++FContext.Connections;
}

TServerConnection::~TServerConnection() {
  EndPending();
  if (FWrapper) FWrapper->SetLoginProcessor(nullptr);
  if (FPushTarget) FPushTarget->Detach();
  if (FSession) {
    FContext.Hub.UnregisterSession(FSession->Id());
    --FContext.Sessions;
  }
  --FContext.Connections;
}

void TServerConnection::Start() {
  bool adopted = false;
  if (FLocal) {
    auto *socket = new QLocalSocket(this);
    FSocket = socket;
    adopted = socket->setSocketDescriptor(FDescriptor);
    connect(socket, &QLocalSocket::disconnected, this, GuardedSlot(&TServerConnection::Close));
    connect(socket, &QLocalSocket::errorOccurred, this, GuardedSlot(&TServerConnection::Close));
  } else {
    auto *socket = new QTcpSocket(this);
    FSocket = socket;
    adopted = socket->setSocketDescriptor(FDescriptor);
    if (adopted) socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::disconnected, this, GuardedSlot(&TServerConnection::Close));
    connect(socket, &QTcpSocket::errorOccurred, this, GuardedSlot(&TServerConnection::Close));
  }
  if (!adopted) {
    // The socket did not take the accepted descriptor on: it is closed here, and the connection ends.
    ::close(static_cast<int>(FDescriptor));
    throw std::runtime_error("its socket could not take on the accepted descriptor: " +
                             FSocket->errorString().toStdString());
  }
  // The socket reads no more ahead of the server than this: what the peer sends beyond it waits in the
  // system's buffers and then at the peer, while a login's answer is delayed, say.
  SetReadBufferSize(FSocket, kPreLoginReadBuffer);
  connect(FSocket, &QIODevice::readyRead, this, GuardedSlot(&TServerConnection::OnReadyRead));
  // Reading paused for replies the peer had not read goes on as it reads them.
  connect(FSocket, &QIODevice::bytesWritten, this, GuardedSlot(&TServerConnection::OnReadyRead));
  // Until it logs in, a connection has a fixed time from its acceptance, however it trickles bytes in;
  // the idle time of a session counts from its last whole message.
  FLoginDeadline = new QTimer(this);
  FLoginDeadline->setSingleShot(true);
  connect(FLoginDeadline, &QTimer::timeout, this, [this] {
    Guarded([this] {
      if (FInKeyExchange)
        LogMissedLogin(FPeer, "key agreement", KeyExchangeTimeoutMs());
      else
        LogMissedLogin(FPeer, "login", FContext.Settings.LoginTimeoutMs);
      Close();
    });
  });
  FLoginDeadline->start(FContext.Settings.LoginTimeoutMs);
  FIdle = new QTimer(this);
  FIdle->setSingleShot(true);
  connect(FIdle, &QTimer::timeout, this, GuardedSlot(&TServerConnection::Close));
  FFillQuiet = new QTimer(this);
  FFillQuiet->setSingleShot(true);
  connect(FFillQuiet, &QTimer::timeout, this, [this] {
    Guarded([this] {
      if (!FSession || !FSession->Filling()) return;
      qWarning(
          "ZeltDBServer: session %u from %s sent no piece of the values it announced for %d ms: its "
          "batch is undone",
          FSession->Id(), qPrintable(PeerText(FPeer)), FillQuietMs());
      FSession->AbandonFill();
    });
  });
  OnReadyRead();  // bytes that came before the signal was connected
}

void TServerConnection::OnReadyRead() {
  for (;;) {
    // Frames taken from the stream but not handled yet go first, in their order.
    while (!FQueued.isEmpty()) {
      if (FState == TState::Closed || FLoginDelayed || WritesPending()) return;
      HandleFrame(FQueued.takeFirst());
    }
    if (FState == TState::Closed || !FSocket || FLoginDelayed || WritesPending()) return;
    TFrame frame;
    const auto result = FReader.Next(frame);
    if (result == nx::TFrameReader::TResult::Error) {
      qWarning("ZeltDBServer: dropping a connection from %s: %s", qPrintable(PeerText(FPeer)),
               qPrintable(FReader.ErrorText()));
      Close();
      return;
    }
    if (result == nx::TFrameReader::TResult::NeedMore) {
      // A frame whose header announces more than a login may send is refused at its header: its body's
      // array is not kept for a peer that has not logged in.
      if (FState != TState::Open &&
          std::max(FReader.Buffered(), FReader.CollectingFrame()) > kMaxPreLoginFrame) {
        qWarning("ZeltDBServer: dropping a connection from %s: more than %lld bytes before its login",
                 qPrintable(PeerText(FPeer)), static_cast<long long>(kMaxPreLoginFrame));
        Close();
        return;
      }
      // What the socket holds, up to a bound: asked for more, it would make room for all of it first (an
      // allocation of the bound for a request of a few bytes); asked for exactly what it holds, it hands over
      // its own buffer without copying it.
      const QByteArray chunk = FSocket->read(std::min<qint64>(FSocket->bytesAvailable(), kReadChunk));
      if (chunk.isEmpty()) return;
      FReader.Feed(chunk);
      continue;
    }
    if (FState == TState::Open && FContext.Settings.IdleTimeoutSeconds > 0)
      FIdle->start(FContext.Settings.IdleTimeoutSeconds * 1000);
    if (!FWrapper) {
      FQueued.append(frame);
      continue;
    }
    if (FInKeyExchange) FKeyExchangeMs = MonotonicMs();
    QList<TFrame> inner, direct;
    if (!FWrapper->Unwrap(frame, inner, direct)) {
      Close();
      return;
    }
    for (const TFrame &d : direct)
      if (FSocket) FSocket->write(nx::EncodeFrame(d));
    // The first message inside the secured transport: its key is agreed, and the login inside gets the
    // time to log in afresh, once.
    if (!inner.isEmpty() && FInKeyExchange.exchange(false)) {
      if (!FGiveUpWhenKeyed.isEmpty()) {
        Send(ErrorFrame(inner.front().Header, nx::err::LoginsWaiting, FGiveUpWhenKeyed, 0));
        return Close();
      }
      if (FState == TState::AwaitLogin) FLoginDeadline->start(FContext.Settings.LoginTimeoutMs);
    }
    FQueued.append(inner);
  }
}

void TServerConnection::HandleFrame(const TFrame &frame) {
  const TFrameHeader &h = frame.Header;
  if (h.Kind == TMessageKind::Reply || h.Kind == TMessageKind::Push) return;  // nothing a client sends
  if (FState == TState::AwaitLogin) {
    if (h.Kind == TMessageKind::Post) {
      if (h.MessageId == nx::msg::Terminate) Close();
      return;
    }
    if (h.MessageId == nx::msg::Login) return HandleLogin(frame);
    if (h.MessageId == nx::msg::ServerStats) return Reply(h, nx::EncodeStringListBody(FContext.Stats()), 0);
    return ReplyError(h, nx::err::NoSession, QStringLiteral("Not logged in"));
  }
  if (h.SessionId != FSession->Id()) {
    if (h.Kind == TMessageKind::Request)
      ReplyError(h, nx::err::NoSession, QStringLiteral("Unknown session %1").arg(h.SessionId));
    return;
  }
  Dispatch(frame);
}

void TServerConnection::HandleLogin(const TFrame &frame) {
  nx::TLoginRequest login;
  QString text;
  const int32_t code = CheckLogin(FContext.Settings, frame, login, text);
  if (code != 0 && code != nx::err::UnknownUser) {
    ReplyError(frame.Header, code, text);
    return Close();
  }
  // A wrong login for a name that was refused from this address lately is refused later, so that guessing
  // gets slow; a right one is answered at once, whoever else guesses from the same address. The time to
  // log in does not run meanwhile.
  const int delay = code == 0 ? 0 : FContext.Logins.DelayFor(FPeer, login.UserName, MonotonicMs());
  if (delay <= 0) return AnswerLogin(frame);
  FLoginDelayed = true;
  FLoginDeadline->stop();
  QTimer::singleShot(delay, this, [this, frame] {
    Guarded([this, &frame] {
      FLoginDelayed = false;
      if (FState == TState::Closed) return;
      AnswerLogin(frame);
      OnReadyRead();
    });
  });
}

void TServerConnection::AnswerLogin(const TFrame &frame) {
  nx::TLoginRequest login;
  QString text;
  if (const int32_t code = CheckLogin(FContext.Settings, frame, login, text); code != 0) {
    if (code == nx::err::UnknownUser) LogRefusedLogin(FContext, FPeer, login.UserName);
    ReplyError(frame.Header, code, text);
    return Close();
  }
  if (IsRoutingUser(login.UserName)) {
    // A secured transport announces itself; it takes the connection over when the method is offered.
    const QString method = login.UserName == QLatin1String("SecuredUserUQ") ? login.Password : QString();
    const auto factory = FContext.Wrappers.find(method);
    // The selector that tells a client the offered methods is always there once it is installed.
    const bool offered =
        method == QLatin1String("Selector") || FContext.Settings.OfferedMethods().contains(method);
    if (FWrapper || method.isEmpty() || !offered || factory == FContext.Wrappers.end()) {
      ReplyError(frame.Header, nx::err::UnknownUser, kUnknownUserText);
      return Close();
    }
    Reply(frame.Header, nx::EncodeLoginReply(nx::kProtocolVersion), 0);
    // The key agreement has a short time of its own: its few messages come at once from a client, and a
    // peer that stops amid them holds a place another connection of its address may need.
    FLoginDeadline->start(KeyExchangeTimeoutMs());
    FWrapper = factory->second();
    FKeyExchangeMs = MonotonicMs();
    FInKeyExchange = true;
    // The settings belong to the server, which outlives its connections; Close takes this back.
    FWrapper->SetLoginProcessor([&context = FContext, peer = FPeer](const TFrame &message) {
      return AnswerVerifiedLogin(context, peer, message);
    });
    return;
  }
  FContext.Logins.Passed(FPeer, login.UserName);
  if (FContext.Sessions.load() >= FContext.Settings.MaxConnections) {
    qWarning("ZeltDBServer: refused a session for %s: the limit of %d sessions is reached",
             qPrintable(PeerText(FPeer)), FContext.Settings.MaxConnections);
    ReplyError(frame.Header, nx::err::ServerBusy,
               QStringLiteral("The server has reached its connection limit"));
    return Close();
  }
  uint32_t id = ++FContext.LastSessionId;
  if (id == 0) id = ++FContext.LastSessionId;
  try {
    FSession =
        std::make_unique<TServerSession>(id, FContext.Settings.DataFolder, FContext.Settings.BusyTimeoutMs,
                                         FContext.Settings.StatementTimeoutSeconds);
  } catch (const EProtocolError &e) {
    ReplyError(frame.Header, e);
    return Close();
  }
  ++FContext.Sessions;
  EndPending();
  FLoginDeadline->stop();
  if (FContext.Settings.IdleTimeoutSeconds > 0) FIdle->start(FContext.Settings.IdleTimeoutSeconds * 1000);
  FPushTarget = std::make_shared<TConnectionPushTarget>(this);
  FState = TState::Open;
  SetReadBufferSize(FSocket, kSessionReadBuffer);
  Reply(frame.Header, nx::EncodeLoginReply(nx::kProtocolVersion), id);
}

QByteArray TServerConnection::HandleRelay(const TFrame &frame) {
  const uint32_t session = FSession->Id();
  switch (frame.Header.MessageId) {
    case nx::msg::RelayRegister: {
      const auto r = nx::TRelayRegisterRequest::Decode(frame.Body);
      return nx::EncodeGuidBody(FContext.Hub.Register(session, r.Description, r.Promiscuous, FPushTarget));
    }
    case nx::msg::RelayUnregister:
      FContext.Hub.Unregister(session, nx::DecodeGuidBody(frame.Body));
      return QByteArray();
    case nx::msg::RelayListClients:
      nx::TBodyReader(frame.Body).ExpectEnd();
      return nx::EncodeRelayClientList(FContext.Hub.Clients());
    case nx::msg::RelaySend:
      FContext.Hub.Send(session, nx::TRelayMessage::Decode(frame.Body));
      return QByteArray();
    case nx::msg::RelayBroadcast:
      return nx::EncodeInt32Body(
          FContext.Hub.Broadcast(session, nx::TRelayBroadcastRequest::Decode(frame.Body)));
    default:
      throw EProtocolError(nx::err::InvalidParameter,
                           QStringLiteral("Unknown message id %1").arg(frame.Header.MessageId));
  }
}

void TServerConnection::Dispatch(const TFrame &frame) {
  const TFrameHeader &h = frame.Header;
  ++FContext.Requests;
  if (h.Kind == TMessageKind::Post) {
    if (h.MessageId == nx::msg::Terminate) return Close();
    if (h.MessageId == nx::msg::CursorClose) {
      try {
        FSession->Handle(h.MessageId, frame.Body);
      } catch (const std::exception &) {
        // Posts get no answer, not even an error.
      }
    }
    return;
  }
  try {
    QByteArray body;
    switch (h.MessageId) {
      case nx::msg::Login:
        throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("Already logged in"));
      case nx::msg::Heartbeat:
        break;
      case nx::msg::ServerStats:
        body = nx::EncodeStringListBody(FContext.Stats());
        break;
      case nx::msg::ServerDateTime:
        body = nx::EncodeDateTimeBody(NowAsDateTime());
        break;
      case nx::msg::RelayRegister:
      case nx::msg::RelayUnregister:
      case nx::msg::RelayListClients:
      case nx::msg::RelaySend:
      case nx::msg::RelayBroadcast:
        body = HandleRelay(frame);
        break;
      default:
        if (!TServerSession::Handles(h.MessageId) || h.MessageId == nx::msg::CursorClose)
          throw EProtocolError(nx::err::InvalidParameter,
                               QStringLiteral("Unknown message id %1").arg(h.MessageId));
        body = FSession->Handle(h.MessageId, frame.Body);
    }
    Reply(h, body, FSession->Id());
  } catch (const EProtocolError &e) {
    ReplyError(h, e);
  } catch (const Exception &e) {
    ReplyError(h, nx::err::InvalidParameter, e.Message());
  } catch (const std::bad_alloc &) {
    ReplyError(h, nx::err::InvalidParameter, QStringLiteral("Out of memory"));
  } catch (const std::exception &e) {
    ReplyError(h, nx::err::InvalidParameter, QString::fromUtf8(e.what()));
  }
  WatchFill(h.MessageId == nx::msg::BlobWrite);
}

int TServerConnection::FillQuietMs() const {
  // Half the busy time-out: another session that waits for the write lock meanwhile gets it within its
  // own wait, however the peer that holds it stops.
  return std::max(FContext.Settings.BusyTimeoutMs / 2, 1);
}

void TServerConnection::WatchFill(bool piece) {
  // Only a piece starts the wait anew: a peer that sends anything else, a heartbeat say, keeps no lock.
  if (!FSession || !FSession->Filling())
    FFillQuiet->stop();
  else if (piece || !FFillQuiet->isActive())
    FFillQuiet->start(FillQuietMs());
}

bool TServerConnection::WritesPending() const {
  return FSocket &&
         FSocket->bytesToWrite() > (FState == TState::Open ? kSessionPauseWrite : kPreLoginPauseWrite);
}

void TServerConnection::Send(const TFrame &frame) {
  if (!FSocket) return;
  TFrame out;
  try {
    out = FWrapper ? FWrapper->Wrap(frame) : frame;
  } catch (const Exception &e) {
    // Nothing goes out that the peer could not read (a secured connection without its key, say).
    qWarning("ZeltDBServer: closing the connection from %s: its reply cannot be sent: %s",
             qPrintable(PeerText(FPeer)), qPrintable(e.Message()));
    return Close();
  }
  if (out.Body.size() < kSeparateBodyFrom) {
    FSocket->write(nx::EncodeFrame(out));
  } else {
    // A large body (a batch of rows) is handed to the socket behind its header, not first copied into a
    // frame of its own: with many sessions fetching at once that copy per reply adds up.
    FSocket->write(nx::EncodeFrameHeader(out.Header, static_cast<uint32_t>(out.Body.size())));
    FSocket->write(out.Body);
  }
  // A peer that stops reading while the server still has to write to it is closed, not buffered for.
  const qint64 limit = FState == TState::Open
                           ? kSessionPauseWrite + 2 * static_cast<qint64>(FContext.Settings.MaxFrameBody)
                           : kMaxPreLoginWrite;
  if (FSocket->bytesToWrite() > limit) {
    qWarning(
        "ZeltDBServer: closing the connection from %s: more than %lld bytes written to it wait to be "
        "read",
        qPrintable(PeerText(FPeer)), static_cast<long long>(limit));
    Close();
  }
}

void TServerConnection::Reply(const TFrameHeader &request, const QByteArray &body, uint32_t sessionId) {
  Send(ReplyFrame(request, body, sessionId));
}

void TServerConnection::ReplyError(const TFrameHeader &request, int32_t code, const QString &text) {
  Send(ErrorFrame(request, code, text, FSession ? FSession->Id() : 0));
}

void TServerConnection::ReplyError(const TFrameHeader &request, const EProtocolError &error) {
  ReplyError(request, error.ErrorCode(), error.Text());
}

void TServerConnection::SendPush(uint32_t messageId, const QByteArray &body) {
  if (FState != TState::Open) return;
  TFrame f;
  f.Header = TFrameHeader{0, messageId, FSession->Id(), 0, 0, TMessageKind::Push};
  f.Body = body;
  Send(f);
}

void TServerConnection::Shutdown(const QString &reason) {
  if (FState == TState::Open) SendPush(nx::msg::ServerShutdown, nx::EncodeTextBody(reason));
  Close();
}

void TServerConnection::Close() {
  if (FState == TState::Closed) return;
  const bool session = FState == TState::Open;
  FState = TState::Closed;
  // A wrapper whose connection has ended verifies no login any more (a running verification ends first).
  if (FWrapper) FWrapper->SetLoginProcessor(nullptr);
  if (FPushTarget) FPushTarget->Detach();
  if (FSession) {
    FContext.Hub.UnregisterSession(FSession->Id());
    FSession.reset();
    --FContext.Sessions;
  }
  if (FSocket) {
    FSocket->disconnect(this);
    // What was written (a last error reply, say) still goes out before the socket closes; a session's
    // peer that does not read it does not hold the thread for long. Before a login it goes out only as far
    // as the system takes it now: a client reads its refusal at once, and a crowd of peers that read nothing
    // would each hold a thread, and a place among the open connections, while they were waited for.
    if (session) {
      WriteOut(FSocket, 2000);
    } else {
      WriteWhatTheSystemTakes(FSocket);
    }
    FSocket->close();
    FSocket->deleteLater();
    FSocket = nullptr;
  }
  if (FIdle) FIdle->stop();
  if (FFillQuiet) FFillQuiet->stop();
  if (FLoginDeadline) FLoginDeadline->stop();
  EndPending();
  Q_EMIT Finished(this);
}

void TServerConnection::EndPending() {
  if (!FPending) return;
  FPending = false;
  FContext.Pending.Remove(FPendingId);
}

bool TServerConnection::KeyExchangeStalled() const {
  return FInKeyExchange.load() && MonotonicMs() - FKeyExchangeMs.load() >= kKeyExchangeStallMs;
}

int TServerConnection::KeyExchangeTimeoutMs() const {
  return std::min(kKeyExchangeMs, FContext.Settings.LoginTimeoutMs);
}

void TServerConnection::GiveUpPlace(const QString &reason, bool tellWhenKeyed) {
  if (FState != TState::AwaitLogin) return;
  FPending = false;  // no longer counted
  // A connection a secured transport has taken over reads only what that transport wraps. Amid its key
  // agreement, one that gave way to a newcomer of its own address (a workstation starting several setups) is
  // told when that ends, so that its client comes back as one told to wait does (its time to agree bounds
  // the wait); any other has Send close it without a word, as its wrapper cannot wrap the answer.
  // One whose peer has stopped amid its agreement is not written to: it would not read the word.
  if (KeyExchangeStalled()) return Close();
  if (FInKeyExchange && tellWhenKeyed) {
    FGiveUpWhenKeyed = reason.isEmpty() ? QStringLiteral("given up") : reason;
    return;
  }
  TFrameHeader login{0, nx::msg::Login, 0, 1, 0, TMessageKind::Request};
  Send(ErrorFrame(login, nx::err::LoginsWaiting, reason, 0));
  Close();
}
