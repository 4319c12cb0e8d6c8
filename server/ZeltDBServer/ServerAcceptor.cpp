// The listening side of ZeltDBServer.
#include "ZeltDBServer/ServerAcceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkDatagram>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "nxprotocol/nxMessages.h"
#include "rtl/HeapReuse.h"

namespace {

constexpr qint64 kRefusalLogMs = 10000;
constexpr size_t kMaxRefusalLog = 4096;
// How long after the last connection ended the freed heap is given back: a burst of setups ends with one
// give-back, and the requests of a session that goes on reuse their freed memory as before.
constexpr int kHeapTrimDelayMs = 2000;
// How long a listener waits before it accepts again after an accept failed (no descriptor left, say).
constexpr int kAcceptRetryMs = 100;

// The peer's network address of an accepted TCP connection ("?" when the system cannot tell).
QString PeerAddress(qintptr descriptor) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return QStringLiteral("?");
  QHostAddress host(reinterpret_cast<const sockaddr *>(&address));
  bool mapped = false;
  const quint32 v4 = host.toIPv4Address(&mapped);
  if (mapped) host = QHostAddress(v4);
  return host.toString();
}

QString SystemError(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

TListener::~TListener() {
  Close();
}

bool TListener::ListenTcp(const QString &address, quint16 port, QString &error) {
  const QHostAddress host(address);
  sockaddr_storage bound{};
  socklen_t length = 0;
  if (host.protocol() == QAbstractSocket::IPv4Protocol) {
    auto *v4 = reinterpret_cast<sockaddr_in *>(&bound);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    v4->sin_addr.s_addr = htonl(host.toIPv4Address());
    length = sizeof *v4;
  } else if (host.protocol() == QAbstractSocket::IPv6Protocol && host.scopeId().isEmpty()) {
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&bound);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = host.toIPv6Address();
    std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
    length = sizeof *v6;
  } else {
    error = QStringLiteral("not an address to listen on");
    return false;
  }
  const int fd = ::socket(bound.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemError(errno);
    return false;
  }
  // As QTcpServer does: a port whose last connections linger is taken again, an IPv6 address is that alone,
  // and at most this many connections wait in the system's queue.
  constexpr int kBacklog = 50;
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      (bound.ss_family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0) ||
      ::bind(fd, reinterpret_cast<const sockaddr *>(&bound), length) != 0 || ::listen(fd, kBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
    error = SystemError(errno);
    ::close(fd);
    return false;
  }
  FPort = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in *>(&bound)->sin_port
                                           : reinterpret_cast<const sockaddr_in6 *>(&bound)->sin6_port);
  Watch(fd);
  return true;
}

bool TListener::ListenLocal(const QString &path, QString &error) {
  // The socket file is made under a name of its own, opened to every account and then put in its place,
  // so that no client ever meets it half set up.
  const QByteArray final = QFile::encodeName(path);
  const QByteArray made = final + ".new" + QByteArray::number(::getpid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (static_cast<size_t>(made.size()) >= sizeof address.sun_path) {
    error = QStringLiteral("the path is too long for a socket");
    return false;
  }
  std::memcpy(address.sun_path, made.constData(), static_cast<size_t>(made.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = SystemError(errno);
    return false;
  }
  ::unlink(made.constData());
  if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::chmod(made.constData(), 0777) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::rename(made.constData(), final.constData()) != 0) {
    error = SystemError(errno);
    ::unlink(made.constData());
    ::close(fd);
    return false;
  }
  FPath = path;
  Watch(fd);
  return true;
}

void TListener::Watch(int fd) {
  FFd = fd;
  FNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { AcceptAll(); });
  FRetry = new QTimer(this);
  FRetry->setSingleShot(true);
  FRetry->setInterval(kAcceptRetryMs);
  connect(FRetry, &QTimer::timeout, this, [this] { Resume(); });
}

// Both run where no descriptor may be free: the sanitizer's check of an object's dynamic type would need one
// of its own to look at the object's memory and would report a sound object as broken.
__attribute__((no_sanitize("vptr"))) void TListener::Resume() {
  if (FNotifier) FNotifier->setEnabled(true);
}

