#include "rtl/DateUtils.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rtl/SysUtils.h"

TEST(DateUtils, EncodeAndDecodeKnownDays) {
  struct {
    int y, m, d;
    double value;
  } cases[] = {{1899, 12, 30, 0},     {1900, 1, 1, 2},    {1970, 1, 1, 25569},     {2000, 2, 29, 36585},
               {2026, 12, 14, 46370}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1}};
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{c.y, c.m, c.d})) << c.value;
  }
  EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);  // a Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // a Sunday before the epoch
}

TEST(DateUtils, InvalidPartsRaiseConvertError) {
  const int dates[][3] = {{2025, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                          {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0}};
  for (const auto &d : dates) {
    try {
      EncodeDate(d[0], d[1], d[2]);
      ADD_FAILURE() << d[0] << "-" << d[1] << "-" << d[2];
    } catch (const EConvertError &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to date encode"));
    }
  }
  const int times[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto &t : times) EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
}

TEST(DateUtils, TimeFractionRoundsToTheMillisecondAndCountsForwardBeforeTheEpoch) {
  int h, n, s, z;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
  EXPECT_EQ((std::array<int, 4>{h, n, s, z}), (std::array<int, 4>{23, 59, 59, 999}));
  // -1.25 is 1899-12-29 06:00, not 18:00 of the day before.
  int y, m, d;
  DecodeDateTime(-1.25, y, m, d, h, n, s, z);
  EXPECT_EQ((std::array<int, 5>{y, m, d, h, n}), (std::array<int, 5>{1899, 12, 29, 6, 0}));
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // A value a hair below midnight rounds into the next day instead of showing 24:00.
  DecodeDateTime(EncodeDate(2024, 1, 1) - 1e-10, y, m, d, h, n, s, z);
  EXPECT_EQ((std::array<int, 4>{y, m, d, h}), (std::array<int, 4>{2024, 1, 1, 0}));
  // Values that are no date decode to zeros instead of overflowing.
  for (double bad : {1e300, -1e300, std::nan(""), 3e6}) {
    DecodeDate(bad, y, m, d);
    EXPECT_EQ(y + m + d, 0) << bad;
  }
}

TEST(DateUtils, UnixQtAndFileDateConversions) {
  const TDateTime t = EncodeDateTime(2026, 12, 14, 5, 47, 34, 0);
  EXPECT_EQ(DateTimeToUnix(t), 1797227254);
  EXPECT_DOUBLE_EQ(UnixToDateTime(1797227254), t);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), -2209226400LL);
  EXPECT_DOUBLE_EQ(UnixToDateTime(-2209226400LL), -1.25);

  const QDateTime q = DateTimeToQDateTime(EncodeDateTime(2024, 6, 1, 12, 30, 15, 250));
  EXPECT_EQ(q.date(), QDate(2024, 6, 1));
  EXPECT_EQ(q.time(), QTime(12, 30, 15, 250));
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), EncodeDateTime(2024, 6, 1, 12, 30, 15, 250));
  EXPECT_FALSE(DateTimeToQDateTime(1e300).isValid());

  const int32_t packed = DateTimeToFileDate(EncodeDateTime(2024, 6, 1, 12, 30, 16, 0));
  EXPECT_EQ(packed, ((2024 - 1980) << 25) | (6 << 21) | (1 << 16) | (12 << 11) | (30 << 5) | 8);
  EXPECT_DOUBLE_EQ(FileDateToDateTime(packed), EncodeDateTime(2024, 6, 1, 12, 30, 16, 0));
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), -1);
  EXPECT_EQ(FileDateToDateTime(0), 0);  // month 0 is no date

  const QString file = testsupport::MakeTempFolder(QStringLiteral("age")) + QStringLiteral("/f");
  testsupport::WriteFileBytes(file, "x");
  EXPECT_NEAR(FileDateToDateTime(FileAge(file)), Now(), 5.0 / 86400);
  EXPECT_EQ(FileAge(file + QStringLiteral(".none")), -1);
}

TEST(DateUtils, FormatDateTimeLetters) {
  const TDateTime t = EncodeDateTime(2026, 3, 7, 14, 5, 9, 42);
  TFormatSettings fs;
  struct {
    const char *format, *text;
  } cases[] = {
      {"yyyymmddhhnnss", "20260307140509"},
      {"dd.mm.yyyy hh:nn:ss.zzz", "07.03.2026 14:05:09.042"},
      {"d/m/yy", "7.3.26"},
      {"h:m", "14:5"},  // m right after h is the minute
      {"hh:mm", "14:05"},
      {"ddd dddd mmm mmmm", "Sa Samstag Mrz M\u00e4rz"},
      {"ddddd", "07.03.2026"},
      {"c", "07.03.2026 14:05:09"},
      {"hh:nn am/pm", "02:05 pm"},
      {"h A/P", "2 P"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2026"},
      {"'unclosed yyyy", "unclosed yyyy"},
      {"z zz", "42 042"},
      {"tt", "14:05:09"},
      {"x-", "x-"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t, fs), QString::fromUtf8(c.text)) << c.format;
  EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2026, 3, 7), fs), QStringLiteral("07.03.2026"));
  fs.ShortDateFormat = QStringLiteral("ddddd");  // naming itself ends instead of recursing forever
  EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), t, fs), QString());
}
