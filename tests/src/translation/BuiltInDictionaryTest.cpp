// The program's dictionary as the build compiled it in, and the writer of the build step read back by the
// dictionary component.
#include <QColor>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BuildDictionary/DictionaryBuild.h"
#include "Dictionary/uqDictionary.h"
#include "DictionaryFixtures.h"
#include "rtl/SysUtils.h"
#include "translation/Languagetools.h"

namespace {

const QString BuiltIn = QStringLiteral("ZELT_CLIENT_SETUP_DICT");

class BuiltInDictionary : public dicttest::TDictionaryTest {};

TEST_F(BuiltInDictionary, LoadsInEveryLanguage) {
  for (int32_t language = 0; language <= 11; ++language) {
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromResource(language, BuiltIn, 2)) << language;
    EXPECT_GT(dictionary.Size(), 0);
    ASSERT_NE(dictionary.LanguageNames(), nullptr);
    const QStringList names = *dictionary.LanguageNames();
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(dictionary.LanguageName(), language == 0 ? QStringLiteral("Native") : names[language - 1]);
    for (int32_t i = 1; i < dictionary.Size(); ++i)
      EXPECT_LT(CompareDictionaryKeys(dictionary.Key(i - 1), dictionary.Key(i)), 0) << "keys ascend at " << i;
    for (int32_t i = 0; i < dictionary.Size(); ++i)
      EXPECT_FALSE(dictionary.Translation(i).isEmpty())
          << dictionary.Key(i).toStdString() << " in " << language;
    EXPECT_FALSE(dictionary.uqTrans("Client Setup").isEmpty());
  }
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(BuiltInDictionary, NamesItsLanguagesWithFlags) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromResource(1, BuiltIn, 2));
  const QStringList names = *dictionary.LanguageNames();
  EXPECT_EQ(names[0], "Deutsch - German");
  EXPECT_EQ(names[1], "English");
  QList<QImage> flags;
  for (int32_t language = 1; language <= 11; ++language) {
    EXPECT_EQ(LanguageNameToId(names[language - 1]), language) << names[language - 1].toStdString();
    if (language > 2) {
      EXPECT_TRUE(names[language - 1].contains(" - ")) << names[language - 1].toStdString();
    }
    const QImage *flag = dictionary.LanguageFlag(language);
    ASSERT_NE(flag, nullptr) << language;
    EXPECT_EQ(flag->size(), QSize(16, 11));
    EXPECT_FALSE(flags.contains(*flag)) << "each flag differs from the others: " << language;
    flags << *flag;
  }
  EXPECT_EQ(QColor(flags[0].pixel(0, 0)), QColor(Qt::black)) << "Germany starts with black";
  EXPECT_EQ(QColor(flags[8].pixel(0, 0)), QColor(Qt::white)) << "Poland starts with white";
  EXPECT_EQ(dictionary.LanguageFlag(12), nullptr);
}

TEST_F(BuiltInDictionary, TranslatesTheSetupTexts) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromResource(1, BuiltIn, 2));
  EXPECT_EQ(
      TranslateText("QV#001%1%2", "/opt/a/b.so", "b.so"),
      QString::fromUtf8("Die Datei:\n\t'/opt/a/b.so'\nist veraltet, kann aber nicht überschrieben werden, da "
                        "ein Schreibschutz besteht.\n\nBitte beenden Sie alle Programme die 'b.so' verwenden "
                        "oder starten Sie Ihren Rechner neu."));
  EXPECT_EQ(TranslateText("Client Setup"), "Client Setup");
  ASSERT_TRUE(dictionary.InitFromResource(2, BuiltIn, 2));
  EXPECT_EQ(
      TranslateText("QV#001%1%2", "x", "y"),
      "The file:\n\t'x'\nis out of date but cannot be overwritten due to writing protection.\n\nPlease close "
      "all programs that use 'y' and restart your computer.");
  ASSERT_TRUE(dictionary.InitFromResource(3, BuiltIn, 2));
  EXPECT_EQ(TranslateText("Client Setup"), QString::fromUtf8("Установка клиента"));
}

TEST_F(BuiltInDictionary, TheWrittenTextReadsBack) {
  QStringList errors;
  const QByteArray source =
      "Zur(ue)ck\tBack\tНазад\tAtrás\tIndietro\tRetour\tZpět\tVissza\tWstecz\tVoltar\tTilbake\n"
      "Zeile\\nzwei\tLine\\ntwo\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\n"
      "Zeile zwei\tLine two\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\n";
  auto rows =
      dictbuild::MergeDictionaryRows(dictbuild::ReadDictionarySource("a.tsv", source, errors), errors);
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  const QByteArray text = dictbuild::WriteDictionaryText(rows);
  const QString expected[][2] = {
      {"Zur(ue)ck", "Zurück"}, {"Zeile\nzwei", "Zeile\nzwei"}, {"Zeile zwei", "Zeile zwei"}};
  for (int32_t language : {1, 2, 7}) {
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromUTF8String(language, text, -1)) << language;
    EXPECT_EQ(dictionary.Size(), 3);
    for (int32_t i = 1; i < dictionary.Size(); ++i)
      EXPECT_LT(CompareDictionaryKeys(dictionary.Key(i - 1), dictionary.Key(i)), 0)
          << "sorted by the read key";
    for (const auto &[key, german] : expected) {
      ASSERT_GE(dictionary.FindDictionaryKey(key), 0) << key.toStdString();
      if (language == 1) {
        EXPECT_EQ(dictionary.uqTrans(key), german);
      }
    }
    if (language == 7) {
      EXPECT_EQ(dictionary.uqTrans("Zur(ue)ck"), QString::fromUtf8("Zpět"));
    }
  }
}

