// The own secured transports and their wrapped messages.
#include "connection/uqSecuredTransport.h"

#include <QtEndian>
#include <cstring>

#include "connection/uqSecuredSettings.h"
#include "nxprotocol/nxMessages.h"
#include "rtl/Classes.h"

namespace uqwrap {

namespace {

uint32_t Word(const QByteArray &data, int offset) {
  return qFromLittleEndian<uint32_t>(data.constData() + offset);
}

// Unscrambles the header (into a buffer of its own: the message stays as it came) and reads its lengths.
void OpenHeader(const CBlockObfuscator &obfuscator, const QByteArray &data, TWrappedMessage &message,
                uint32_t &bodyLength, uint32_t &extraLength, uint32_t &k1, uint32_t &k2) {
  const uint32_t seed = Word(data, 0);
  k1 = UQBlockObfuscator::NextSeed(seed);
  k2 = UQBlockObfuscator::NextSeed(k1);
  QByteArray header(HeaderSize, '\0');
  obfuscator.Process(header.data() + 4, data.constData() + 4, k1, HeaderSize - 4);
  message.MessageId = Word(header, 4);
  message.ErrorCode = static_cast<int32_t>(Word(header, 8));
  bodyLength = Word(header, 12);
  extraLength = Word(header, 16);
}

// Unscrambles `length` bytes of the message from `offset` straight into a buffer of their own.
QByteArray OpenPart(const CBlockObfuscator &obfuscator, const QByteArray &data, qsizetype offset,
                    uint32_t length, uint32_t seed) {
  QByteArray part(length, Qt::Uninitialized);
  if (length) obfuscator.Process(part.data(), data.constData() + offset, seed, length);
  return part;
}

}  // namespace

QByteArray WrapMessage(const CBlockObfuscator &obfuscator, uint32_t seed, const TWrappedMessage &message) {
  if (!obfuscator.Keyed()) return QByteArray();
  if (seed == 0) seed = UQBlockObfuscator::RandomSeed();
  const auto bodyLength = static_cast<uint32_t>(message.Body.size());
  const auto extraLength = static_cast<uint32_t>(message.Extra.size());
  // Body and extra are scrambled into their place; only the header is written here.
  QByteArray data(HeaderSize + message.Body.size() + message.Extra.size(), Qt::Uninitialized);
  char *p = data.data();
  std::memset(p, 0, HeaderSize);
  qToLittleEndian<uint32_t>(seed, p);
  qToLittleEndian<uint32_t>(message.MessageId, p + 4);
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(message.ErrorCode), p + 8);
  qToLittleEndian<uint32_t>(bodyLength, p + 12);
  qToLittleEndian<uint32_t>(extraLength, p + 16);
  const uint32_t k1 = UQBlockObfuscator::NextSeed(seed);
  const uint32_t k2 = UQBlockObfuscator::NextSeed(k1);
  obfuscator.Process(p + 4, p + 4, k1, HeaderSize - 4);
  if (bodyLength) obfuscator.Process(p + HeaderSize, message.Body.constData(), k2, bodyLength);
  if (extraLength)
    obfuscator.Process(p + HeaderSize + bodyLength, message.Extra.constData(), k1, extraLength);
  return data;
}

bool UnwrapReply(const CBlockObfuscator &obfuscator, QByteArray data, TWrappedMessage &message) {
  if (!obfuscator.Keyed() || data.size() < HeaderSize) return false;
  uint32_t bodyLength, extraLength, k1, k2;
  OpenHeader(obfuscator, data, message, bodyLength, extraLength, k1, k2);
  const uint64_t avail = static_cast<uint64_t>(data.size() - HeaderSize);
  if (avail < bodyLength || avail < extraLength || avail != uint64_t{bodyLength} + extraLength) return false;
  message.Body = OpenPart(obfuscator, data, HeaderSize, bodyLength, k2);
  message.Extra = OpenPart(obfuscator, data, HeaderSize + bodyLength, extraLength, k1);
  return true;
}

