// The program's entry: the same program runs as the launcher (help text, single-instance lock, language,
// elevated copy of itself, the closing question) and, started with "-SecondInstance", as the elevated copy
// that creates the set-up's forms and runs the wizard.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// The name of the launcher's single-instance lock.
inline const QString kSetupMutexName = QStringLiteral("{9F2556EB-51AF-4FBF-A584-F6292FA9674D}");
// The maker's support address named by the help text.
inline const QString kSupportMailAddress = QStringLiteral("support@tarvenic-devices.example");

// Replaceable steps of the start-up (tests): the application dictionary holder (it chooses the language
// and answers its number, negative when none was chosen; by default TZeltDictionary) and, in place of the
// set-up's data module (nxBaseDM, bound to SetupData()), another object that binds SetupData(). Each
// returns what it holds for the run.
struct TClientSetupStartup {
  std::function<std::shared_ptr<void>(int32_t &language)> CreateAppDictionary;
  std::function<std::shared_ptr<void>()> CreateDataModule;
};
TClientSetupStartup &ClientSetupStartup();

// The number of languages of the built-in dictionary ("-Lang=1" to "-Lang=11").
inline constexpr int kDictionaryLanguages = 11;
// True for a "-Lang=" number that names no language of the dictionary (below 0 or above its eleven); false
// when the switch is missing, names a language, is 0 or "X" (the chooser), or is no number (as "1e1" or
// "abc", which the start-up takes as English).
bool RefusesLanguageSwitch();
// The message that refuses such a number, in the current dictionary's language; empty when none is refused.
QString RefusedLanguageSwitch();
// The help text of "-?".
QString GetSetupHelpText();
// The elevated copy's parameters: "-SecondInstance", then every own parameter as one argument of its own,
// then "-Lang=" and the language number unless a parameter already begins with "-Lang=". A "-Lang=" parameter
// that does not name that number (one that made the launcher ask) names it instead.
QStringList BuildElevatedParameters(int32_t language);
// The elevated copy: creates, owned by the application, the wizard, the data module, the client update
// dialog, the image module and the busy window, runs the message loop and answers 0 when the set-up
// succeeded, else 1.
int RunElevatedStartup();
// Called by main before the application exists: a launcher whose command line alone decides its elevated
// copy's parameters (no help, a "-Lang=" language it takes without asking, none refused) and that gets its
// single-instance lock starts the copy at once, so that the copy's start runs beside the launcher's own.
// wWinMain then goes on with that lock and waits for that copy instead of starting one. Otherwise nothing
// happens here and wWinMain does it all.
void StartElevatedCopyAhead();
// Called by main before the application exists: the elevated copy ("-SecondInstance") runs as root, and
// pkexec gives it no session bus address. Left so, the application's start would ask the D-Bus library to
// launch a session bus for root on the person's display (a fork of the whole process beside its start, and
// a daemon that outlives the set-up where dbus-launch is installed), though the person's bus is never root's.
// The copy is told it has none instead ("disabled:", an address the library refuses at once); an address
// given to it is kept, and the launcher, which runs in the person's session, is left as it is.
void KeepElevatedCopyOffSessionBus();
// The entry: answers the process exit code.
int wWinMain();
