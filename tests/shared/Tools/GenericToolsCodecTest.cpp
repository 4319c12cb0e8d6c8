#include "Tools/GenericTools.h"

#include "rtl/SysUtils.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace GenericTools;

namespace {

QString Unescape(const QByteArray &body) {
  QString text;
  const qsizetype count = UnescapeText7Bit(body.constData(), body.size(), &text);
  EXPECT_EQ(count, UnescapeText7Bit(body.constData(), body.size(), nullptr)) << body.constData();
  EXPECT_EQ(count, text.size());
  return text;
}

}  // namespace

TEST(EscapedText, EncodesPrintableAsciiUnchangedAndEverythingElseBehindTheMarker) {
  struct TCase {
    QString Text;
    QByteArray Encoded;
  };
  const TCase cases[] = {
      {QString(), QByteArray()},
      {QStringLiteral("a{b}c ~"), QByteArray("a{b}c ~")},
      {QStringLiteral("{\u00e9"), QByteArray("<!ASE2I!>{{{e/}")},
      {QStringLiteral("\t\r\n"), QByteArray("<!ASE2I!>{x9xDxA}")},
      {QStringLiteral("\u20ac"), QByteArray("<!ASE2I!>{x20AC}")},
      {QStringLiteral("A\t\u00c4\n}"), QByteArray("<!ASE2I!>A{x9}{AE}{xA}}}")},
      {QStringLiteral("\u00df\u1e9e\u00be\u00ff\u00d0\u00fe\u00c5\u00f8"),
       QByteArray("<!ASE2I!>{sz}{SZ}{Y\"}{y\"}{ET}{th}{AO}{o|}")},
      {QStringLiteral("\u00d7\u00f7\u007f\u0100"), QByteArray("<!ASE2I!>{xD7xF7x7Fx100}")},
      {QString::fromUtf16(u"\U0001F600"), QByteArray("<!ASE2I!>{xD83DxDE00}")},
  };
  for (const TCase &c : cases) {
    EXPECT_EQ(EncodeAse2iText(c.Text), c.Encoded) << c.Encoded.constData();
    EXPECT_EQ(DecodeAse2iText(c.Encoded), c.Text) << c.Encoded.constData();
    if (c.Encoded.startsWith(Ase2iMarker)) {
      EXPECT_EQ(Unescape(c.Encoded.mid(Ase2iMarker.size())), c.Text) << c.Encoded.constData();
    }
  }
}

TEST(EscapedText, EveryCharacterOfTheFirstPlanesSurvivesTheRoundTrip) {
  QString all;
  for (char16_t c = 1; c < 0x0800; ++c) all.append(QChar(c));
  all.append(QChar(0x1E9E));
  all.append(QChar(0xFFFF));
  const QByteArray encoded = EncodeAse2iText(all);
  ASSERT_TRUE(HasAse2iPrefixA(encoded.constData(), encoded.size()));
  for (char byte : encoded) ASSERT_TRUE(byte >= 0x20 && byte <= 0x7E);
  EXPECT_EQ(Unescape(encoded.mid(Ase2iMarker.size())), all);
}

TEST(EscapedText, TextWithoutMarkerIsReadInTheAnsiCodePage) {
  EXPECT_EQ(DecodeAse2iText("Gr\xfc\xdf \x80 {x41}"), QStringLiteral("Gr\u00fc\u00df \u20ac {x41}"));
  EXPECT_EQ(DecodeAse2i("<!ASE2I!>{xA}x", -1), QStringLiteral("\nx"));
  EXPECT_EQ(DecodeAse2iText("<!ASE2I!>"), QString());
  EXPECT_EQ(DecodeAse2iText("<!ASE2I"), QStringLiteral("<!ASE2I"));
}