bool UnwrapIncoming(const CBlockObfuscator &obfuscator, QByteArray data, TWrappedMessage &message) {
  if (!obfuscator.Keyed() || data.size() < HeaderSize) return false;
  uint32_t bodyLength, extraLength, k1, k2;
  OpenHeader(obfuscator, data, message, bodyLength, extraLength, k1, k2);
  if (bodyLength > static_cast<uint64_t>(data.size() - HeaderSize)) return false;
  message.Body = OpenPart(obfuscator, data, HeaderSize, bodyLength, k2);
  message.Extra.clear();
  return true;
}

}  // namespace uqwrap

// ---------------------------------------------------------------------------------------------------

bool TuqUnsecuredConnectionProxy::ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                                                 QList<nx::TFrame> &direct) {
  (void)direct;
  inner.append(outer);
  return true;
}

void TuqUnsecuredConnectionProxy::ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) {
  inner.append(outer);
}

void TuqUnsecuredConnectionProxy::Initialise(const TExchange &exchange) {
  (void)exchange;
  std::lock_guard serial(FVerifyLock);
  FCaptureThread.store(std::thread::id());
  FCapturedError = nx::err::InvalidParameter;
}

nx::TFrame TuqUnsecuredConnectionProxy::Reply(const nx::TFrame &inner) {
  if (!CapturingHere()) return inner;
  FCapturedError = inner.Header.ErrorCode;
  return nx::TFrame();
}

int32_t TuqUnsecuredConnectionProxy::VerifyLogin(const QString &userName, const QString &password,
                                                 int32_t protocolVersion, int32_t clientFlags) {
  std::lock_guard serial(FVerifyLock);
  FCapturedError = nx::err::InvalidParameter;
  FCaptureThread.store(std::this_thread::get_id());
  // The capture ends however the processing ends, so no later reply of the connection is swallowed.
  struct TEndCapture {
    TuqUnsecuredConnectionProxy &Proxy;
    ~TEndCapture() {
      Proxy.FCaptureThread.store(std::thread::id());
      Proxy.FCapturedError = nx::err::InvalidParameter;
    }
  } endCapture{*this};

  nx::TFrame login;
  login.Header.MessageId = nx::msg::Login;
  login.Header.Kind = nx::TMessageKind::Request;
  login.Body = WriteLogin(userName, password, protocolVersion, clientFlags);
  login.Header.BodyLength = static_cast<uint32_t>(login.Body.size());
  QList<nx::TFrame> inner, direct;
  ProcessMessage(login, inner, direct);
  // Only the server's login processing speaks for an account. What the proxy answered itself (`direct`)
  // is no verdict and goes nowhere.
  for (const nx::TFrame &message : inner) {
    if (message.Header.MessageId != nx::msg::Login || message.Header.Kind != nx::TMessageKind::Request)
      continue;
    nx::TFrame answer;
    if (ProcessLogin(message, answer)) Reply(answer);
  }
  return FCapturedError;
}

// ---------------------------------------------------------------------------------------------------

TuqSecuredConnectionProxy::TuqSecuredConnectionProxy(TnxSecuredTransportMode mode,
                                                     std::shared_ptr<const CBlockObfuscator> obfuscator)
    : TnxBaseSecuredConnectionProxy(mode), FShared(std::move(obfuscator)) {
  if (!FShared) FShared = std::make_shared<CBlockObfuscator>();
}

