// Feeds arbitrary bytes to the frame reader and every frame body to every message decoder: nothing may
// crash or read out of bounds, and nothing is allocated beyond the bytes given but the array of a body
// whose checked header announced it; malformed input only throws EProtocolError.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "nxprotocol/nxMessages.h"
#include "nxprotocol/nxProtocol.h"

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
  // And read as a socket is: a body being collected straight into its room, anything else fed, in pieces
  // of a size the first byte gives; with a higher maximum, so that bodies of several lengths are collected.
  nx::TFrameReader direct(4 * nx::kMinMaxFrameBody);
  const qsizetype piece = size > 0 ? 1 + data[0] * 61 : 1;
  for (qsizetype at = 0; at < bytes.size();) {
    while (direct.Next(frame) == nx::TFrameReader::TResult::Frame) DecodeAll(frame.Body);
    const std::span<char> room = direct.BodyRoom();
    const qsizetype n = std::min(piece, bytes.size() - at);
    if (room.empty()) {
      direct.Feed(bytes.constData() + at, n);
      at += n;
    } else {
      const qsizetype taken = std::min<qsizetype>(n, static_cast<qsizetype>(room.size()));
      std::memcpy(room.data(), bytes.constData() + at, static_cast<size_t>(taken));
      direct.BodyReceived(taken);
      at += taken;
    }
  }
  while (direct.Next(frame) == nx::TFrameReader::TResult::Frame) DecodeAll(frame.Body);
  return 0;
}
