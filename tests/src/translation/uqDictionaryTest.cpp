// The dictionary component: the text format reader, key search, languages, flags, idioms, the global
// dictionary and the external file.
#include <QFile>

#include <gtest/gtest.h>

#include "BuildDictionary/DictionaryBuild.h"
#include "Dictionary/uqDictionary.h"
#include "DictionaryFixtures.h"
#include "TestSupport.h"
#include "rtl/SysUtils.h"

namespace {

using dicttest::JoinLines;
using dicttest::MakeDictionaryText;
using dicttest::TDictionaryTest;

class DictionaryFormat : public TDictionaryTest {};

struct TFormatCase {
  const char *Why;
  QByteArray Text;
  int32_t Lang;
  bool Loads;
  QString Message;        // empty: none
  int32_t LanguageAfter;  // Language() after the load
  int32_t SizeAfter;
  QString NameAfter;
};

// Two languages, two entries: 3 + 4 + 1 + 1 + 2 x 3 = 15 lines.
const QStringList Good = {
    "uqDictionary",  "5", "2",         "Deutsch - German", "",       "English", "",
    "Caption;Hint;", "2", "Abbrechen", "-#uq#-",           "Cancel", "Datei",   "-#uq#-",
    "File"};

QByteArray With(QStringList lines, qsizetype at, const QString &line) {
  lines[at] = line;
  return JoinLines(lines);
}

TEST_F(DictionaryFormat, ReadsOrRejectsTheText) {
  QStringList extraLine = Good;
  extraLine << "Extra";
  QStringList missingLine = Good;
  missingLine.removeLast();
  const TFormatCase cases[] = {
      {"a sound text", JoinLines(Good), 2, true, "", 2, 2, "English"},
      {"CR LF and lone CR end lines too", Good.join("\r\n").toUtf8() + "\r", 1, true, "", 1, 2,
       "Deutsch - German"},
      {"the text ends at a NUL", JoinLines(Good) + QByteArray("\0Extra\n", 7), 2, true, "", 2, 2, "English"},
      {"a trailing blank after the magic", With(Good, 0, "uqDictionary "), 2, false, "Bad Dictionary", -1, 0,
       ""},
      {"a byte-order mark", "\xEF\xBB\xBF" + JoinLines(Good), 2, false, "Bad Dictionary", -1, 0, ""},
      {"the magic in other letter case", With(Good, 0, "uqdictionary"), 2, false, "Bad Dictionary", -1, 0,
       ""},
      {"fewer than four lines", "uqDictionary\n5\n0\n", 0, false, "Bad Dictionary", -1, 0, ""},
      {"the empty text", "", 0, false, "Bad Dictionary", -1, 0, ""},
      {"version 6", With(Good, 1, "6"), 2, false, "Dictionary Version 6 not supported", -1, 0, ""},
      {"version -1", With(Good, 1, "-1"), 2, false, "Dictionary Version -1 not supported", -1, 0, ""},
      {"a version with a trailing letter", With(Good, 1, "5a"), 2, false,
       "Dictionary Version 5 not supported", -1, 0, ""},
      {"a hexadecimal version after blanks", With(Good, 1, " $5"), 2, true, "", 2, 2, "English"},
      {"a language count that is no number", With(Good, 2, "two"), 2, false, "", -1, 0, ""},
      {"a negative language count", With(Good, 2, "-2"), 0, false, "", -1, 0, ""},
      {"more languages than flag slots", With(Good, 2, "101"), 0, false, "", -1, 0, ""},
      {"language lines beyond the text", With(Good, 2, "50"), 0, false, "", -1, 0, ""},
      {"a language above the count", JoinLines(Good), 3, false, "", -1, 0, ""},
      {"an entry count that is no number", With(Good, 8, "2x"), 2, false, "", 2, 0, "English"},
      {"a negative entry count", With(Good, 8, "-1"), 2, false, "", 2, 0, "English"},
      {"one line too many", JoinLines(extraLine), 2, false, "", 2, 0, "English"},
      {"one line too few", JoinLines(missingLine), 2, false, "", 2, 0, "English"},
      {"counts whose line total exceeds 32 bits",
       JoinLines({"uqDictionary", "2", "2147483647", "Caption;", "2147483647"}), 0, false, "", 0, 0,
       "Native"},
      {"no entry-count line", JoinLines({"uqDictionary", "2", "0", "Caption;"}), 0, false, "", 0, 0,
       "Native"},
      {"language 0 is the native texts", JoinLines(Good), 0, true, "", 0, 2, "Native"},
  };
  for (const TFormatCase &c : cases) {
    Messages.clear();
    TuqDictionary dictionary;
    EXPECT_EQ(dictionary.InitFromUTF8String(c.Lang, c.Text, -1), c.Loads) << c.Why;
    EXPECT_EQ(Messages, c.Message.isEmpty() ? QStringList() : QStringList{c.Message}) << c.Why;
    EXPECT_EQ(dictionary.Language(), c.LanguageAfter) << c.Why;
    EXPECT_EQ(dictionary.Size(), c.SizeAfter) << c.Why;
    EXPECT_EQ(dictionary.LanguageName(), c.NameAfter) << c.Why;
    // Every refusal but that of a language the text does not have is a damaged text.
    const bool languageNotInText = std::string(c.Why) == "a language above the count";
    EXPECT_EQ(dictionary.Damaged(), !c.Loads && !languageNotInText) << c.Why;
  }
}

TEST_F(DictionaryFormat, OlderVersionsNameTheirLanguagesByVersion) {
  struct TCase {
    const char *Why;
    QStringList Lines;
    int32_t Lang;
    QStringList Names;
    QString Name;
  };
  const TCase cases[] = {
      {"version 2 names German and English; properties on line 3",
       {"uqDictionary", "2", "2", "Caption;", "1", "Ja", "-#uq#-", "Yes"},
       2,
       {"Deutsch", "English"},
       "English"},
      {"version 2 with more columns than names has no name for them",
       {"uqDictionary", "2", "3", "Caption;", "1", "Ja", "-#uq#-", "Yes", "Oui"},
       3,
       {"Deutsch", "English"},
       ""},
      {"version 3 has one name line per language",
       {"uqDictionary", "3", "2", "Deutsch", "Francais", "Caption;", "1", "Ja", "-#uq#-", "Oui"},
       2,
       {"Deutsch", "Francais"},
       "Francais"},
      {"version 4 reads like version 3",
       {"uqDictionary", "4", "1", "Deutsch", "Caption;", "1", "Ja", "-#uq#-"},
       1,
       {"Deutsch"},
       "Deutsch"},
      {"version 0 without languages",
       {"uqDictionary", "0", "0", "Caption;", "1", "Ja"},
       0,
       {"Deutsch", "English"},
       "Native"},
  };
  for (const TCase &c : cases) {
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromUTF8String(c.Lang, JoinLines(c.Lines), -1)) << c.Why;
    ASSERT_NE(dictionary.LanguageNames(), nullptr);
    EXPECT_EQ(*dictionary.LanguageNames(), c.Names) << c.Why;
    EXPECT_EQ(dictionary.LanguageName(), c.Name) << c.Why;
    EXPECT_EQ(*dictionary.TransProp(), QStringList{"Caption"}) << c.Why;
    EXPECT_EQ(dictionary.Size(), 1) << c.Why;
  }
}