nx::TFrame TuqSecuredConnectionProxy::WrapFrame(const nx::TFrame &inner, uint32_t outerId, int32_t error,
                                                const QByteArray &extra) {
  uqwrap::TWrappedMessage message;
  message.MessageId = inner.Header.MessageId;
  message.ErrorCode = error;
  message.Body = inner.Body;
  message.Extra = extra;
  nx::TFrame outer;
  outer.Header = inner.Header;
  outer.Header.MessageId = outerId;
  outer.Header.ErrorCode = 0;
  {
    std::lock_guard lock(FLock);
    // A connection without its key sends nothing rather than something scrambled with no key or the
    // wrong one.
    if (!Ready()) RaiseNxError(nx::err::InvalidParameter, QStringLiteral("The connection has no key"));
    outer.Body = uqwrap::WrapMessage(InUse(), 0, message);
  }
  outer.Header.BodyLength = static_cast<uint32_t>(outer.Body.size());
  return outer;
}

nx::TFrame TuqSecuredConnectionProxy::Request(const nx::TFrame &inner) {
  return WrapFrame(inner, uqwrap::RequestId, 0, QByteArray());
}

nx::TFrame TuqSecuredConnectionProxy::Post(const nx::TFrame &inner) {
  return WrapFrame(inner, uqwrap::PostId, 0, QByteArray());
}

nx::TFrame TuqSecuredConnectionProxy::Reply(const nx::TFrame &inner) {
  // Replies travel as replies to 0xFFFF, pushes as 0xFFFE; an error reply carries its text as extra.
  QByteArray extra;
  if (inner.Header.ErrorCode != 0) {
    try {
      extra = uqwrap::TextToUtf16(nx::DecodeTextBody(inner.Body));
    } catch (const Exception &) {
      extra.clear();
    }
  }
  const uint32_t id = inner.Header.Kind == nx::TMessageKind::Push ? uqwrap::PostId : uqwrap::RequestId;
  return WrapFrame(inner, id, inner.Header.ErrorCode, extra);
}

void TuqSecuredConnectionProxy::ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) {
  if (outer.Header.Kind == nx::TMessageKind::Push) {
    uqwrap::TWrappedMessage message;
    bool ok;
    {
      std::lock_guard lock(FLock);
      ok = Ready() && uqwrap::UnwrapIncoming(InUse(), outer.Body, message);
    }
    if (!ok) return;  // dropped
    nx::TFrame frame;
    frame.Header = outer.Header;
    frame.Header.MessageId = message.MessageId;
    frame.Body = message.Body;
    frame.Header.BodyLength = static_cast<uint32_t>(frame.Body.size());
    inner.append(frame);
    return;
  }
  if (outer.Header.ErrorCode != 0 || outer.Body.isEmpty()) {
    inner.append(outer);  // a transport-level error goes to the requester as it is
    return;
  }
  uqwrap::TWrappedMessage message;
  bool ok;
  {
    std::lock_guard lock(FLock);
    ok = Ready() && uqwrap::UnwrapReply(InUse(), outer.Body, message);
  }
  if (!ok) {
    inner.append(
        ErrorReply(outer.Header, nx::err::CommunicationLost, QStringLiteral("Invalid wrapped reply")));
    return;
  }
  if (message.Extra.isEmpty())
    SetLastConvertedError(0, QString());
  else
    SetLastConvertedError(message.ErrorCode, uqwrap::Utf16ToText(message.Extra));
  nx::TFrame frame;
  frame.Header = outer.Header;
  frame.Header.MessageId = message.MessageId;
  frame.Header.ErrorCode = message.ErrorCode;
  frame.Body = message.Body;
  frame.Header.BodyLength = static_cast<uint32_t>(frame.Body.size());
  inner.append(frame);
}

bool TuqSecuredConnectionProxy::ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                                               QList<nx::TFrame> &direct) {
  (void)direct;
  const uint32_t id = outer.Header.MessageId;
  if (id != uqwrap::RequestId && id != uqwrap::PostId) return true;  // dropped without a reply
  uqwrap::TWrappedMessage message;
  {
    std::lock_guard lock(FLock);
    if (!Ready() || !uqwrap::UnwrapIncoming(InUse(), outer.Body, message)) return true;
  }
  nx::TFrame frame;
  frame.Header = outer.Header;
  frame.Header.MessageId = message.MessageId;
  frame.Header.Kind = id == uqwrap::RequestId ? nx::TMessageKind::Request : nx::TMessageKind::Post;
  frame.Body = message.Body;
  frame.Header.BodyLength = static_cast<uint32_t>(frame.Body.size());
  inner.append(frame);
  return true;
}

