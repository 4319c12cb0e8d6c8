// The application dictionary start-up and the wiring of translation into the program.
#include "translation/QVDictionary.h"

#include "vcldb/DBGrids.h"

#include <QDebug>
#include <QTextStream>

#include <array>
#include <cstdio>

#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "Tools/IniTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "frames/QVImagesModule.h"
#include "frames/QVInputQueryForm.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "translation/Languagetools.h"
#include "translation/QtButtonTexts.h"
#include "translation/uqSelLangForm.h"
#include "translation/uqTranslater.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

bool IsOneOf(const QString &programName, std::initializer_list<const char *> names) {
  for (const char *name : names) {
    if (programName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool ReadsNoLocalSettings(const QString &program) {
  return IsOneOf(program, {"ZeltClientSetup", "ZeltDBServer", "ZeltJobManager", "ZeltJobServer", "ZeltConfig",
                           "ZeltCDMenu", "ZeltUpdate"});
}
bool IsServerProgram(const QString &program) {
  return IsOneOf(program, {"ZeltDBServer", "ZeltConfig"});
}
bool AlwaysReadsLanguageSwitch(const QString &program) {
  return IsOneOf(program, {"ZeltJobServer", "Bramlind"});
}
bool ShowsNoBusyText(const QString &program) {
  return IsOneOf(program, {"ZeltClientSetup", "ZeltJobManager", "ZeltJobServer", "ZeltCDMenu"});
}

QString ProductCaption() {
  return QStringLiteral("Bramlind") + QChar(0x00B3) + QChar(0x2122);
}

TLanguageChoiceBackend *&ChoiceBackend() {
  static TLanguageChoiceBackend *backend = nullptr;
  return backend;
}

TStartupBusyWindow &BusyWindow() {
  static TStartupBusyWindow window;
  return window;
}

// Shows the busy text on request and always closes the busy window when the start-up step ends.
class TBusyTextScope {
 public:
  TBusyTextScope() = default;
  ~TBusyTextScope() { KTTools::CallHook(BusyWindow().Close, QStringLiteral("SetStartupBusyWindow: Close")); }
  TBusyTextScope(const TBusyTextScope &) = delete;
  TBusyTextScope &operator=(const TBusyTextScope &) = delete;
  void Show(const QString &text) {
    KTTools::CallHook(BusyWindow().Show, QStringLiteral("SetStartupBusyWindow: Show"), text);
    FShown = true;
  }
  // Hides a busy text that shows, before a window the user works in.
  void StepAside() {
    if (FShown && BusyWindow().Close) BusyWindow().Close();
    FShown = false;
  }

 private:
  bool FShown = false;
};

// The language from the machine-wide registry key; -1 when the key or the value is missing, or the value
// is not a number.
int32_t ReadRegistryLanguage() {
  try {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(ZeltRegistryKey) || !registry.ValueExists(QStringLiteral("Language"))) {
      return -1;
    }
    return registry.ReadInteger(QStringLiteral("Language"));
  } catch (const Exception &) {
    return -1;
  }
}

bool gHooksInstalled = false;

}  // namespace

bool TVclLanguageChoiceBackend::Execute(const QString &caption, TLanguageChoiceList &items) {
  if (!HasDisplay()) {
    QString rows;
    QString chosen;
    for (const TLanguageChoiceItem &item : items) {
      rows += QStringLiteral("  ") + item.Caption + QLatin1Char('\n');
      if (chosen.isEmpty() && item.Selected) chosen = item.Caption;
    }
    QTextStream(stderr) << "[language chooser] " << caption << '\n' << rows << "  -> " << chosen << '\n';
    return true;
  }
  return ChooseLanguageInDialog(caption, items);
}

bool ChooseLanguageInDialog(const QString &caption, TLanguageChoiceList &items) {
  ZeltInput::TQueryPickList list;
  list.MultiSelect = false;
  list.IconSize = ScaleValue(24);
  list.ItemHeight = list.IconSize;
  list.VisibleRows = int32_t(items.size());
  for (const TLanguageChoiceItem &row : items) {
    auto *item = new ZeltInput::TQueryPickListItem(&list);
    item->Caption = row.Caption;
    item->Selected = row.Selected;
    item->IconIndex = row.IconIndex;
    item->Icon = row.Icon;
    item->Id = row.Id;
    list.Add(item);
  }
  if (!ZeltInput::QueryChoiceList(caption, QString(), &list, QString())) return false;
  for (size_t i = 0; i < items.size(); ++i) items[i].Selected = list.GetItem(int32_t(i))->Selected;
  return true;
}

bool TScriptedLanguageChoiceBackend::Execute(const QString &caption, TLanguageChoiceList &items) {
  FRequests.push_back({caption, items});
  if (FNextAnswer >= FAnswers.size()) return true;
  const TAnswer answer = FAnswers[FNextAnswer++];
  if (answer.Row != -1) {
    for (size_t i = 0; i < items.size(); ++i) items[i].Selected = int(i) == answer.Row;
  }
  return answer.Ok;
}

TLanguageChoiceBackend *SetLanguageChoiceBackend(TLanguageChoiceBackend *backend) {
  TLanguageChoiceBackend *previous = ChoiceBackend();
  ChoiceBackend() = backend;
  return previous;
}

TLanguageChoiceBackend &GetLanguageChoiceBackend() {
  static TVclLanguageChoiceBackend vcl;
  return ChoiceBackend() ? *ChoiceBackend() : vcl;
}

void SetStartupBusyWindow(TStartupBusyWindow window) {
  BusyWindow() = std::move(window);
}

TLanguageChoiceItem &AddLanguageItem(TLanguageChoiceList &list, const QString &caption, bool selected,
                                     int32_t iconIndex, int32_t id) {
  ZeltIconFactory::TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  list.push_back({caption, selected, iconIndex, library ? library->FindByIndex(iconIndex) : nullptr, id});
  return list.back();
}

TLanguageChoiceList MakeStartupLanguageList() {
  static const std::array<const char *, 11> kNames = {"German",  "English",    "Russian",  "Spanish",
                                                      "Italian", "French",     "Czech",    "Hungari",
                                                      "Polish",  "Portuguese", "Norwegian"};
  TLanguageChoiceList list;
  for (size_t i = 0; i < kNames.size(); ++i) {
    const QString name = QLatin1String(kNames[i]);
    const int32_t id = LanguageNameToId(name);
    const QString caption = id == 2 ? name : LanguageIdToNativeName(id) + QStringLiteral(" - ") + name;
    AddLanguageItem(list, caption, i == 0, LanguageIdToFlagIconIndex(id), id);
  }
  return list;
}

QString GetFamilyProgramTitle(const QString &programName, const QString &productCaption) {
  const QString prefix = productCaption + QStringLiteral(" - ");
  struct TTitle {
    const char *program;
    bool prefixed;
    bool translated;
    const char *text;
  };
  static const TTitle kTitles[] = {
      {"ZeltAdmin", true, true, "Anwenderverwaltung"},
      {"ZeltCaseStudyReport", true, false, "Case Study Report"},
      {"ZeltCDMenu", false, true, "%B - Installationsmen(ue)"},
      {"Bramlind", false, false, nullptr},
      {"ZeltClientSetup", true, true, "Client Setup"},
      {"ZeltClientUninstall", false, true, "%B Client Uninstall"},
      {"ZeltClientUpdate", true, true, "Client Update"},
      {"ZeltConfig", true, true, "Server Configuration"},
      {"ZeltIPCManager", true, false, "IPC Manager"},
      {"ZeltJobManager", true, false, "Job Manager"},
      {"ZeltJobServer", true, false, "Job Server"},
      {"ZeltPrePrint", true, true, "Druckvorverarbeitung"},
      {"ZeltQuery", true, true, "Datenabfrage"},
      {"ZeltReport", true, true, "Report"},
      {"ZeltDBServer", false, true, "%B - Datenbankserver"},
      {"ZeltServerLookup", true, true, "smLookupCaption"},
      {"ZeltStat", true, true, "Statistik"},
      {"ZeltSync", true, true, "Synchronisierung"},
      {"ZeltClipboard", true, true, "Zwischenablage"},
      {"ZeltContainer", true, true, "Container"},
      {"ZeltExam", true, false, "Release Test"},
      {"ZeltIcon", true, false, "Icon Library"},
      {"ZeltPlumetHelper", true, false, "Plumet Automation Processor"},
      {"ZeltPatch", true, true, "Patch"},
      {"ZeltRelabelPatients", true, false, "Relabel Patients"},
      {"ZeltTransfer", true, true, "Transfer"},
      {"ZeltView", true, true, "~Bildbetrachter"},
  };
  for (const TTitle &entry : kTitles) {
    if (programName.compare(QLatin1String(entry.program), Qt::CaseInsensitive) != 0) continue;
    if (!entry.text) return productCaption;
    const QString text = QLatin1String(entry.text);
    return (entry.prefixed ? prefix : QString()) + (entry.translated ? TranslateText(text) : text);
  }
  return QString(programName).replace(QStringLiteral("%C"), ZeltFamilyWord);
}

TLanguageSwitch ReadLanguageSwitch() {
  const QString name = QStringLiteral("-LANG");
  TLanguageSwitch languageSwitch;
  languageSwitch.Given = KTTools::HasCommandLineSwitch(name);
  if (languageSwitch.Given) languageSwitch.Value = KTTools::GetCommandLineValue(name, true);
  return languageSwitch;
}

bool TLanguageSwitch::Asks() const {
  return Value.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
}

bool TLanguageSwitch::Number(int32_t &number) const {
  return TryStrToInt(Value, number);
}

int32_t TLanguageSwitch::LanguageWithoutChoice() const {
  if (!Given || Asks()) return -1;
  int32_t number = -1;
  if (!Number(number) || number < 0) return 2;
  return number == 0 ? -1 : number;
}

bool InitAppDictionary(TZeltDictionary *holder, const QString &dictionaryName, int32_t language) {
  if (!holder) return false;
  InstallTranslationHooks();
  TBusyTextScope busy;

  const QString programName = KTTools::GetExeBaseName();
  const QString programFolder = KTTools::GetExeFolder();
  QString title = programName;
  int32_t untranslatedMode = 0;
  int32_t alternateLanguage = 2;

  if (!ReadsNoLocalSettings(programName)) {
    const std::unique_ptr<TIniFile> ini(GetLIni());
    if (ini) {
      untranslatedMode =
          IniTools::IniReadInteger(ini.get(), QStringLiteral("Develop"), QStringLiteral("LangMode"), 0);
      language =
          IniTools::IniReadInteger(ini.get(), QStringLiteral("System"), QStringLiteral("Language"), -1);
      alternateLanguage =
          IniTools::IniReadInteger(ini.get(), QStringLiteral("System"), QStringLiteral("Language2nd"), 2);
    }
    if (language < 0) language = ReadRegistryLanguage();
  }
  if (IsServerProgram(programName)) {
    KTTools::TScopedIniFile ini(programFolder + QStringLiteral("ZeltDBServer.ini"));
    language = ini->ReadInteger(QStringLiteral("System"), QStringLiteral("ServerLanguage"), 2);
  }
  const QString dictionaryFile =
      dictionaryName.isEmpty() ? programFolder + QStringLiteral("ZeltDict.uqd") : dictionaryName;

  const TLanguageSwitch languageSwitch = ReadLanguageSwitch();
  if ((language < 0 || AlwaysReadsLanguageSwitch(programName)) && languageSwitch.Given) {
    int32_t number = -1;
    language = languageSwitch.Number(number) ? number : -1;
  }
  const bool asksForLanguage = languageSwitch.Given && languageSwitch.Asks();
  if (languageSwitch.Given || !ShowsNoBusyText(programName)) {
    if (language < 0) language = 2;
    // A language known now is read while the busy window comes up (the first text on it waits for the
    // display); the load below takes that read.
    if (language > 0 && !asksForLanguage)
      StartDictionaryResourceReadAhead(language, ZeltDictionaryResource, alternateLanguage);
    busy.Show(GetLoadDictionaryCaption(language));
  }

  // A new dictionary is the global one only while no other exists: the old one goes first.
  holder->FDictionary.reset();
  holder->FDictionary = std::make_unique<TuqDictionary>(nullptr);
  TuqDictionary &dictionary = *holder->FDictionary;
  dictionary.SetDictionaryName(dictionaryFile);
  dictionary.SetUntranslated(TuqUntransModi(uint8_t(untranslatedMode)));

  const QString productCaption = ProductCaption();
  QString version = KTTools::GetFileVersionText(QString(), false);
  if (KTTools::IsPreReleaseBuild(QString())) version += QStringLiteral(" TEST");
  KTTools::TScopedIniFile revision(programFolder + QStringLiteral("Revision.cfg"));
  dictionary.SetMergeStringsAZ({
      QString(programName).replace(QStringLiteral("%C"), ZeltFamilyWord),
      productCaption,
      ZeltFamilyWord,
      version,
      KTTools::GetFileVersionText(QString(), true),
      QString::fromLatin1(__DATE__).right(4),
      revision->ReadString(QStringLiteral("Info"), QStringLiteral("Version"), QStringLiteral("?.?.? (?\?)")),
      QStringLiteral("Bramlind3TM"),
      productCaption,
  });

  if (asksForLanguage) language = -1;

  bool cancelled = false;
  if (language <= 0) {
    // The busy window stays above every window: it steps aside while the user chooses.
    busy.StepAside();
    TLanguageChoiceList languages = MakeStartupLanguageList();
    {
      // The image module exists while the chooser is open. One made here goes again (and clears its
      // global) when the step ends; one the program made before stays, as its users still hold its lists.
      const bool moduleExisted = modQVImages != nullptr;
      KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false);
      KTTools::TScopedPointerRef<TmodQVImages> module(moduleExisted ? nullptr : &modQVImages);
      cancelled = !GetLanguageChoiceBackend().Execute(productCaption, languages);
    }
    language = alternateLanguage;
    for (const TLanguageChoiceItem &item : languages) {
      if (item.Selected) {
        language = item.Id;
        break;
      }
    }
  }

  bool result = false;
  if (!cancelled) {
    bool damaged = false;
    try {
      result = dictionary.InitFromResource(language, ZeltDictionaryResource, alternateLanguage);
      damaged = !result && dictionary.Damaged();
    } catch (const EReadError &) {
      damaged = true;
    }
    // A built-in dictionary that is there but does not load is damaged; "not found" would mislead.
    if (damaged)
      ShowDictionaryMessage(TranslateText(
          QStringLiteral("Das eingebaute W(oe)rterbuch %1 ist besch(ae)digt."), ZeltDictionaryResource));
  }
  if (result) {
    title = GetFamilyProgramTitle(programName, productCaption);
    // Qt's standard dialogs (the folder picker) speak the chosen language too.
    InstallQtTranslation(dictionary.Language());
  }
  SetApplicationTitle(holder, title);
  return result;
}

