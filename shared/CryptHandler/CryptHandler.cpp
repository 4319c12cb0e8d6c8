#include "CryptHandler/CryptHandler.h"

#include "rtl/Classes.h"
#include "rtl/Cp1252.h"
#include "rtl/UnexpectedError.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace CryptHandler {

namespace {

constexpr int kBase = 32;
static_assert(sizeof(CodeAlphabet) == kBase + 1);
static_assert(KeystreamModulus > kBase && (KeystreamModulus - 1) * int64_t(KeystreamMultiplier) <= INT32_MAX);

int SymbolToDigit(char symbol) {
  const char *found = symbol ? std::strchr(CodeAlphabet, symbol) : nullptr;
  return found ? int(found - CodeAlphabet) : -1;
}

QByteArray RemoveSeparators(const QByteArray &code) {
  QByteArray result;
  result.reserve(code.size());
  for (const char c : code)
    if (!std::strchr(CodeSeparators, c) || c == 0) result.append(c);
  return result;
}

void ForwardFold(std::span<uint8_t> a) {
  const size_t h = a.size() / 2;
  for (size_t i = 0; i < h; ++i) a[i] ^= a[i + h];
}

void BackwardFold(std::span<uint8_t> a) {
  const size_t h = a.size() / 2;
  for (size_t i = 0; i < h; ++i) a[i + h] ^= a[i];
}

void ExchangeBits(std::span<uint8_t> a) {
  const size_t h = a.size() / 2;
  for (size_t i = 0; i < h; ++i) {
    const uint8_t differing = (a[2 * i] ^ a[2 * i + 1]) & ScrambleBitMask;
    a[2 * i] ^= differing;
    a[2 * i + 1] ^= differing;
  }
}

void MirrorSwap(std::span<uint8_t> a) {
  const size_t n = a.size();
  for (size_t i = 0; i + 1 < n / 4; ++i) std::swap(a[2 * i], a[n - 1 - 2 * i]);
}

// Every digit after the first is mixed with a keystream that depends only on the first digit.
void ApplyKeystream(std::span<uint8_t> a) {
  if (a.empty()) return;
  int32_t state = a[0] ? a[0] : KeystreamSeed;
  for (size_t j = 1; j < a.size(); ++j) {
    state = (state * KeystreamMultiplier) % KeystreamModulus;
    a[j] ^= static_cast<uint8_t>(state % kBase);
  }
}

// Feeds the CRC from a stream, chunk by chunk, leaving out the last of `covered` bytes.
class TChecksumFeed {
 public:
  explicit TChecksumFeed(int64_t total) : FLeft(total > 0 ? total - 1 : 0) {}
  void Feed(const uint8_t *bytes, int64_t count) {
    const int64_t used = std::min(count, FLeft);
    for (int64_t i = 0; i < used; ++i) FCrc = Crc16Update(FCrc, bytes[i]);
    FLeft -= used;
  }
  int32_t Crc() const { return FCrc; }

 private:
  int64_t FLeft;
  int32_t FCrc = 0;
};

int32_t Reduce(int32_t value, int32_t modulus) {
  return modulus >= 1 ? value % modulus : value;
}

}  // namespace

bool IntToDigits(int64_t value, std::span<uint8_t> digits, int base) {
  if (base < 2 || base > 256 || value < 0) return false;
  for (size_t i = digits.size(); i-- > 0;) {
    digits[i] = static_cast<uint8_t>(value % base);
    value /= base;
  }
  return value == 0;
}

int64_t DigitsToInt(std::span<const uint8_t> digits, int base) {
  int64_t value = 0;
  for (const uint8_t digit : digits) value = value * base + digit;
  return value;
}

bool DigitsToCode(std::span<const uint8_t> digits, QByteArray &output) {
  if (std::any_of(digits.begin(), digits.end(), [](uint8_t d) { return d >= kBase; })) return false;
  output.resize(qsizetype(digits.size()));
  for (size_t i = 0; i < digits.size(); ++i) output[qsizetype(i)] = CodeAlphabet[digits[i]];
  return true;
}

bool CodeToDigits(const QByteArray &symbols, std::span<uint8_t> digits, int base) {
  if (size_t(symbols.size()) < digits.size()) return false;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int digit = SymbolToDigit(symbols[qsizetype(i)]);
    if (digit < 0 || digit >= base) return false;
    digits[i] = static_cast<uint8_t>(digit);
  }
  return true;
}

void ScrambleDigits(std::span<uint8_t> digits) {
  ForwardFold(digits);
  ExchangeBits(digits);
  MirrorSwap(digits);
  ApplyKeystream(digits);
  BackwardFold(digits);
}

void UnscrambleDigits(std::span<uint8_t> digits) {
  BackwardFold(digits);
  ApplyKeystream(digits);
  MirrorSwap(digits);
  ExchangeBits(digits);
  ForwardFold(digits);
}

QByteArray EnCrypt(std::span<uint8_t> digits) {
  ScrambleDigits(digits);
  QByteArray code;
  DigitsToCode(digits, code);
  return code;
}