// ---------------------------------------------------------------------------------------------------

TuqDHSecuredConnectionProxy::TuqDHSecuredConnectionProxy(TnxSecuredTransportMode mode,
                                                         std::shared_ptr<const CBlockObfuscator> obfuscator)
    : TuqSecuredConnectionProxy(mode, std::move(obfuscator)) {
  FReady = false;  // nothing travels before the exchange keyed the connection
}

void TuqDHSecuredConnectionProxy::CheckState(TnxSecuredTransportMode mode) const {
  if (!FShared->Keyed() || Mode() != mode)
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Key exchange not possible"));
}

void TuqDHSecuredConnectionProxy::Initialise(const TExchange &exchange) {
  if (Mode() != nxstmClient) return;
  // SendPublicValue: the login that follows waits for the answer, so it is the first message under the
  // connection's own key.
  CheckState(nxstmClient);
  QByteArray stream;
  {
    std::lock_guard lock(FLock);
    FAgreement.GenerateKeyPair();
    FAgreement.WritePublicKey(stream);
  }
  TuqTransportSelectorBufferWrapper envelope(*FShared);
  envelope.Wrap(stream.constData(), static_cast<uint32_t>(stream.size()), 0, 0);
  AcceptPublicValue(exchange(uqwrap::KeyQuestionId, envelope.Output()));
}

void TuqDHSecuredConnectionProxy::AcceptPublicValue(const nx::TFrame &reply) {
  if (reply.Header.MessageId != uqwrap::KeyAnswerId || reply.Header.ErrorCode != 0 || reply.Body.isEmpty())
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("No answer to the key exchange"));
  CheckState(nxstmClient);
  QByteArray data = reply.Body;
  TuqTransportSelectorBufferWrapper envelope(*FShared);
  if (!envelope.Unwrap(data))
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Unreadable key exchange answer"));
  std::lock_guard lock(FLock);
  if (!FAgreement.ReadRemotePublicKey(envelope.Payload()))
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Invalid public value"));
  DeriveConnectionKey(true);
}

nx::TFrame TuqDHSecuredConnectionProxy::AnswerPublicValue(const nx::TFrame &question) {
  CheckState(nxstmServer);
  QByteArray data = question.Body;
  TuqTransportSelectorBufferWrapper envelope(*FShared);
  if (!envelope.Unwrap(data))
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Unreadable key exchange question"));
  nx::TFrame answer;
  answer.Header = question.Header;
  answer.Header.Kind = nx::TMessageKind::Reply;
  answer.Header.MessageId = uqwrap::KeyAnswerId;
  std::lock_guard lock(FLock);
  if (FReady || !FAgreement.ReadRemotePublicKey(envelope.Payload()))
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Invalid public value"));
  QByteArray stream;
  FAgreement.GenerateKeyPair();
  FAgreement.WritePublicKey(stream);
  TuqTransportSelectorBufferWrapper reply(*FShared);
  reply.Wrap(stream.constData(), static_cast<uint32_t>(stream.size()), 0, 0);
  answer.Body = reply.Output();
  answer.Header.BodyLength = static_cast<uint32_t>(answer.Body.size());
  DeriveConnectionKey(false);
  return answer;
}

void TuqDHSecuredConnectionProxy::DeriveConnectionKey(bool side) {
  FAgreement.SetSide(side);
  // A failed key schedule must not leave the connection on no key or on the fixed one.
  if (!UseConnectionKey(FAgreement.CalculateSharedKey()))
    RaiseComponentError(nx::err::InvalidParameter, QStringLiteral("Connection key refused"));
}

