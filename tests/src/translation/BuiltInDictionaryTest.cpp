// The program's dictionary as the build compiled it in, and the writer of the build step read back by the
// dictionary component.
#include <QColor>

#include <gtest/gtest.h>

#include "Dictionary/uqDictionary.h"
#include "DictionaryBuild.h"
#include "DictionaryFixtures.h"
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

}  // namespace