bool DeCrypt(const QByteArray &code, std::span<uint8_t> digits) {
  const QByteArray symbols = UpperCaseA(RemoveSeparators(code));
  if (size_t(symbols.size()) != digits.size()) {
    ReportUnexpectedState(QStringLiteral("Encrypt: Key.Length() != Digits"), QStringLiteral("DeCrypt"));
    return false;
  }
  if (!CodeToDigits(symbols, digits, kBase)) return false;
  UnscrambleDigits(digits);
  return true;
}

QByteArray EncodeStringToCode(const QByteArray &text, bool randomise) {
  const size_t length = size_t(text.size());
  std::vector<uint8_t> digits(2 * length + 1);
  for (size_t i = 0; i < length; ++i) {
    const int value = 4 * static_cast<uint8_t>(text[qsizetype(i)]) +
                      (randomise ? QRandomGenerator::global()->bounded(4) : 0);
    IntToDigits(value, std::span(digits).subspan(2 * i, 2), kBase);
  }
  digits.back() = static_cast<uint8_t>(CodeChecksum(digits, int64_t(2 * length), kBase));
  return EnCrypt(digits);
}

QByteArray DecodeCodeToString(const QByteArray &code) {
  const QByteArray symbols = TrimA(RemoveSeparators(code));
  if (symbols.isEmpty()) return QByteArray();
  std::vector<uint8_t> digits(size_t(symbols.size()));
  if (!DeCrypt(symbols, digits)) return QByteArray();
  const int64_t n = int64_t(digits.size());
  if (CodeChecksum(digits, n - 1, kBase) != digits.back()) return QByteArray();
  QByteArray text;
  for (int64_t i = 0; i < (n - 1) / 2; ++i)
    text.append(static_cast<char>(DigitsToInt(std::span(digits).subspan(size_t(2 * i), 2), kBase) / 4));
  return text;
}

QByteArray EncodeUnicodeToCode(const QString &text) {
  return EncodeStringToCode(text.toUtf8(), true);
}

QString DecodeCodeToUnicode(const QByteArray &code) {
  return QString::fromUtf8(DecodeCodeToString(code));
}

int32_t Crc16Update(int32_t crc, uint8_t byte) {
  int32_t x = ((crc & 0xFF) << 8) + ((crc & 0xFF00) >> 8);
  x ^= byte;
  x ^= (x & 0xFF) >> 4;
  const int32_t y = x ^ ((x & 0xFF) << 12);
  return y ^ ((x & 0xFF) << 5);
}

int32_t CodeChecksum(std::span<const uint8_t> bytes, int64_t count, int32_t modulus) {
  const int64_t covered = std::clamp<int64_t>(count - 1, 0, int64_t(bytes.size()));
  int32_t crc = 0;
  for (int64_t i = 0; i < covered; ++i) crc = Crc16Update(crc, bytes[size_t(i)]);
  return Reduce(crc, modulus);
}

int32_t GetStreamChecksum(TStream &stream, int32_t modulus, int64_t limit, bool sizeSuffix) {
  const int64_t size = stream.Size();
  const int64_t count = limit >= 1 && limit < size ? limit : size;
  TChecksumFeed feed(count + (sizeSuffix ? 8 : 0));
  // Read in pieces: the covered part may be a whole large file.
  std::array<uint8_t, 65536> chunk;
  stream.SetPosition(0);
  for (int64_t done = 0; done < count;) {
    const int64_t got = stream.Read(chunk.data(), std::min<int64_t>(int64_t(chunk.size()), count - done));
    if (got <= 0) return 0;
    feed.Feed(chunk.data(), got);
    done += got;
  }
  if (stream.Position() != count) return 0;
  if (sizeSuffix) {
    uint8_t sizeBytes[8];
    for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<uint8_t>(uint64_t(size) >> (8 * i));
    feed.Feed(sizeBytes, 8);
  }
  return Reduce(feed.Crc(), modulus);
}

int32_t GetFileChecksum(const QString &fileName, int32_t modulus, int64_t limit, bool sizeSuffix) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  return GetStreamChecksum(file, modulus, limit, sizeSuffix);
}

QByteArray UpperCaseA(const QByteArray &text) {
  QString wide = Cp1252ToUnicode(text);
  for (QChar &c : wide) {
    // A letter whose capital has no byte of its own in the code page stays as it is.
    const QChar upper = c.toUpper();
    if (upper != c && IsCp1252Text(QString(upper))) c = upper;
  }
  return UnicodeToCp1252(wide);
}

QByteArray TrimA(const QByteArray &text) {
  qsizetype first = 0, last = text.size();
  while (first < last && static_cast<uint8_t>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<uint8_t>(text[last - 1]) <= ' ') --last;
  return text.mid(first, last - first);
}

QByteArray CharToStrA(char c) {
  return QByteArray(1, c);
}

QByteArray StringOfCharA(char c, int count) {
  return QByteArray(std::max(0, count), c);
}

}  // namespace CryptHandler
