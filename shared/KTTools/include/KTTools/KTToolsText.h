// Text helpers of the shared helper library: affixes, replacing with its guard against endless
// replacement, numbered placeholders, hex and percent coding, the random code, relayed message text and a
// few number helpers.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>

#include "rtl/DateUtils.h"

class TStream;
class TStrings;

namespace KTTools {

QString CharToStr(QChar c);
QString CharToWideStr(QChar c);
QString IntToWideStr(int value);
// Without leading and trailing control characters and blanks.
QString WideTrim(const QString &text);

// The system's character-wise upper-casing (one character stays one character, unlike QString::toUpper).
QString UpperCaseChars(const QString &text);

// False when the text is shorter than the affix; an empty affix always matches.
bool StringStartsWith(const QString &text, const QString &prefix, bool caseSensitive);
bool StringEndsWith(const QString &text, const QString &suffix, bool caseSensitive);

QString EnsureTrailingChar(const QString &text, QChar c);
QString EnsureTrailingCharW(const QString &text, QChar c);
QString EnsureLeadingChar(const QString &text, QChar c);
QString EnsureEnclosed(const QString &text, QChar c);
QString RemoveTrailingChar(const QString &text, QChar c);
QString RemoveLeadingChar(const QString &text, QChar c);

QString StringReplaceFirst(const QString &text, const QString &find, const QString &replace);
QString StringReplaceFirstW(const QString &text, const QString &find, const QString &replace);
// Replaces until find no longer occurs, searching again from the start after every replacement (so
// "aaaa" with "aa" -> "a" gives "a"). A replacement that would never end is reported and the text comes
// back unchanged.
QString StringReplaceAll(const QString &text, const QString &find, const QString &replace);
QString StringReplaceAllW(const QString &text, const QString &find, const QString &replace);
// "%1".."%5" replaced by the arguments, in that order, each with the replace-all.
QString ReplacePlaceholders(const QString &text, const QString &a1 = QString(), const QString &a2 = QString(),
                            const QString &a3 = QString(), const QString &a4 = QString(),
                            const QString &a5 = QString());
QString ReplacePlaceholdersW(const QString &text, const QString &a1 = QString(),
                             const QString &a2 = QString(), const QString &a3 = QString(),
                             const QString &a4 = QString(), const QString &a5 = QString());

// Fills the list with the parts of the text between separators (and line breaks); a first and then a
// last empty part are dropped, empty parts in between stay.
void SplitString(const QString &text, QChar separator, TStrings &list);
// Adds the text unless the list (by its own comparison) already holds it.
void AddUniqueString(TStrings &list, const QString &text);
// The value of a name=value line, or the default when it is empty; an empty value removes the line.
QString GetListValue(const TStrings &list, const QString &name, const QString &defaultValue);
void SetListValue(TStrings &list, const QString &name, const QString &value);

// Writes the bytes into an empty stream; a stream that is not empty is reported and left alone (false).
bool ConvertStringToStream(TStream &stream, const QByteArray &text);
// The whole content from the start, up to the first zero byte.
QByteArray ConvertStreamToString(TStream &stream);

QString ByteToHex(uint8_t value);
// Blank, ";", digits and ASCII letters stay; every other byte becomes "%" and two hex digits.
QByteArray PercentEncodeA(const QByteArray &text);
// count characters from 0-9 and A-Z; empty for a count below 1.
QString GetRandomCode(int count);
// A number from 0 to range - 1 (0 for a range below 1) from the process-wide generator that
// GetRandomCode seeds with the time on first use.
int RandomNumber(int range);
// Undoes the tilde escapes of relayed message text.
QString DecodeMessageText(const QString &text);

// "yyyymmddhhnnss".
QString FormatDateTimeDigits(TDateTime value);
// "YYYYMMDD" or "YYYY-MM-DD" as a date, or 0.0 after an error box (none when silent). A month or day out
// of range raises EConvertError.
TDateTime ParseDateDigits(const QString &text, bool silent);
// "YYYYMMDDHHNNSS" (or without the seconds) as a date-time, or 0.0 after an error box (none when silent).
TDateTime ParseDateTimeDigits(const QString &text, bool silent);

int64_t RoundHalfAway(float value);

// The value with exactly n decimals (n below 0 counts as 0), in the user's decimal separator.
QString FormatFloatDecimals(double value, int n);
// Whole values above 0 only; anything else is reported and is not prime. 1 and 2 count as prime.
bool IsPrimeNumber(float value);

}  // namespace KTTools
