#include "NxTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>

#include "nxprotocol/nxMessages.h"

namespace nxtest {

bool WaitFor(const std::function<bool()> &condition, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

FakeServer::FakeServer(Script script) : FScript(std::move(script)) {
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address);
  ::listen(FListen, 4);
  socklen_t length = sizeof address;
  ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length);
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

FakeServer::~FakeServer() {
  FStop.store(true);
  FThread.join();  // closes the connection it had
  ::close(FListen);
}

void FakeServer::Run() {
  while (!FStop.load()) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int client = ::accept(FListen, nullptr, nullptr);
    if (client < 0) continue;
    {
      std::lock_guard lock(FSendMutex);
      FClient.store(client);
    }
    FConnections.fetch_add(1);
    nx::TFrameReader reader;
    char buffer[65536];
    while (!FStop.load() && FClient.load() == client) {
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reader.Feed(buffer, n);
      nx::TFrame frame;
      while (reader.Next(frame) == nx::TFrameReader::TResult::Frame) FScript(*this, frame);
    }
    // Only this thread closes the socket it reads, after no sender can reach it any more.
    {
      std::lock_guard lock(FSendMutex);
      if (FClient.load() == client) FClient.store(-1);
    }
    ::close(client);
  }
}

bool FakeServer::AnswerLogin(const nx::TFrame &frame) {
  if (frame.Header.MessageId != nx::msg::Login) return false;
  nx::TFrameHeader header = frame.Header;
  header.Kind = nx::TMessageKind::Reply;
  header.SessionId = SessionId();
  Send(header, nx::EncodeLoginReply(nx::kProtocolVersion));
  return true;
}

void FakeServer::Reply(const nx::TFrame &request, const QByteArray &body, int32_t errorCode) {
  nx::TFrameHeader header = request.Header;
  header.Kind = nx::TMessageKind::Reply;
  header.ErrorCode = errorCode;
  Send(header, body);
}

void FakeServer::Send(const nx::TFrameHeader &header, const QByteArray &body) {
  SendRaw(nx::EncodeFrame(header, body));
}

void FakeServer::SendRaw(const QByteArray &bytes) {
  std::lock_guard lock(FSendMutex);
  const int client = FClient.load();
  if (client >= 0) (void)::send(client, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
}

void FakeServer::Drop() {
  // The connection's thread may be reading the socket: it is only shut down here, and that thread closes
  // it once it sees the end.
  std::lock_guard lock(FSendMutex);
  const int client = FClient.exchange(-1);
  if (client >= 0) ::shutdown(client, SHUT_RDWR);
}

}  // namespace nxtest
