#include "KTTools/KTToolsText.h"

#include "KTTools/KTToolsProgram.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>

namespace KTTools {

namespace {

// Bounds of the replace-all, past which a replacement that keeps creating new occurrences counts as
// endless: at most kReplaceAllMinSteps + kReplaceAllStepsPerChar * (length + 1) replacements, and the text
// never longer than length + kReplaceAllGrowthPerChar * (length + 1) * replacement length. Any replacement
// that ends does so far inside both.
constexpr qsizetype kReplaceAllMinSteps = 4096;
constexpr qsizetype kReplaceAllStepsPerChar = 64;
constexpr qsizetype kReplaceAllGrowthPerChar = 4;

void ReportEndlessReplacement(const QString &find, const QString &replace, const char *function) {
  ReportUnexpectedError(QStringLiteral("StringReplaceAll:\nInsertext:\t") + replace +
                            QStringLiteral("\nContains Marker:\t") + find,
                        QString::fromLatin1(function));
}

QString ReplaceAll(const QString &text, const QString &find, const QString &replace, const char *function) {
  if (find == replace || find.isEmpty()) return text;
  if (replace.contains(find)) {
    ReportEndlessReplacement(find, replace, function);
    return text;
  }
  const qsizetype length = text.size();
  const qsizetype maxSteps = kReplaceAllMinSteps + kReplaceAllStepsPerChar * (length + 1);
  const qsizetype maxLength = length + kReplaceAllGrowthPerChar * (length + 1) * replace.size();
  QString result = text;
  qsizetype steps = 0;
  qsizetype from = 0;
  for (qsizetype at; (at = result.indexOf(find, from)) >= 0;) {
    if (++steps > maxSteps || result.size() - find.size() + replace.size() > maxLength) {
      ReportEndlessReplacement(find, replace, function);
      return text;
    }
    result.replace(at, find.size(), replace);
    // Nothing before `at` changed and no occurrence started there, so a new one can begin at the
    // earliest where it would overlap the replacement: searching on from there finds what a search from
    // the start would.
    from = std::max<qsizetype>(0, at - find.size() + 1);
  }
  return result;
}

QString ReplaceFirst(const QString &text, const QString &find, const QString &replace) {
  const qsizetype at = find.isEmpty() ? -1 : text.indexOf(find);
  if (at < 0) return text;
  QString result = text;
  return result.replace(at, find.size(), replace);
}

QString ReplaceNumbered(const QString &text, const QString (&arguments)[5], const char *function) {
  QString result = text;
  for (int i = 0; i < 5; ++i)
    result = ReplaceAll(result, QStringLiteral("%") + QString::number(i + 1), arguments[i], function);
  return result;
}

bool IsBlankOrControl(QChar c) {
  return c.unicode() <= 0x20;
}

std::mutex RandomLock;
std::mt19937 &RandomGenerator() {
  // Seeded once, on first use, with the time in seconds.
  static std::mt19937 generator(static_cast<std::mt19937::result_type>(std::time(nullptr)));
  return generator;
}

}  // namespace

QString CharToStr(QChar c) {
  return QString(c);
}
QString CharToWideStr(QChar c) {
  return QString(c);
}
QString IntToWideStr(int value) {
  return QString::number(value);
}

QString WideTrim(const QString &text) {
  qsizetype first = 0, last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return text.mid(first, last - first);
}

QString UpperCaseChars(const QString &text) {
  QString result = text;
  for (QChar &c : result) c = c.toUpper();
  return result;
}

bool StringStartsWith(const QString &text, const QString &prefix, bool caseSensitive) {
  if (text.size() < prefix.size()) return false;
  const QString head = text.left(prefix.size());
  return caseSensitive ? head == prefix : UpperCaseChars(head) == UpperCaseChars(prefix);
}

bool StringEndsWith(const QString &text, const QString &suffix, bool caseSensitive) {
  if (text.size() < suffix.size()) return false;
  const QString tail = text.right(suffix.size());
  return caseSensitive ? tail == suffix : UpperCaseChars(tail) == UpperCaseChars(suffix);
}

QString EnsureTrailingChar(const QString &text, QChar c) {
  return text.endsWith(c) ? text : text + c;
}
QString EnsureTrailingCharW(const QString &text, QChar c) {
  return EnsureTrailingChar(text, c);
}
QString EnsureLeadingChar(const QString &text, QChar c) {
  return text.startsWith(c) ? text : c + text;
}
QString EnsureEnclosed(const QString &text, QChar c) {
  return EnsureTrailingChar(EnsureLeadingChar(text, c), c);
}
QString RemoveTrailingChar(const QString &text, QChar c) {
  return text.endsWith(c) ? text.chopped(1) : text;
}
QString RemoveLeadingChar(const QString &text, QChar c) {
  return text.startsWith(c) ? text.mid(1) : text;
}

QString StringReplaceFirst(const QString &text, const QString &find, const QString &replace) {
  return ReplaceFirst(text, find, replace);
}
QString StringReplaceFirstW(const QString &text, const QString &find, const QString &replace) {
  return ReplaceFirst(text, find, replace);
}

QString StringReplaceAll(const QString &text, const QString &find, const QString &replace) {
  return ReplaceAll(text, find, replace, "StringReplaceAll");
}
QString StringReplaceAllW(const QString &text, const QString &find, const QString &replace) {
  return ReplaceAll(text, find, replace, "StringReplaceAllW");
}

QString ReplacePlaceholders(const QString &text, const QString &a1, const QString &a2, const QString &a3,
                            const QString &a4, const QString &a5) {
  return ReplaceNumbered(text, {a1, a2, a3, a4, a5}, "StringReplaceAll");
}
QString ReplacePlaceholdersW(const QString &text, const QString &a1, const QString &a2, const QString &a3,
                             const QString &a4, const QString &a5) {
  return ReplaceNumbered(text, {a1, a2, a3, a4, a5}, "StringReplaceAllW");
}

void SplitString(const QString &text, QChar separator, TStrings &list) {
  QString lines = text;
  lines.replace(separator, QLatin1Char('\n'));
  list.SetText(lines);
  if (list.Count() > 0 && list[0].isEmpty()) list.Delete(0);
  if (list.Count() > 0 && list[list.Count() - 1].isEmpty()) list.Delete(list.Count() - 1);
}

void AddUniqueString(TStrings &list, const QString &text) {
  if (list.IndexOf(text) < 0) list.Add(text);
}

QString GetListValue(const TStrings &list, const QString &name, const QString &defaultValue) {
  const QString value = list.Values(name);
  return value.isEmpty() ? defaultValue : value;
}

void SetListValue(TStrings &list, const QString &name, const QString &value) {
  list.SetValues(name, value);
}

bool ConvertStringToStream(TStream &stream, const QByteArray &text) {
  if (stream.Size() != 0) {
    ReportUnexpectedError(QStringLiteral("Stream not empty"), QStringLiteral("ConvertStringToStream"));
    return false;
  }
  if (!text.isEmpty()) stream.WriteBytes(text);
  return true;
}

QByteArray ConvertStreamToString(TStream &stream) {
  stream.SetPosition(0);
  const QByteArray content = stream.ReadBytes(stream.Size());
  const qsizetype end = content.indexOf('\0');
  return end < 0 ? content : content.left(end);
}

QString ByteToHex(uint8_t value) {
  return QString::fromLatin1(GenericTools::ByteToHexA(value));
}

QByteArray PercentEncodeA(const QByteArray &text) {
  QByteArray result;
  result.reserve(text.size());
  for (const char c : text) {
    const bool kept =
        c == ' ' || c == ';' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (kept)
      result.append(c);
    else
      result.append('%').append(GenericTools::ByteToHexA(static_cast<uint8_t>(c)));
  }
  return result;
}

int RandomNumber(int range) {
  if (range < 1) return 0;
  std::lock_guard<std::mutex> lock(RandomLock);
  return static_cast<int>(RandomGenerator()() % static_cast<unsigned>(range));
}

QString GetRandomCode(int count) {
  static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString code;
  for (int i = 0; i < count; ++i) code.append(QLatin1Char(kSymbols[RandomNumber(36)]));
  return code;
}

QString DecodeMessageText(const QString &text) {
  static const QString kMarker = QStringLiteral("..(KT)..");
  static const QString kSpecial = QStringLiteral("\\*?@:\"/<>|");
  QString result = StringReplaceAllW(text, QStringLiteral("~~"), kMarker);
  for (int k = 0; k < 10; ++k)
    result = StringReplaceAllW(result, QStringLiteral("~") + QString::number(k), kSpecial.at(k));
  result = StringReplaceAllW(result, QStringLiteral("~T"), QStringLiteral("\t"));
  result = StringReplaceAllW(result, QStringLiteral("~R"), QStringLiteral("\r"));
  result = StringReplaceAllW(result, QStringLiteral("~N"), QStringLiteral("\n"));
  result = StringReplaceAllW(result, QStringLiteral("~A"), QStringLiteral("."));
  return StringReplaceAllW(result, kMarker, QStringLiteral("~"));
}

QString FormatDateTimeDigits(TDateTime value) {
  return QString::fromLatin1(GenericTools::DateTimeToDigits(value, 3));
}

namespace {

constexpr int kNotANumber = 11111;

// The error box of the date parsers: the translated text with the text that could not be read in it.
void ShowBadDigitsBox(const QString &baseText, const QString &badText) {
  MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR,
                               MessageTools::TranslateShownText(baseText).arg(badText));
}

int DigitsOrSentinel(const QString &text) {
  int value;
  return GenericTools::TryDigitsToInt(text, value) ? value : kNotANumber;
}

}  // namespace

