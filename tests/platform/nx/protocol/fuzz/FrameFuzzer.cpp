// Feeds arbitrary bytes to the frame reader and every frame body to every message decoder: nothing may
// crash, read out of bounds or allocate beyond the bytes given; malformed input only throws EProtocolError.
#include <cstddef>
#include <cstdint>

#include "nx/protocol/nxMessages.h"
#include "nx/protocol/nxProtocol.h"

namespace {

void DecodeAll(const QByteArray &body) {
  for (const nx::TBodyDecoder decode : nx::BodyDecoders()) {
    try {
      decode(body);
    } catch (const nx::EProtocolError &) {
    }
  }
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
