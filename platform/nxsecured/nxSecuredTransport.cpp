// The secured-transport framework: routing login, proxy installation and the per-thread error slot.
#include "nxsecured/nxSecuredTransport.h"

#include "nxprotocol/nxMessages.h"

namespace {

struct TConvertedError {
  int32_t Code = 0;
  QString Text;
};
thread_local TConvertedError LastConverted;

}  // namespace

void SetLastConvertedError(int32_t code, const QString &text) {
  LastConverted.Code = code;
  LastConverted.Text = text;
}

int32_t GetLastConvertedError(QString &text) {
  text = LastConverted.Text;
  return LastConverted.Code;
}

void RaiseComponentError(int32_t code, const QString &message) {
  throw EnxComponentException(code, nx::MakeErrorText(code, message));
}

// ---------------------------------------------------------------------------------------------------

nx::TFrame TnxBaseSecuredConnectionProxy::ErrorReply(const nx::TFrameHeader &outer, int32_t code,
                                                     const QString &text) {
  nx::TFrame frame;
  frame.Header = outer;
  frame.Header.Kind = nx::TMessageKind::Reply;
  frame.Header.ErrorCode = code;
  frame.Body = nx::EncodeTextBody(nx::MakeErrorText(code, text));
  frame.Header.BodyLength = static_cast<uint32_t>(frame.Body.size());
  return frame;
}

QByteArray TnxBaseSecuredConnectionProxy::WriteLogin(const QString &userName, const QString &password,
                                                     int32_t protocolVersion, int32_t clientFlags) {
  nx::TLoginRequest login;
  login.UserName = userName;
  login.Password = password;
  login.ProtocolVersion = protocolVersion;
  login.ClientFlags = clientFlags;
  return login.Encode();
}

void TnxBaseSecuredConnectionProxy::SetLoginProcessor(TLoginProcessor processor) {
  std::lock_guard lock(FLoginLock);
  FLoginProcessor = std::move(processor);
}

bool TnxBaseSecuredConnectionProxy::ProcessLogin(const nx::TFrame &login, nx::TFrame &reply) {
  // Held while the processing runs, so the server cannot take it back from under a running call.
  std::lock_guard lock(FLoginLock);
  if (!FLoginProcessor) return false;
  reply = FLoginProcessor(login);
  return true;
}

bool TnxBaseSecuredConnectionProxy::Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                                           QList<nx::TFrame> &direct) {
  if (FMode == nxstmServer) {
    try {
      return ProcessMessage(outer, inner, direct);
    } catch (...) {
      inner.clear();
      direct.clear();
      return true;  // a frame that cannot be read is dropped; the connection stays
    }
  }
  try {
    ProcessReply(outer, inner);
  } catch (const Exception &e) {
    inner.clear();
    if (outer.Header.Kind == nx::TMessageKind::Reply)
      inner.append(ErrorReply(outer.Header, nx::err::CommunicationLost, e.Message()));
  } catch (...) {
    inner.clear();
    if (outer.Header.Kind == nx::TMessageKind::Reply)
      inner.append(ErrorReply(outer.Header, nx::err::CommunicationLost, QStringLiteral("Unreadable reply")));
  }
  return true;
}

nx::TFrame TnxBaseSecuredConnectionProxy::Wrap(const nx::TFrame &inner) {
  switch (inner.Header.Kind) {
    case nx::TMessageKind::Request:
      return Request(inner);
    case nx::TMessageKind::Post:
      return Post(inner);
    default:
      return Reply(inner);
  }
}

// ---------------------------------------------------------------------------------------------------

TnxProxySecuredTransport::TnxProxySecuredTransport(TComponent *owner) : TnxBaseSecuredTransport(owner) {}

TnxProxySecuredTransport::~TnxProxySecuredTransport() {
  ForgetSessions();
}

void TnxProxySecuredTransport::CheckInactive() const {
  if (State() == nxsStarted)
    RaiseComponentError(nx::err::InvalidParameter,
                        QStringLiteral("The setting cannot be changed while the transport is active"));
}