// Everything a load leaves in the dictionary, the flags as decoded images.
struct TLoadState {
  bool Loaded = false;
  bool Damaged = false;
  int32_t Language = 0;
  QString Name;
  QStringList Names, Properties, Keys, Translations;
  QList<QImage> Flags;
  bool operator==(const TLoadState &) const = default;
};

TLoadState StateAfter(TuqDictionary &dictionary, bool loaded) {
  TLoadState state;
  state.Loaded = loaded;
  state.Damaged = dictionary.Damaged();
  state.Language = dictionary.Language();
  state.Name = dictionary.LanguageName();
  if (dictionary.LanguageNames()) state.Names = *dictionary.LanguageNames();
  if (dictionary.TransProp()) state.Properties = *dictionary.TransProp();
  for (int32_t i = 0; i < dictionary.Size(); ++i) {
    state.Keys << dictionary.Key(i);
    state.Translations << dictionary.Translation(i);
  }
  for (int32_t language = 1; language <= 12; ++language) {
    const QImage *flag = dictionary.LanguageFlag(language);
    state.Flags << (flag ? *flag : QImage());
  }
  return state;
}

TEST_F(BuiltInDictionary, ALoadReadAheadLeavesWhatTheLoadInPlaceLeaves) {
  // Three languages, the Spanish cell of "Abbrechen" empty.
  const QString gaps = QStringLiteral("TEST_GAPS_DICT");
  struct TCase {
    const char *Why;
    QString AheadResource;
    int32_t AheadLanguage, AheadAlternate;  // the read started ahead
    QString Resource;
    int32_t Language, Alternate;  // the load that follows
  } const cases[] = {
      {"German, English for empty cells", BuiltIn, 1, 2, BuiltIn, 1, 2},
      {"English without an alternate", BuiltIn, 2, -1, BuiltIn, 2, -1},
      {"the last language", BuiltIn, 11, 2, BuiltIn, 11, 2},
      {"the native texts", BuiltIn, 0, 2, BuiltIn, 0, 2},
      {"a language the dictionary does not have", BuiltIn, 12, 2, BuiltIn, 12, 2},
      {"read ahead for another language", BuiltIn, 3, 2, BuiltIn, 4, 2},
      {"an empty cell filled from the alternate", gaps, 3, 2, gaps, 3, 2},
      {"an empty cell left empty without an alternate", gaps, 3, -1, gaps, 3, -1},
      {"an alternate the dictionary does not have", gaps, 3, 4, gaps, 3, 4},
      {"read ahead with another alternate", gaps, 3, 2, gaps, 3, -1},
      {"read ahead of another dictionary", gaps, 3, 2, BuiltIn, 3, 2},
  };
  for (const TCase &c : cases) {
    // The load that follows, read in place, with a dictionary loaded before in each.
    TuqDictionary inPlace;
    ASSERT_TRUE(inPlace.InitFromResource(6, BuiltIn, 2));
    const bool loadedInPlace = inPlace.InitFromResource(c.Language, c.Resource, c.Alternate);
    const TLoadState expected = StateAfter(inPlace, loadedInPlace);
    EXPECT_GT(expected.Names.size(), 0) << c.Why;

    TuqDictionary ahead;
    ASSERT_TRUE(ahead.InitFromResource(6, BuiltIn, 2));
    StartDictionaryResourceReadAhead(c.AheadLanguage, c.AheadResource, c.AheadAlternate);
    const bool loaded = ahead.InitFromResource(c.Language, c.Resource, c.Alternate);
    EXPECT_TRUE(StateAfter(ahead, loaded) == expected) << c.Why;
    EXPECT_EQ(ahead.uqTrans("Abbrechen"), inPlace.uqTrans("Abbrechen")) << c.Why;
  }
  TuqDictionary spanish;
  ASSERT_TRUE(spanish.InitFromResource(3, gaps, 2));
  EXPECT_EQ(spanish.uqTrans("Abbrechen"), "Cancel") << "the fixture has the gap it is there for";
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(BuiltInDictionary, WhatAReadAheadRaisesOrSaysComesWhereTheLoadIsTaken) {
  std::vector<std::thread::id> sayers;
  SetDictionaryMessageProc([&](const QString &text) {
    Messages << text;
    sayers.push_back(std::this_thread::get_id());
  });
  TuqDictionary dictionary;
  StartDictionaryResourceReadAhead(1, "NO_SUCH_DICT", -1);
  EXPECT_THROW(dictionary.InitFromResource(1, "NO_SUCH_DICT", -1), EResNotFound);
  ASSERT_TRUE(dictionary.InitFromResource(2, BuiltIn, -1));

  // A text that is no dictionary: the message comes once, from the load on this thread, and the
  // dictionary is left as empty and damaged as a load in place leaves it.
  StartDictionaryResourceReadAhead(2, "TEST_NOT_A_DICT", -1);
  EXPECT_FALSE(dictionary.InitFromResource(2, "TEST_NOT_A_DICT", -1));
  EXPECT_EQ(Messages, QStringList{"Bad Dictionary"});
  EXPECT_EQ(sayers, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_TRUE(dictionary.Damaged());
  EXPECT_EQ(dictionary.Size(), 0);
  EXPECT_EQ(dictionary.LanguageNames(), nullptr);
  EXPECT_EQ(dictionary.Language(), 2) << "as in place, the language of the load before stays";

  // A read ahead that no load takes is harmless: the next load of another reads in place.
  StartDictionaryResourceReadAhead(3, BuiltIn, 2);
  ASSERT_TRUE(dictionary.InitFromResource(1, BuiltIn, 2));
  EXPECT_EQ(dictionary.Language(), 1);
  EXPECT_EQ(Messages.size(), 1);
}

}  // namespace
