#include "rtl/Cp1252.h"

#include <array>

namespace {

// Bytes 0x80..0x9F; the undefined ones keep their own value as a C1 control.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte of a character, or -1 when the code page has none.
int ByteOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return int(0x80 + i);
  return -1;
}

}  // namespace

QString Cp1252ToUnicode(const QByteArray &bytes) {
  QString result(bytes.size(), Qt::Uninitialized);
  QChar *out = result.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
  }
  return result;
}

QByteArray UnicodeToCp1252(const QString &text) {
  QByteArray result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A surrogate pair is one character and becomes one '?'.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    const int b = ByteOf(text[i].unicode());
    result.append(char(b < 0 ? '?' : b));
  }
  return result;
}

bool IsCp1252Text(const QString &text) {
  for (QChar c : text)
    if (ByteOf(c.unicode()) < 0) return false;
  return true;
}
