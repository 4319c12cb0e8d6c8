#include "Tools/GenericTools.h"

#include "rtl/Cp1252.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace GenericTools {

const QByteArray Ase2iMarker = QByteArrayLiteral("<!ASE2I!>");

namespace {

// One mnemonic: the character and its two letters.
struct TMnemonic {
  char16_t Code;
  char Letters[3];
};

// The mnemonics in three ranges, each sorted by code. The first letter is the base letter in the same
// case, the second marks the accent.
const TMnemonic kCapitals[] = {
    {0x00BE, "Y\""}, {0x00C0, "A\\"}, {0x00C1, "A/"}, {0x00C2, "A^"},  {0x00C3, "A~"},  {0x00C4, "AE"},
    {0x00C5, "AO"},  {0x00C6, "A="},  {0x00C7, "C,"}, {0x00C8, "E\\"}, {0x00C9, "E/"},  {0x00CA, "E^"},
    {0x00CB, "E\""}, {0x00CC, "I\\"}, {0x00CD, "I/"}, {0x00CE, "I^"},  {0x00CF, "I\""}, {0x00D0, "ET"},
    {0x00D1, "N~"},  {0x00D2, "O\\"}, {0x00D3, "O/"}, {0x00D4, "O^"},  {0x00D5, "O~"},  {0x00D6, "OE"},
    {0x00D8, "O|"},  {0x00D9, "U\\"}, {0x00DA, "U/"}, {0x00DB, "U^"},  {0x00DC, "UE"},  {0x00DD, "Y/"},
    {0x00DE, "TH"},
};
const TMnemonic kSmall[] = {
    {0x00DF, "sz"},  {0x00E0, "a\\"}, {0x00E1, "a/"}, {0x00E2, "a^"},  {0x00E3, "a~"},  {0x00E4, "ae"},
    {0x00E5, "ao"},  {0x00E6, "a="},  {0x00E7, "c,"}, {0x00E8, "e\\"}, {0x00E9, "e/"},  {0x00EA, "e^"},
    {0x00EB, "e\""}, {0x00EC, "i\\"}, {0x00ED, "i/"}, {0x00EE, "i^"},  {0x00EF, "i\""}, {0x00F0, "et"},
    {0x00F1, "n~"},  {0x00F2, "o\\"}, {0x00F3, "o/"}, {0x00F4, "o^"},  {0x00F5, "o~"},  {0x00F6, "oe"},
    {0x00F8, "o|"},  {0x00F9, "u\\"}, {0x00FA, "u/"}, {0x00FB, "u^"},  {0x00FC, "ue"},  {0x00FD, "y/"},
    {0x00FE, "th"},  {0x00FF, "y\""},
};
const TMnemonic kSharpS[] = {{0x1E9E, "SZ"}};

struct TMnemonicRange {
  char16_t FirstCode, LastCode;
  char FirstLetter, LastLetter;
  const TMnemonic *Begin, *End;
};
const TMnemonicRange kRanges[] = {
    {0x00BE, 0x00DE, 'A', 'Y', std::begin(kCapitals), std::end(kCapitals)},
    {0x00DF, 0x00FF, 'a', 'y', std::begin(kSmall), std::end(kSmall)},
    {0x1E9E, 0x1E9E, 'S', 'S', std::begin(kSharpS), std::end(kSharpS)},
};

const char *FindMnemonic(char16_t code) {
  for (const TMnemonicRange &range : kRanges) {
    if (code < range.FirstCode || code > range.LastCode) continue;
    const TMnemonic *found = std::lower_bound(
        range.Begin, range.End, code, [](const TMnemonic &entry, char16_t c) { return entry.Code < c; });
    return found != range.End && found->Code == code ? found->Letters : nullptr;
  }
  return nullptr;
}

// The character of a two-letter mnemonic, or U+FFFD.
char16_t FindMnemonicCode(char first, char second) {
  for (const TMnemonicRange &range : kRanges) {
    if (first < range.FirstLetter || first > range.LastLetter) continue;
    for (const TMnemonic *entry = range.Begin; entry != range.End; ++entry)
      if (entry->Letters[0] == first && entry->Letters[1] == second) return entry->Code;
  }
  return QChar::ReplacementCharacter;
}

const char kHexDigits[] = "0123456789ABCDEF";

template <typename Char>
qsizetype LengthOf(const Char *source, qsizetype length) {
  if (!source) return 0;
  if (length >= 0) return length;
  qsizetype n = 0;
  while (source[n] != Char(0)) ++n;
  return n;
}

// Collects produced characters: counts them, and writes them when there is a target.
class TByteSink {
 public:
  TByteSink(QByteArray *target, qsizetype start)
      : FTarget(target), FPosition(std::max<qsizetype>(0, start)) {}
  void Put(char c) {
    if (FTarget) {
      if (FTarget->size() <= FPosition) FTarget->resize(FPosition + 1);
      (*FTarget)[FPosition] = c;
    }
    ++FPosition;
    ++FCount;
  }
  void Put(const char *text) {
    while (*text) Put(*text++);
  }
  qsizetype Count() const { return FCount; }

