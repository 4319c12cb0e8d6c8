// The block obfuscator and the selector envelope.
#include "connection/UQBlockObfuscator.h"

#include <QtEndian>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>

namespace UQBlockObfuscator {

namespace {

uint32_t LoadWord(const unsigned char *p) {
  return qFromLittleEndian<uint32_t>(p);
}
void StoreWord(unsigned char *p, uint32_t value) {
  qToLittleEndian<uint32_t>(value, p);
}

// dst = src XOR table XOR seed over `count` words. The words go through a local block of 16 so that the
// compiler may treat them as vectors: nothing it writes can then change the table or the source it is still
// to read, whether destination and source are one buffer or two.
void XorWords(unsigned char *dst, const unsigned char *src, const uint32_t *table, uint32_t seed,
              uint32_t count) {
  constexpr uint32_t Lanes = 16;
  uint32_t j = 0;
  for (; j + Lanes <= count; j += Lanes) {
    uint32_t block[Lanes];
    std::memcpy(block, src + 4 * j, sizeof block);
    for (uint32_t k = 0; k < Lanes; ++k)
      block[k] = qToLittleEndian(qFromLittleEndian(block[k]) ^ table[j + k] ^ seed);
    std::memcpy(dst + 4 * j, block, sizeof block);
  }
  for (; j < count; ++j) StoreWord(dst + 4 * j, LoadWord(src + 4 * j) ^ table[j] ^ seed);
}

}  // namespace

uint32_t NextSeed(uint32_t x) {
  uint32_t lo = x & 0xFFFF;
  uint32_t hi = x >> 16;
  if (lo < SeedLowThreshold) lo = (lo + SeedLowAddend) & 0xFFFF;
  if (hi < SeedHighThreshold) hi = (hi + SeedHighAddend) & 0xFFFF;
  return lo * hi + x;
}

uint32_t RandomSeed() {
  const uint64_t counter = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint32_t lo = static_cast<uint32_t>(counter);
  const uint32_t hi = static_cast<uint32_t>(counter >> 32);
  return lo ^ (lo * 13u + hi * 7u);
}

QByteArray TextToUtf16(const QString &text) {
  QByteArray bytes(text.size() * 2, '\0');
  qToLittleEndian<uint16_t>(text.utf16(), text.size(), bytes.data());
  return bytes;
}

QString Utf16ToText(const char *bytes, int length) {
  QString text(length / 2, Qt::Uninitialized);
  qFromLittleEndian<uint16_t>(bytes, length / 2, text.data());
  return text;
}

void CBlockObfuscator::Clear() {
  FTable.reset();
  FShift = 0;
  FMask = 0;
}

bool CBlockObfuscator::SetKey(const void *key, uint32_t length) {
  Clear();
  if (!key) return false;
  const auto *bytes = static_cast<const unsigned char *>(key);
  if (length == 0) length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(bytes)));
  if (length == 0) return false;

  uint32_t shift = std::bit_width(length);
  if (std::has_single_bit(length)) shift -= 1;
  shift = shift < 8 ? 6 : shift - 2;
  const uint32_t words = 1u << shift;
  std::unique_ptr<uint32_t[]> table(new (std::nothrow) uint32_t[words]);
  if (!table) return false;

  for (uint32_t i = 0; i < words; ++i) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k) w = (w << 8) | bytes[(static_cast<uint64_t>(i) * 4 + k) % length];
    table[i] = w;
  }

  uint32_t accumulator = table[words - 1] + table[0] * length;
  uint32_t counter = RotationStart & 7;
  for (uint32_t i = 0; i < words; ++i) {
    accumulator = NextSeed(accumulator);
    unsigned char b[4];
    StoreWord(b, table[i]);
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t p = i * 4 + k;
      uint32_t v = b[k];
      if (v == 0) v = p % ZeroByteModulus + 1;
      counter = (counter + v) & 7;
      b[k] = static_cast<unsigned char>(((v << counter) | (v >> ((8 - counter) & 7))) & 0xFF);
    }
    table[i] = LoadWord(b) ^ accumulator;
  }
  FTable = std::move(table);
  FShift = shift;
  FMask = words - 1;
  return true;
}