TEST_F(DictionaryFormat, ReadsThePropertyLine) {
  TuqDictionary dictionary;
  const QString properties =
      "Hint;Caption;Title;Title.Caption;Prefix.Caption;Suffix.Caption;SimpleText;ButtonCaption;";
  ASSERT_TRUE(dictionary.InitFromUTF8String(1, MakeDictionaryText({"Deutsch"}, {}, {}, properties), -1));
  EXPECT_EQ(*dictionary.TransProp(), properties.split(';', Qt::SkipEmptyParts));
  ASSERT_TRUE(dictionary.InitFromUTF8String(1, MakeDictionaryText({"Deutsch"}, {}, {}, "Caption"), -1));
  EXPECT_EQ(*dictionary.TransProp(), QStringList{"Caption"}) << "the trailing ';' is optional";
}

TEST_F(DictionaryFormat, FillsEmptyCellsFromTheAlternateLanguage) {
  const QByteArray text =
      MakeDictionaryText({"Deutsch", "English", "Francais"}, {{"Abbrechen", {"-#uq#-", "Cancel", ""}},
                                                              {"Datei", {"-#uq#-", "File", "Fichier"}},
                                                              {"Ja", {"", "", ""}}});
  struct TCase {
    int32_t Alternate;
    QString Abbrechen, Ja;
  };
  const TCase cases[] = {{2, "Cancel", ""}, {0, "Abbrechen", "Ja"}, {-1, "", ""}, {4, "", ""}};
  for (const TCase &c : cases) {
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromUTF8String(3, text, c.Alternate));
    EXPECT_EQ(dictionary.Translation(dictionary.FindDictionaryKey("Abbrechen")), c.Abbrechen) << c.Alternate;
    EXPECT_EQ(dictionary.Translation(dictionary.FindDictionaryKey("Datei")), "Fichier") << c.Alternate;
    EXPECT_EQ(dictionary.Translation(dictionary.FindDictionaryKey("Ja")), c.Ja) << c.Alternate;
  }
}