TEST(EscapedText, CountsWithoutTargetAndWritesBehindTheStartPosition) {
  const QString text = QStringLiteral("x\u00e4\ty");
  bool escaped = false;
  const qsizetype count = EscapeText7Bit(text.constData(), text.size(), nullptr, 0, &escaped);
  EXPECT_TRUE(escaped);
  QByteArray target("ab");
  EXPECT_EQ(EscapeText7Bit(text.constData(), -1, &target, 2, &escaped), count);  // NUL-terminated source
  EXPECT_EQ(target, QByteArray("abx{ae}{x9}y"));
  EXPECT_EQ(count, target.size() - 2);
  const QString plain = QStringLiteral("plain");
  EscapeText7Bit(plain.constData(), plain.size(), nullptr, 0, &escaped);
  EXPECT_FALSE(escaped);
}

TEST(EscapedText, MalformedBodiesGiveReplacementCharactersAtTheFaultyPlaces) {
  const QChar bad = QChar::ReplacementCharacter;
  struct TCase {
    QByteArray Body;
    QString Text;
  };
  const TCase cases[] = {
      {"{xd}", QStringLiteral("\r")},
      {"{x0dxA}", QStringLiteral("\r\n")},
      {"{}", QString(bad)},
      {"}x", QString(bad) + QStringLiteral("x")},
      {"}{ae}}", QString(bad) + QStringLiteral("{ae}")},  // the brace after a lone closing one is literal
      {"}}{{", QStringLiteral("}{")},
      {"{A}", QString(bad)},
      {"{QQ}", QString(bad)},
      {"{AEZ}", QStringLiteral("\u00c4")},
      {"{A{E}", QString(bad) + QStringLiteral("\u00c4")},
      {"{x}", QString()},
      {"{xx41}", QString(bad) + QStringLiteral("A")},
      {"{x4{1}", QString(bad) + QStringLiteral("A")},
      {"{xG41}", QString(bad) + QStringLiteral("A")},
      {"{x10041}", QStringLiteral("A")},  // kept to 16 bits
      {"a\x80z", QStringLiteral("a") + bad + QStringLiteral("z")},
      {"{x4\x80"
       "1}",
       bad + QStringLiteral("A")},  // a high byte leaves the hex group open
      {"ok{ae", QStringLiteral("ok")},
      {"ok}", QStringLiteral("ok")},
  };
  for (const TCase &c : cases) EXPECT_EQ(Unescape(c.Body), c.Text) << c.Body.constData();
}

TEST(EscapedText, PrefixNeedsAllNineMarkerCharacters) {
  const char *marked = "<!ASE2I!>{ae}";
  EXPECT_TRUE(HasAse2iPrefixA(marked, -1));
  EXPECT_TRUE(HasAse2iPrefixA(marked, 9));
  EXPECT_FALSE(HasAse2iPrefixA(marked, 8));
  EXPECT_FALSE(HasAse2iPrefixA("<!ASE2I", -1));
  EXPECT_FALSE(HasAse2iPrefixA(nullptr, 20));
  const QString wide = QStringLiteral("<!ASE2I!>x");
  EXPECT_TRUE(HasAse2iPrefixW(wide.constData(), wide.size()));
  EXPECT_TRUE(HasAse2iPrefixW(wide.constData(), -1));
  EXPECT_FALSE(HasAse2iPrefixW(wide.constData(), 8));
  EXPECT_FALSE(HasAse2iPrefixW(QStringLiteral("<!ASE").constData(), -1));
}

TEST(ValueEncodings, HexTextsAndUtf8) {
  EXPECT_EQ(IntToHex8(-1, "0x"), QByteArray("0xFFFFFFFF"));
  EXPECT_EQ(IntToHex8(0x1234ABC, ""), QByteArray("01234ABC"));
  EXPECT_EQ(ByteToHexA(0x0F), QByteArray("0F"));
  EXPECT_EQ(ByteToHexA(0xA0), QByteArray("A0"));
  EXPECT_EQ(UnicodeToUtf8(QStringLiteral("\u00e4\u20ac")), QByteArray("\xc3\xa4\xe2\x82\xac"));
  EXPECT_EQ(Utf8ToUnicode("\xc3\xa4\xe2\x82\xac"), QStringLiteral("\u00e4\u20ac"));
  EXPECT_EQ(Utf8ToUnicode("a\xff"
                          "b"),
            QStringLiteral("a\ufffdb"));
}