bool CBlockObfuscator::Process(void *destination, const void *source, uint32_t seed, uint32_t length) const {
  if (!FTable) return false;
  auto *dst = static_cast<unsigned char *>(destination);
  const auto *src = static_cast<const unsigned char *>(source);
  const uint32_t *table = FTable.get();
  const uint32_t words = length / 4;
  const uint32_t blockWords = FMask + 1;
  for (uint32_t block = 0; block < (words >> FShift); ++block) {
    XorWords(dst, src, table, seed, blockWords);
    dst += 4 * blockWords;
    src += 4 * blockWords;
    seed = NextSeed(seed);
  }
  const uint32_t rest = words & FMask;
  XorWords(dst, src, table, seed, rest);
  dst += 4 * rest;
  src += 4 * rest;
  const uint32_t last = table[FMask];
  for (uint32_t k = 0; k < (length & 3); ++k)
    dst[k] = static_cast<unsigned char>(src[k] ^ ((last >> (8 * k)) & 0xFF) ^ ((seed >> (8 * k)) & 0xFF));
  return true;
}

}  // namespace UQBlockObfuscator

bool TuqTransportSelectorBufferWrapper::Wrap(const void *data, uint32_t length, uint32_t value,
                                             uint32_t seed) {
  if (!FObfuscator.Keyed()) return false;
  if (seed == 0) seed = UQBlockObfuscator::RandomSeed();
  FOutput = QByteArray(static_cast<qsizetype>(length) + HeaderSize, '\0');
  auto *p = reinterpret_cast<unsigned char *>(FOutput.data());
  qToLittleEndian<uint32_t>(Magic, p);
  qToLittleEndian<uint32_t>(seed, p + 4);
  qToLittleEndian<uint32_t>(value, p + 8);
  qToLittleEndian<uint32_t>(0, p + 12);
  const uint32_t k1 = UQBlockObfuscator::NextSeed(seed);
  const uint32_t k2 = UQBlockObfuscator::NextSeed(k1);
  FObfuscator.Process(p + 8, p + 8, k1, 8);
  if (length) FObfuscator.Process(p + HeaderSize, data, k2, length);
  return true;
}

bool TuqTransportSelectorBufferWrapper::WrapString(const QString &text, uint32_t value, uint32_t seed) {
  const QByteArray bytes = UQBlockObfuscator::TextToUtf16(text);
  return Wrap(bytes.constData(), static_cast<uint32_t>(bytes.size()), value, seed);
}

bool TuqTransportSelectorBufferWrapper::Unwrap(char *buffer, uint32_t length) {
  FValid = false;
  FValue = 0;
  FPayload = nullptr;
  FPayloadLength = 0;
  FText.clear();
  if (!buffer || length < HeaderSize || !FObfuscator.Keyed()) return false;
  auto *p = reinterpret_cast<unsigned char *>(buffer);
  if (qFromLittleEndian<uint32_t>(p) != Magic) return false;
  const uint32_t seed = qFromLittleEndian<uint32_t>(p + 4);
  const uint32_t k1 = UQBlockObfuscator::NextSeed(seed);
  const uint32_t k2 = UQBlockObfuscator::NextSeed(k1);
  FObfuscator.Process(p + 8, p + 8, k1, 8);
  FObfuscator.Process(p + HeaderSize, p + HeaderSize, k2, length - HeaderSize);
  FValue = qFromLittleEndian<uint32_t>(p + 8);
  FPayload = buffer + HeaderSize;
  FPayloadLength = static_cast<int>(length - HeaderSize);
  FValid = true;
  return true;
}

bool TuqTransportSelectorBufferWrapper::UnwrapString(char *buffer, uint32_t length) {
  if (!Unwrap(buffer, length)) return false;
  FText = UQBlockObfuscator::Utf16ToText(FPayload, FPayloadLength);
  return true;
}
