// The transport selector, client and server halves.
#include "connection/uqTransportSelector.h"

#include <atomic>

#include "connection/uqSecuredTransportManager.h"
#include "nxprotocol/nxMessages.h"

namespace {

const QString kSelectorQuestion = QStringLiteral("+Selector;");

// Numbers of probe connections: a probe opens no session, but the client files its connection under this
// number. Counted from the top so they stay apart from the server's session numbers.
std::atomic<uint32_t> LastProbeId{0xFFFFFFFFu};

}  // namespace

TuqTransportSelector::TuqTransportSelector(TComponent *owner)
    : TuqUnsecuredTransport(owner), FObfuscator(std::make_shared<CBlockObfuscator>()) {
  if (!FObfuscator->SetKey(SelectorKey, sizeof SelectorKey - 1))
    RaiseComponentError(nx::err::ComponentKeyRefused, QStringLiteral("Selector key refused"));
}

TuqTransportSelector::~TuqTransportSelector() {
  CloseProbe();
}

std::shared_ptr<TnxBaseSecuredConnectionProxy> TuqTransportSelector::CreateProxy() {
  return std::make_shared<TuqTransportSelectorConnectionProxy>(Mode(), this, FObfuscator, FHandler);
}

int32_t TuqTransportSelector::Negotiate(QString &serverText, int timeout) {
  serverText.clear();
  if (FSession != 0) return nx::err::InvalidParameter;
  std::lock_guard lock(FPadlock);
  FReplyTarget = &serverText;
  int32_t result;
  try {
    Open();
    const QString placeholder{QChar(Placeholder)};
    uint32_t serverVersion = 0;
    result = EstablishConnection(0, placeholder, placeholder, timeout,
                                 static_cast<int32_t>(nx::kProtocolVersion), serverVersion, FSession);
  } catch (...) {
    result = nx::err::CommunicationLost;
  }
  FReplyTarget = nullptr;
  return result;
}

int32_t TuqTransportSelector::Query(const QString &requestText, QString &replyText, int timeout) {
  replyText.clear();
  if (FSession == 0 || !Transport()) return nx::err::CommunicationLost;
  std::lock_guard lock(FPadlock);
  FReplyTarget = &replyText;
  TuqTransportSelectorBufferWrapper envelope(*FObfuscator);
  envelope.WrapString(requestText, 0, 0);
  try {
    const nx::TFrame reply = Base().RequestFrame(FSession, uqwrap::KeyAnswerId, envelope.Output(), timeout);
    HandleReply(reply.Header.MessageId, reply.Header.ErrorCode, reply.Body);
  } catch (...) {
    // An error reply or a lost probe leaves the answer empty.
  }
  FReplyTarget = nullptr;
  return 0;
}

void TuqTransportSelector::CloseProbe() {
  if (FSession != 0) {
    try {
      TerminateConnection(FSession, 0);
    } catch (...) {
    }
    FSession = 0;
  }
  Close();
  FSession = 0;
}

void TuqTransportSelector::HandleReply(uint32_t messageId, int32_t error, const QByteArray &data) {
  if (FReplyTarget) ApplyReply(*FObfuscator, messageId, error, data, *FReplyTarget);
}

void TuqTransportSelector::ApplyReply(const CBlockObfuscator &obfuscator, uint32_t messageId, int32_t error,
                                      const QByteArray &data, QString &target) {
  if ((messageId != uqwrap::KeyQuestionId && messageId != uqwrap::KeyAnswerId) || error != 0 ||
      data.size() < 2)
    return;
  QByteArray copy = data;
  TuqTransportSelectorBufferWrapper envelope(obfuscator);
  if (envelope.UnwrapString(copy))
    target = envelope.GetText();
  else if (messageId == uqwrap::KeyAnswerId)
    target = uqwrap::Utf16ToText(data);
}

// ---------------------------------------------------------------------------------------------------

