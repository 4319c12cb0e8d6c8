// The language tables: name to number, flag icon, native name and load caption.
#include <gtest/gtest.h>

#include "DictionaryFixtures.h"
#include "translation/Languagetools.h"

namespace {

TEST(Languagetools, NameToIdSearchesInItsFixedOrder) {
  const std::pair<QString, int32_t> cases[] = {
      {"Deutsch - German", 1}, {"deutsch - german", 2},   {"Native", 0},      {"", 2},
      {"English", 2},          {"Hungarian", 8},          {"Chinese", 17},    {"Dansk", 15},
      {"Danish", 2},           {"Norsk - Norwegian", 11}, {"Portuguese", 10}, {"Japanese", 13},
      {"German English", 1},   {"Italian Spanish", 5},    {"Turkish", 18},    {"Slovak", 12},
  };
  for (const auto &[name, id] : cases) EXPECT_EQ(LanguageNameToId(name), id) << name.toStdString();
}

TEST(Languagetools, TablesOverTheNumbers) {
  struct TCase {
    int32_t Id;
    int32_t Flag;
    QString Native;
    QString Caption;
  };
  const TCase cases[] = {
      {0, 424, "<n/a> (Language-ID: 0)", "Load dictionary..."},
      {1, 423, "Deutsch", "Wörterbuch laden..."},
      {2, 424, "English", "Load dictionary..."},
      {3, 425, "Русский", "Загрузить Словарь..."},
      {7, 429, "Čech", "Načíst slovník..."},
      {9, 651, "Polski", "Załaduj słownik..."},
      {10, 850, "Português", "Dicionário de carga..."},
      {11, 906, "Norsk", "Last inn ordbok..."},
      {13, 686, "日本語", "Load dictionary..."},
      {15, 890, "Dansk", "Indlæs ordbog..."},
      {17, 433, "<n/a> (Language-ID: 17)", "Load dictionary..."},
      {18, -1, "<n/a> (Language-ID: 18)", "Load dictionary..."},
      {19, 424, "<n/a> (Language-ID: 19)", "Load dictionary..."},
      {-5, 424, "<n/a> (Language-ID: -5)", "Load dictionary..."},
  };
  for (const TCase &c : cases) {
    EXPECT_EQ(LanguageIdToFlagIconIndex(c.Id), c.Flag) << c.Id;
    EXPECT_EQ(LanguageIdToNativeName(c.Id), c.Native) << c.Id;
    EXPECT_EQ(GetLoadDictionaryCaption(c.Id), c.Caption) << c.Id;
  }
  EXPECT_FALSE(LanguageIdToNativeName(16).isEmpty());
}

}  // namespace
