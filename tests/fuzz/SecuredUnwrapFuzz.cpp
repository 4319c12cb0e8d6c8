// Fuzz target, built once per secured method (FUZZ_SECURED_METHOD): after a first byte, the bytes are
// what a client sends on a connection of that method after its routing login, cut into frames by the frame
// reader. The server's proxy of the method unwraps them one by one, as a connection does before any login
// of an account: it may drop a frame or break the connection, never crash, read out of bounds or allocate
// beyond the input, and each message it lets through has the body its header counts.
//
// The first byte's lowest bit chooses where the connection starts: 0 before the key exchange, 1 after a
// Diffie-Hellman agreement on the fixed secret of AgreedKey.h (a method without an agreement starts before
// its exchange either way). A real agreement draws a fresh key pair, so from the start no input gets past
// it; from the agreed state the fuzzer reaches the decryption, the padding, the inner lengths and the
// messages, led by seeds the client's proxy wrapped with the same secret.
#include <QList>

#include "AgreedKey.h"
#include "FuzzSupport.h"
#include "connection/uqSecuredTransportManager.h"
#include "nxprotocol/nxMessages.h"
#include "nxprotocol/nxProtocol.h"
#include "nxsecured/nxSecuredTransport.h"

#ifndef FUZZ_SECURED_METHOD
#error "FUZZ_SECURED_METHOD names the method"
#endif

namespace {

// The server's transport of the method, as InstallSecuredMethods makes it; its key pair is drawn once.
TnxProxySecuredTransport &ServerTransport() {
  static TuqSecuredCommandHandler *handler = [] {
    auto *h = new TuqSecuredCommandHandler();
    if (!h->AddMethod(QStringLiteral(FUZZ_SECURED_METHOD)))
      fuzzsupport::Fail("unknown method", FUZZ_SECURED_METHOD);
    return h;
  }();
  return *qobject_cast<TnxProxySecuredTransport *>(handler->Method(QStringLiteral(FUZZ_SECURED_METHOD)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  ServerTransport();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  auto proxy = ServerTransport().CreateProxy();
  if ((data[0] & 1) != 0)
    TnxAgreedKeyAccess::Adopt(*proxy, agreedkey::FixedSecret(), agreedkey::FixedClientValue());
  nx::TFrameReader reader(nx::kMinMaxFrameBody);
  reader.Feed(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
  nx::TFrame frame;
  while (reader.Next(frame) == nx::TFrameReader::TResult::Frame) {
    QList<nx::TFrame> inner, direct;
    if (!proxy->Unwrap(frame, inner, direct)) break;  // the connection would end here
    // What the server sends back at once goes out as it is; each unwrapped message is answered wrapped.
    for (const nx::TFrame &message : inner) {
      FUZZ_CHECK(
          message.Header.BodyLength == static_cast<uint32_t>(message.Body.size()),
          QStringLiteral("body length %1, body %2").arg(message.Header.BodyLength).arg(message.Body.size()));
      // Before an account logged in, a login is the one message the server reads.
      if (message.Header.MessageId == nx::msg::Login) {
        try {
          nx::TLoginRequest::Decode(message.Body);
        } catch (const nx::EProtocolError &) {
        }
      }
      nx::TFrame reply;
      reply.Header = message.Header;
      reply.Header.Kind = nx::TMessageKind::Reply;
      reply.Body = message.Body.left(64);
      reply.Header.BodyLength = static_cast<uint32_t>(reply.Body.size());
      if (message.Header.Kind == nx::TMessageKind::Request) proxy->Wrap(reply);
    }
  }
  return 0;
}
