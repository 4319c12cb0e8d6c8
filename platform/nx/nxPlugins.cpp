// Plugin clients of a session: server information and the message relay.
#include "nx/nxPlugins.h"

// ---------------------------------------------------------------------------------------------------
// Server information

TnxState TnxRemoteServerInfoPlugin::State() const {
  return FActive && FSession && FSession->Active() ? nxsStarted : nxsInactive;
}

TnxSession &TnxRemoteServerInfoPlugin::StartedSession() const {
  if (!FSession || !FSession->Active())
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not started [11114]"));
  return *FSession;
}

void TnxRemoteServerInfoPlugin::Open() {
  StartedSession();
  FActive = true;
}

void TnxRemoteServerInfoPlugin::GetServerDateTime(TDateTime &value) {
  value = nx::DecodeDateTimeBody(StartedSession().Request(nx::msg::ServerDateTime, QByteArray()));
}

TDateTime TnxRemoteServerInfoPlugin::GetServerDateTime() {
  TDateTime value = 0;
  GetServerDateTime(value);
  return value;
}

void TnxRemoteServerInfoPlugin::GetStatistics(QStringList &values) {
  values = nx::DecodeStringListBody(StartedSession().Request(nx::msg::ServerStats, QByteArray()));
}

// ---------------------------------------------------------------------------------------------------
// Message relay

TnxMessageRelayClient::TnxMessageRelayClient(TComponent *owner)
    : TComponent(owner), FReceived(new TPostedCalls(this)) {}

TnxMessageRelayClient::~TnxMessageRelayClient() {
  try {
    Close();
  } catch (...) {
  }
  // Close may fail on a lost connection; the push handler goes in any case.
  if (FHandler && FPushHandle) FHandler->RemovePushHandler(FPushHandle);
}

bool TnxMessageRelayClient::Active() const {
  return FActive && FSession && FSession->Active() && FSession->SessionId() == FRegisteredSession;
}

void TnxMessageRelayClient::CheckActive() const {
  if (!Active()) throw EDatabaseError(QStringLiteral("Relay client is not open"));
}

void TnxMessageRelayClient::Forget() {
  FActive = false;
  if (FHandler && FPushHandle) FHandler->RemovePushHandler(FPushHandle);
  FPushHandle = 0;
  FClientId = QUuid();
}

void TnxMessageRelayClient::Open() {
  if (Active()) return;
  Forget();
  if (!FSession || !FSession->Active())
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not started [11114]"));
  TnxBaseTransport *transport = FSession->Transport();
  TnxBaseCommandHandler *handler = transport ? transport->CommandHandler() : nullptr;
  if (!handler)
    throw EDatabaseError(QStringLiteral("The transport has no command handler for relay messages"));
  nx::TRelayRegisterRequest request;
  request.Description = FDescription;
  request.Promiscuous = FPromiscuous;
  FClientId = nx::DecodeGuidBody(FSession->Request(nx::msg::RelayRegister, request.Encode()));
  FHandler = handler;
  // Runs on the transport's callback thread: it only decodes, filters and posts to the event loop.
  const QUuid self = FClientId;
  const bool promiscuous = FPromiscuous;
  FPushHandle = handler->AddPushHandler(
      FSession->SessionId(), nx::msg::RelayMessage,
      [this, self, promiscuous](TnxBaseTransport *, const nx::TFrame &frame) {
        const nx::TRelayMessage decoded = nx::TRelayMessage::Decode(frame.Body);
        const bool forMe = decoded.To == self || (decoded.To.isNull() && decoded.From != self);
        if (!forMe && !promiscuous) return;
        TnxRelayMessage message{decoded.From, decoded.To, decoded.Text, decoded.Data};
        FReceived->Post([this, self, message] { Deliver(self, message); });
      });
  FRegisteredSession = FSession->SessionId();
  FActive = true;
}

void TnxMessageRelayClient::Deliver(const QUuid &registration, const TnxRelayMessage &message) {
  // Only while the registration the message came for still stands.
  if (FActive && FClientId == registration && OnMessageReceived) OnMessageReceived(this, message);
}

void TnxMessageRelayClient::Close() {
  if (!FActive) return;
  const bool registered = Active() && !FSession->Transport()->IsConnectionLost(FSession->SessionId());
  const QUuid clientId = FClientId;
  Forget();
  if (registered) FSession->Request(nx::msg::RelayUnregister, nx::EncodeGuidBody(clientId));
}

void TnxMessageRelayClient::SendMessage(const QUuid &to, const QString &text, const QByteArray &data) {
  CheckActive();
  nx::TRelayMessage message;
  message.From = FClientId;
  message.To = to;
  message.Text = text;
  message.Data = data;
  FSession->Request(nx::msg::RelaySend, message.Encode());
}

int TnxMessageRelayClient::BroadcastMessage(const QString &text, const QByteArray &data) {
  CheckActive();
  nx::TRelayBroadcastRequest request;
  request.From = FClientId;
  request.Text = text;
  request.Data = data;
  return nx::DecodeInt32Body(FSession->Request(nx::msg::RelayBroadcast, request.Encode()));
}

QList<TnxRelayClientInfo> TnxMessageRelayClient::GetRegisteredClients() {
  if (!FSession) throw EDatabaseError(QStringLiteral("Relay client has no session"));
  QList<TnxRelayClientInfo> result;
  for (const nx::TRelayClientInfo &client :
       nx::DecodeRelayClientList(FSession->Request(nx::msg::RelayListClients, QByteArray())))
    result.append({client.ClientId, client.Description});
  return result;
}