 private:
  QByteArray *FTarget;
  qsizetype FPosition;
  qsizetype FCount = 0;
};

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

qsizetype EscapeText7Bit(const QChar *source, qsizetype length, QByteArray *target, qsizetype startPosition,
                         bool *escaped) {
  if (escaped) *escaped = false;
  const qsizetype n = LengthOf(source, length);
  TByteSink sink(target, startPosition);
  bool hexGroupOpen = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = source[i].unicode();
    char piece[8] = {};
    bool hexItem = false;
    if (c == u'{' || c == u'}') {
      piece[0] = piece[1] = char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      if (escaped) *escaped = true;
      if (const char *mnemonic = FindMnemonic(c)) {
        piece[0] = '{';
        piece[1] = mnemonic[0];
        piece[2] = mnemonic[1];
        piece[3] = '}';
      } else {
        hexItem = true;
        int p = 0;
        piece[p++] = 'x';
        const int digits = c < 0x10 ? 1 : c < 0x100 ? 2 : c < 0x1000 ? 3 : 4;
        for (int d = digits - 1; d >= 0; --d) piece[p++] = kHexDigits[(c >> (4 * d)) & 0xF];
      }
    } else {
      piece[0] = char(c);
    }
    if (hexItem && !hexGroupOpen) {
      sink.Put('{');
      hexGroupOpen = true;
    } else if (!hexItem && hexGroupOpen) {
      sink.Put('}');
      hexGroupOpen = false;
    }
    sink.Put(piece);
  }
  if (hexGroupOpen) sink.Put('}');
  return sink.Count();
}

qsizetype UnescapeText7Bit(const char *source, qsizetype length, QString *target) {
  const qsizetype n = LengthOf(source, length);
  qsizetype count = 0;
  const auto emit = [&](char16_t c) {
    if (target) target->append(QChar(c));
    ++count;
  };
  enum class TState { Outside, PendingClose, GroupStart, Mnemonic, Hex };
  TState state = TState::Outside;
  char letters[2] = {};
  int letterCount = 0;
  uint16_t hexValue = 0;
  int hexDigits = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char c = source[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      emit(QChar::ReplacementCharacter);
      continue;
    }
    switch (state) {
      case TState::Outside:
        if (c == '{')
          state = TState::GroupStart;
        else if (c == '}')
          state = TState::PendingClose;
        else
          emit(char16_t(c));
        break;
      case TState::PendingClose:
        if (c != '}') emit(QChar::ReplacementCharacter);
        emit(char16_t(c));
        state = TState::Outside;
        break;
      case TState::GroupStart:
        if (c == '{') {
          emit(u'{');
          state = TState::Outside;
        } else if (c == '}') {
          emit(QChar::ReplacementCharacter);
          state = TState::Outside;
        } else if (c == 'x') {
          hexValue = 0;
          hexDigits = 0;
          state = TState::Hex;
        } else {
          letters[0] = c;
          letterCount = 1;
          state = TState::Mnemonic;
        }
        break;
      case TState::Mnemonic:
        if (c == '{') {
          emit(QChar::ReplacementCharacter);
        } else if (c == '}') {
          emit(letterCount == 2 ? FindMnemonicCode(letters[0], letters[1])
                                : char16_t(QChar::ReplacementCharacter));
          state = TState::Outside;
        } else if (letterCount < 2) {
          letters[letterCount++] = c;
        }
        break;
      case TState::Hex:
        if (const int digit = DigitValue(c); digit >= 0) {
          hexValue = uint16_t(hexValue * 16 + digit);
          ++hexDigits;
        } else if (c == 'x' || c == '}') {
          if (hexDigits > 0)
            emit(hexValue);
          else if (c == 'x')
            emit(QChar::ReplacementCharacter);
          hexValue = 0;
          hexDigits = 0;
          if (c == '}') state = TState::Outside;
        } else {
          emit(QChar::ReplacementCharacter);
        }
        break;
    }
  }
  return count;
}

QByteArray EncodeAse2i(const QChar *source, qsizetype length) {
  const qsizetype n = LengthOf(source, length);
  bool escaped = false;
  const qsizetype count = EscapeText7Bit(source, n, nullptr, 0, &escaped);
  if (!escaped) return QString(source, n).toLatin1();
  QByteArray result = Ase2iMarker;
  result.resize(Ase2iMarker.size() + count);
  EscapeText7Bit(source, n, &result, Ase2iMarker.size(), nullptr);
  return result;
}

QByteArray EncodeAse2iText(const QString &text) {
  return EncodeAse2i(text.constData(), text.size());
}