TDateTime ParseDateDigits(const QString &text, bool silent) {
  const QString digits = Trim(text).remove(QLatin1Char('-'));
  if (digits.size() == 8) {
    const int year = DigitsOrSentinel(digits.mid(0, 4));
    const int month = DigitsOrSentinel(digits.mid(4, 2));
    const int day = DigitsOrSentinel(digits.mid(6, 2));
    if (year != kNotANumber && month != kNotANumber && day != kNotANumber)
      return EncodeDate(year, month, day);
  }
  if (!silent)
    ShowBadDigitsBox(QStringLiteral("Bad Date: \"%1\"\nFormat:  \"YYYYMMDD\" or \"YYYY-MM-DD\""), text);
  return 0.0;
}

TDateTime ParseDateTimeDigits(const QString &text, bool silent) {
  const QString digits = text.size() == 12 ? text + QStringLiteral("00") : text;
  if (digits.size() == 14) {
    const TDateTime date = ParseDateDigits(digits.left(8), silent);
    if (date == 0.0) return 0.0;
    const int hour = DigitsOrSentinel(digits.mid(8, 2));
    const int minute = DigitsOrSentinel(digits.mid(10, 2));
    const int second = DigitsOrSentinel(digits.mid(12, 2));
    if (hour != kNotANumber && minute != kNotANumber && second != kNotANumber)
      return date + EncodeTime(hour, minute, second, 0);
  }
  if (!silent) ShowBadDigitsBox(QStringLiteral("Bad DateTime: \"%1\"\nFormat:  \"YYYYMMDDHHNNSS\""), digits);
  return 0.0;
}

int64_t RoundHalfAway(float value) {
  return GenericTools::RoundFloat64(value);
}

QString FormatFloatDecimals(double value, int n) {
  QString text = QString::number(value, 'f', std::max(0, n));
  return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

bool IsPrimeNumber(float value) {
  const double wide = value;
  if (!(wide > 0) || std::fabs(wide - std::trunc(wide)) > 0.0000001) {
    ReportUnexpectedError(QStringLiteral("Value not supported: ") + FormatFloatDecimals(wide, 10),
                          QStringLiteral("IsPrimeNumber"));
    return false;
  }
  // Every float from 2^24 on is an even whole number; asking the float keeps this true beyond the
  // 64-bit range too.
  if (std::fmod(wide, 2.0) == 0.0 && wide > 2.0) return false;
  const int64_t n = RoundHalfAway(value);
  if (n < 3) return true;
  const int64_t limit = static_cast<int64_t>(std::sqrt(static_cast<double>(n))) + 1;
  for (int64_t d = 3; d <= limit; d += 2)
    if (n % d == 0 && d != n) return false;
  return true;
}

}  // namespace KTTools
