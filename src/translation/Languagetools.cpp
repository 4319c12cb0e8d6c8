// The program's language numbers and the tables over them.
#include "translation/Languagetools.h"

namespace {

constexpr int32_t EnglishFlagIcon = 424;
const QString DefaultLoadCaption = QStringLiteral("Load dictionary...");

struct TLanguageRow {
  int32_t Id;
  int32_t FlagIcon;
  const char16_t *NativeName;   // null: none of its own
  const char16_t *LoadCaption;  // null: the English text
};

// Rows for the numbers 1..18, in number order.
constexpr TLanguageRow Languages[] = {
    {1, 423, u"Deutsch", u"Wörterbuch laden..."},
    {2, 424, u"English", u"Load dictionary..."},
    {3, 425, u"Русский", u"Загрузить Словарь..."},
    {4, 426, u"Español", u"Cargar Diccionario..."},
    {5, 427, u"Italiano", u"Caricare libreria..."},
    {6, 428, u"Français", u"Charger le dictionnaire..."},
    {7, 429, u"Čech", u"Načíst slovník..."},
    {8, 430, u"Magyar", u"Szótár betöltése..."},
    {9, 651, u"Polski", u"Załaduj słownik..."},
    {10, 850, u"Português", u"Dicionário de carga..."},
    {11, 906, u"Norsk", u"Last inn ordbok..."},
    {12, 432, u"Slovenčina", u"Načítať slovník..."},
    {13, 686, u"日本語", nullptr},
    {14, 902, u"Svenska", u"Ladda ordlista..."},
    {15, 890, u"Dansk", u"Indlæs ordbog..."},
    {16, 431, u"한국어", nullptr},
    {17, 433, nullptr, nullptr},
    {18, -1, nullptr, nullptr},
};

const TLanguageRow *FindLanguage(int32_t id) {
  for (const TLanguageRow &row : Languages)
    if (row.Id == id) return &row;
  return nullptr;
}

// Searched in this order; the stems "Hungari" and "Chines" also match "Hungarian" and "Chinese".
struct TSearchedName {
  const char16_t *Name;
  int32_t Id;
};
constexpr TSearchedName SearchedNames[] = {
    {u"Native", 0},      {u"German", 1},   {u"English", 2},    {u"Russian", 3}, {u"Italian", 5},
    {u"Spanish", 4},     {u"French", 6},   {u"Hungari", 8},    {u"Czech", 7},   {u"Slovak", 12},
    {u"Korean", 16},     {u"Chines", 17},  {u"Turkish", 18},   {u"Polish", 9},  {u"Japanese", 13},
    {u"Portuguese", 10}, {u"Swedish", 14}, {u"Norwegian", 11}, {u"Dansk", 15},
};

}  // namespace

int32_t LanguageNameToId(const QString &name) {
  for (const TSearchedName &searched : SearchedNames)
    if (name.contains(QString::fromUtf16(searched.Name), Qt::CaseSensitive)) return searched.Id;
  return 2;
}

int32_t LanguageIdToFlagIconIndex(int32_t id) {
  const TLanguageRow *row = FindLanguage(id);
  return row ? row->FlagIcon : EnglishFlagIcon;
}

QString LanguageIdToNativeName(int32_t id) {
  const TLanguageRow *row = FindLanguage(id);
  if (row && row->NativeName) return QString::fromUtf16(row->NativeName);
  return QStringLiteral("<n/a> (Language-ID: %1)").arg(id);
}

QString GetLoadDictionaryCaption(int32_t id) {
  const TLanguageRow *row = FindLanguage(id);
  if (row && row->LoadCaption) return QString::fromUtf16(row->LoadCaption);
  return DefaultLoadCaption;
}