__attribute__((no_sanitize("vptr"))) void TListener::AcceptAll() {
  while (FFd >= 0) {
    const int connection = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      OnIncoming(static_cast<qintptr>(connection));
      continue;
    }
    const int code = errno;
    if (code == EINTR || code == ECONNABORTED) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) return;
    // The connection waits in the socket's queue meanwhile; the notifier would only call again at once.
    FNotifier->setEnabled(false);
    FRetry->start();
    if (OnAcceptFailed) OnAcceptFailed(SystemError(code));
    return;
  }
}

void TListener::Close() {
  if (FFd < 0) return;
  delete FNotifier;
  FNotifier = nullptr;
  if (FRetry) FRetry->stop();
  ::close(FFd);
  FFd = -1;
  if (!FPath.isEmpty()) ::unlink(QFile::encodeName(FPath).constData());
}

TServerAcceptor::~TServerAcceptor() {
  StopAll();
}

bool TServerAcceptor::Listen(QString &error) {
  const TServerSettings &s = FContext.Settings;
  // The connections' threads share the process's few heaps, each of which keeps what they freed at its top
  // up to the process's bound, and freed pages within it whatever their number.
  FHeapTrim = new QTimer(this);
  FHeapTrim->setSingleShot(true);
  FHeapTrim->setInterval(kHeapTrimDelayMs);
  connect(FHeapTrim, &QTimer::timeout, this, [] { GiveBackFreedHeap(); });
  FTcp = new TListener;
  FTcp->setParent(this);
  FTcp->OnIncoming = [this](qintptr d) { GuardedSpawn(d, false); };
  QString reason;
  if (!FTcp->ListenTcp(s.ListenAddress, static_cast<quint16>(s.Port), reason)) {
    error = QStringLiteral("Cannot listen on %1 port %2: %3").arg(s.ListenAddress).arg(s.Port).arg(reason);
    return false;
  }
  FTcpPort = FTcp->Port();
  FTcp->OnAcceptFailed = [this](const QString &why) {
    OnAcceptFailed(QStringLiteral("TCP port %1").arg(FTcpPort), why);
  };
  if (s.LocalSocket && !ListenLocal(error)) return false;
  if (s.Discovery && !ListenDiscovery(error)) return false;
  return true;
}

bool TServerAcceptor::ListenLocal(QString &error) {
  const QString folder = nx::LocalSocketFolder();
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("Cannot create the socket folder %1").arg(folder);
    return false;
  }
  FLocalPath = QDir(folder).filePath(FContext.Settings.FullName());
  // A socket file of this name is either a running server (refuse to start) or left over (remove it).
  QLocalSocket probe;
  probe.connectToServer(FLocalPath);
  if (probe.waitForConnected(500)) {
    error = QStringLiteral("A server named %1 is already running").arg(FContext.Settings.FullName());
    FLocalPath.clear();
    return false;
  }
  // A socket file left over is replaced as the listener puts its own in place.
  FLocal = new TListener;
  FLocal->setParent(this);
  FLocal->OnIncoming = [this](qintptr d) { GuardedSpawn(d, true); };
  FLocal->OnAcceptFailed = [this](const QString &why) { OnAcceptFailed(QString(), why); };
  QString reason;
  if (!FLocal->ListenLocal(FLocalPath, reason)) {
    error = QStringLiteral("Cannot listen on %1: %2").arg(FLocalPath, reason);
    FLocalPath.clear();
    return false;
  }
  return true;
}

void TServerAcceptor::OnAcceptFailed(const QString &where, const QString &reason) {
  LogLimited(QStringLiteral("accept"), where,
             QStringLiteral("could not accept a connection on %1, trying again: %2 (%3 failed accepts since "
                            "the last report)"),
             reason);
}

bool TServerAcceptor::ListenDiscovery(QString &error) {
  const TServerSettings &s = FContext.Settings;
  // Several servers on one machine share the discovery port, so the socket is bound with address reuse;
  // Qt's own bind options do not give that for broadcasts on every platform.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = QStringLiteral("Cannot create the discovery socket");
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(s.DiscoveryPort));
  addr.sin_addr.s_addr = htonl(QHostAddress(s.DiscoveryAddress).toIPv4Address());
  if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    ::close(fd);
    error = QStringLiteral("Cannot bind the discovery socket to %1 port %2")
                .arg(s.DiscoveryAddress)
                .arg(s.DiscoveryPort);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  FDiscoveryPort = ntohs(addr.sin_port);
  FUdp = new QUdpSocket(this);
  if (!FUdp->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
    ::close(fd);
    error = QStringLiteral("Cannot use the discovery socket");
    return false;
  }
  connect(FUdp, &QUdpSocket::readyRead, this, [this] {
    try {
      OnDiscoveryQuery();
    } catch (const std::exception &e) {
      qCritical("ZeltDBServer: a discovery query failed: %s", e.what());
    }
  });
  return true;
}

