#include "KTTools/KTToolsText.h"

#include "ReportCapture.h"
#include "rtl/Classes.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace KTTools;

TEST(StringReplaceAll, ReplacesUntilNoOccurrenceIsLeft) {
  struct TCase {
    QString Text, Find, Replace, Result;
  };
  const TCase cases[] = {
      {"aaaa", "aa", "a", "a"},
      {"C:\\a\\.\\.\\b\\.\\c", "\\.\\", "\\", "C:\\a\\b\\c"},  // overlapping sequences
      {"aaaaabbbbb", "ab", "ba", "bbbbbaaaaa"},
      {"x-y-z", "-", "", "xyz"},
      {"abc", "", "x", "abc"},
      {"abc", "b", "b", "abc"},
      {"abc", "d", "e", "abc"},
      {"", "a", "b", ""},
      {"a\r\nb", "\r\n", "\n", "a\nb"},
  };
  TReportCapture capture;
  for (const TCase &c : cases) {
    EXPECT_EQ(StringReplaceAll(c.Text, c.Find, c.Replace), c.Result) << qPrintable(c.Text);
    EXPECT_EQ(StringReplaceAllW(c.Text, c.Find, c.Replace), c.Result) << qPrintable(c.Text);
  }
  EXPECT_TRUE(capture.Reports().isEmpty());
}

TEST(StringReplaceAll, AnEndlessReplacementIsReportedAndLeavesTheTextUnchanged) {
  struct TCase {
    QString Text, Find, Replace;
  };
  const TCase cases[] = {
      {"a", "a", "ba"},        // the guard: the replacement contains the search text
      {"aab", "ab", "bbaa"},   // each replacement makes a new occurrence, the text grows without end
      {"a\nb", "\n", "\r\n"},  // the guard also stops widening line ends this way
      {"xaab", "ab", "bbbaaa"},
  };
  for (const TCase &c : cases) {
    TReportCapture capture;
    EXPECT_EQ(StringReplaceAll(c.Text, c.Find, c.Replace), c.Text);
    EXPECT_EQ(StringReplaceAllW(c.Text, c.Find, c.Replace), c.Text);
    ASSERT_EQ(capture.Reports().size(), 2) << qPrintable(c.Text);
    const QString message = "StringReplaceAll:\nInsertext:\t" + c.Replace + "\nContains Marker:\t" + c.Find;
    EXPECT_EQ(capture.Reports()[0].Message, message);
    EXPECT_EQ(capture.Reports()[0].Function, "StringReplaceAll");
    EXPECT_EQ(capture.Reports()[1].Function, "StringReplaceAllW");
  }
}

TEST(ReplacePlaceholders, RunsOneToFiveInOrder) {
  TReportCapture capture;
  EXPECT_EQ(ReplacePlaceholders("%1 and %2", "x", "y"), "x and y");
  EXPECT_EQ(ReplacePlaceholders("[%1]", "%2", "two"), "[two]");  // a later marker in an argument
  EXPECT_EQ(ReplacePlaceholders("a%3b%5c"), "abc");              // empty arguments remove their markers
  EXPECT_EQ(ReplacePlaceholders("%1%1", QString(100000, 'z')).size(), 200000);
  EXPECT_TRUE(capture.Reports().isEmpty());
  EXPECT_EQ(ReplacePlaceholdersW("<%1>", "%1!", "b"), "<%1>");  // its own marker: reported, left in place
  ASSERT_EQ(capture.Reports().size(), 1);
  EXPECT_EQ(capture.Reports()[0].Function, "StringReplaceAllW");
}

TEST(TextHelpers, AffixesCompareCharacterWiseUpperCasedUnlessCaseSensitive) {
  EXPECT_TRUE(StringStartsWith("-auto", "-Auto", false));
  EXPECT_FALSE(StringStartsWith("-auto", "-Auto", true));
  EXPECT_TRUE(StringStartsWith("\u00e4rger", "\u00c4R", false));
  EXPECT_FALSE(StringStartsWith("-a", "-Auto", false));
  EXPECT_TRUE(StringStartsWith("", "", true));
  EXPECT_TRUE(StringEndsWith("Setup.EXE", ".exe", false));
  EXPECT_FALSE(StringEndsWith("Setup.EXE", ".exe", true));
  EXPECT_FALSE(StringEndsWith("xe", ".exe", false));
  EXPECT_TRUE(StringEndsWith("x", "", false));
  EXPECT_EQ(UpperCaseChars("stra\u00dfe"), "STRA\u00dfE");  // one character stays one character
}

