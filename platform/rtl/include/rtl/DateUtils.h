// Date and time as TDateTime: days since 1899-12-30 with the time of day as the fraction (a negative value's
// fraction still counts forward from midnight). Encoding, decoding, formatting and conversions.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

using TDateTime = double;

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr double MSecsPerDay = 24 * 60 * 60 * 1000.0;
// 1970-01-01 as TDateTime.
inline constexpr double UnixDateDelta = 25569;
// 0001-01-01 00:00 and 9999-12-31 23:59:59.999.
inline constexpr TDateTime MinDateTime = -693593.0;
inline constexpr TDateTime MaxDateTime = 2958465.99999999;

bool IsLeapYear(int year);
// Days of the month (0 for a month outside 1..12).
int DaysInAMonth(int year, int month);

// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode" for a year outside
// 1..9999, a month or day that does not exist, hours above 23, minutes or seconds above 59, ms above 999.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime &value);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime &value);
// The parts of a value rounded to the millisecond; a value outside MinDateTime..MaxDateTime (or not a
// number) gives all zeros.
void DecodeDate(TDateTime value, int &year, int &month, int &day);
void DecodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
void DecodeDateTime(TDateTime value, int &year, int &month, int &day, int &hour, int &minute, int &second,
                    int &msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

// Local wall-clock time both ways (to the millisecond); an invalid QDateTime gives 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &dateTime);

// Seconds since 1970-01-01 (the TDateTime taken as UTC) and back.
int64_t DateTimeToUnix(TDateTime value);
TDateTime UnixToDateTime(int64_t seconds);

// The packed DOS date and time of a file time (local time: bits 25-31 years since 1980, 21-24 month, 16-20
// day, 11-15 hours, 5-10 minutes, 0-4 seconds / 2) and back. A value that does not decode gives 0 / -1.
TDateTime FileDateToDateTime(int32_t fileDate);
int32_t DateTimeToFileDate(TDateTime value);
// The packed date of a file's modification time; -1 when the file cannot be read.
int32_t FileAge(const QString &fileName);

// The texts the date format letters use. The default is the German workstation's.
struct TFormatSettings {
  QChar DateSeparator = u'.';
  QChar TimeSeparator = u':';
  QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");
  std::array<QString, 12> ShortMonthNames = {
      QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mrz"), QStringLiteral("Apr"),
      QStringLiteral("Mai"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
      QStringLiteral("Sep"), QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};
  std::array<QString, 12> LongMonthNames = {
      QStringLiteral("Januar"),  QStringLiteral("Februar"),  QStringLiteral("M\u00e4rz"),
      QStringLiteral("April"),   QStringLiteral("Mai"),      QStringLiteral("Juni"),
      QStringLiteral("Juli"),    QStringLiteral("August"),   QStringLiteral("September"),
      QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember")};
  std::array<QString, 7> ShortDayNames = {QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"),
                                          QStringLiteral("Mi"), QStringLiteral("Do"), QStringLiteral("Fr"),
                                          QStringLiteral("Sa")};
  std::array<QString, 7> LongDayNames = {QStringLiteral("Sonntag"),    QStringLiteral("Montag"),
                                         QStringLiteral("Dienstag"),   QStringLiteral("Mittwoch"),
                                         QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                                         QStringLiteral("Samstag")};
};

// The process-wide settings FormatDateTime uses when none are given.
TFormatSettings &FormatSettings();

// Formats with the letters of the run-time library (case does not matter): d dd ddd dddd ddddd dddddd,
// m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm
// (12-hour clock), / and : for the separators, text in '...' or "..." as it stands; any other character as it
// stands.
QString FormatDateTime(const QString &format, TDateTime value);
QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &settings);
