// The text rules of the dictionary format.
#include "uqDictionaryText.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QString NotGiven = QStringLiteral("~");

bool IsAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

int HexDigitValue(QChar c) {
  if (IsAsciiDigit(c)) return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

}  // namespace

QString ReplaceAllText(const QString &text, const QString &oldText, const QString &newText) {
  if (newText == NotGiven || oldText.isEmpty()) return text;
  if (newText.contains(oldText)) {
    QString result = text;
    return result.replace(oldText, newText);
  }
  // Search again from the start after each replacement, but never take an occurrence made only of
  // inserted characters. Every replacement then removes at least one character of the original text, so
  // the loop ends whatever the replacement is. Nothing before the last replacement can start a new
  // occurrence except within oldText's length of it, so the search resumes there.
  QString result = text;
  std::vector<bool> inserted(static_cast<size_t>(result.size()), false);
  qsizetype from = 0;
  for (;;) {
    qsizetype at = result.indexOf(oldText, from);
    while (at >= 0) {
      bool original = false;
      for (qsizetype k = at; k < at + oldText.size() && !original; ++k) original = !inserted[size_t(k)];
      if (original) break;
      at = result.indexOf(oldText, at + 1);
    }
    if (at < 0) return result;
    result.replace(at, oldText.size(), newText);
    inserted.erase(inserted.begin() + at, inserted.begin() + at + oldText.size());
    inserted.insert(inserted.begin() + at, static_cast<size_t>(newText.size()), true);
    from = std::max<qsizetype>(0, at - oldText.size() + 1);
  }
}

QString UnescapeDictionaryText(const QString &text) {
  QString result = ReplaceAllText(text, QStringLiteral("\\n"), QStringLiteral("\n"));
  result = ReplaceAllText(result, QStringLiteral("\\t"), QStringLiteral("\t"));
  return ReplaceAllText(result, QStringLiteral("\\\\"), QStringLiteral("\\"));
}

QStringList SplitTextLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < size) lines.append(text.mid(start));
  return lines;
}

bool ReadWholeNumber(const QString &text, int32_t &value, int64_t *partial) {
  qsizetype i = 0;
  const qsizetype size = text.size();
  while (i < size && text[i] == u' ') ++i;
  bool negative = false;
  if (i < size && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int base = 10;
  if (i < size && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < size && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Hexadecimal forms may fill all 32 bits; decimal ones must fit a signed 32-bit number.
  const int64_t limit = base == 16 ? int64_t{0xFFFFFFFF} : int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  bool anyDigit = false;
  bool overflow = false;
  for (; i < size; ++i) {
    const int digit =
        base == 16 ? HexDigitValue(text[i]) : (IsAsciiDigit(text[i]) ? text[i].unicode() - u'0' : -1);
    if (digit < 0) break;
    anyDigit = true;
    if (!overflow) {
      magnitude = magnitude * base + digit;
      if (magnitude > limit) overflow = true;
    }
  }
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (partial) *partial = overflow ? 0 : signedValue;
  if (!anyDigit || overflow || i != size) return false;
  if (base == 10 && !negative && magnitude > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(signedValue));
  return true;
}

QString EncodeFlagLine(const QByteArray &bytes) {
  QString line;
  line.reserve(bytes.size() * 3);
  for (const char b : bytes) line += QStringLiteral("%1").arg(static_cast<quint8>(b), 3, 10, QChar(u'0'));
  return line;
}

QByteArray DescrambleDictionaryText(const QByteArray &bytes) {
  // The key stream's seed is built from the format's magic text when the program runs: an obfuscation of
  // external files, not a protection.
  quint32 state = 2166136261u;
  for (const QChar c : QStringLiteral("uqDictionary")) state = (state ^ c.unicode()) * 16777619u;
  QByteArray result = bytes;
  for (char &b : result) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<char>(static_cast<quint8>(b) ^ static_cast<quint8>(state >> 24));
  }
  return result;
}

QByteArray ScrambleDictionaryText(const QByteArray &bytes) {
  return DescrambleDictionaryText(bytes);
}

std::optional<QByteArray> DecodeFlagDigits(const QString &line) {
  const qsizetype count = line.size() / 3;
  QByteArray bytes(count, '\0');
  for (qsizetype i = 0; i < count; ++i) {
    int value = 0;
    for (qsizetype k = 0; k < 3; ++k) {
      const QChar c = line[i * 3 + k];
      if (!IsAsciiDigit(c)) return std::nullopt;
      value = value * 10 + (c.unicode() - u'0');
    }
    bytes[i] = static_cast<char>(value & 0xFF);
  }
  return bytes;
}

int CompareDictionaryKeys(const QString &a, const QString &b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const char16_t x = a[i].unicode();
    const char16_t y = b[i].unicode();
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
