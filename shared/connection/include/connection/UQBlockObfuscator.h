// The block obfuscator of the own secured transports: a key of any length expands into a table of 32-bit
// words, and data is scrambled by XOR with that table and a seed that steps from block to block (the same
// call scrambles and unscrambles). With it the selector envelope, a 16-byte header that scrambles one
// buffer under a fresh seed.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace UQBlockObfuscator {

// The scrambler's fixed constants. Client and server must use the same values: every buffer that travels
// was made with them.
inline constexpr uint32_t SeedLowThreshold = 0x0400;
inline constexpr uint32_t SeedLowAddend = 0x5A3D;
inline constexpr uint32_t SeedHighThreshold = 0x0200;
inline constexpr uint32_t SeedHighAddend = 0x6C8F;
inline constexpr uint32_t ZeroByteModulus = 13;
inline constexpr uint32_t RotationStart = 5;

// The seed step.
uint32_t NextSeed(uint32_t x);
// A fresh seed from the high-resolution clock.
uint32_t RandomSeed();

// A text as UTF-16 bytes without terminator, and back (an odd last byte is left out).
QByteArray TextToUtf16(const QString &text);
QString Utf16ToText(const char *bytes, int length);

class CBlockObfuscator {
 public:
  CBlockObfuscator() = default;
  CBlockObfuscator(const CBlockObfuscator &) = delete;
  CBlockObfuscator &operator=(const CBlockObfuscator &) = delete;

  void Clear();
  // Builds the table from the key; length 0 takes the key as a zero-terminated text. False (and empty)
  // for a null or empty key.
  bool SetKey(const void *key, uint32_t length);
  bool Keyed() const { return FTable != nullptr; }
  uint32_t Shift() const { return FShift; }
  uint32_t Mask() const { return FMask; }
  uint32_t Words() const { return FTable ? FMask + 1 : 0; }
  uint32_t TableWord(uint32_t i) const { return FTable[i]; }

  // Writes length bytes: source XOR table XOR seed. Destination and source may be the same buffer. An
  // unkeyed obfuscator writes nothing and returns false.
  bool Process(void *destination, const void *source, uint32_t seed, uint32_t length) const;

 private:
  std::unique_ptr<uint32_t[]> FTable;
  uint32_t FShift = 0;
  uint32_t FMask = 0;
};

}  // namespace UQBlockObfuscator

using UQBlockObfuscator::CBlockObfuscator;

// The selector envelope: magic, seed (clear), value and zero (scrambled with NextSeed(seed)), then the
// payload (scrambled with the seed's second step).
class TuqTransportSelectorBufferWrapper {
 public:
  static constexpr uint32_t Magic = 0xFC272913;
  static constexpr int HeaderSize = 16;

  explicit TuqTransportSelectorBufferWrapper(const CBlockObfuscator &obfuscator) : FObfuscator(obfuscator) {}

  // Builds the output buffer; seed 0 draws a fresh one. False only for an unkeyed obfuscator.
  bool Wrap(const void *data, uint32_t length, uint32_t value, uint32_t seed);
  bool WrapString(const QString &text, uint32_t value, uint32_t seed);
  const QByteArray &Output() const { return FOutput; }

  // Checks the buffer and unscrambles it in place.
  bool Unwrap(char *buffer, uint32_t length);
  bool Unwrap(QByteArray &buffer) { return Unwrap(buffer.data(), static_cast<uint32_t>(buffer.size())); }
  bool UnwrapString(char *buffer, uint32_t length);
  bool UnwrapString(QByteArray &buffer) {
    return UnwrapString(buffer.data(), static_cast<uint32_t>(buffer.size()));
  }
  bool Valid() const { return FValid; }
  uint32_t Value() const { return FValue; }
  QByteArray Payload() const { return FValid ? QByteArray(FPayload, FPayloadLength) : QByteArray(); }
  QString GetText() const { return FText; }

 private:
  const CBlockObfuscator &FObfuscator;
  QByteArray FOutput;
  bool FValid = false;
  uint32_t FValue = 0;
  const char *FPayload = nullptr;
  int FPayloadLength = 0;
  QString FText;
};
