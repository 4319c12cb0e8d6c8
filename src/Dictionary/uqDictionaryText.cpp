// The text rules of the dictionary format.
#include "Dictionary/uqDictionaryText.h"

#include <algorithm>
#include <vector>

namespace {

const QString NotGiven = QStringLiteral("~");

bool IsAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

QString ReplaceAllText(const QString &text, const QString &oldText, const QString &newText) {
  if (newText == NotGiven || oldText.isEmpty() || !text.contains(oldText)) return text;
  const auto eachOnce = [&] { return QString(text).replace(oldText, newText); };
  if (newText.contains(oldText)) return eachOnce();
  // Search again from the start after each replacement. An occurrence that holds a character of the
  // original text removes it, so there are at most text.size() of those; an occurrence made only of
  // inserted characters is what can go on for ever (copies of "11%%" keep forming "%1"), so after
  // MaxInsertedOnly of them every occurrence of the original text is replaced once instead.
  constexpr int MaxInsertedOnly = 64;
  int insertedOnly = 0;
  QString result = text;
  std::vector<bool> inserted(static_cast<size_t>(result.size()), false);
  // Nothing before the last replacement can start a new occurrence except within oldText's length of it.
  qsizetype from = 0;
  for (qsizetype at = result.indexOf(oldText); at >= 0; at = result.indexOf(oldText, from)) {
    const auto first = inserted.begin() + at;
    if (std::all_of(first, first + oldText.size(), [](bool b) { return b; }) &&
        ++insertedOnly > MaxInsertedOnly)
      return eachOnce();
    result.replace(at, oldText.size(), newText);
    inserted.erase(first, first + oldText.size());
    inserted.insert(inserted.begin() + at, static_cast<size_t>(newText.size()), true);
    from = std::max<qsizetype>(0, at - oldText.size() + 1);
  }
  return result;
}

QString UnescapeDictionaryText(const QString &text) {
  QString result = ReplaceAllText(text, QStringLiteral("\\n"), QStringLiteral("\n"));
  result = ReplaceAllText(result, QStringLiteral("\\t"), QStringLiteral("\t"));
  return ReplaceAllText(result, QStringLiteral("\\\\"), QStringLiteral("\\"));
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