void SetApplicationTitle(TZeltDictionary *holder, const QString &title) {
  TuqDictionary *dictionary = holder ? holder->FDictionary.get() : nullptr;
  QStringList idioms = dictionary ? dictionary->MergeStringsAZ() : QStringList();
  // One pass per idiom: an idiom that holds its own placeholder must not make this loop for ever.
  QString text = title;
  for (qsizetype i = 0; i < idioms.size(); ++i) {
    text.replace(QLatin1Char('%') + QChar(u'A' + char16_t(i)), idioms[i]);
  }
  if (Application) Application->SetTitle(text);
  if (dictionary && !idioms.isEmpty()) {
    idioms[0] = text;
    dictionary->SetMergeStringsAZ(idioms);
  }
  MessageTools::MessageBoxCaption = text;
}

TZeltDictionary::TZeltDictionary(bool init) : FSelf(this) {
  if (init) InitAppDictionary(this, QString(), -1);
}

TZeltDictionary::~TZeltDictionary() {
  FDictionary.reset();
  RemoveTranslationHooks();
}

void InstallTranslationHooks() {
  if (gHooksInstalled) return;
  gHooksInstalled = true;
  TTranslaterFormAccess access;
  // Forms and data modules carry translators that translate when their owner is created.
  access.IsForm = [](TComponent *component) {
    return dynamic_cast<TCustomForm *>(component) || dynamic_cast<TDataModule *>(component);
  };
  access.GetOnCreate = [](TComponent *component) -> TFormCreateEvent {
    if (auto *form = dynamic_cast<TCustomForm *>(component)) return form->OnCreate;
    if (auto *module = dynamic_cast<TDataModule *>(component)) return module->OnCreate;
    return {};
  };
  access.SetOnCreate = [](TComponent *component, TFormCreateEvent handler) {
    if (auto *form = dynamic_cast<TCustomForm *>(component)) {
      form->OnCreate = std::move(handler);
    } else if (auto *module = dynamic_cast<TDataModule *>(component)) {
      module->OnCreate = std::move(handler);
    }
  };
  access.TranslateGridTitles = &TranslateColumnTitles;
  SetTranslaterFormAccess(std::move(access));
  SetDictionaryMessageProc(
      [](const QString &text) { MessageTools::ShowMessageBox(MessageTools::MB_OK, text); });
  MessageTools::SetTextTranslator([](const QString &text) { return TranslateText(text); });
  SetDictionaryLanguagePicker(&PickDictionaryLanguage);
  InstallQtButtonTranslation();
}

void RemoveTranslationHooks() {
  if (!gHooksInstalled) return;
  gHooksInstalled = false;
  SetTranslaterFormAccess({});
  SetDictionaryMessageProc(nullptr);
  MessageTools::SetTextTranslator(nullptr);
  SetDictionaryLanguagePicker(nullptr);
  RemoveQtButtonTranslation();
}