QString DecodeAse2i(const char *source, qsizetype length) {
  const qsizetype n = LengthOf(source, length);
  if (!HasAse2iPrefixA(source, n)) return Cp1252ToUnicode(QByteArray(source, n));
  const char *body = source + Ase2iMarker.size();
  const qsizetype bodyLength = n - Ase2iMarker.size();
  QString result;
  result.reserve(UnescapeText7Bit(body, bodyLength, nullptr));
  UnescapeText7Bit(body, bodyLength, &result);
  return result;
}

QString DecodeAse2iText(const QByteArray &text) {
  return DecodeAse2i(text.constData(), text.size());
}

bool HasAse2iPrefixA(const char *source, qsizetype length) {
  if (!source) return false;
  const size_t markerSize = static_cast<size_t>(Ase2iMarker.size());
  if (length >= 0)
    return length >= Ase2iMarker.size() && std::memcmp(source, Ase2iMarker.constData(), markerSize) == 0;
  return std::strncmp(source, Ase2iMarker.constData(), markerSize) == 0;
}

bool HasAse2iPrefixW(const QChar *source, qsizetype length) {
  if (!source) return false;
  const qsizetype markerLength = Ase2iMarker.size();
  for (qsizetype i = 0; i < markerLength; ++i) {
    if (length >= 0 && i >= length) return false;
    if (source[i] != QLatin1Char(Ase2iMarker[i])) return false;  // also stops at a NUL
  }
  return true;
}

QString Utf8ToUnicode(const QByteArray &utf8) {
  return QString::fromUtf8(utf8);
}

QByteArray UnicodeToUtf8(const QString &text) {
  return text.toUtf8();
}

QByteArray IntToHex8(int32_t value, const QByteArray &prefix) {
  QByteArray result = prefix;
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 28; shift >= 0; shift -= 4) result.append(kHexDigits[(bits >> shift) & 0xF]);
  return result;
}

QByteArray ByteToHexA(uint8_t value) {
  const char digits[2] = {kHexDigits[value >> 4], kHexDigits[value & 0xF]};
  return QByteArray(digits, 2);
}

bool TryDigitsToInt(const QString &text, int &value) {
  if (text.isEmpty() || text.size() > 9) return false;
  int result = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    result = result * 10 + (c.unicode() - u'0');
  }
  value = result;
  return true;
}

QByteArray DateTimeToDigits(TDateTime value, int mode) {
  mode = std::clamp(mode, 1, 5);
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
  const QByteArray date = QByteArray::number(year).rightJustified(4, '0') + two(month) + two(day);
  const QByteArray time = two(hour) + two(minute) + two(second);
  const QByteArray millis = QByteArray::number(msec).rightJustified(3, '0');
  switch (mode) {
    case 1:
      return date;
    case 2:
      return time;
    case 3:
      return date + time;
    case 4:
      return time + millis;
    default:
      return date + time + millis;
  }
}

TDateTime DigitsToDateTime(const QByteArray &text, TDateTime defaultValue, int *mode) {
  const QString digits = Trim(QString::fromLatin1(text));
  int found;
  switch (digits.size()) {
    case 8:
      found = 1;
      break;
    case 6:
      found = 2;
      break;
    case 14:
      found = 3;
      break;
    case 9:
      found = 4;
      break;
    case 17:
      found = 5;
      break;
    default:
      return defaultValue;
  }
  if (mode) *mode = found;
  const auto field = [&](int start, int length) {
    const QString part = digits.mid(start, length);
    int value;
    if (!TryDigitsToInt(part, value))
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    return value;
  };
  const bool hasDate = found == 1 || found == 3 || found == 5;
  const int timeStart = hasDate ? 8 : 0;
  TDateTime result = hasDate ? EncodeDate(field(0, 4), field(4, 2), field(6, 2)) : 0.0;
  if (found != 1) {
    const int msec = found >= 4 ? field(timeStart + 6, 3) : 0;
    result += EncodeTime(field(timeStart, 2), field(timeStart + 2, 2), field(timeStart + 4, 2), msec);
  }
  return result;
}

QByteArray FloatToText(float value, int decimals) {
  decimals = std::clamp(decimals, 0, 7);
  const double wide = value;
  // Fixed notation holds at most 18 significant digits; beyond that the exponent form is written.
  if (std::isfinite(wide) && std::fabs(wide) >= 1e18) return QByteArray::number(wide, 'E', 17);
  return QByteArray::number(wide, 'f', decimals);
}

int64_t RoundFloat64(double value) {
  // The sum is taken in double, which holds any float plus one half exactly.
  const double sum = value > 0 ? value + 0.5 : value - 0.5;
  if (std::isnan(sum)) return 0;
  if (sum >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (sum <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(sum);
}

int32_t RoundFloat(float value) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundFloat64(value), std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace GenericTools
