// Feeds arbitrary bytes to the frame reader and every frame body to every message decoder: nothing may
// crash, read out of bounds or allocate beyond the bytes given; malformed input only throws EProtocolError.
#include <cstddef>
#include <cstdint>

#include "nxMessages.h"
#include "nxProtocol.h"

namespace {

template <typename F>
void Try(F decode) {
  try {
    decode();
  } catch (const nx::EProtocolError &) {
  }
}

void DecodeAll(const QByteArray &body) {
  Try([&] { nx::TLoginRequest::Decode(body); });
  Try([&] { nx::DecodeLoginReply(body); });
  Try([&] { nx::TSqlExecuteRequest::Decode(body); });
  Try([&] { nx::TSqlExecuteReply::Decode(body); });
  Try([&] { nx::TTableOpenRequest::Decode(body); });
  Try([&] { nx::DecodeCursorDescriptionBody(body); });
  Try([&] { nx::TCursorFetchRequest::Decode(body); });
  Try([&] { nx::DecodeRowsBody(body, 3); });
  Try([&] { nx::TCursorLocateRequest::Decode(body); });
  Try([&] { nx::TCursorPostRequest::Decode(body); });
  Try([&] { nx::TCursorPostReply::Decode(body, 2); });
  Try([&] { nx::TCursorDeleteRequest::Decode(body); });
  Try([&] { nx::TBlobReadRequest::Decode(body); });
  Try([&] { nx::TBlobWriteRequest::Decode(body); });
  Try([&] { nx::TTableStreamReadRequest::Decode(body); });
  Try([&] { nx::TTableStreamReadReply::Decode(body); });
  Try([&] { nx::TTableStreamWriteRequest::Decode(body); });
  Try([&] { nx::TRelayRegisterRequest::Decode(body); });
  Try([&] { nx::DecodeRelayClientList(body); });
  Try([&] { nx::TRelayMessage::Decode(body); });
  Try([&] { nx::TRelayBroadcastRequest::Decode(body); });
  Try([&] { nx::DecodeStringListBody(body); });
  Try([&] { nx::DecodeTextBody(body); });
  nx::TDiscoveryQuery::Decode(body);
  nx::TDiscoveryAnswer::Decode(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  DecodeAll(bytes);
  // The same bytes as a stream, fed in two pieces.
  nx::TFrameReader reader(nx::kMinMaxFrameBody);
  reader.Feed(bytes.left(bytes.size() / 2));
  reader.Feed(bytes.mid(bytes.size() / 2));
  nx::TFrame frame;
  while (reader.Next(frame) == nx::TFrameReader::TResult::Frame) DecodeAll(frame.Body);
  return 0;
}
