// Transports of the database client: sockets, the reader, callback and heartbeat threads, requests with
// correlation and time-out, connection loss, the TCP discovery query and the local-socket listing.
#include "nx/nxTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "nxprotocol/nxMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

QString ErrnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

TnxConnectFailure::TKind FailureKind(int error) {
  switch (error) {
    case ECONNREFUSED:
      return TnxConnectFailure::TKind::Refused;
    case ETIMEDOUT:
      return TnxConnectFailure::TKind::TimedOut;
    default:
      return TnxConnectFailure::TKind::Other;
  }
}

// Sends all bytes; false when the socket failed.
bool SendAll(int fd, const QByteArray &bytes, int flags = 0) {
  const char *p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL | flags);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Sends one frame. A large body (a statement that carries files) follows its header as it is, instead of
// being copied behind it first; the header waits for it in the socket (MSG_MORE), so the bytes on the wire
// are the same.
bool SendFrame(int fd, const nx::TFrameHeader &header, const QByteArray &body) {
  constexpr qsizetype kCopiedBodyBytes = 64 * 1024;
  if (body.size() < kCopiedBodyBytes) return SendAll(fd, nx::EncodeFrame(header, body));
  return SendAll(fd, nx::EncodeFrameHeader(header, static_cast<uint32_t>(body.size())), MSG_MORE) &&
         SendAll(fd, body);
}

// Waits until fd is readable or the deadline passes; false on time-out.
bool WaitReadable(int fd, int64_t deadlineMs) {
  for (;;) {
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 60000)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // let the read report the error
  }
}

// Sends one frame and reads frames until the reply with the same request number arrives. Used before a
// connection has its reader thread: the login and the statistics query. Bytes that arrive behind the reply
// stay in the reader for whoever reads the connection next.
nx::TFrame ExchangeOnce(int fd, const nx::TFrameHeader &header, const QByteArray &body, int timeout,
                        nx::TFrameReader &reader) {
  if (!SendAll(fd, nx::EncodeFrame(header, body)))
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Sending to the server failed"));
  const int64_t deadline = NowMs() + (timeout > 0 ? timeout : 30000);
  char buffer[16384];
  for (;;) {
    nx::TFrame frame;
    const auto result = reader.Next(frame);
    if (result == nx::TFrameReader::TResult::Error)
      RaiseNxError(nx::err::CommunicationLost,
                   QStringLiteral("Invalid data from the server: ") + reader.ErrorText());
    if (result == nx::TFrameReader::TResult::Frame) {
      if (frame.Header.Kind == nx::TMessageKind::Reply && frame.Header.RequestNo == header.RequestNo)
        return frame;
      continue;
    }
    if (!WaitReadable(fd, deadline))
      RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No answer from the server in time"));
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseNxError(nx::err::CommunicationLost, QStringLiteral("The server closed the connection"));
    reader.Feed(buffer, n);
  }
}

// The text of an error reply, or a generic text when its body is malformed.
QString ErrorReplyText(const nx::TFrame &frame) {
  try {
    return nx::DecodeTextBody(frame.Body);
  } catch (const Exception &) {
    return nx::MakeErrorText(frame.Header.ErrorCode, QStringLiteral("Error reply from the server"));
  }
}

int ConnectWithTimeout(int fd, const sockaddr *address, socklen_t length, int timeout) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, address, length);
  if (rc < 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    do {
      rc = ::poll(&p, 1, timeout > 0 ? timeout : 30000);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return -1;
    if (rc == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error != 0) {
      errno = error;
      return -1;
    }
    rc = 0;
  }
  ::fcntl(fd, F_SETFL, flags);
  return rc;
}

}  // namespace

void RaiseNxError(int32_t code, const QString &message) {
  const QString codeText = QString::number(code);
  if (message.contains(codeText)) throw EnxBaseException(code, message);
  throw EnxBaseException(code, nx::MakeErrorText(code, message));
}

// ---------------------------------------------------------------------------------------------------
// Command handler

TnxBaseCommandHandler::~TnxBaseCommandHandler() {
  // Before any part of the handler goes: a transport may be handing it a push right now.
  FDelivery->Close();
}

void TnxBaseCommandHandler::TDelivery::Deliver(TnxBaseTransport *transport, const nx::TFrame &frame) {
  std::lock_guard lock(FMutex);
  if (TnxBaseCommandHandler *handler = FHandler.load()) handler->HandlePush(transport, frame);
}

void TnxBaseCommandHandler::TDelivery::Close() {
  std::lock_guard lock(FMutex);
  FHandler.store(nullptr);
}

int TnxBaseCommandHandler::AddPushHandler(uint32_t sessionId, uint32_t messageId, TPushHandler handler) {
  std::lock_guard lock(FMutex);
  const int handle = FNextHandle++;
  FHandlers.emplace(handle, TEntry{sessionId, messageId, std::move(handler)});
  return handle;
}

void TnxBaseCommandHandler::RemovePushHandler(int handle) {
  std::lock_guard lock(FMutex);
  FHandlers.erase(handle);
}

