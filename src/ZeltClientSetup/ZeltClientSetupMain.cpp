// The program's entry: launcher and elevated copy.
#include "ZeltClientSetup/ZeltClientSetupMain.h"

#include <QPointer>

#include "Dictionary/uqDictionary.h"
#include "Forms/TopInfoForm.h"
#include "KTTools/KTToolsProcess.h"
#include "KTTools/KTToolsProgram.h"
#include "Tools/MessageTools.h"
#include "Tools/ProcessTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "ZeltClientSetup/QVClientSetupMainForm.h"
#include "ZeltClientSetup/QVClientUpdateForm.h"
#include "ZeltClientSetup/SetupDataModule.h"
#include "frames/QVImagesModule.h"
#include "os/Process.h"
#include "os/Registry.h"
#include "os/SingleInstance.h"
#include "rtl/SysUtils.h"
#include "rtl/WinError.h"
#include "translation/QVDictionary.h"
#include "vcl/Forms.h"

namespace {

constexpr int kShowNormal = 1;
constexpr int kShowCommand = 5;
constexpr int kNormalPriority = 1;

// Turns whatever was thrown into the application's standard exception box.
void ShowEscapedException() {
  try {
    throw;
  } catch (const Exception &e) {
    Application->ShowException(e);
  } catch (const std::exception &e) {
    Application->ShowException(Exception(QString::fromLocal8Bit(e.what())));
  } catch (...) {
    Application->ShowException(Exception(QString()));
  }
}

// The application dictionary holder of the run; its start-up chooses and loads the language.
std::shared_ptr<void> CreateZeltDictionary(int32_t &language) {
  const auto holder = std::make_shared<TZeltDictionary>(true);
  language = holder->Dictionary() ? holder->Dictionary()->Language() : -1;
  return holder;
}

// What the launcher started before the application existed: its lock and its elevated copy.
struct TLauncherAhead {
  std::unique_ptr<TSingleInstanceLock> Lock;
  std::unique_ptr<ProcessTools::TElevatedShellStart> Copy;
};

TLauncherAhead &LauncherAhead() {
  static TLauncherAhead ahead;
  return ahead;
}

// Starts the elevated copy with the parameters built for the language, or waits for the one started ahead.
int RunLauncher(int32_t language, ProcessTools::TElevatedShellStart *startedAhead) {
  int exitCode = 0;
  const bool started = startedAhead ? startedAhead->Finish(&exitCode)
                                    : ProcessTools::RunShellProcess(KTTools::GetExeFileName(),
                                                                    BuildElevatedParameters(language),
                                                                    kShowNormal, -1, &exitCode, true);
  if (!started) {
    MessageTools::ShowMessageBox(
        MessageTools::MB_ICONERROR,
        TranslateText(QStringLiteral("Konnte Programm %1 nicht starten"), KTTools::GetExeBaseName()));
    // A refused or failed elevation leaves the workstation unset: that is a failure for the caller too.
    return 1;
  }
  if (exitCode != 0) {
    // A copy that a signal ended (killed, crashed) said nothing itself: the launcher says it.
    if (const int signal = SignalOfExitCode(exitCode); signal != 0) {
      const QString text = TranslateText(
          QStringLiteral("Die Einrichtung mit Administrator-Rechten wurde unerwartet beendet (Signal %1)."),
          SignalName(signal));
      KTTools::WriteProtocol(text);
      MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, text);
    }
    return exitCode;
  }

  const bool autoMode = KTTools::HasCommandLineSwitch(QStringLiteral("-Auto"));
  QString installPath;
  {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKeyReadOnly(QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind")))
      installPath = registry.ReadString(QStringLiteral("Install Path"));
  }
  if (installPath.isEmpty()) {
    KTTools::ReportUnexpectedErrorAt(QStringLiteral("InstallPath not found"), QStringLiteral("wWinMain"),
                                     "ZeltClientSetup", __DATE__, 123);
    return 1;
  }
  if (!autoMode &&
      MessageTools::ShowMessageBox(
          MessageTools::MB_YESNO | MessageTools::MB_ICONQUESTION,
          TranslateText(QStringLiteral(
              "Die Installation wurde erfolgreich beendet.\n\nSoll %B jetzt gestartet werden?"))) ==
          MessageTools::IDYES)
    KTTools::RunProcessAndWait(installPath + kProductProgram, QStringList(), kShowCommand, kNormalPriority, 0,
                               true);
  return 0;
}

}  // namespace

