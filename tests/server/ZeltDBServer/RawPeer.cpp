// A peer of the server on a plain non-blocking socket.
#include "RawPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>

TRawPeer::~TRawPeer() {
  Close();
}

bool TRawPeer::Connect(quint16 port, const QString &from) {
  Close();
  FClosed = false;
  FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (::inet_pton(AF_INET, from.toLatin1().constData(), &local.sin_addr) != 1 ||
      ::bind(FFd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
    return false;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FFd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) return false;
  return ::fcntl(FFd, F_SETFL, O_NONBLOCK) == 0;
}

qsizetype TRawPeer::WriteSome(const QByteArray &bytes) {
  if (FFd < 0 || FClosed) return 0;
  const ssize_t n = ::send(FFd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) FClosed = true;
    return 0;
  }
  return n;
}

qint64 TRawPeer::PushUntilStalled(const QByteArray &unit, qint64 limit, int stallMs) {
  qint64 total = 0;
  qsizetype offset = 0;
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  while (total < limit && !FClosed && sinceProgress.elapsed() < stallMs) {
    const qsizetype n = WriteSome(unit.mid(offset));
    if (n == 0) {
      pollfd p{FFd, POLLOUT, 0};
      ::poll(&p, 1, 20);
      continue;
    }
    total += n;
    offset = (offset + n) % unit.size();
    sinceProgress.restart();
  }
  return total;
}

bool TRawPeer::WaitClosed(int timeoutMs) {
  if (FFd < 0 || FClosed) return true;
  QElapsedTimer clock;
  clock.start();
  char buffer[65536];
  do {
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        FClosed = true;
        return true;
      }
    }
  } while (clock.elapsed() < timeoutMs);
  return false;
}

bool TRawPeer::WaitReadable(int timeoutMs) {
  if (FFd < 0) return false;
  pollfd p{FFd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

void TRawPeer::Reset() {
  if (FFd < 0) return;
  const linger abort{1, 0};
  ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

void TRawPeer::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

QByteArray TRawPeer::Frame(uint32_t messageId, nx::TMessageKind kind, uint32_t requestNo,
                           const QByteArray &body, uint32_t sessionId) {
  return nx::EncodeFrame(nx::TFrameHeader{0, messageId, sessionId, requestNo, 0, kind}, body);
}

QByteArray TRawPeer::Login(const QString &user, const QString &password, uint32_t requestNo) {
  return Frame(nx::msg::Login, nx::TMessageKind::Request, requestNo,
               nx::TLoginRequest{user, password, static_cast<int32_t>(nx::kProtocolVersion), 0}.Encode());
}

qint64 PeakResidentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}
