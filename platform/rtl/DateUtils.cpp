#include "rtl/DateUtils.h"

#include <sys/stat.h>
#include <cmath>

#include "rtl/SysUtils.h"

namespace {

constexpr int64_t kMSecsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(int64_t(yoe) + era * 400 + (month <= 2));
}

// Whole days since 1899-12-30 and milliseconds of that day; false outside the representable range.
bool ToTimeStamp(TDateTime value, int64_t &days, int64_t &msOfDay) {
  if (!std::isfinite(value) || value < MinDateTime || value >= MaxDateTime + 1e-8) return false;
  const int64_t total = std::llround(value * MSecsPerDay);
  days = total / kMSecsPerDay;  // toward zero: the fraction of a negative value counts forward
  msOfDay = std::llabs(total) % kMSecsPerDay;
  return true;
}

TDateTime FromTimeStamp(int64_t days, int64_t msOfDay) {
  const double fraction = double(msOfDay) / MSecsPerDay;
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  value = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + int64_t(UnixDateDelta));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  value = double(((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime value;
  if (!TryEncodeTime(hour, minute, second, msec, value))
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, msec);
  return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute, int &second,
                    int &msec) {
  int64_t days, ms;
  if (!ToTimeStamp(value, days, ms)) {
    year = month = day = hour = minute = second = msec = 0;
    return;
  }
  CivilFromDays(days - int64_t(UnixDateDelta), year, month, day);
  hour = int(ms / 3600000);
  minute = int(ms / 60000 % 60);
  second = int(ms / 1000 % 60);
  msec = int(ms % 1000);
}

void DecodeDate(TDateTime value, int &year, int &month, int &day) {
  int h, n, s, z;
  DecodeDateTime(value, year, month, day, h, n, s, z);
}

void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec) {
  int y, m, d;
  DecodeDateTime(value, y, m, d, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
  int64_t days, ms;
  if (!ToTimeStamp(value, days, ms)) return 0;
  // 1899-12-30 was a Saturday.
  return int(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime Now() {
  return QDateTimeToDateTime(QDateTime::currentDateTime());
}
TDateTime Date() {
  return std::trunc(Now());
}
TDateTime Time() {
  return Now() - std::trunc(Now());
}

QDateTime DateTimeToQDateTime(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(value, y, m, d, h, n, s, z);
  if (y == 0) return {};
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime &dateTime) {
  if (!dateTime.isValid()) return 0;
  const QDateTime local = dateTime.toLocalTime();
  const int64_t days = QDate(1899, 12, 30).daysTo(local.date());
  return FromTimeStamp(days, local.time().msecsSinceStartOfDay());
}

int64_t DateTimeToUnix(TDateTime value) {
  int64_t days, ms;
  if (!ToTimeStamp(value, days, ms)) return 0;
  return (days - int64_t(UnixDateDelta)) * 86400 + (ms + 500) / 1000;
}

TDateTime UnixToDateTime(int64_t seconds) {
  int64_t days = seconds / 86400, rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return FromTimeStamp(days + int64_t(UnixDateDelta), rest * 1000);
}

TDateTime FileDateToDateTime(int32_t fileDate) {
  const auto date = uint32_t(fileDate) >> 16, time = uint32_t(fileDate) & 0xFFFF;
  TDateTime d, t;
  if (!TryEncodeDate(int(date >> 9) + 1980, int((date >> 5) & 15), int(date & 31), d) ||
      !TryEncodeTime(int(time >> 11), int((time >> 5) & 63), int(time & 31) * 2, 0, t))
    return 0;
  return d + t;
}

int32_t DateTimeToFileDate(TDateTime value) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(value, y, m, d, h, n, s, z);
  if (y < 1980 || y > 2107) return -1;
  const uint32_t date = uint32_t(y - 1980) << 9 | uint32_t(m) << 5 | uint32_t(d);
  const uint32_t time = uint32_t(h) << 11 | uint32_t(n) << 5 | uint32_t(s / 2);
  return int32_t(date << 16 | time);
}

int32_t FileAge(const QString &fileName) {
  struct stat st;
  if (fileName.isEmpty() || ::stat(EncodeFileName(fileName).constData(), &st) != 0 || S_ISDIR(st.st_mode))
    return -1;
  return DateTimeToFileDate(QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(st.st_mtime)));
}

TFormatSettings &FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

QString FormatDateTime(const QString &format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}

namespace {

QString Pad(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

// True when the format asks for a 12-hour clock (an am/pm, a/p or ampm outside quotes).
bool UsesTwelveHourClock(const QString &format) {
  QChar quote;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    const QString rest = format.mid(i, 5).toUpper();
    if (rest.startsWith(QStringLiteral("AM/PM")) || rest.startsWith(QStringLiteral("A/P")) ||
        rest.startsWith(QStringLiteral("AMPM")))
      return true;
  }
  return false;
}

void AppendFormatted(QString &out, const QString &format, TDateTime value, const TFormatSettings &fs,
                     int depth) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  const bool twelveHour = UsesTwelveHourClock(format);
  QChar lastToken;
  qsizetype i = 0;
  const qsizetype n = format.size();
  auto count = [&](QChar c) {
    qsizetype k = 0;
    while (i + k < n && format[i + k].toUpper() == c) ++k;
    return int(k);
  };
  // "c" and "ddddd" expand into formats of their own; nesting is bounded so a format naming itself ends.
  auto nested = [&](const QString &inner) {
    if (depth < 2) AppendFormatted(out, inner, value, fs, depth + 1);
  };
  while (i < n) {
    const QChar c = format[i];
    const QChar token = c.toUpper();
    if (c == u'\'' || c == u'"') {
      const qsizetype end = format.indexOf(c, i + 1);
      out += format.mid(i + 1, (end < 0 ? n : end) - i - 1);
      i = end < 0 ? n : end + 1;
      continue;
    }
    int k = 1;
    switch (token.unicode()) {
      case u'Y':
        k = count(token);
        out += k <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      case u'M':
        k = count(token);
        if (k <= 2 && lastToken == u'H')
          out += k == 1 ? QString::number(minute) : Pad(minute, 2);
        else if (k <= 2)
          out += k == 1 ? QString::number(month) : Pad(month, 2);
        else if (month >= 1)
          out += k == 3 ? fs.ShortMonthNames[size_t(month - 1)] : fs.LongMonthNames[size_t(month - 1)];
        break;
      case u'D': {
        k = std::min(count(token), 6);
        const int dow = DayOfWeek(value);
        if (k <= 2)
          out += k == 1 ? QString::number(day) : Pad(day, 2);
        else if (k <= 4 && dow >= 1)
          out += k == 3 ? fs.ShortDayNames[size_t(dow - 1)] : fs.LongDayNames[size_t(dow - 1)];
        else if (k == 5)
          nested(fs.ShortDateFormat);
        else if (k == 6)
          nested(fs.LongDateFormat);
        break;
      }
      case u'H': {
        k = count(token);
        int h = hour;
        if (twelveHour) h = hour % 12 == 0 ? 12 : hour % 12;
        out += k == 1 ? QString::number(h) : Pad(h, 2);
        break;
      }
      case u'N':
        k = count(token);
        out += k == 1 ? QString::number(minute) : Pad(minute, 2);
        break;
      case u'S':
        k = count(token);
        out += k == 1 ? QString::number(second) : Pad(second, 2);
        break;
      case u'Z':
        k = count(token);
        out += k == 1 ? QString::number(msec) : Pad(msec, 3);
        break;
      case u'T':
        k = count(token);
        nested(k == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
        break;
      case u'C':
        k = count(token);
        nested(fs.ShortDateFormat);
        if (hour || minute || second || msec) {
          out += u' ';
          nested(fs.LongTimeFormat);
        }
        break;
      case u'A': {
        const QString rest = format.mid(i, 5);
        if (rest.compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
          // The letters keep the case the format gives them.
          const QString am = rest.left(2), pm = rest.mid(3, 2);
          out += hour < 12 ? am : pm;
          k = 5;
        } else if (rest.left(3).compare(QStringLiteral("a/p"), Qt::CaseInsensitive) == 0) {
          out += hour < 12 ? rest[0] : rest[2];
          k = 3;
        } else if (rest.left(4).compare(QStringLiteral("ampm"), Qt::CaseInsensitive) == 0) {
          out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
          k = 4;
        } else {
          out += c;
        }
        break;
      }
      case u'/':
        out += fs.DateSeparator;
        break;
      case u':':
        out += fs.TimeSeparator;
        break;
      default:
        out += c;
        break;
    }
    if (token.isLetter()) lastToken = token;
    i += k;
  }
}

}  // namespace

QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &settings) {
  QString out;
  AppendFormatted(out, format, value, settings, 0);
  return out;
}