bool RefusesLanguageSwitch() {
  // "X" and 0 call the chooser; a value that is no number names no language at all: the start-up takes
  // English for it.
  const TLanguageSwitch languageSwitch = ReadLanguageSwitch();
  int32_t number = 0;
  if (!languageSwitch.Given || languageSwitch.Asks() || !languageSwitch.Number(number)) return false;
  return number < 0 || number > kDictionaryLanguages;
}

QString RefusedLanguageSwitch() {
  if (!RefusesLanguageSwitch()) return QString();
  return TranslateText(QStringLiteral("Der Parameter %1 hat den ung(ue)ltigen Wert '%2'."),
                       QStringLiteral("-Lang="), ReadLanguageSwitch().Value.trimmed()) +
         QStringLiteral("\n\n") +
         TranslateText(QStringLiteral("Erlaubt sind die Zahlen %1 bis %2."), QStringLiteral("1"),
                       QString::number(kDictionaryLanguages));
}

void StartElevatedCopyAhead() {
  if (KTTools::HasCommandLineSwitch(QStringLiteral("-SecondInstance")) ||
      KTTools::HasCommandLineSwitch(QStringLiteral("-?")) || RefusesLanguageSwitch())
    return;
  const int32_t language = ReadLanguageSwitch().LanguageWithoutChoice();
  if (language < 1) return;
  auto lock = std::make_unique<TSingleInstanceLock>(kSetupMutexName, TLockScope::User);
  // Another launcher runs (or the lock cannot be made): wWinMain tries again and says so.
  if (!lock->Acquired()) return;
  TLauncherAhead &ahead = LauncherAhead();
  ahead.Lock = std::move(lock);
  ahead.Copy = std::make_unique<ProcessTools::TElevatedShellStart>(
      KTTools::GetExeFileName(), BuildElevatedParameters(language), kShowNormal, -1);
}

void KeepElevatedCopyOffSessionBus() {
  const char *const address = "DBUS_SESSION_BUS_ADDRESS";
  if (!KTTools::HasCommandLineSwitch(QStringLiteral("-SecondInstance")) ||
      !qEnvironmentVariableIsEmpty(address))
    return;
  qputenv(address, QByteArrayLiteral("disabled:"));
}

TClientSetupStartup &ClientSetupStartup() {
  static TClientSetupStartup startup;
  return startup;
}

QString GetSetupHelpText() {
  return QStringLiteral(
             "Supported Command Line Parameters:\n\n"
             "\t-?          \tThis message\n"
             "\t-Auto     \tSilentMode\n"
             "\t-Lang=  \t# Language: GE=1 EN=2 RU=3 ES=4 IT=5 FR=6 CZ=7 HU=8\n"
             "\t-Server=\tServer Name [SERVER]@SERVER\n"
             "\t-Port=    \tOptional (Default 16300)\n"
             "\t-Path=    \tLocal destination path or 'DEFAULT'\n\n"
             "Questions?\n\t") +
         kSupportMailAddress + QStringLiteral("\nfor more information.");
}