void TServerAcceptor::OnDiscoveryQuery() {
  while (FUdp && FUdp->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = FUdp->receiveDatagram(512);
    const auto query = nx::TDiscoveryQuery::Decode(datagram.data());
    if (!query || datagram.senderAddress().isNull()) continue;
    const nx::TDiscoveryAnswer answer{query->Nonce, FTcpPort, FContext.Settings.FullName()};
    FUdp->writeDatagram(answer.Encode(), datagram.senderAddress(),
                        static_cast<quint16>(datagram.senderPort()));
  }
}

void TServerAcceptor::GuardedSpawn(qintptr descriptor, bool local) {
  FHandedOn = false;
  try {
    Spawn(descriptor, local);
  } catch (const std::exception &e) {
    // The listener goes on; the connection that could not be taken on is closed, unless it went to its
    // thread or was refused already.
    qCritical("ZeltDBServer: could not take on a new connection: %s", e.what());
    if (!FHandedOn) ::close(static_cast<int>(descriptor));
  }
}

void TServerAcceptor::Spawn(qintptr descriptor, bool local) {
  const TServerSettings &s = FContext.Settings;
  // A crowd keeps this thread accepting for long stretches, while the connections that ended wait for it
  // to count them out: they are counted out before the count decides.
  ReapEnded();
  const QString peer = local ? QString() : PeerAddress(descriptor);
  // Connections given up for a newcomer are on their way out (their end waits in this thread's queue
  // behind the newcomers of a crowd): they do not keep the next one out, up to as many as may wait.
  const size_t leaving = std::min(FGivenUp.size(), static_cast<size_t>(s.MaxPendingLogins));
  if (static_cast<int>(FConnections.size() - leaving) >= s.MaxConnections + s.MaxPendingLogins)
    return Refuse(descriptor, peer, nx::err::ServerBusy,
                  QStringLiteral("%1 connections are open").arg(FConnections.size() - leaving));
  QString reason;
  const uint64_t pendingId = ++FLastPendingId;
  uint64_t replaced = 0;
  // A connection amid its key agreement is not given up for one of its own address while the agreement
  // goes on: it could only be closed, and its client would not come back as one told to wait does. One
  // whose agreement has stalled gives way, so that peers that announce a secured transport and fall silent
  // cannot keep the address's next client out.
  const auto mayGiveUp = [this](uint64_t id) {
    const auto waiting = FWaiting.find(id);
    return waiting == FWaiting.end() || !waiting->second->InKeyExchange() ||
           waiting->second->KeyExchangeStalled();
  };
  if (!FContext.Pending.TryAdd(pendingId, peer, s.MaxPendingLogins, s.MaxPendingLoginsPerAddress, reason,
                               replaced, mayGiveUp))
    return Refuse(descriptor, peer, nx::err::LoginsWaiting, reason);
  std::string threadError;
  std::unique_ptr<TEventThread> thread = TEventThread::Start(threadError);
  if (replaced) Replace(replaced, reason, peer);
  if (!thread) {
    FContext.Pending.Remove(pendingId);
    return Refuse(
        descriptor, peer, nx::err::ServerBusy,
        QStringLiteral("No thread for a new connection: %1").arg(QString::fromStdString(threadError)));
  }
  auto *connection = new TServerConnection(FContext, *thread, descriptor, local, peer, pendingId);
  FWaiting[pendingId] = connection;
  connection->moveToThread(thread->Thread());
  // Said in the connection's thread, heard in this one.
  connect(
      connection, &TServerConnection::Finished, connection,
      [this](TServerConnection *finished) {
        {
          std::lock_guard lock(FEndedMutex);
          FEnded.push_back(finished);
        }
        FThread.Post([this] { ReapEnded(); });
      },
      Qt::DirectConnection);
  thread->Post([connection] { connection->Guarded([connection] { connection->Start(); }); });
  FHandedOn = true;
  FConnections[connection] = std::move(thread);
}