TEST(TextHelpers, EnsureAndRemoveAffixCharacters) {
  EXPECT_EQ(EnsureTrailingChar("", '\\'), "\\");
  EXPECT_EQ(EnsureTrailingChar("C:\\x", '\\'), "C:\\x\\");
  EXPECT_EQ(EnsureTrailingCharW("C:\\x\\", '\\'), "C:\\x\\");
  EXPECT_EQ(EnsureLeadingChar("", '"'), "\"");
  EXPECT_EQ(EnsureLeadingChar("\"x", '"'), "\"x");
  EXPECT_EQ(EnsureEnclosed("C:\\p q\\a.exe", '"'), "\"C:\\p q\\a.exe\"");
  EXPECT_EQ(EnsureEnclosed("", '"'), "\"");
  EXPECT_EQ(RemoveTrailingChar("a\\\\", '\\'), "a\\");
  EXPECT_EQ(RemoveTrailingChar("a", '\\'), "a");
  EXPECT_EQ(RemoveLeadingChar("//a", '/'), "/a");
  EXPECT_EQ(WideTrim(" \t\r\nx y\x01 "), "x y");
  EXPECT_EQ(StringReplaceFirst("a-b-c", "-", "+"), "a+b-c");
  EXPECT_EQ(StringReplaceFirstW("abc", "", "+"), "abc");
}

TEST(TextHelpers, PercentEncodingKeepsBlanksSemicolonsDigitsAndLetters) {
  EXPECT_EQ(PercentEncodeA("a b;c/d"), "a b;c%2Fd");
  EXPECT_EQ(PercentEncodeA("Z9%\xe4\x01"), "Z9%25%E4%01");
  EXPECT_EQ(ByteToHex(0xE4), "E4");
}

TEST(TextHelpers, DecodeMessageTextUndoesTheTildeEscapes) {
  struct TCase {
    QString Text, Decoded;
  };
  const TCase cases[] = {
      {"~~N", "~N"},  // the escaped tilde is not part of a line-feed escape
      {"~0~1~2~3~4~5~6~7~8~9", "\\*?@:\"/<>|"},
      {"a~Tb~Rc~Nd~Ae", "a\tb\rc\nd.e"},
      {"x..(KT)..y", "x~y"},
      {"~", "~"},
  };
  for (const TCase &c : cases) EXPECT_EQ(DecodeMessageText(c.Text), c.Decoded) << qPrintable(c.Text);
}

TEST(TextHelpers, RandomCodesUseDigitsAndCapitals) {
  EXPECT_EQ(GetRandomCode(0), "");
  EXPECT_EQ(GetRandomCode(-3), "");
  const QString first = GetRandomCode(40);
  EXPECT_TRUE(QRegularExpression("^[0-9A-Z]{40}$").match(first).hasMatch()) << qPrintable(first);
  EXPECT_NE(GetRandomCode(40), first);
  EXPECT_EQ(RandomNumber(0), 0);
  for (int i = 0; i < 100; ++i) EXPECT_LT(RandomNumber(4), 4);
}

TEST(NumberHelpers, RoundingAndDecimals) {
  EXPECT_EQ(RoundHalfAway(2.5f), 3);
  EXPECT_EQ(RoundHalfAway(-2.5f), -3);
  EXPECT_EQ(RoundHalfAway(1e12f), 999999995904);
  EXPECT_EQ(FormatFloatDecimals(1.5, 2), "1.50");
  EXPECT_EQ(FormatFloatDecimals(1.5, -1), "2");
}

TEST(NumberHelpers, IsPrimeNumberForWholePositiveValues) {
  struct TCase {
    float Value;
    bool Prime;
  };
  const TCase cases[] = {{1, true},         {2, true},        {3, true},     {4, false},   {9, false},
                         {25, false},       {49, false},      {97, true},    {7919, true}, {7917, false},
                         {16777215, false}, {16777213, true}, {3e38f, false}};
  TReportCapture capture;
  for (const TCase &c : cases) EXPECT_EQ(IsPrimeNumber(c.Value), c.Prime) << c.Value;
  EXPECT_TRUE(capture.Reports().isEmpty());
  for (const float unsupported : {0.0f, -3.0f, 2.5f}) EXPECT_FALSE(IsPrimeNumber(unsupported));
  ASSERT_EQ(capture.Reports().size(), 3);
  EXPECT_EQ(capture.Reports()[0].Message, "Value not supported: 0.0000000000");
  EXPECT_EQ(capture.Reports()[0].Function, "IsPrimeNumber");
}

TEST(ListHelpers, SplitStringDropsAFirstAndALastEmptyPart) {
  struct TCase {
    QString Text;
    QStringList Lines;
  };
  const TCase cases[] = {
      {"a;b", {"a", "b"}},           {";a;b", {"a", "b"}}, {"a;;b", {"a", "", "b"}},
      {"a;b;", {"a", "b"}},          {";;", {}},           {"", {}},
      {"a\r\nb;c", {"a", "b", "c"}}, {";;a;;", {"", "a"}},  // a final separator adds no part; then one empty
                                                            // part goes at each end
  };
  for (const TCase &c : cases) {
    TStringList list;
    list.Add("old");
    SplitString(c.Text, ';', list);
    EXPECT_EQ(list.ToStringList(), c.Lines) << qPrintable(c.Text);
  }
}

