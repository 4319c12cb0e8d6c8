// Fuzz target, built once per secured method (FUZZ_SECURED_METHOD): the bytes are what a client sends on
// a connection of that method after its routing login, cut into frames by the frame reader. The server's
// proxy of the method unwraps them one by one, as a connection does before any login of an account: it
// may drop a frame or break the connection, never crash, read out of bounds or allocate beyond the input.
#include <QList>

#include "FuzzSupport.h"
#include "connection/uqSecuredTransportManager.h"
#include "nx/protocol/nxProtocol.h"
#include "nx/secured/nxSecuredTransport.h"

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
  auto proxy = ServerTransport().CreateProxy();
  nx::TFrameReader reader(nx::kMinMaxFrameBody);
  reader.Feed(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  nx::TFrame frame;
  while (reader.Next(frame) == nx::TFrameReader::TResult::Frame) {
    QList<nx::TFrame> inner, direct;
    if (!proxy->Unwrap(frame, inner, direct)) break;  // the connection would end here
    // What the server sends back at once goes out as it is; each unwrapped message is answered wrapped.
    for (const nx::TFrame &message : inner) {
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