TEST_F(DictionaryFormat, TheLastLanguageServesAsAlternate) {
  // Only a number beyond the language count is dropped; the last language itself fills another one's gaps.
  const QByteArray text =
      MakeDictionaryText({"Deutsch", "English", "Francais"}, {{"Abbrechen", {"-#uq#-", "", "Annuler"}}});
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(2, text, 3));
  EXPECT_EQ(dictionary.Translation(dictionary.FindDictionaryKey("Abbrechen")), "Annuler");
}

TEST_F(DictionaryFormat, UnescapesKeysAndCells) {
  const QByteArray text = MakeDictionaryText(
      {"English"}, {{R"(a\\nb)", {R"(x\\\\y)"}}, {R"(Zeile\nzwei\tTab)", {R"(Line\ntwo)"}}});
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(1, text, -1));
  const int32_t first = dictionary.FindDictionaryKey("a\\\nb");
  ASSERT_GE(first, 0) << "a, one backslash, a line feed and b";
  EXPECT_EQ(dictionary.Translation(first), R"(x\y)") << "four backslashes become one";
  const int32_t second = dictionary.FindDictionaryKey("Zeile\nzwei\tTab");
  ASSERT_GE(second, 0);
  EXPECT_EQ(dictionary.Translation(second), "Line\ntwo");
}

TEST_F(DictionaryFormat, FindsEveryKeyByBinarySearch) {
  std::vector<dicttest::TEntry> entries;
  for (const char *key :
       {"%1 Datei", "Abbrechen", "Datei", "Ende", "Ja", "Nein", "OK", "Zur(ue)ck", "a", "z"})
    entries.push_back({key, {QStringLiteral("T:") + key}});
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(1, MakeDictionaryText({"Deutsch"}, entries), -1));
  for (const auto &entry : entries) {
    const int32_t index = dictionary.FindDictionaryKey(entry.Key);
    ASSERT_GE(index, 0) << entry.Key.toStdString();
    EXPECT_EQ(dictionary.Key(index), entry.Key);
  }
  for (const char *absent : {"", "!", "B", "Datei ", "Zz", "b", "{"})
    EXPECT_EQ(dictionary.FindDictionaryKey(absent), -1) << absent;
}