void TnxBaseCommandHandler::HandlePush(TnxBaseTransport *transport, const nx::TFrame &frame) {
  // The lock is held while the handlers run, so a handler is never called after its removal returned.
  std::lock_guard lock(FMutex);
  for (auto &[handle, entry] : FHandlers) {
    if (entry.SessionId != frame.Header.SessionId || entry.MessageId != frame.Header.MessageId) continue;
    try {
      entry.Handler(transport, frame);
    } catch (...) {
      // A faulty push must not end the callback thread.
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// One connection

// A request waiting for its reply: the reader thread files the reply here, or marks it failed.
struct TnxPendingReplyState {
  bool Done = false;
  bool Failed = false;
  nx::TFrame Frame;
};

class TnxConnection {
 public:
  using TPending = TnxPendingReplyState;

  TnxConnection(TnxBaseTransport &owner, int fd)
      : Fd(fd), LastSent(NowMs()), LastReceived(NowMs()), FOwner(owner) {}
  ~TnxConnection() {
    Shutdown();
    if (FReader.joinable()) FReader.join();
    ::close(Fd);
  }

  std::atomic<uint32_t> SessionId{0};
  const int Fd;

  uint32_t NewRequestNo() {
    uint32_t no = FNextRequestNo.fetch_add(1) + 1;
    while (no == 0) no = FNextRequestNo.fetch_add(1) + 1;
    return no;
  }

  bool Send(const nx::TFrameHeader &header, const QByteArray &body) {
    std::lock_guard lock(FWriteMutex);
    if (Lost.load()) return false;
    LastSent.store(NowMs());
    if (auto wrapper = Wrapper()) {
      nx::TFrame outer;
      try {
        outer = wrapper->Wrap(nx::TFrame{header, body});
      } catch (...) {
        return false;
      }
      return SendFrame(Fd, outer.Header, outer.Body);
    }
    return SendFrame(Fd, header, body);
  }
  // Sends frames the wrapper answers on its own, unwrapped.
  bool SendDirect(const nx::TFrame &frame) {
    std::lock_guard lock(FWriteMutex);
    return !Lost.load() && SendAll(Fd, nx::EncodeFrame(frame));
  }

  std::shared_ptr<TnxFrameWrapper> Wrapper() {
    std::lock_guard lock(FWrapperMutex);
    return FWrapper;
  }
  void SetWrapper(std::shared_ptr<TnxFrameWrapper> wrapper) {
    std::lock_guard lock(FWrapperMutex);
    FWrapper = std::move(wrapper);
  }

  void StartReader(std::unique_ptr<nx::TFrameReader> reader) {
    FReader = std::thread([this, reader = std::move(reader)] { ReaderLoop(*reader); });
  }
  void Shutdown() { ::shutdown(Fd, SHUT_RDWR); }

  // Fails every waiting request (a broken or closed connection).
  void FailPending() {
    std::lock_guard lock(PendingMutex);
    for (auto &[no, pending] : Pending) {
      pending->Done = true;
      pending->Failed = true;
    }
    PendingCondition.notify_all();
  }

  std::atomic<bool> Lost{false};
  std::atomic<bool> Closing{false};
  std::atomic<int64_t> LastSent;
  std::atomic<int64_t> LastReceived;
  std::mutex PendingMutex;
  std::condition_variable PendingCondition;
  std::map<uint32_t, std::shared_ptr<TPending>> Pending;

 private:
  // Reads until the connection ends; the reader may already hold bytes that came with the login reply.
  void ReaderLoop(nx::TFrameReader &reader) {
    try {
      char buffer[65536];
      for (;;) {
        nx::TFrame frame;
        nx::TFrameReader::TResult result;
        bool broken = false;
        while (!broken && (result = reader.Next(frame)) == nx::TFrameReader::TResult::Frame) {
          broken = !Dispatch(std::move(frame));
          frame = nx::TFrame();
        }
        if (broken || result == nx::TFrameReader::TResult::Error) break;  // cannot be resynchronised
        // The rest of a large body is read straight into the array the frame will hand on.
        const std::span<char> room = reader.BodyRoom();
        ssize_t n;
        do {
          n = room.empty() ? ::recv(Fd, buffer, sizeof buffer, 0) : ::recv(Fd, room.data(), room.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        LastReceived.store(NowMs());
        if (room.empty())
          reader.Feed(buffer, n);
        else
          reader.BodyReceived(n);
      }
    } catch (...) {
      // Fall through to the connection loss below: nothing leaves the reader thread.
    }
    FOwner.ConnectionBroken(*this);
  }

  // Hands one received frame on, through the wrapper when one is installed; false breaks the connection.
  bool Dispatch(nx::TFrame &&frame) {
    QList<nx::TFrame> inner;
    if (auto wrapper = Wrapper()) {
      QList<nx::TFrame> direct;
      if (!wrapper->Unwrap(frame, inner, direct)) return false;
      for (const nx::TFrame &d : direct)
        if (!SendDirect(d)) return false;
    } else {
      inner.append(std::move(frame));
    }
    for (nx::TFrame &f : inner) {
      if (f.Header.Kind == nx::TMessageKind::Reply)
        FOwner.Reply(*this, std::move(f));
      else if (f.Header.Kind == nx::TMessageKind::Push)
        FOwner.Push(*this, std::move(f));
    }
    return true;
  }

  TnxBaseTransport &FOwner;
  std::mutex FWriteMutex;
  std::mutex FWrapperMutex;
  std::shared_ptr<TnxFrameWrapper> FWrapper;
  std::atomic<uint32_t> FNextRequestNo{0};
  std::thread FReader;
};

// ---------------------------------------------------------------------------------------------------
// TnxBaseTransport

TnxBaseTransport::TnxBaseTransport(TComponent *owner) : TComponent(owner) {}

TnxBaseTransport::~TnxBaseTransport() {
  std::map<uint32_t, std::shared_ptr<TnxConnection>> connections;
  {
    std::lock_guard lock(FMutex);
    connections.swap(FConnections);
  }
  for (auto &[id, connection] : connections) connection->Closing.store(true);
  connections.clear();
  StopThreads();
}

TnxBaseCommandHandler *TnxBaseTransport::CommandHandler() const {
  std::lock_guard lock(FMutex);
  return FCommandDelivery ? FCommandDelivery->Handler() : nullptr;
}

void TnxBaseTransport::SetCommandHandler(TnxBaseCommandHandler *handler) {
  std::lock_guard lock(FMutex);
  FCommandDelivery = handler ? handler->Delivery() : nullptr;
}

QString TnxBaseTransport::ServerNameRuntime() const {
  std::lock_guard lock(FMutex);
  return FServerNameRuntime;
}

void TnxBaseTransport::SetServerNameRuntime(const QString &value) {
  std::lock_guard lock(FMutex);
  FServerNameRuntime = value;
}

QString TnxBaseTransport::LastErrorText() const {
  std::lock_guard lock(FMutex);
  return FLastErrorText;
}

TnxConnectFailure TnxBaseTransport::LastConnectFailure() const {
  std::lock_guard lock(FMutex);
  return FLastConnectFailure;
}

void TnxBaseTransport::SetLastConnectFailure(const TnxConnectFailure &failure) {
  std::lock_guard lock(FMutex);
  FLastConnectFailure = failure;
}

void TnxBaseTransport::SetLastErrorText(const QString &text) {
  std::lock_guard lock(FMutex);
  FLastErrorText = text;
}

void TnxBaseTransport::Open() {
  if (FState.load() == nxsStarted) return;
  StopThreads();
  {
    std::lock_guard lock(FQueueMutex);
    FStopping = false;
  }
  FCallbackThread = std::thread([this] { CallbackLoop(); });
  FHeartbeatThread = std::thread([this] { HeartbeatLoop(); });
  FState.store(nxsStarted);
}

void TnxBaseTransport::Close() {
  std::map<uint32_t, std::shared_ptr<TnxConnection>> connections;
  {
    std::lock_guard lock(FMutex);
    connections.swap(FConnections);
  }
  for (auto &[id, connection] : connections) EndConnection(*connection);
  connections.clear();  // closes the sockets and joins the readers
  StopThreads();
  FState.store(nxsInactive);
}

void TnxBaseTransport::StopThreads() {
  {
    std::lock_guard lock(FQueueMutex);
    FStopping = true;
  }
  FQueueCondition.notify_all();
  if (FCallbackThread.joinable()) FCallbackThread.join();
  if (FHeartbeatThread.joinable()) FHeartbeatThread.join();
  std::lock_guard lock(FQueueMutex);
  FQueue.clear();
}

void TnxBaseTransport::QueueCallback(std::function<void()> task) {
  {
    std::lock_guard lock(FQueueMutex);
    if (FStopping) return;
    FQueue.push_back(std::move(task));
  }
  FQueueCondition.notify_all();
}

void TnxBaseTransport::CallbackLoop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(FQueueMutex);
      FQueueCondition.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      if (FStopping) return;
      task = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      task();
    } catch (...) {
      // Callbacks of the application must not end the callback thread.
    }
  }
}

void TnxBaseTransport::HeartbeatLoop() {
  for (;;) {
    const int heartbeat = FHeartbeatInterval;
    const int watchdog = FWatchdogInterval;
    int tick = 200;
    if (heartbeat > 0) tick = std::min(tick, std::max(heartbeat / 4, 5));
    if (watchdog > 0) tick = std::min(tick, std::max(watchdog / 4, 5));
    {
      std::unique_lock lock(FQueueMutex);
      if (FQueueCondition.wait_for(lock, std::chrono::milliseconds(tick), [this] { return FStopping; }))
        return;
    }
    if (heartbeat <= 0) continue;
    try {
      KeepAlive(heartbeat, watchdog);
    } catch (...) {
      // Nothing leaves the heartbeat thread; the next tick tries again.
    }
  }
}

void TnxBaseTransport::KeepAlive(int heartbeat, int watchdog) {
  std::vector<std::shared_ptr<TnxConnection>> connections;
  {
    std::lock_guard lock(FMutex);
    for (auto &[id, connection] : FConnections) connections.push_back(connection);
  }
  const int64_t now = NowMs();
  for (auto &connection : connections) {
    if (connection->Lost.load() || connection->Closing.load()) continue;
    if (watchdog > 0 && now - connection->LastReceived.load() >= watchdog) {
      // Nothing came from the server for too long: the connection counts as lost.
      connection->Shutdown();
      continue;
    }
    if (now - connection->LastSent.load() >= heartbeat) {
      // Nobody waits for the heartbeat's reply; it is dropped like a late reply.
      nx::TFrameHeader header;
      header.MessageId = nx::msg::Heartbeat;
      header.SessionId = connection->SessionId;
      header.RequestNo = connection->NewRequestNo();
      header.Kind = nx::TMessageKind::Request;
      if (!connection->Send(header, QByteArray())) connection->Shutdown();
    }
  }
}

std::shared_ptr<TnxConnection> TnxBaseTransport::FindConnection(uint32_t sessionId) const {
  std::lock_guard lock(FMutex);
  auto it = FConnections.find(sessionId);
  return it == FConnections.end() ? nullptr : it->second;
}

bool TnxBaseTransport::IsConnectionLost(uint32_t sessionId) const {
  auto connection = FindConnection(sessionId);
  return !connection || connection->Lost.load();
}

void TnxBaseTransport::InstallFrameWrapper(uint32_t sessionId, std::shared_ptr<TnxFrameWrapper> wrapper) {
  auto connection = FindConnection(sessionId);
  if (!connection) RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No connection to the server"));
  connection->SetWrapper(std::move(wrapper));
}

void TnxBaseTransport::RenameSession(uint32_t fromSessionId, uint32_t toSessionId) {
  std::lock_guard lock(FMutex);
  auto it = FConnections.find(fromSessionId);
  if (it == FConnections.end() || FConnections.count(toSessionId))
    RaiseNxError(nx::err::InvalidParameter,
                 QStringLiteral("Session %1 cannot be renamed").arg(fromSessionId));
  auto connection = it->second;
  FConnections.erase(it);
  connection->SessionId = toSessionId;
  FConnections[toSessionId] = connection;
}

namespace {

std::mutex gBusyWaitMutex;
TnxBusyWaitHandler gBusyWaitHandler;

// Waits the pause through the bound handler, or sleeps; false when the wait is to end now.
bool WaitForBusyServer(int pauseMs, const QString &reason, int64_t leftMs) {
  if (const TnxBusyWaitHandler handler = BusyWaitHandler()) return handler(pauseMs, reason, leftMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  return true;
}

}  // namespace

void SetBusyWaitHandler(TnxBusyWaitHandler handler) {
  std::lock_guard lock(gBusyWaitMutex);
  gBusyWaitHandler = std::move(handler);
}

TnxBusyWaitHandler BusyWaitHandler() {
  std::lock_guard lock(gBusyWaitMutex);
  return gBusyWaitHandler;
}

int32_t TnxBaseTransport::EstablishConnection(int32_t clientFlags, const QString &userName,
                                              const QString &password, int timeout, int32_t protocolVersion,
                                              uint32_t &serverVersion, uint32_t &sessionId) {
  // A server that turns the connection away while too many others wait to log in is asked again after a
  // growing pause (with some jitter, so that a crowd does not come back at once), for a while. When the
  // patience is used up or the wait is ended, the failure says so, with the server's own text. The patience
  // counts from the wait's start; one set while the wait goes on holds from the next pause on.
  const int64_t started = NowMs();
  int pause = 100;
  for (;;) {
    const int32_t result =
        EstablishOnce(clientFlags, userName, password, timeout, protocolVersion, serverVersion, sessionId);
    if (result != nx::err::LoginsWaiting) return result;
    const TnxConnectFailure where = LastConnectFailure();
    const QString reason = LastErrorText();
    const int wait = pause + QRandomGenerator::global()->bounded(pause / 2 + 1);
    const int64_t left = started + std::max(0, FBusyPatience.load()) - NowMs();
    if (left < wait) {
      SetLastConnectFailure({TnxConnectFailure::TKind::Busy, where.Address, where.Port, reason});
      return result;
    }
    if (!WaitForBusyServer(wait, reason, left)) {
      SetLastConnectFailure({TnxConnectFailure::TKind::Cancelled, where.Address, where.Port, reason});
      return result;
    }
    pause = std::min(pause * 2, 3000);
  }
}

int32_t TnxBaseTransport::EstablishOnce(int32_t clientFlags, const QString &userName, const QString &password,
                                        int timeout, int32_t protocolVersion, uint32_t &serverVersion,
                                        uint32_t &sessionId) {
  serverVersion = 0;
  sessionId = 0;
  if (FState.load() != nxsStarted) {
    SetLastErrorText(
        nx::MakeErrorText(nx::err::CommunicationLost, QStringLiteral("Transport is not started")));
    return nx::err::CommunicationLost;
  }
  int fd = -1;
  try {
    fd = OpenSocket(timeout > 0 ? std::min(timeout, FConnectTimeout) : FConnectTimeout);
    nx::TLoginRequest login;
    login.UserName = userName;
    login.Password = password;
    login.ProtocolVersion = protocolVersion;
    login.ClientFlags = clientFlags;
    nx::TFrameHeader header;
    header.MessageId = nx::msg::Login;
    header.RequestNo = 1;
    header.Kind = nx::TMessageKind::Request;
    auto reader = std::make_unique<nx::TFrameReader>(FMaxFrameBody);
    const nx::TFrame reply = ExchangeOnce(fd, header, login.Encode(), timeout, *reader);
    if (reply.Header.ErrorCode != 0) {
      ::close(fd);
      SetLastErrorText(ErrorReplyText(reply));
      return reply.Header.ErrorCode;
    }
    serverVersion = nx::DecodeLoginReply(reply.Body);
    if (serverVersion != nx::kProtocolVersion) {
      ::close(fd);
      SetLastErrorText(nx::MakeErrorText(
          nx::err::ProtocolVersion,
          QStringLiteral("Server protocol version %1 is not supported").arg(serverVersion)));
      return nx::err::ProtocolVersion;
    }
    auto connection = std::make_shared<TnxConnection>(*this, fd);
    fd = -1;  // owned by the connection now
    connection->SessionId = reply.Header.SessionId;
    connection->NewRequestNo();  // the login used number 1
    {
      std::lock_guard lock(FMutex);
      FConnections[connection->SessionId] = connection;
    }
    connection->StartReader(std::move(reader));
    sessionId = connection->SessionId;
    return 0;
  } catch (const EnxBaseException &e) {
    if (fd >= 0) ::close(fd);
    SetLastErrorText(e.Message());
    return e.ErrorCode();
  } catch (const Exception &e) {
    if (fd >= 0) ::close(fd);
    SetLastErrorText(nx::MakeErrorText(nx::err::CommunicationLost, e.Message()));
    return nx::err::CommunicationLost;
  }
}

void TnxBaseTransport::TerminateConnection(uint32_t sessionId, int timeout) {
  (void)timeout;
  std::shared_ptr<TnxConnection> connection;
  {
    std::lock_guard lock(FMutex);
    auto it = FConnections.find(sessionId);
    if (it == FConnections.end()) return;
    connection = it->second;
    FConnections.erase(it);
  }
  EndConnection(*connection);
  // The last reference may be held by a request still returning; the socket closes with it.
}

void TnxBaseTransport::EndConnection(TnxConnection &connection) {
  connection.Closing.store(true);
  if (!connection.Lost.load()) {
    nx::TFrameHeader header;
    header.MessageId = nx::msg::Terminate;
    header.SessionId = connection.SessionId;
    header.Kind = nx::TMessageKind::Post;
    connection.Send(header, QByteArray());
  }
  // Requests still waiting on it fail at once instead of at their time-out.
  connection.Shutdown();
  connection.FailPending();
}

QByteArray TnxBaseTransport::Request(uint32_t sessionId, uint32_t messageId, const QByteArray &body,
                                     int timeout) {
  return RequestFrame(sessionId, messageId, body, timeout).Body;
}

nx::TFrame TnxBaseTransport::RequestFrame(uint32_t sessionId, uint32_t messageId, const QByteArray &body,
                                          int timeout) {
  return BeginRequest(sessionId, messageId, body)->WaitFrame(timeout);
}

std::unique_ptr<TnxPendingReply> TnxBaseTransport::BeginRequest(uint32_t sessionId, uint32_t messageId,
                                                                const QByteArray &body) {
  auto connection = FindConnection(sessionId);
  if (!connection || connection->Lost.load())
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No connection to the server"));
  auto pending = std::make_shared<TnxConnection::TPending>();
  nx::TFrameHeader header;
  header.MessageId = messageId;
  header.SessionId = sessionId;
  header.RequestNo = connection->NewRequestNo();
  header.Kind = nx::TMessageKind::Request;
  {
    std::lock_guard lock(connection->PendingMutex);
    connection->Pending[header.RequestNo] = pending;
  }
  auto reply = std::make_unique<TnxPendingReply>(connection, pending, header.RequestNo, messageId);
  if (!connection->Send(header, body)) {
    reply.reset();
    connection->Shutdown();
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Sending to the server failed"));
  }
  return reply;
}

TnxPendingReply::TnxPendingReply(std::shared_ptr<TnxConnection> connection,
                                 std::shared_ptr<TnxPendingReplyState> state, uint32_t requestNo,
                                 uint32_t messageId)
    : FConnection(std::move(connection)),
      FState(std::move(state)),
      FRequestNo(requestNo),
      FMessageId(messageId) {}

TnxPendingReply::~TnxPendingReply() {
  if (FTaken) return;
  std::lock_guard lock(FConnection->PendingMutex);
  FConnection->Pending.erase(FRequestNo);  // a reply arriving from now on is dropped
}

QByteArray TnxPendingReply::Wait(int timeout) {
  return WaitFrame(timeout).Body;
}

namespace {

std::mutex gReplyWaitMutex;
TnxReplyWaitHandler gReplyWaitHandler;
std::thread::id gReplyWaitThread;
// How deep the calling thread waits for replies, and whether one of its waits runs the handler now.
thread_local int tReplyWaits = 0;
thread_local bool tInReplyWaitHandler = false;

// The handler bound for the calling thread; empty for every other thread and inside the handler itself.
TnxReplyWaitHandler ReplyWaitHandlerOfThisThread() {
  if (tInReplyWaitHandler) return {};
  std::lock_guard lock(gReplyWaitMutex);
  if (gReplyWaitThread != std::this_thread::get_id()) return {};
  return gReplyWaitHandler;
}

void CallReplyWaitHandler(const TnxReplyWaitHandler &handler, int64_t waitedMs) {
  tInReplyWaitHandler = true;
  try {
    handler(waitedMs);
  } catch (...) {
    // What the handler let run is no part of the request: the wait goes on.
  }
  tInReplyWaitHandler = false;
}

// How often a waiting thread with a handler looks up from its wait.
constexpr int64_t kReplyWaitSliceMs = 10;

}  // namespace

void SetReplyWaitHandler(TnxReplyWaitHandler handler) {
  std::lock_guard lock(gReplyWaitMutex);
  gReplyWaitHandler = std::move(handler);
  gReplyWaitThread = gReplyWaitHandler ? std::this_thread::get_id() : std::thread::id();
}

bool IsWaitingForReply() {
  return tReplyWaits > 0;
}

nx::TFrame TnxPendingReply::WaitFrame(int timeout) {
  if (FTaken) RaiseNxError(nx::err::InvalidParameter, QStringLiteral("The reply was taken already"));
  FTaken = true;
  TnxConnection &connection = *FConnection;
  TnxPendingReplyState &pending = *FState;
  struct TWaitDepth {
    TWaitDepth() { ++tReplyWaits; }
    ~TWaitDepth() { --tReplyWaits; }
  } depth;
  const TnxReplyWaitHandler handler = ReplyWaitHandlerOfThisThread();
  {
    std::unique_lock lock(connection.PendingMutex);
    auto done = [&] { return pending.Done; };
    if (handler) {
      // The wait is cut into short slices; between two, the handler runs without the lock held.
      const int64_t started = NowMs();
      for (;;) {
        const int64_t waited = NowMs() - started;
        int64_t slice = kReplyWaitSliceMs;
        if (timeout > 0) slice = std::min<int64_t>(slice, timeout - waited);
        if (slice <= 0 || connection.PendingCondition.wait_for(lock, std::chrono::milliseconds(slice), done))
          break;
        lock.unlock();
        CallReplyWaitHandler(handler, NowMs() - started);
        lock.lock();
        if (done()) break;
      }
    } else if (timeout > 0) {
      connection.PendingCondition.wait_for(lock, std::chrono::milliseconds(timeout), done);
    } else {
      connection.PendingCondition.wait(lock, done);
    }
    connection.Pending.erase(FRequestNo);  // a reply arriving from now on is dropped
  }
  if (handler) CallReplyWaitHandler(handler, -1);
  if (!pending.Done)
    RaiseNxError(nx::err::CommunicationLost,
                 QStringLiteral("Request %1 timed out after %2 ms").arg(FMessageId).arg(timeout));
  if (pending.Failed)
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Connection to the server lost"));
  if (pending.Frame.Header.ErrorCode != 0)
    RaiseNxError(pending.Frame.Header.ErrorCode, ErrorReplyText(pending.Frame));
  return std::move(pending.Frame);
}

void TnxBaseTransport::Post(uint32_t sessionId, uint32_t messageId, const QByteArray &body) {
  auto connection = FindConnection(sessionId);
  if (!connection || connection->Lost.load())
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No connection to the server"));
  nx::TFrameHeader header;
  header.MessageId = messageId;
  header.SessionId = sessionId;
  header.Kind = nx::TMessageKind::Post;
  if (!connection->Send(header, body)) {
    connection->Shutdown();
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Sending to the server failed"));
  }
}

void TnxBaseTransport::Reply(TnxConnection &connection, nx::TFrame &&frame) {
  std::lock_guard lock(connection.PendingMutex);
  auto it = connection.Pending.find(frame.Header.RequestNo);
  if (it == connection.Pending.end()) return;  // late or unasked: dropped
  it->second->Frame = std::move(frame);
  it->second->Done = true;
  connection.Pending.erase(it);
  connection.PendingCondition.notify_all();
}

void TnxBaseTransport::Push(TnxConnection &connection, nx::TFrame &&frame) {
  (void)connection;
  QueueCallback([this, frame = std::move(frame)] {
    std::shared_ptr<TnxBaseCommandHandler::TDelivery> delivery;
    {
      std::lock_guard lock(FMutex);
      delivery = FCommandDelivery;
    }
    if (delivery) delivery->Deliver(this, frame);
  });
}

void TnxBaseTransport::ConnectionBroken(TnxConnection &connection) {
  const bool closing = connection.Closing.load();
  const bool wasLost = connection.Lost.exchange(true);
  connection.FailPending();
  if (closing || wasLost) return;
  const uint32_t sessionId = connection.SessionId;
  QueueCallback([this, sessionId] {
    if (OnConnectionLost) OnConnectionLost(this, sessionId);
  });
}

void TnxBaseTransport::GetStatsValues(QStringList &values) {
  values.clear();
  const int fd = OpenSocket(FConnectTimeout);
  try {
    nx::TFrameHeader header;
    header.MessageId = nx::msg::ServerStats;
    header.RequestNo = 1;
    header.Kind = nx::TMessageKind::Request;
    nx::TFrameReader reader(FMaxFrameBody);
    const nx::TFrame reply = ExchangeOnce(fd, header, QByteArray(), FConnectTimeout, reader);
    if (reply.Header.ErrorCode != 0) RaiseNxError(reply.Header.ErrorCode, ErrorReplyText(reply));
    values = nx::DecodeStringListBody(reply.Body);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// ---------------------------------------------------------------------------------------------------
// TCP

namespace {

// Splits "<name>@<host>[:<port>]" (or a plain host, with or without the server prefix).
void SplitTcpServerName(const QString &text, QString &name, QString &host, int &port) {
  port = 0;
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  QString address;
  if (at >= 0) {
    name = text.left(at);
    address = text.mid(at + 1);
  } else {
    name = text;
    address = text.startsWith(nx::kServerNamePrefix, Qt::CaseInsensitive)
                  ? text.mid(nx::kServerNamePrefix.size())
                  : text;
  }
  const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
  if (colon >= 0) {
    if (!ParsePortNumber(address.mid(colon + 1), port)) port = -1;
    address = address.left(colon);
  }
  host = address.trimmed();
}

}  // namespace

bool ParsePortNumber(const QString &text, int &port) {
  const QString value = text.trimmed();
  // Digits only: no sign, no blanks inside, no other base; the length check keeps the number small.
  if (value.isEmpty() || value.size() > 5) return false;
  for (const QChar c : value)
    if (c < u'0' || c > u'9') return false;
  const int number = value.toInt();
  if (number < 1 || number > 65535) return false;
  port = number;
  return true;
}

int ServerAddressPort(const QString &address) {
  QString name, host;
  int port = 0;
  SplitTcpServerName(address, name, host, port);
  return port;
}

TnxWinsockTransport::TnxWinsockTransport(TComponent *owner) : TnxBaseTransport(owner) {
  SetWatchdogInterval(100000);
}

int TnxWinsockTransport::OpenSocket(int timeout) {
  QString name, host;
  int port = 0;
  SplitTcpServerName(ServerNameRuntime(), name, host, port);
  if (port < 0) {
    SetLastConnectFailure({TnxConnectFailure::TKind::BadAddress, host, 0, ServerNameRuntime()});
    RaiseNxError(nx::err::InvalidParameter,
                 QStringLiteral("The server address '%1' names no valid port").arg(ServerNameRuntime()));
  }
  if (host.isEmpty()) {
    SetLastConnectFailure({TnxConnectFailure::TKind::UnknownHost, QString(), 0, QString()});
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No server address given"));
  }
  if (port == 0) {
    std::lock_guard lock(FPortsMutex);
    port = FDiscoveredPorts.value(name.toUpper(), Port());
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *result = nullptr;
  const QByteArray hostBytes = host.toUtf8();
  const QByteArray portBytes = QByteArray::number(port);
  const int lookup = ::getaddrinfo(hostBytes.constData(), portBytes.constData(), &hints, &result);
  if (lookup != 0 || !result) {
    if (result) ::freeaddrinfo(result);
    SetLastConnectFailure(
        {TnxConnectFailure::TKind::UnknownHost, host, port, QString::fromLocal8Bit(::gai_strerror(lookup))});
    RaiseNxError(nx::err::CommunicationLost,
                 QStringLiteral("Server address '%1' not found (port %2)").arg(host).arg(port));
  }
  int fd = -1;
  int error = 0;
  for (addrinfo *a = result; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (ConnectWithTimeout(fd, a->ai_addr, a->ai_addrlen, timeout) == 0) break;
    error = errno;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(result);
  if (fd < 0) {
    SetLastConnectFailure({FailureKind(error), host, port, ErrnoText(error)});
    RaiseNxError(nx::err::CommunicationLost,
                 QStringLiteral("Connection to %1:%2 failed: %3").arg(host).arg(port).arg(ErrnoText(error)));
  }
  SetLastConnectFailure({TnxConnectFailure::TKind::None, host, port, QString()});
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void TnxWinsockTransport::GetServerNames(QStringList &names, int timeout) {
  names.clear();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) RaiseNxError(nx::err::CommunicationLost, QStringLiteral("No UDP socket: ") + ErrnoText(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(FDiscoveryPort));
  if (::inet_pton(AF_INET, FBroadcastAddress.toLatin1().constData(), &target.sin_addr) != 1) {
    ::close(fd);
    RaiseNxError(nx::err::InvalidParameter,
                 QStringLiteral("Invalid broadcast address '%1'").arg(FBroadcastAddress));
  }
  nx::TDiscoveryQuery query;
  query.Nonce = QRandomGenerator::global()->generate();
  const QByteArray datagram = query.Encode();
  if (::sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
               reinterpret_cast<sockaddr *>(&target), sizeof target) < 0) {
    const int error = errno;
    ::close(fd);
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Server search failed: ") + ErrnoText(error));
  }
  const int64_t deadline = NowMs() + (timeout > 0 ? timeout : DiscoveryTimeout());
  char buffer[2048];
  while (WaitReadable(fd, deadline)) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n <= 0) continue;
    const auto answer = nx::TDiscoveryAnswer::Decode(QByteArray(buffer, n));
    if (!answer || answer->Nonce != query.Nonce) continue;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    const QString hit = answer->ServerName + QLatin1Char('@') + QString::fromLatin1(address);
    if (names.contains(hit, Qt::CaseInsensitive)) continue;
    names.append(hit);
    std::lock_guard lock(FPortsMutex);
    FDiscoveredPorts.insert(answer->ServerName.toUpper(), answer->Port);
  }
  ::close(fd);
}

// ---------------------------------------------------------------------------------------------------
// Local sockets

namespace {

// The socket path of a server name; names that could leave the folder are refused.
bool LocalSocketPath(const QString &folder, const QString &name, sockaddr_un &address) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".") ||
      name == QStringLiteral(".."))
    return false;
  const QByteArray path = QDir(folder).filePath(name).toUtf8();
  if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

int ConnectLocal(const sockaddr_un &address, int timeout) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (ConnectWithTimeout(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address, timeout) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

TnxNamedPipeTransport::TnxNamedPipeTransport(TComponent *owner)
    : TnxBaseTransport(owner), FSocketFolder(nx::LocalSocketFolder()) {}

int TnxNamedPipeTransport::OpenSocket(int timeout) {
  const QString server = ServerNameRuntime();
  const QString name =
      server.left(server.indexOf(QLatin1Char('@')) < 0 ? server.size() : server.indexOf(QLatin1Char('@')));
  sockaddr_un address;
  if (!LocalSocketPath(FSocketFolder, name, address))
    RaiseNxError(nx::err::InvalidParameter, QStringLiteral("Invalid server name '%1'").arg(name));
  const int fd = ConnectLocal(address, timeout);
  if (fd < 0) {
    const int error = errno;
    // A socket file that is not there is a server that is not there.
    SetLastConnectFailure({error == ENOENT ? TnxConnectFailure::TKind::UnknownHost : FailureKind(error), name,
                           0, ErrnoText(error)});
    RaiseNxError(nx::err::CommunicationLost,
                 QStringLiteral("Connection to %1 failed: %2").arg(name, ErrnoText(error)));
  }
  SetLastConnectFailure({TnxConnectFailure::TKind::None, name, 0, QString()});
  return fd;
}

void TnxNamedPipeTransport::GetServerNames(QStringList &names, int timeout) {
  names.clear();
  const QString computer = QSysInfo::machineHostName();
  const QStringList entries =
      QDir(FSocketFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString &entry : entries) {
    if (!entry.startsWith(nx::kServerNamePrefix, Qt::CaseInsensitive)) continue;
    sockaddr_un address;
    if (!LocalSocketPath(FSocketFolder, entry, address)) continue;
    const int fd = ConnectLocal(address, timeout > 0 ? timeout : DiscoveryTimeout());
    if (fd < 0) continue;  // a stale socket file
    ::close(fd);
    names.append(entry + QLatin1Char('@') + computer);
  }
}

// ---------------------------------------------------------------------------------------------------
// Secured transport base: everything goes to the wrapped transport.

TnxConnectFailure TnxBaseSecuredTransport::LastConnectFailure() const {
  return FTransport ? FTransport->LastConnectFailure() : TnxConnectFailure();
}

TnxBaseTransport &TnxBaseSecuredTransport::Base() const {
  if (!FTransport)
    RaiseNxError(nx::err::CommunicationLost, QStringLiteral("Secured transport without base transport"));
  return *FTransport;
}

QString TnxBaseSecuredTransport::ServerNameRuntime() const {
  return FTransport ? FTransport->ServerNameRuntime() : QString();
}
void TnxBaseSecuredTransport::SetServerNameRuntime(const QString &value) {
  Base().SetServerNameRuntime(value);
}
void TnxBaseSecuredTransport::Open() {
  Base().Open();
  FState.store(nxsStarted);
}
void TnxBaseSecuredTransport::Close() {
  FState.store(nxsInactive);
}
TnxState TnxBaseSecuredTransport::State() const {
  return FTransport && FTransport->State() == nxsStarted ? FState.load() : nxsInactive;
}
int32_t TnxBaseSecuredTransport::EstablishConnection(int32_t clientFlags, const QString &userName,
                                                     const QString &password, int timeout,
                                                     int32_t protocolVersion, uint32_t &serverVersion,
                                                     uint32_t &sessionId) {
  const int32_t result = Base().EstablishConnection(clientFlags, userName, password, timeout, protocolVersion,
                                                    serverVersion, sessionId);
  SetLastErrorText(Base().LastErrorText());
  return result;
}
void TnxBaseSecuredTransport::TerminateConnection(uint32_t sessionId, int timeout) {
  Base().TerminateConnection(sessionId, timeout);
}
QByteArray TnxBaseSecuredTransport::Request(uint32_t sessionId, uint32_t messageId, const QByteArray &body,
                                            int timeout) {
  return Base().Request(sessionId, messageId, body, timeout);
}
std::unique_ptr<TnxPendingReply> TnxBaseSecuredTransport::BeginRequest(uint32_t sessionId, uint32_t messageId,
                                                                       const QByteArray &body) {
  return Base().BeginRequest(sessionId, messageId, body);
}
void TnxBaseSecuredTransport::Post(uint32_t sessionId, uint32_t messageId, const QByteArray &body) {
  Base().Post(sessionId, messageId, body);
}
void TnxBaseSecuredTransport::GetServerNames(QStringList &names, int timeout) {
  Base().GetServerNames(names, timeout);
}
void TnxBaseSecuredTransport::GetStatsValues(QStringList &values) {
  Base().GetStatsValues(values);
}
int TnxBaseSecuredTransport::OpenSocket(int timeout) {
  (void)timeout;
  RaiseNxError(nx::err::CommunicationLost, QStringLiteral("A secured transport opens no socket of its own"));
}

namespace {

// One number of an IPv4 text from `pos` on, as the C library's strtoul reads it with base 0: blanks and a '+'
// before it, then hexadecimal after "0x", binary after "0b", octal after a leading '0', decimal otherwise.
// False when no digit follows or the number does not fit 32 bits.
bool ReadIPv4Number(const QString &text, qsizetype &pos, uint32_t &value) {
  const qsizetype size = text.size();
  while (pos < size && text[pos] == QLatin1Char(' ')) ++pos;
  if (pos < size && text[pos] == QLatin1Char('+')) ++pos;
  int base = 10;
  if (pos + 1 < size && text[pos] == QLatin1Char('0') &&
      (text[pos + 1] == QLatin1Char('x') || text[pos + 1] == QLatin1Char('X'))) {
    base = 16;
    pos += 2;
  } else if (pos + 1 < size && text[pos] == QLatin1Char('0') &&
             (text[pos + 1] == QLatin1Char('b') || text[pos + 1] == QLatin1Char('B'))) {
    base = 2;
    pos += 2;
  } else if (pos < size && text[pos] == QLatin1Char('0')) {
    base = 8;
  }
  uint64_t v = 0;
  const qsizetype first = pos;
  for (; pos < size; ++pos) {
    const char16_t c = text[pos].unicode();
    int digit = 16;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    if (digit >= base) break;
    // Past 32 bits the number is refused anyway; stop growing it there.
    if (v <= 0xFFFFFFFFu) v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (pos == first || v > 0xFFFFFFFFu) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// An IPv4 address in the forms the setting has always taken: blanks around it are dropped and a run of
// blanks inside counts as one; one to four dot-separated numbers (see ReadIPv4Number), of which the last
// fills the bytes the others leave ("127.1" is 127.0.0.1, "2130706433" too). Anything else, IPv6 included,
// is refused.
bool ParseIPv4Text(const QString &value, uint32_t &address) {
  const QString text = value.simplified();
  if (text.isEmpty()) return false;
  uint32_t result = 0;
  qsizetype pos = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t number = 0;
    if (!ReadIPv4Number(text, pos, number)) return false;
    const bool last = pos == text.size();
    if (!last && (part == 3 || text[pos] != QLatin1Char('.'))) return false;
    // A number before a dot is one byte; the last one takes every byte still open.
    const int bits = last ? 32 - 8 * part : 8;
    if (bits < 32 && number >> bits != 0) return false;
    result = bits < 32 ? (result << bits) | number : number;
    if (last) {
      address = result;
      return true;
    }
    ++pos;
  }
  return false;
}

QString IPv4Text(uint32_t address) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(address >> 24)
      .arg((address >> 16) & 0xFF)
      .arg((address >> 8) & 0xFF)
      .arg(address & 0xFF);
}

bool BooleanSetting(const TnxConfigSetting &setting) {
  const QString v = setting.Value.trimmed();
  for (const char *yes : {"1", "true", "yes"})
    if (v.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
  for (const char *no : {"0", "false", "no"})
    if (v.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
  TnxBaseTransport::RaiseBadConfigSetting(setting, QStringLiteral("true or false"));
}

QString BooleanText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

constexpr int64_t kMaxInterval = 24LL * 60 * 60 * 1000;  // a day in milliseconds

}  // namespace

void TnxBaseTransport::RaiseBadConfigSetting(const TnxConfigSetting &setting, const QString &expected) {
  // The value itself is not repeated: a setting may hold a secret.
  RaiseNxError(nx::err::InvalidParameter,
               QStringLiteral("Configuration value '%1' is not %2").arg(setting.Name, expected));
}

bool TnxBaseTransport::IsConfigSetting(const TnxConfigSetting &setting, const char *name) {
  return setting.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

int64_t TnxBaseTransport::ConfigInteger(const TnxConfigSetting &setting, int64_t low, int64_t high) {
  bool ok = false;
  const qlonglong value = setting.Value.trimmed().toLongLong(&ok);
  if (!ok || value < low || value > high)
    RaiseBadConfigSetting(setting, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
  return value;
}

QString TnxBaseTransport::ConfigSection() const {
  return Name().isEmpty() ? QString::fromLatin1(metaObject()->className()) : Name();
}

void TnxBaseTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  settings = {
      {QStringLiteral("Port"), QString::number(Port())},
      {QStringLiteral("HeartbeatInterval"), QString::number(HeartbeatInterval())},
      {QStringLiteral("WatchdogInterval"), QString::number(WatchdogInterval())},
      {QStringLiteral("ConnectTimeout"), QString::number(ConnectTimeout())},
      {QStringLiteral("DiscoveryTimeout"), QString::number(DiscoveryTimeout())},
      {QStringLiteral("MaxFrameBody"), QString::number(MaxFrameBody())},
      {QStringLiteral("CallbackThreadCount"), QString::number(CallbackThreadCount())},
      {QStringLiteral("HeartbeatThreadPriority"), QString::number(HeartbeatThreadPriority())},
      {QStringLiteral("EventLogEnabled"), BooleanText(EventLogEnabled())},
  };
}

bool TnxBaseTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (TnxBaseTransport::IsConfigSetting(setting, "Port")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 1, 65535));
    if (apply) SetPort(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "HeartbeatInterval")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 0, kMaxInterval));
    if (apply) SetHeartbeatInterval(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "WatchdogInterval")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 0, kMaxInterval));
    if (apply) SetWatchdogInterval(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "ConnectTimeout")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 1, kMaxInterval));
    if (apply) SetConnectTimeout(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "DiscoveryTimeout")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 0, kMaxInterval));
    if (apply) SetDiscoveryTimeout(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "MaxFrameBody")) {
    const auto v =
        static_cast<uint32_t>(TnxBaseTransport::ConfigInteger(setting, nx::kMinMaxFrameBody, 1LL << 30));
    if (apply) SetMaxFrameBody(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "CallbackThreadCount")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 1, 64));
    if (apply) SetCallbackThreadCount(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "HeartbeatThreadPriority")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 0, 6));
    if (apply) SetHeartbeatThreadPriority(v);
  } else if (TnxBaseTransport::IsConfigSetting(setting, "EventLogEnabled")) {
    const bool v = BooleanSetting(setting);
    if (apply) SetEventLogEnabled(v);
  } else {
    return false;
  }
  return true;
}