TuqTransportSelectorConnectionProxy::TuqTransportSelectorConnectionProxy(
    TnxSecuredTransportMode mode, TuqTransportSelector *selector,
    std::shared_ptr<const CBlockObfuscator> obfuscator, TuqSecuredCommandHandler *handler)
    : TuqUnsecuredConnectionProxy(mode),
      FSelector(selector),
      FObfuscator(std::move(obfuscator)),
      FHandler(handler) {}

void TuqTransportSelectorConnectionProxy::Initialise(const TExchange &exchange) {
  TuqUnsecuredConnectionProxy::Initialise(exchange);
  if (Mode() != nxstmClient || !FSelector) return;
  TuqTransportSelectorBufferWrapper envelope(*FObfuscator);
  envelope.WrapString(kSelectorQuestion, 0, 0);
  try {
    const nx::TFrame reply = exchange(uqwrap::KeyQuestionId, envelope.Output());
    FSelector->HandleReply(reply.Header.MessageId, reply.Header.ErrorCode, reply.Body);
  } catch (const Exception &) {
    // No list: the text stays empty, and the login below decides the result.
  }
}

nx::TFrame TuqTransportSelectorConnectionProxy::Answer(const nx::TFrame &question, int32_t error,
                                                       const QByteArray &body) const {
  if (error != 0) return ErrorReply(question.Header, error, QStringLiteral("Selector refused the question"));
  nx::TFrame answer;
  answer.Header = question.Header;
  answer.Header.Kind = nx::TMessageKind::Reply;
  answer.Header.ErrorCode = 0;
  answer.Body = body;
  answer.Header.BodyLength = static_cast<uint32_t>(body.size());
  return answer;
}

bool TuqTransportSelectorConnectionProxy::ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                                                         QList<nx::TFrame> &direct) {
  const nx::TFrameHeader &h = outer.Header;
  if (h.Kind == nx::TMessageKind::Post) {
    if (h.MessageId == nx::msg::Terminate) inner.append(outer);  // the server ends the probe
    return true;
  }
  if (h.Kind != nx::TMessageKind::Request) return true;
  QByteArray data = outer.Body;
  TuqTransportSelectorBufferWrapper envelope(*FObfuscator);
  switch (h.MessageId) {
    case uqwrap::KeyQuestionId: {
      const bool wrapped = envelope.UnwrapString(data);
      if (wrapped && envelope.GetText() != kSelectorQuestion) {
        direct.append(Answer(outer, nx::err::InvalidParameter, {}));
      } else if (!FHandler) {
        direct.append(Answer(outer, nx::err::NoSession, {}));
      } else if (wrapped) {
        TuqTransportSelectorBufferWrapper reply(*FObfuscator);
        reply.WrapString(FHandler->TransportList(), 0, 0);
        direct.append(Answer(outer, 0, reply.Output()));
      } else {
        direct.append(Answer(outer, 0, uqwrap::TextToUtf16(FHandler->TransportList())));
      }
      break;
    }
    case uqwrap::KeyAnswerId:
      if (!FHandler) {
        direct.append(Answer(outer, nx::err::NoSession, {}));
      } else if (!envelope.UnwrapString(data)) {
        direct.append(Answer(outer, nx::err::InvalidParameter, {}));
      } else {
        TuqTransportSelectorBufferWrapper reply(*FObfuscator);
        reply.WrapString(FHandler->PublicKey(envelope.GetText()), 0, 0);
        direct.append(Answer(outer, 0, reply.Output()));
      }
      break;
    case nx::msg::Login: {
      // A probe opens no database session: the reply carries the server's version and a probe number.
      if (!FHandler) {
        direct.append(Answer(outer, nx::err::NoSession, {}));
        break;
      }
      nx::TFrame reply = Answer(outer, 0, nx::EncodeLoginReply(nx::kProtocolVersion));
      reply.Header.SessionId = LastProbeId.fetch_sub(1);
      direct.append(reply);
      break;
    }
    default:
      direct.append(Answer(outer, nx::err::InvalidParameter, {}));
  }
  return true;
}
