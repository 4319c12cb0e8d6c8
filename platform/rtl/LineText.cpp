#include "rtl/LineText.h"

#include <algorithm>

namespace {

// A character that IsSingleLineText refuses; the halves of a surrogate pair are left to the caller.
bool BreaksLine(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFD;
}

}  // namespace

bool IsSingleLineText(const QString &text) {
  return text.isValidUtf16() &&
         std::none_of(text.cbegin(), text.cend(), [](QChar c) { return BreaksLine(c.unicode()); });
}

QString ShownSingleLine(const QString &text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      shown += text[i];
      shown += text[++i];
    } else if (BreaksLine(c) || QChar::isSurrogate(c)) {
      shown += (c <= 0xFF ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
               QString::number(uint(c), 16).rightJustified(c <= 0xFF ? 2 : 4, u'0').toUpper();
    } else {
      shown += text[i];
    }
  }
  return shown;
}