void TnxBaseTransport::LoadConfig(const TnxConfigStore &store) {
  TnxConfigSettings settings;
  GetConfigSettings(settings);
  const QString section = ConfigSection();
  for (TnxConfigSetting &setting : settings)
    setting.Value = store.ReadValue(section, setting.Name, setting.Value);
  // Every value is checked before the first is taken: a bad file changes nothing.
  for (const TnxConfigSetting &setting : settings) ApplyConfigSetting(setting, false);
  for (const TnxConfigSetting &setting : settings) ApplyConfigSetting(setting, true);
}

void TnxBaseTransport::SaveConfig(TnxConfigStore &store) const {
  TnxConfigSettings settings;
  GetConfigSettings(settings);
  const QString section = ConfigSection();
  for (const TnxConfigSetting &setting : settings) store.WriteValue(section, setting.Name, setting.Value);
}

void TnxWinsockTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  TnxBaseTransport::GetConfigSettings(settings);
  settings.append({QStringLiteral("BroadcastAddress"), BroadcastAddress()});
  settings.append({QStringLiteral("DiscoveryPort"), QString::number(DiscoveryPort())});
}

bool TnxWinsockTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (TnxBaseTransport::IsConfigSetting(setting, "BroadcastAddress")) {
    uint32_t address = 0;
    if (!ParseIPv4Text(setting.Value, address))
      TnxBaseTransport::RaiseBadConfigSetting(setting, QStringLiteral("an IPv4 address"));
    if (apply) SetBroadcastAddress(IPv4Text(address));
  } else if (TnxBaseTransport::IsConfigSetting(setting, "DiscoveryPort")) {
    const int v = static_cast<int>(TnxBaseTransport::ConfigInteger(setting, 1, 65535));
    if (apply) SetDiscoveryPort(v);
  } else {
    return TnxBaseTransport::ApplyConfigSetting(setting, apply);
  }
  return true;
}

void TnxNamedPipeTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  TnxBaseTransport::GetConfigSettings(settings);
  settings.append({QStringLiteral("SocketFolder"), SocketFolder()});
}

bool TnxNamedPipeTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (!TnxBaseTransport::IsConfigSetting(setting, "SocketFolder"))
    return TnxBaseTransport::ApplyConfigSetting(setting, apply);
  // Empty: the standard folder of the local sockets.
  if (!setting.Value.isEmpty() && !QDir::isAbsolutePath(setting.Value))
    TnxBaseTransport::RaiseBadConfigSetting(setting, QStringLiteral("empty or an absolute folder"));
  if (apply) SetSocketFolder(setting.Value);
  return true;
}