TEST_F(DictionaryFormat, ValidatesFlagBitmaps) {
  const QByteArray bitmap = dictbuild::MakeFlagBitmap(1);
  ASSERT_EQ(bitmap.size(), 582);
  QByteArray wide = bitmap;
  wide[19] = 0x20;  // width 16 + 8192
  QByteArray offsetOutside = bitmap;
  offsetOutside[11] = 0x10;  // pixel data at 4096 + 54
  QByteArray fourBitsNoPalette = bitmap;
  fourBitsNoPalette[28] = 4;
  QByteArray bitFieldsNoMasks = bitmap;
  bitFieldsNoMasks[28] = 16;
  bitFieldsNoMasks[30] = 3;
  struct TCase {
    const char *Why;
    QString Line;
    bool HasFlag;
  };
  const TCase cases[] = {
      {"a 16 x 11 bitmap of 1,746 digits", EncodeFlagLine(bitmap), true},
      {"1,747 digits: the last one is ignored", EncodeFlagLine(bitmap) + "7", true},
      {"an empty flag line", "", false},
      {"a triplet that is not digits", EncodeFlagLine(bitmap).replace(600, 3, "0x1"), false},
      {"a cut bitmap", EncodeFlagLine(bitmap.left(300)), false},
      {"only the file header", EncodeFlagLine(bitmap.left(14)), false},
      {"a width the bytes cannot hold", EncodeFlagLine(wide), false},
      {"pixel data outside the bytes", EncodeFlagLine(offsetOutside), false},
      {"a palette that is not there", EncodeFlagLine(fourBitsNoPalette), false},
      {"colour masks that are not there", EncodeFlagLine(bitFieldsNoMasks), false},
      {"no BM header", EncodeFlagLine("XY" + bitmap.mid(2)), false},
  };
  for (const TCase &c : cases) {
    TuqDictionary dictionary;
    ASSERT_TRUE(
        dictionary.InitFromUTF8String(1,
                                      MakeDictionaryText({"Deutsch", "English"}, {{"Ja", {"-#uq#-", "Yes"}}},
                                                         {c.Line, EncodeFlagLine(bitmap)}),
                                      -1))
        << c.Why;
    EXPECT_EQ(dictionary.LanguageFlag(1) != nullptr, c.HasFlag) << c.Why;
    ASSERT_NE(dictionary.LanguageFlag(2), nullptr) << c.Why << ": the next language keeps its flag";
    if (c.HasFlag) {
      EXPECT_EQ(dictionary.LanguageFlag(1)->size(), QSize(16, 11)) << c.Why;
    }
  }
  // A flag not yet asked for goes with its load: a text without flag lines leaves none.
  TuqDictionary reloaded;
  ASSERT_TRUE(
      reloaded.InitFromUTF8String(1,
                                  MakeDictionaryText({"Deutsch", "English"}, {{"Ja", {"-#uq#-", "Yes"}}},
                                                     {EncodeFlagLine(bitmap), EncodeFlagLine(bitmap)}),
                                  -1));
  ASSERT_TRUE(reloaded.InitFromUTF8String(1, "uqDictionary\n4\n2\nDeutsch\nEnglish\nCaption;\n0\n", -1));
  EXPECT_EQ(reloaded.LanguageFlag(1), nullptr);
  TuqDictionary dictionary;
  for (const int32_t slot : {-1, 0, 3, 100, 101, 1000})
    EXPECT_EQ(dictionary.LanguageFlag(slot), nullptr) << slot;
}

TEST_F(DictionaryFormat, EveryLoadStartsEmpty) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(2, JoinLines(Good), -1));
  ASSERT_EQ(dictionary.Size(), 2);
  QStringList broken = Good;
  broken << "Extra";
  EXPECT_FALSE(dictionary.InitFromUTF8String(1, JoinLines(broken), -1));
  EXPECT_EQ(dictionary.Size(), 0);
  EXPECT_EQ(dictionary.FindDictionaryKey("Abbrechen"), -1);
  EXPECT_EQ(dictionary.Language(), 1) << "the language was already set when the line total was checked";
  EXPECT_FALSE(dictionary.InitFromUTF8String(1, "nonsense\n\n\n\n", -1));
  EXPECT_EQ(dictionary.Language(), 1) << "a rejected magic leaves the language as it was";
  EXPECT_EQ(dictionary.LanguageNames(), nullptr);
  EXPECT_EQ(dictionary.TransProp(), nullptr);
}

