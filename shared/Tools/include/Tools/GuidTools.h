// GUIDs: made, printed in their registry form, parsed and ordered by that form.
#pragma once

#include <QByteArray>
#include <QUuid>

namespace GuidTools {

// The all-zero GUID.
extern const QUuid NullGuid;

QUuid NewGuid();
void NewGuid(QUuid &guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
QByteArray GuidToText(const QUuid &guid);
// Only the braced form of 38 characters (digits in either case) is read; anything else gives the default.
QUuid TextToGuid(const QByteArray &text, const QUuid &defaultGuid);
// Below 0, 0 or above 0 as the text forms compare without regard to case: an equality test and a sort key.
int SameGuidText(const QUuid &a, const QUuid &b);

}  // namespace GuidTools
