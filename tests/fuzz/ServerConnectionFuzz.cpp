// Fuzz target: the bytes of one connection to ZeltDBServer, which runs in this process as it does as a
// program (its acceptor, a thread per connection, the secured methods installed). The connection sends them
// as they are before any login, after a secured method's routing login (the connection then belongs to that
// method's wrapper, amid its key agreement), or after an account's login (each frame of the input then
// carries the session's number, so that it reaches the session's requests); it reads whatever comes back,
// and ends. The server never crashes, reads out of bounds or leaks, and closes the connection once its peer
// has gone.
//
// The first byte chooses the start: its value modulo 3 is 0 for none, 1 for a routing login (its value
// divided by 3 picks the method) and 2 for an account's login.
//
// The fuzzer's own timer interrupts this thread's system calls (SIGALRM, every few seconds): every wait and
// transfer here goes on after an interruption, within its own time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "FuzzSupport.h"
#include "SecuredMethods/SecuredMethods.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "connection/uqSecuredTransportManager.h"
#include "nxprotocol/nxMessages.h"

namespace {

const char *const kMethods[] = {"UQ1", "UQ2", "AES", "AES256", "BF", "Selector"};
constexpr int kClosedWithinMs = 20000;

// Only what the server says about failures of a connection's work is shown; its lines about every refused
// or dropped connection would bury the fuzzer's own.
void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
  if (type == QtFatalMsg) std::abort();
}

quint16 ServerPort() {
  static quint16 port = [] {
    static int argc = 1;
    static char name[] = "fuzz_server_connection";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    qInstallMessageHandler(QuietHandler);
    TServerSettings settings;
    settings.Name = QStringLiteral("FUZZ");
    settings.ListenAddress = QStringLiteral("127.0.0.1");
    settings.Port = 0;
    settings.LocalSocket = false;
    settings.Discovery = false;
    settings.DataFolder = fuzzsupport::UseThrowAwayRoot() + QStringLiteral("/data");
    settings.UserName = QStringLiteral("tester");
    settings.Password = QStringLiteral("secret");
    settings.SecuredMethods = QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;+Selector;");
    settings.FailedLoginDelayMs = 0;
    settings.StatementTimeoutSeconds = 2;
    // Kept for the whole run, as its connections' wrappers refer to the handler's methods.
    static auto *handler = new TuqSecuredCommandHandler();
    static auto *server = new TZeltDBServer(settings);
    QString error;
    if (!InstallSecuredMethods(*server, *handler, error) || !server->Start(error))
      fuzzsupport::Fail("the server did not start", error);
    return server->TcpPort();
  }();
  return port;
}

// Waits until `fd` has one of `events` or the deadline passes (false then); a wait a signal interrupts goes
// on for the time left.
bool WaitFor(int fd, short events, const QDeadlineTimer &deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) fuzzsupport::Fail("poll failed", QString::fromLocal8Bit(std::strerror(errno)));
  }
}

int Connect() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fuzzsupport::Fail("cannot create a socket", QString::fromLocal8Bit(std::strerror(errno)));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(ServerPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) return fd;
  // An interrupted connect goes on in the background; its outcome is the socket's error once it is writable.
  int error = errno;
  if (error == EINTR) {
    if (!WaitFor(fd, POLLOUT, QDeadlineTimer(kClosedWithinMs)))
      fuzzsupport::Fail("a connection was not taken within the time");
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) return fd;
  }
  fuzzsupport::Fail("cannot connect to the server", QString::fromLocal8Bit(std::strerror(error)));
}

// Sends `bytes` while reading (and dropping) what the server sends, so that neither side waits on the
// other; then shuts the sending side and reads until the server closes the connection.
void SendAndEnd(int fd, const QByteArray &bytes) {
  qsizetype sent = 0;
  bool ended = false;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kClosedWithinMs) {
    if (sent == bytes.size() && !ended) {
      ::shutdown(fd, SHUT_WR);
      ended = true;
    }
    pollfd p{fd, static_cast<short>(POLLIN | (ended ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, 100) < 0 && errno != EINTR) fuzzsupport::Fail("poll failed");
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
    if (!ended && (p.revents & POLLOUT)) {
      const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n > 0) sent += n;
    }
  }
  fuzzsupport::Fail("the server kept a connection whose peer had gone");
}

// Logs in and reads the answer; the session's number (0 for a routing login), or -1 when refused.
int64_t LogIn(int fd, const QString &user, const QString &password) {
  const QByteArray login =
      nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request},
                      nx::TLoginRequest{user, password}.Encode());
  const QDeadlineTimer deadline(kClosedWithinMs);
  for (qsizetype sent = 0; sent < login.size();) {
    const ssize_t n =
        ::send(fd, login.constData() + sent, static_cast<size_t>(login.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno != EINTR) return -1;
    if (n > 0) sent += n;
  }
  nx::TFrameReader replies(nx::kMinMaxFrameBody);
  nx::TFrame reply;
  while (replies.Next(reply) == nx::TFrameReader::TResult::NeedMore) {
    if (!WaitFor(fd, POLLIN, deadline))
      fuzzsupport::Fail("a login was not answered", QStringLiteral("within %1 ms").arg(kClosedWithinMs));
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    replies.Feed(buffer, n);
  }
  if (reply.Header.Kind != nx::TMessageKind::Reply || reply.Header.ErrorCode != 0) return -1;
  return reply.Header.SessionId;
}

// The frames of the input with the session's number in each; what no whole frame holds follows as it is.
QByteArray InSession(const QByteArray &input, uint32_t session) {
  nx::TFrameReader reader(nx::kMinMaxFrameBody);
  reader.Feed(input.constData(), input.size());
  QByteArray out;
  nx::TFrame frame;
  while (reader.Next(frame) == nx::TFrameReader::TResult::Frame) {
    frame.Header.SessionId = session;
    out += nx::EncodeFrame(frame);
  }
  return out + input.right(reader.Buffered());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  ServerPort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const QByteArray input = fuzzsupport::Bytes(data + 1, size - 1);
  const int fd = Connect();
  bool open = true;
  QByteArray bytes = input;
  switch (data[0] % 3) {
    case 1:
      open = LogIn(fd, QStringLiteral("SecuredUserUQ"),
                   QLatin1String(kMethods[(data[0] / 3) % std::size(kMethods)])) == 0;
      break;
    case 2: {
      const int64_t session = LogIn(fd, QStringLiteral("tester"), QStringLiteral("secret"));
      open = session > 0;
      if (open) bytes = InSession(input, static_cast<uint32_t>(session));
      break;
    }
    default:
      break;
  }
  if (open) SendAndEnd(fd, bytes);
  ::close(fd);
  return 0;
}
