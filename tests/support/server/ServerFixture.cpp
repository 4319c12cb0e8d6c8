#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace testsupport {

TTestServer::TTestServer(const QString &name, const std::function<void(TServerSettings &)> &adjust)
    : FSettings(DefaultServerSettings()) {
  FSettings.Name = name;
  FSettings.ListenAddress = QStringLiteral("127.0.0.1");
  FSettings.Port = 0;
  FSettings.DiscoveryAddress = QStringLiteral("127.0.0.1");
  FSettings.DiscoveryPort = 0;
  FSettings.DataFolder = MakeTempFolder(QStringLiteral("data"));
  if (adjust) adjust(FSettings);
  FServer = std::make_unique<TZeltDBServer>(FSettings);
  QString error;
  EXPECT_TRUE(FServer->Start(error)) << error.toStdString();
}

TTestServer::~TTestServer() {
  FSessions.clear();
  FEngines.clear();
  FTransports.clear();
  Stop();
}

QString TTestServer::ConnectText() const {
  return QStringLiteral("ZELTDB3-%1@127.0.0.1:%2").arg(FSettings.Name).arg(FServer->TcpPort());
}

TnxSession &TTestServer::Login(quint16 port) {
  auto transport = std::make_unique<TnxWinsockTransport>();
  transport->SetServerNameRuntime(
      port == 0 ? ConnectText() : QStringLiteral("ZELTDB3-%1@127.0.0.1:%2").arg(FSettings.Name).arg(port));
  transport->SetCommandHandler(&FHandler);
  auto engine = std::make_unique<TnxRemoteServerEngine>();
  engine->SetTransport(transport.get());
  auto session = std::make_unique<TnxSession>();
  session->SetServerEngine(engine.get());
  session->SetUserName(FSettings.UserName);
  session->SetPassword(FSettings.Password);
  session->Open();
  FTransports.push_back(std::move(transport));
  FEngines.push_back(std::move(engine));
  FSessions.push_back(std::move(session));
  return *FSessions.back();
}

void TTestServer::Stop() {
  if (FServer) FServer->Stop();
}

namespace {

sockaddr_in Loopback(quint16 port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

TCountingProxy::TCountingProxy(quint16 targetPort) : FTargetPort(targetPort) {
  Listen();
  if (FPort != 0) FAccepting = std::thread([this] { Accept(); });
}

void TCountingProxy::Listen() {
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(FListener, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(FListener, 8), 0);
  ASSERT_EQ(::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length), 0);
  FPort = ntohs(address.sin_port);
}

TCountingProxy::~TCountingProxy() {
  FClosing.store(true);
  if (FListener >= 0) ::shutdown(FListener, SHUT_RDWR);  // ends the accepting thread's wait
  if (FAccepting.joinable()) FAccepting.join();
  {
    const std::lock_guard lock(FMutex);
    for (int socket : FSockets) ::shutdown(socket, SHUT_RDWR);
  }
  for (std::thread &thread : FThreads) thread.join();
  for (int socket : FSockets) ::close(socket);
  if (FListener >= 0) ::close(FListener);
}

void TCountingProxy::Accept() {
  for (;;) {
    const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = Loopback(FTargetPort);
    const std::lock_guard lock(FMutex);
    FSockets.push_back(client);
    if (server < 0) {
      ::shutdown(client, SHUT_RDWR);
      continue;
    }
    FSockets.push_back(server);
    if (::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
      ::shutdown(client, SHUT_RDWR);
      continue;
    }
    FThreads.emplace_back([this, client, server] { Pass(client, server, false); });
    FThreads.emplace_back([this, client, server] { Pass(server, client, true); });
  }
}

void TCountingProxy::Pass(int from, int to, bool toClient) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    while (!toClient && FHeld.load() && !FClosing.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n = ::send(to, buffer.data() + sent, size_t(got - sent), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::shutdown(from, SHUT_RDWR);
        return;
      }
      sent += n;
    }
    if (toClient) FToClients += uint64_t(got);
  }
  ::shutdown(to, SHUT_WR);
}

}  // namespace testsupport
