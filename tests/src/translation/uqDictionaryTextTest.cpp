// The text rules of the dictionary format: whole-text replacement, escapes, flag digits, key order.
#include <gtest/gtest.h>

#include "Dictionary/uqDictionaryText.h"
#include "DictionaryFixtures.h"

namespace {

struct TReplaceCase {
  const char *Why;
  QString Text, Old, New, Expected;
};

TEST(ReplaceAllText, FollowsTheRestartRuleAndAlwaysEnds) {
  const TReplaceCase cases[] = {
      {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
      {"four backslashes collapse to one", R"(a\\\\b)", R"(\\)", R"(\)", R"(a\b)"},
      {"three backslashes collapse to one", R"(\\\)", R"(\\)", R"(\)", R"(\)"},
      {"a replacement \"~\" changes nothing", "%1 and %1", "%1", "~", "%1 and %1"},
      {"an empty old text changes nothing", "abc", "", "x", "abc"},
      {"the empty text", "", "%1", "x", ""},
      {"an occurrence formed with the text after it is replaced again", "x%11", "%1", "x%", "xxx%"},
      {"a replacement holding the old text: each occurrence once", "%1 %1", "%1", "<%1>", "<%1> <%1>"},
      {"the replacement equal to the old text", "%1", "%1", "%1", "%1"},
      {"an occurrence made of inserted text only is replaced too", "%1%1", "%1", "1%", "11%%"},
      {"copies forming occurrences for ever: each occurrence once", "%1%1", "%1", "11%%", "11%%11%%"},
      {"the same, started by an original character", "%%1", "%1", "11%%", "%11%%"},
  };
  for (const TReplaceCase &c : cases) EXPECT_EQ(ReplaceAllText(c.Text, c.Old, c.New), c.Expected) << c.Why;
}

TEST(UnescapeDictionaryText, ReplacesTheThreeEscapesInOrder) {
  const std::pair<QString, QString> cases[] = {
      {R"(a\nb)", "a\nb"},     {R"(a\tb)", "a\tb"}, {R"(a\\b)", R"(a\b)"},
      {R"(a\\nb)", "a\\\nb"},  // backslash, line feed: the "\n" is found first
      {R"(a\\\\b)", R"(a\b)"}, {R"(\x)", R"(\x)"},  {R"(end\)", R"(end\)"},
  };
  for (const auto &[cell, expected] : cases)
    EXPECT_EQ(UnescapeDictionaryText(cell), expected) << cell.toStdString();
}

TEST(DecodeFlagDigits, TakesThreeDigitsPerByte) {
  EXPECT_EQ(DecodeFlagDigits("066077"), QByteArray("BM"));
  EXPECT_EQ(DecodeFlagDigits("0660771"), QByteArray("BM")) << "a digit left over is ignored";
  EXPECT_EQ(DecodeFlagDigits("322"), QByteArray("B")) << "322 keeps its low eight bits, 66";
  EXPECT_EQ(DecodeFlagDigits(""), QByteArray());
  EXPECT_FALSE(DecodeFlagDigits("06a077").has_value());
  EXPECT_EQ(EncodeFlagLine(QByteArray("BM\xff", 3)), "066077255");
}

TEST(CompareDictionaryKeys, OrdersByUtf16CodeUnits) {
  EXPECT_LT(CompareDictionaryKeys("B", "a"), 0);
  EXPECT_LT(CompareDictionaryKeys("a\nb", "a b"), 0);
  EXPECT_LT(CompareDictionaryKeys("ab", "abc"), 0);
  EXPECT_EQ(CompareDictionaryKeys("ab", "ab"), 0);
  EXPECT_GT(CompareDictionaryKeys(QString::fromUtf16(u"\xFF01"), QString::fromUtf16(u"\xD83D\xDE00")), 0)
      << "a character after the surrogates sorts after a character written with a surrogate pair";
}

TEST(ScrambleDictionaryText, KeepsTheLengthAndComesBack) {
  const QByteArray text = "uqDictionary\n5\n0\n\n0\n";
  const QByteArray scrambled = ScrambleDictionaryText(text);
  EXPECT_EQ(scrambled.size(), text.size());
  EXPECT_NE(scrambled, text);
  EXPECT_EQ(DescrambleDictionaryText(scrambled), text);
}

}  // namespace