TEST(ValueEncodings, RoundFloatRoundsHalvesAwayFromZeroAndSaturates) {
  struct TCase {
    float Value;
    int32_t Rounded;
  };
  const TCase cases[] = {
      {2.5f, 3},
      {-2.5f, -3},
      {0.0f, 0},
      {0.49999997f, 0},
      {-0.5f, -1},
      {1.4999999f, 1},
      {-1.5f, -2},
      {1e20f, std::numeric_limits<int32_t>::max()},
      {-1e20f, std::numeric_limits<int32_t>::min()},
  };
  for (const TCase &c : cases) EXPECT_EQ(RoundFloat(c.Value), c.Rounded) << c.Value;
  EXPECT_EQ(RoundFloat(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(RoundFloat64(1e30), std::numeric_limits<int64_t>::max());
}

TEST(ValueEncodings, FloatToTextIsFixedWithAPointWhateverTheLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  struct TCase {
    float Value;
    int Decimals;
    QByteArray Text;
  };
  const TCase cases[] = {
      {1.0f, 3, "1.000"}, {-1.25f, 1, "-1.3"},    {2.5f, 0, "3"},       {1234567.0f, 2, "1234567.00"},
      {0.1f, -4, "0"},    {0.1f, 9, "0.1000000"}, {-0.75f, 2, "-0.75"},
  };
  for (const TCase &c : cases) EXPECT_EQ(FloatToText(c.Value, c.Decimals), c.Text) << c.Text.constData();
  QLocale::setDefault(saved);
}

TEST(DigitDateTimes, WrittenByModeWithTheModeClamped) {
  const TDateTime value = EncodeDateTime(2024, 11, 28, 7, 5, 9, 42);
  const std::pair<int, QByteArray> cases[] = {
      {1, "20241128"},          {2, "070509"},   {3, "20241128070509"},    {4, "070509042"},
      {5, "20241128070509042"}, {0, "20241128"}, {9, "20241128070509042"},
  };
  for (const auto &[mode, digits] : cases) EXPECT_EQ(DateTimeToDigits(value, mode), digits) << mode;
}

TEST(DigitDateTimes, ReadBackByLengthWithTheModeReported) {
  const TDateTime value = EncodeDateTime(2024, 11, 28, 7, 5, 9, 42);
  for (int mode = 1; mode <= 5; ++mode) {
    int found = 0;
    const TDateTime back = DigitsToDateTime(" " + DateTimeToDigits(value, mode) + " ", -1, &found);
    EXPECT_EQ(found, mode);
    EXPECT_EQ(DateTimeToDigits(back, mode), DateTimeToDigits(value, mode)) << mode;
  }
  EXPECT_DOUBLE_EQ(DigitsToDateTime("070509", -1), EncodeTime(7, 5, 9, 0));  // a time alone lies on day zero
  EXPECT_DOUBLE_EQ(DigitsToDateTime("20241128", -1), EncodeDate(2024, 11, 28));
  int mode = 7;
  EXPECT_DOUBLE_EQ(DigitsToDateTime("2024112", 3.5, &mode), 3.5);
  EXPECT_EQ(mode, 7);
}

TEST(DigitDateTimes, FieldsThatAreNoNumberOrOutOfRangeRaise) {
  for (const QByteArray text :
       {"2024x128", "20241328", "20240230", "246000", "$A0101", "2024+1+1", "-1000000"})
    EXPECT_THROW(DigitsToDateTime(text, 0), EConvertError) << text.constData();
}
