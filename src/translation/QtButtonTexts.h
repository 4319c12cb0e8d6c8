// Qt's own dialog button texts in the program's language: a translator for Qt's standard button texts and
// a watcher that translates the buttons of every dialog button box when its dialog is shown. Both read the
// program's dictionary rows for the buttons, since Qt's translation files may not be installed.
#pragma once

#include <QString>

// The translation of an English button text ("OK", "Cancel", "&Yes" ...; '&' is ignored) in the global
// dictionary's language; the empty text when it is not a known button text or no language is loaded.
QString TranslateButtonText(const QString &englishText);

// Installs (once) the translator on the application and the watcher on its dialogs; Remove takes both off.
void InstallQtButtonTranslation();
void RemoveQtButtonTranslation();