bool TuqDHSecuredConnectionProxy::UseConnectionKey(const QByteArray &secret) {
  if (!FOwn.SetKey(secret.constData(), static_cast<uint32_t>(secret.size()))) return false;
  FUseOwn = true;
  FReady = true;
  return true;
}

bool TuqDHSecuredConnectionProxy::AdoptAgreedSecret(const QByteArray &secret, const QByteArray &clientValue) {
  (void)clientValue;  // the connection key is the secret itself
  std::lock_guard lock(FLock);
  return !FReady && UseConnectionKey(secret);
}

bool TuqDHSecuredConnectionProxy::ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                                                 QList<nx::TFrame> &direct) {
  if (outer.Header.MessageId != uqwrap::KeyQuestionId)
    return TuqSecuredConnectionProxy::ProcessMessage(outer, inner, direct);
  try {
    direct.append(AnswerPublicValue(outer));
  } catch (const EnxBaseException &e) {
    direct.append(ErrorReply(outer.Header, e.ErrorCode(), e.Message()));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------

std::shared_ptr<TnxBaseSecuredConnectionProxy> TuqUnsecuredTransport::CreateProxy() {
  return std::make_shared<TuqUnsecuredConnectionProxy>(Mode());
}

TuqSecuredTransport::TuqSecuredTransport(TComponent *owner)
    : TnxProxySecuredTransport(owner), FObfuscator(std::make_shared<CBlockObfuscator>()) {
  SetKey(SecuredSecrets().UQKey);
}

void TuqSecuredTransport::SetKey(const QByteArray &value) {
  if (value == FKey && FObfuscator->Keyed()) return;
  CheckInactive();
  FKey = value;
  // Connections made so far keep the table they started with.
  auto obfuscator = std::make_shared<CBlockObfuscator>();
  const bool keyed = obfuscator->SetKey(value.constData(), static_cast<uint32_t>(value.size()));
  FObfuscator = obfuscator;
  if (!keyed) RaiseComponentError(nx::err::ComponentKeyRefused, QStringLiteral("Key refused"));
}

void TuqSecuredTransport::SaveSettingsToStream(TStream &stream) const {
  char header[8];
  qToLittleEndian<int32_t>(1, header);
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(FKey.size()), header + 4);
  stream.WriteBuffer(header, 8);
  stream.WriteBytes(FKey);
}

void TuqSecuredTransport::LoadSettingsFromStream(TStream &stream) {
  char header[8];
  stream.ReadBuffer(header, 8);
  const auto version = qFromLittleEndian<int32_t>(header);
  // The length comes from the stream: ReadBytes refuses one beyond the bytes that are there.
  SetKey(stream.ReadBytes(qFromLittleEndian<uint32_t>(header + 4)));
  if (version != 1)
    RaiseComponentError(nx::err::ComponentIncompatibleStream,
                        QStringLiteral("Settings stream of version %1 not supported").arg(version));
}

void TuqSecuredTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  TnxProxySecuredTransport::GetConfigSettings(settings);
  settings.append({QStringLiteral("Key"), QString::fromLatin1(FKey)});
}

bool TuqSecuredTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (!IsConfigSetting(setting, "Key")) return TnxProxySecuredTransport::ApplyConfigSetting(setting, apply);
  ApplyKeySetting(setting, apply, FKey, [this](const QByteArray &key) { SetKey(key); });
  return true;
}

std::shared_ptr<TnxBaseSecuredConnectionProxy> TuqSecuredTransport::CreateProxy() {
  return std::make_shared<TuqSecuredConnectionProxy>(Mode(), SharedObfuscator());
}

std::shared_ptr<TnxBaseSecuredConnectionProxy> TuqDHSecuredTransport::CreateProxy() {
  return std::make_shared<TuqDHSecuredConnectionProxy>(Mode(), SharedObfuscator());
}