TEST(ListHelpers, UniqueStringsAndNameValueLines) {
  TStringList list;
  AddUniqueString(list, "Server1");
  AddUniqueString(list, "SERVER1");  // the program's lists ignore case
  AddUniqueString(list, "Server2");
  EXPECT_EQ(list.ToStringList(), QStringList({"Server1", "Server2"}));
  TStringList values;
  SetListValue(values, "Port", "16300");
  EXPECT_EQ(GetListValue(values, "port", "1"), "16300");
  EXPECT_EQ(GetListValue(values, "Host", "localhost"), "localhost");
  SetListValue(values, "Port", "");
  EXPECT_EQ(values.Count(), 0);
}

TEST(StreamHelpers, TextIntoAnEmptyStreamAndBackUpToTheFirstZeroByte) {
  TMemoryStream stream;
  EXPECT_TRUE(ConvertStringToStream(stream, QByteArray("ab\0cd", 5)));
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(ConvertStreamToString(stream), "ab");
  TReportCapture capture;
  EXPECT_FALSE(ConvertStringToStream(stream, "more"));
  EXPECT_EQ(stream.Size(), 5);
  ASSERT_EQ(capture.Reports().size(), 1);
  EXPECT_EQ(capture.Reports()[0].Message, "Stream not empty");
  EXPECT_EQ(capture.Reports()[0].Function, "ConvertStringToStream");
  TMemoryStream empty;
  EXPECT_TRUE(ConvertStringToStream(empty, ""));
  EXPECT_EQ(ConvertStreamToString(empty), "");
}

TEST(DateDigits, FormatAndParse) {
  const TDateTime value = EncodeDateTime(2024, 11, 28, 7, 5, 9, 0);
  EXPECT_EQ(FormatDateTimeDigits(value + 0.4 / 86400), "20241128070509");
  TReportCapture capture;
  EXPECT_DOUBLE_EQ(ParseDateDigits("2024-11-28", false), EncodeDate(2024, 11, 28));
  EXPECT_DOUBLE_EQ(ParseDateDigits(" 20241128 ", false), EncodeDate(2024, 11, 28));
  EXPECT_DOUBLE_EQ(ParseDateTimeDigits("20241128070509", false), value);
  EXPECT_DOUBLE_EQ(ParseDateTimeDigits("202411280705", false), value - EncodeTime(0, 0, 9, 0));
  EXPECT_TRUE(capture.Boxes().empty());
  EXPECT_THROW(ParseDateDigits("20241328", false), EConvertError);
  EXPECT_THROW(ParseDateTimeDigits("20241128250000", false), EConvertError);
}

TEST(DateDigits, BadTextsShowTheirBoxUnlessSilentAndGiveZero) {
  struct TCase {
    QString Text;
    bool DateTime;
    QString Box;
  };
  const TCase cases[] = {
      {"2024-1-28", false, "Bad Date: \"2024-1-28\"\nFormat:  \"YYYYMMDD\" or \"YYYY-MM-DD\""},
      {"2024x128", false, "Bad Date: \"2024x128\"\nFormat:  \"YYYYMMDD\" or \"YYYY-MM-DD\""},
      {"2024112807", true, "Bad DateTime: \"2024112807\"\nFormat:  \"YYYYMMDDHHNNSS\""},
      {"2024112807xx", true, "Bad DateTime: \"2024112807xx00\"\nFormat:  \"YYYYMMDDHHNNSS\""},
      {"2024-1-28070", true, "Bad Date: \"2024-1-2\"\nFormat:  \"YYYYMMDD\" or \"YYYY-MM-DD\""},
  };
  for (const TCase &c : cases) {
    for (const bool silent : {false, true}) {
      TReportCapture capture;
      EXPECT_EQ(c.DateTime ? ParseDateTimeDigits(c.Text, silent) : ParseDateDigits(c.Text, silent), 0.0);
      if (silent) {
        EXPECT_TRUE(capture.Boxes().empty());
      } else {
        ASSERT_EQ(capture.Boxes().size(), 1u) << qPrintable(c.Text);
        EXPECT_EQ(capture.Boxes()[0].Flags & (MessageTools::MB_ICONMASK | MessageTools::MB_TYPEMASK),
                  MessageTools::MB_ICONERROR);
        EXPECT_EQ(capture.Boxes()[0].Text, c.Box);
      }
    }
  }
}

TEST(DateDigits, TheBoxTextGoesThroughTheTranslation) {
  TReportCapture capture;
  MessageTools::SetTextTranslator([](const QString &text) {
    return text.startsWith("Bad Date:") ? QStringLiteral("Falsches Datum: %1") : text;
  });
  ParseDateDigits("20x", false);
  MessageTools::SetTextTranslator(nullptr);
  ASSERT_EQ(capture.Boxes().size(), 1u);
  EXPECT_EQ(capture.Boxes()[0].Text, "Falsches Datum: 20x");
}