TEST_F(DictionaryFormat, AsksThePickerForANegativeLanguage) {
  const QByteArray text = JoinLines(Good);
  {
    TuqDictionary dictionary;
    EXPECT_FALSE(dictionary.InitFromUTF8String(-1, text, -1)) << "no picker: nobody chose";
    EXPECT_EQ(dictionary.Language(), -1);
  }
  QStringList shown;
  int32_t answer = 2;
  SetDictionaryLanguagePicker([&](const QStringList &names, const TuqDictionary &, TuqUntransModi &mode) {
    shown = names;
    mode = uqTMAllUp;
    return answer;
  });
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(-1, text, -1));
  EXPECT_EQ(shown, QStringList({"Deutsch - German", "English"}));
  EXPECT_EQ(dictionary.Language(), 2);
  EXPECT_EQ(dictionary.Untranslated(), uqTMAllUp);
  answer = -1;
  dictionary.SetUntranslated(uqTMUseNative);
  EXPECT_FALSE(dictionary.InitFromUTF8String(-1, text, -1)) << "cancelled";
  EXPECT_EQ(dictionary.Untranslated(), uqTMUseNative) << "a cancelled picker keeps the mode";
}

TEST_F(DictionaryFormat, TakesAtMost26Idioms) {
  TuqDictionary dictionary;
  QStringList idioms;
  for (int i = 0; i < 26; ++i) idioms << QString::number(i);
  dictionary.SetMergeStringsAZ(idioms);
  EXPECT_EQ(dictionary.MergeStringsAZ(), idioms);
  EXPECT_TRUE(Messages.isEmpty());
  dictionary.SetMergeStringsAZ(idioms + QStringList{"26"});
  EXPECT_EQ(Messages, QStringList{"uqDictionary: Only 26 Idioms supported"});
  EXPECT_EQ(dictionary.MergeStringsAZ(), idioms);
}

TEST_F(DictionaryFormat, TheFirstDictionaryIsTheGlobalOne) {
  ASSERT_EQ(GetGlobalDictionary(), nullptr);
  auto first = std::make_unique<TuqDictionary>();
  EXPECT_EQ(GetGlobalDictionary(), first.get());
  auto second = std::make_unique<TuqDictionary>();
  EXPECT_EQ(GetGlobalDictionary(), first.get());
  first.reset();
  EXPECT_EQ(GetGlobalDictionary(), nullptr) << "the second one is not promoted";
  second.reset();
  auto third = std::make_unique<TuqDictionary>();
  EXPECT_EQ(GetGlobalDictionary(), third.get());
}

TEST_F(DictionaryFormat, LoadsTheExternalFilePlainOrScrambled) {
  const QString folder = testsupport::MakeTempFolder("uqd");
  const QString plain = folder + "/plain.uqd";
  const QString scrambled = folder + "/scrambled.uqd";
  testsupport::WriteFileBytes(plain, JoinLines(Good));
  testsupport::WriteFileBytes(scrambled, ScrambleDictionaryText(JoinLines(Good)));
  for (const QString &file : {plain, scrambled}) {
    TuqDictionary dictionary;
    dictionary.SetDictionaryName(" \t" + file + " \r\n");
    EXPECT_EQ(dictionary.DictionaryName(), file);
    ASSERT_TRUE(dictionary.Init(2, -1)) << file.toStdString();
    EXPECT_EQ(dictionary.Size(), 2);
    EXPECT_EQ(dictionary.uqTrans("Datei"), "File");
  }
  TuqDictionary missing;
  missing.SetDictionaryName(folder + "/missing.uqd");
  EXPECT_TRUE(missing.Init(2, -1));
  EXPECT_EQ(missing.Size(), 0);
  TuqDictionary folderAsFile;
  folderAsFile.SetDictionaryName(folder);
  EXPECT_TRUE(folderAsFile.Init(2, -1)) << "an unreadable file gives an empty dictionary";
  EXPECT_EQ(folderAsFile.Size(), 0);
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(DictionaryFormat, LoadsTheEmbeddedText) {
  TuqDictionary dictionary;
  dictionary.SetEmbeddedDic(JoinLines(Good));
  ASSERT_TRUE(dictionary.InitEmbedded(2, -1));
  EXPECT_EQ(dictionary.uqTrans("Abbrechen"), "Cancel");
}

TEST_F(DictionaryFormat, AMissingResourceRaises) {
  TuqDictionary dictionary;
  EXPECT_THROW(dictionary.InitFromResource(1, "NO_SUCH_DICT", -1), EResNotFound);
}

}  // namespace