void TServerAcceptor::Refuse(qintptr descriptor, const QString &peer, int32_t code, const QString &reason) {
  // The peer learns why: the error reply to the login it sends first (request 1) goes out at once. The
  // few bytes fit the new socket's buffer; where they do not, the peer sees the connection closed.
  nx::TFrameHeader header;
  header.MessageId = nx::msg::Login;
  header.RequestNo = 1;
  header.ErrorCode = code;
  header.Kind = nx::TMessageKind::Reply;
  const QByteArray answer = nx::EncodeFrame(header, nx::EncodeTextBody(nx::MakeErrorText(code, reason)));
  const int fd = static_cast<int>(descriptor);
  (void)::send(fd, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  FHandedOn = true;
  LogLimited(QStringLiteral("refused"), peer,
             QStringLiteral("refused a connection from %1: %2 (%3 refused from there since the last report)"),
             reason);
}

void TServerAcceptor::Replace(uint64_t pendingId, const QString &reason, const QString &newcomer) {
  const auto it = FWaiting.find(pendingId);
  if (it == FWaiting.end()) return;
  TServerConnection *connection = it->second;
  FWaiting.erase(it);
  FGivenUp.insert(connection);
  const QString peer = connection->Peer();
  if (const auto thread = FConnections.find(connection); thread != FConnections.end())
    thread->second->Post([connection, reason, ownAddress = peer == newcomer] {
      connection->Guarded([connection, reason, ownAddress] { connection->GiveUpPlace(reason, ownAddress); });
    });
  LogLimited(
      QStringLiteral("replaced"), peer,
      QStringLiteral("closed the oldest connection waiting to log in from %1 to make room for a new one: "
                     "%2 (%3 closed so from there since the last report)"),
      reason);
}

void TServerAcceptor::LogLimited(const QString &kind, const QString &peer, const QString &line,
                                 const QString &reason) {
  const qint64 now = QDeadlineTimer::current().deadline();
  if (FRefusals.size() >= kMaxRefusalLog)
    std::erase_if(FRefusals, [now](const auto &entry) { return now - entry.second.LastMs >= kRefusalLogMs; });
  if (FRefusals.size() >= kMaxRefusalLog) FRefusals.clear();
  const QString key = kind + QLatin1Char(' ') + peer;
  const bool known = FRefusals.count(key) > 0;
  TRefusalLog &log = FRefusals[key];
  ++log.Since;
  if (known && now - log.LastMs < kRefusalLogMs) return;
  const QString from = peer.isEmpty() ? QStringLiteral("the local socket") : peer;
  qWarning("ZeltDBServer: %s", qPrintable(line.arg(from, reason).arg(log.Since)));
  log.LastMs = now;
  log.Since = 0;
}

void TServerAcceptor::ReapEnded() {
  std::vector<TServerConnection *> ended;
  {
    std::lock_guard lock(FEndedMutex);
    ended.swap(FEnded);
  }
  for (TServerConnection *connection : ended) OnFinished(connection);
}

void TServerAcceptor::OnFinished(TServerConnection *connection) {
  const auto it = FConnections.find(connection);
  if (it == FConnections.end()) return;
  const std::unique_ptr<TEventThread> thread = std::move(it->second);
  FConnections.erase(it);
  std::erase_if(FWaiting, [connection](const auto &entry) { return entry.second == connection; });
  FGivenUp.erase(connection);
  thread->Stop(connection);
  if (FHeapTrim) FHeapTrim->start();
}

void TServerAcceptor::StopAll() {
  if (FTcp) FTcp->Close();
  if (FLocal) FLocal->Close();
  if (FUdp) FUdp->close();
  for (auto &[connection, thread] : FConnections) {
    TServerConnection *c = connection;
    // The connection tells its client and closes, then goes with its thread, in this order.
    thread->Post([c] { c->Guarded([c] { c->Shutdown(QStringLiteral("The server stops")); }); });
    thread->Stop(c);
  }
  FConnections.clear();
  FWaiting.clear();
  FGivenUp.clear();
  std::lock_guard lock(FEndedMutex);
  FEnded.clear();
}
