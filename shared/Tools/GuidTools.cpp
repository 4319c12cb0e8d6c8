#include "Tools/GuidTools.h"

#include <QString>

namespace GuidTools {

const QUuid NullGuid;

QUuid NewGuid() {
  return QUuid::createUuid();
}

void NewGuid(QUuid &guid) {
  guid = NewGuid();
}

QByteArray GuidToText(const QUuid &guid) {
  return guid.toByteArray(QUuid::WithBraces).toUpper();
}

QUuid TextToGuid(const QByteArray &text, const QUuid &defaultGuid) {
  // {8-4-4-4-12}: braces at both ends, hyphens at fixed places, hex digits everywhere else.
  constexpr int kLength = 38;
  if (text.size() != kLength || text.front() != '{' || text.back() != '}') return defaultGuid;
  for (int i = 1; i < kLength - 1; ++i) {
    const char c = text[i];
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (hyphen ? c != '-' : !hex) return defaultGuid;
  }
  return QUuid::fromString(QLatin1String(text));
}

int SameGuidText(const QUuid &a, const QUuid &b) {
  const int order =
      QString::fromLatin1(GuidToText(a)).compare(QString::fromLatin1(GuidToText(b)), Qt::CaseInsensitive);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace GuidTools
