// The program's language numbers and the small tables over them: English name to number, and number to
// flag icon, native name and the "Load dictionary..." text shown while the dictionary loads.
#pragma once

#include <QString>

#include <cstdint>

// The number of an English language name, or of a combined name such as "Deutsch - German"; 2 (English)
// when the name contains none of the known names (case matters).
int32_t LanguageNameToId(const QString &name);
// The icon-library index of the language's flag; -1 when it has none.
int32_t LanguageIdToFlagIconIndex(int32_t id);
// The language's name in its own language.
QString LanguageIdToNativeName(int32_t id);
// The busy text shown while the dictionary of that language loads.
QString GetLoadDictionaryCaption(int32_t id);