QStringList BuildElevatedParameters(int32_t language) {
  const QString languageSwitch = QStringLiteral("-Lang=");
  const QString chosen = languageSwitch + QString::number(language);
  QStringList parameters{QStringLiteral("-SecondInstance")};
  for (const QString &parameter : KTTools::GetCommandLineArguments().mid(1)) {
    // A language switch that made the launcher ask ("X", 0, no number) names the chosen language instead,
    // so that the copy does not ask again.
    bool isNumber = false;
    const bool languageParameter = parameter.startsWith(languageSwitch, Qt::CaseInsensitive);
    const int given = parameter.mid(languageSwitch.size()).toInt(&isNumber);
    parameters << (languageParameter && (!isNumber || given != language) ? chosen : parameter);
  }
  if (!KTTools::HasCommandLineSwitch(languageSwitch)) parameters << chosen;
  return parameters;
}

int RunElevatedStartup() {
  QPointer<TfrmClientSetupMain> wizard = Application->CreateForm<TfrmClientSetupMain>();
  frmClientSetupMain = wizard.data();
  std::shared_ptr<void> dataModule;
  if (ClientSetupStartup().CreateDataModule)
    dataModule = ClientSetupStartup().CreateDataModule();
  else
    CreateSetupDataModule(Application);
  frmClientUpdate = Application->CreateForm<TfrmClientUpdate>();
  // The image module; the buttons of the forms made above take its pictures now.
  KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, true);
  // The busy window of this run replaces one made earlier; the data module's busy texts go to it.
  Form_TopInfo = Application->CreateForm<TForm_TopInfo>();
  Application->Run();
  return wizard && wizard->SetupSucceeded ? 0 : 1;
}

int wWinMain() {
  // Taken over from the start ahead, if one was made. Declared before everything else of the run, the copy
  // is waited for on every way out, after an exception's box too, and the lock is given up last.
  std::unique_ptr<TSingleInstanceLock> lock = std::move(LauncherAhead().Lock);
  const std::unique_ptr<ProcessTools::TElevatedShellStart> startedAhead = std::move(LauncherAhead().Copy);
  try {
    if (KTTools::HasCommandLineSwitch(QStringLiteral("-?"))) {
      MessageTools::ShowMessageBox(0, GetSetupHelpText());
      return 0;
    }
    // A language the dictionary does not have would end the run without a word once it fails to load. It
    // is said in English, the language the start-up takes for a value it cannot use.
    std::unique_ptr<TuqDictionary> english;
    if (RefusesLanguageSwitch()) {
      english = std::make_unique<TuqDictionary>(nullptr);
      english->InitFromResource(2, ZeltDictionaryResource, 1);
    }
    if (const QString refused = RefusedLanguageSwitch(); !refused.isEmpty()) {
      KTTools::ForceLocalTempPath();
      KTTools::WriteProtocol(refused);
      MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, refused);
      return 1;
    }
    const bool elevatedCopy = KTTools::HasCommandLineSwitch(QStringLiteral("-SecondInstance"));
    // The launcher's lock is its account's own: one set-up per user at a time, and no other account can
    // take it. The elevated copy's lock is the machine's, which only root can open: two accounts' set-ups
    // never change the install folder at once.
    if (!lock)
      lock = std::make_unique<TSingleInstanceLock>(kSetupMutexName,
                                                   elevatedCopy ? TLockScope::Machine : TLockScope::User);
    const bool anotherRuns = !lock->Acquired() && lock->Error() == ERROR_ALREADY_EXISTS;
    int32_t language = -1;
    const std::shared_ptr<void> dictionary = ClientSetupStartup().CreateAppDictionary
                                                 ? ClientSetupStartup().CreateAppDictionary(language)
                                                 : CreateZeltDictionary(language);
    if (anotherRuns) {
      // Said in the user's language, so the dictionary comes first.
      const QString text = TranslateText(QStringLiteral("Die Einrichtung l(ae)uft bereits."));
      // The launcher's first words may be these: the protocol file's folder may not be there yet.
      KTTools::ForceLocalTempPath();
      KTTools::WriteProtocol(text);
      MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, text);
      return 1;
    }
    if (language < 0) return 1;
    if (elevatedCopy) return RunElevatedStartup();
    return RunLauncher(language, startedAhead.get());
  } catch (...) {
    ShowEscapedException();
    return 1;
  }
}
