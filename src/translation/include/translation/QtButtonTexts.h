// Qt's own dialog button texts in the program's language: a translator for Qt's standard button texts and
// a watcher that translates the buttons of every dialog button box when its dialog is shown. Both read the
// program's dictionary rows for the buttons, since Qt's translation files may not be installed.
#pragma once

#include <QString>

#include <cstdint>

// The translation of an English button text ("OK", "Cancel", "&Yes" ...; '&' is ignored) in the global
// dictionary's language; the empty text when it is not a known button text or no language is loaded.
QString TranslateButtonText(const QString &englishText);

// Installs (once) the translator on the application and the watcher on its dialogs; Remove takes both off,
// and Qt's own translations too.
void InstallQtButtonTranslation();
void RemoveQtButtonTranslation();

// Qt's own translations of its standard dialogs (the folder picker's labels, columns and menus) for the
// dictionary's language number, from Qt's translations folder; the button texts stay the dictionary's.
// English, and a language Qt ships no translation for, keep Qt's English texts. True when one was loaded.
bool InstallQtTranslation(int32_t language);