int32_t TnxProxySecuredTransport::EstablishConnection(int32_t clientFlags, const QString &userName,
                                                      const QString &password, int timeout,
                                                      int32_t protocolVersion, uint32_t &serverVersion,
                                                      uint32_t &sessionId) {
  serverVersion = 0;
  sessionId = 0;
  if (!Transport()) {
    SetLastErrorText(nx::MakeErrorText(nx::err::CommunicationLost, QStringLiteral("No base transport")));
    return nx::err::CommunicationLost;
  }
  TnxBaseTransport &base = Base();
  std::lock_guard window(base.RoutingWindow());
  uint32_t routing = 0;
  uint32_t routingVersion = 0;
  const int32_t result = base.EstablishConnection(clientFlags, kSecuredUserName, kSecuredSentinelPassword,
                                                  timeout, protocolVersion, routingVersion, routing);
  if (result != 0) {
    SetLastErrorText(base.LastErrorText());
    return result;
  }
  try {
    std::shared_ptr<TnxBaseSecuredConnectionProxy> proxy = CreateProxy();
    if (!proxy) RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("No connection proxy"));
    proxy->InitialiseAsking([&base, routing, timeout](uint32_t messageId, const QByteArray &body) {
      std::shared_ptr<TnxPendingReply> pending = base.BeginRequest(routing, messageId, body);
      return std::function<nx::TFrame()>([pending, timeout] { return pending->WaitFrame(timeout); });
    });
    base.InstallFrameWrapper(routing, proxy);
    const nx::TFrame reply = base.RequestFrame(
        routing, nx::msg::Login,
        TnxBaseSecuredConnectionProxy::WriteLogin(userName, password, protocolVersion, clientFlags), timeout);
    const uint32_t version = nx::DecodeLoginReply(reply.Body);
    if (version != nx::kProtocolVersion)
      RaiseNxError(nx::err::ProtocolVersion,
                   QStringLiteral("Server protocol version %1 is not supported").arg(version));
    const uint32_t id = SessionOfLogin(reply);
    if (id != routing) base.RenameSession(routing, id);
    {
      std::lock_guard lock(FSessionsMutex);
      FSessions.insert(id);
      FSessionsBase = &base;
    }
    serverVersion = version;
    sessionId = id;
    SetLastErrorText(QString());
    return 0;
  } catch (const EnxBaseException &e) {
    base.TerminateConnection(routing, timeout);
    SetLastErrorText(e.Message());
    return e.ErrorCode();
  } catch (const Exception &e) {
    base.TerminateConnection(routing, timeout);
    SetLastErrorText(nx::MakeErrorText(nx::err::CommunicationLost, e.Message()));
    return nx::err::CommunicationLost;
  }
}

void TnxProxySecuredTransport::TerminateConnection(uint32_t sessionId, int timeout) {
  {
    std::lock_guard lock(FSessionsMutex);
    FSessions.erase(sessionId);
  }
  TnxBaseSecuredTransport::TerminateConnection(sessionId, timeout);
}

void TnxProxySecuredTransport::Close() {
  ForgetSessions();
  TnxBaseSecuredTransport::Close();
}

// The connections this transport wrapped hold its proxies; they end with it, so nothing on the base
// transport still runs through a freed transport's keys.
void TnxProxySecuredTransport::ForgetSessions() {
  std::set<uint32_t> sessions;
  QPointer<TnxBaseTransport> base;
  {
    std::lock_guard lock(FSessionsMutex);
    sessions.swap(FSessions);
    base = FSessionsBase;
  }
  if (!base) return;
  for (uint32_t id : sessions) base->TerminateConnection(id, 0);
}

void TnxProxySecuredTransport::ApplyKeySetting(const TnxConfigSetting &setting, bool apply,
                                               const QByteArray &current,
                                               const std::function<void(const QByteArray &)> &set) const {
  const QByteArray key = setting.Value.toLatin1();
  if (key.isEmpty() || QString::fromLatin1(key) != setting.Value)
    RaiseComponentError(nx::err::ComponentKeyRefused, QStringLiteral("Key refused"));
  if (apply)
    set(key);
  else if (key != current)
    CheckInactive();
}
