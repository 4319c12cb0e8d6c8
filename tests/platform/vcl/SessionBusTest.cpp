// The session bus connection made on a thread of its own while the application starts.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <cstring>

#include "vcl/VclStartup.h"

namespace {

// A listening Unix socket standing in for the session bus.
class TStandInBus {
 public:
  explicit TStandInBus(const QByteArray &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FSocket, 4) != 0) {
      Close(FSocket);
    }
  }
  ~TStandInBus() { Close(FSocket); }
  TStandInBus(const TStandInBus &) = delete;
  TStandInBus &operator=(const TStandInBus &) = delete;

  bool Listening() const { return FSocket >= 0; }
  // A client that connected within `milliseconds`; -1 when none did.
  int Accept(int milliseconds) const {
    pollfd waiting{FSocket, POLLIN, 0};
    if (::poll(&waiting, 1, milliseconds) != 1) return -1;
    return ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // What a client sent up to the end of its first line, waiting at most `milliseconds` for each piece.
  static QByteArray ReadLine(int client, int milliseconds) {
    QByteArray bytes;
    pollfd waiting{client, POLLIN, 0};
    while (!bytes.contains("\r\n") && bytes.size() < 1024 && ::poll(&waiting, 1, milliseconds) == 1) {
      char buffer[64];
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, got);
    }
    return bytes;
  }
  // Whether the client still waits for an answer: it has not closed its end.
  static bool StillWaits(int client) {
    pollfd waiting{client, POLLRDHUP, 0};
    return ::poll(&waiting, 1, 0) == 0;
  }
  static void Close(int &socket) {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }

 private:
  int FSocket = -1;
};

}  // namespace

// The bus is asked for while this (the main) thread goes on: the stand-in sees the client's greeting (a NUL
// byte, then its authentication) and the client waiting for the answer, which this thread would keep it
// from getting were the lookup made here (it would then give up first). Once the bus went away,
// the connection asked for on this thread, as the accessibility bridge asks for it, is the one that was
// looked up (its failure): the bus is not asked a second time.
TEST(SessionBusTest, TheBusIsAskedForOnAThreadOfItsOwnAndTheAnswerIsKept) {
  const QByteArray path =
      QDir(qEnvironmentVariable("BRAMLIND_ROOT")).filePath(QStringLiteral("bus")).toLocal8Bit();
  const TStandInBus bus(path);
  ASSERT_TRUE(bus.Listening());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
  // The test program's application exists already, so the lookup starts at once.
  StartSessionBusLookup(QGuiApplication::platformName());
  int client = bus.Accept(20000);
  ASSERT_GE(client, 0) << "the session bus was not asked for";
  const QByteArray greeting = TStandInBus::ReadLine(client, 20000);
  EXPECT_TRUE(greeting.startsWith(QByteArray("\0AUTH ", 6))) << greeting.toStdString();
  EXPECT_TRUE(TStandInBus::StillWaits(client));
  TStandInBus::Close(client);
  EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
  EXPECT_LT(bus.Accept(0), 0) << "the session bus was asked for a second time";
}
