// The application dictionary start-up: where the language comes from, when the chooser asks, what the
// busy window shows, the idioms and the application title, in every language of the built-in dictionary.
#include <QDate>
#include <QFile>
#include <QPointer>

#include <memory>

#include "KTTools/KTToolsSystem.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "StartupFixture.h"
#include "ToolsGui/KTToolsScoped.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "translation/Languagetools.h"
#include "vcl/Forms.h"

namespace {

struct TLanguageSwitchCase {
  const char *name;
  QStringList parameters;
  int chooserRow;  // the row the user picks (-1: none), when the chooser is asked
  bool chooserOk;
  bool expectChooser;
  int expectedLanguage;  // the dictionary's language afterwards (-1: none loaded)
  int busyLanguage;      // the language whose busy text shows (-1: no busy text)
  bool readAhead;        // the dictionary is read while the busy text comes up: its language is known
};

class LanguageSwitchTest : public StartupTest, public ::testing::WithParamInterface<TLanguageSwitchCase> {};

TEST_P(LanguageSwitchTest, ChoosesTheLanguageOfTheSetup) {
  const TLanguageSwitchCase &c = GetParam();
  Chooser.QueueAnswer(c.chooserRow, c.chooserOk);
  Start(QStringLiteral("ZeltClientSetup"), c.parameters);

  EXPECT_EQ(Chooser.Requests().size(), c.expectChooser ? 1u : 0u);
  EXPECT_EQ(Language(), c.expectedLanguage);
  EXPECT_EQ(Result, c.expectedLanguage >= 0);
  if (c.busyLanguage >= 0) {
    EXPECT_EQ(BusyTexts, QStringList{GetLoadDictionaryCaption(c.busyLanguage)});
    EXPECT_EQ(ReadAheadWhileBusy, QList<bool>{c.readAhead});
  } else {
    EXPECT_TRUE(BusyTexts.isEmpty());
  }
  // A busy text steps aside while the chooser is open; the window is closed again at the end.
  EXPECT_EQ(BusyCloses, c.busyLanguage >= 0 && c.expectChooser ? 2 : 1);
  const QString title =
      Result ? ProductCaption() + QStringLiteral(" - ") + TranslateText(QStringLiteral("Client Setup"))
             : QStringLiteral("ZeltClientSetup");
  EXPECT_EQ(Application->Title(), title);
  EXPECT_EQ(MessageTools::MessageBoxCaption, title);
  EXPECT_FALSE(DictionaryResourceReadAheadStarted()) << "the load took what was read ahead";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, LanguageSwitchTest,
    ::testing::Values(
        TLanguageSwitchCase{"NoSwitchOkTakesGerman", {}, -1, true, true, 1, -1, false},
        TLanguageSwitchCase{"NoSwitchPickEnglish", {}, 1, true, true, 2, -1, false},
        TLanguageSwitchCase{"NoSwitchCancelled", {}, 3, false, true, -1, -1, false},
        TLanguageSwitchCase{"NumberAfterEquals", {QStringLiteral("-LANG=3")}, -1, true, false, 3, 3, true},
        TLanguageSwitchCase{
            "NumberWithoutEqualsAnyCase", {QStringLiteral("-lang3")}, -1, true, false, 3, 3, true},
        TLanguageSwitchCase{"MixedCaseSwitch",
                            {QStringLiteral("/x"), QStringLiteral("-Lang=6")},
                            -1,
                            true,
                            false,
                            6,
                            6,
                            true},
        TLanguageSwitchCase{"UpperXAsks", {QStringLiteral("-LANG=X")}, 5, true, true, 6, 2, false},
        TLanguageSwitchCase{"LowerXAsks", {QStringLiteral("-Lang=x")}, -1, true, true, 1, 2, false},
        TLanguageSwitchCase{"XCancelled", {QStringLiteral("-LANG=X")}, -1, false, true, -1, 2, false},
        TLanguageSwitchCase{"ZeroShowsBusyThenAsks", {QStringLiteral("-LANG=0")}, 8, true, true, 9, 0, false},
        TLanguageSwitchCase{
            "NotANumberIsEnglish", {QStringLiteral("-LANG=abc")}, -1, true, false, 2, 2, true},
        TLanguageSwitchCase{"EmptyValueIsEnglish", {QStringLiteral("-LANG=")}, -1, true, false, 2, 2, true},
        TLanguageSwitchCase{
            "NotInTheBuiltInDictionary", {QStringLiteral("-LANG=12")}, -1, true, false, -1, 12, true},
        TLanguageSwitchCase{
            "NegativeNumberIsEnglish", {QStringLiteral("-LANG=-4")}, -1, true, false, 2, 2, true}),
    [](const ::testing::TestParamInfo<TLanguageSwitchCase> &tested) {
      return std::string(tested.param.name);
    });

TEST_F(StartupTest, TheChooserOffersElevenLanguagesWithGermanPreselected) {
  Start(QStringLiteral("ZeltClientSetup"), {});
  ASSERT_EQ(Chooser.Requests().size(), 1u);
  const auto &request = Chooser.Requests().front();
  EXPECT_EQ(request.Caption, ProductCaption());
  const QStringList english = {"German", "English", "Russian", "Spanish",    "Italian",  "French",
                               "Czech",  "Hungari", "Polish",  "Portuguese", "Norwegian"};
  ASSERT_EQ(request.Items.size(), size_t(english.size()));
  for (int i = 0; i < english.size(); ++i) {
    const TLanguageChoiceItem &item = request.Items[size_t(i)];
    SCOPED_TRACE(english[i].toStdString());
    EXPECT_EQ(item.Id, i + 1);
    EXPECT_EQ(item.Selected, i == 0);
    EXPECT_EQ(item.IconIndex, LanguageIdToFlagIconIndex(i + 1));
    // The flag of the built-in icon library.
    ASSERT_NE(item.Icon, nullptr);
    EXPECT_EQ(item.Icon, SkinHandler->GetIconLibrary()->FindByIndex(item.IconIndex));
    EXPECT_EQ(item.Caption,
              i == 1 ? english[i] : LanguageIdToNativeName(i + 1) + QStringLiteral(" - ") + english[i]);
  }
  EXPECT_EQ(request.Items[0].Caption, QStringLiteral("Deutsch - German"));
}

// Notes the image module the chooser finds while it is open; answers OK or Cancel, or fails.
class TModuleWatchingChooser : public TLanguageChoiceBackend {
 public:
  enum TOutcome { Ok, Cancel, Raise };
  bool Execute(const QString &, TLanguageChoiceList &) override {
    SawModule = modQVImages != nullptr;
    Seen = modQVImages;
    ++Calls;
    if (Outcome == Raise) throw Exception(QStringLiteral("chooser failed"));
    return Outcome == Ok;
  }
  TOutcome Outcome = Ok;
  bool SawModule = false;
  QPointer<TmodQVImages> Seen;
  int Calls = 0;
};

// The chooser step makes the image module for the time the chooser is open and destroys it again however
// the step ends; a module the program made before is used and stays.
TEST_F(StartupTest, TheImageModuleExistsWhileTheChooserIsOpen) {
  TModuleWatchingChooser chooser;
  SetLanguageChoiceBackend(&chooser);
  ASSERT_EQ(modQVImages, nullptr);
  const struct {
    const char *name;
    TModuleWatchingChooser::TOutcome outcome;
  } cases[] = {{"ok", TModuleWatchingChooser::Ok},
               {"cancel", TModuleWatchingChooser::Cancel},
               {"failure", TModuleWatchingChooser::Raise}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    chooser.Outcome = c.outcome;
    if (c.outcome == TModuleWatchingChooser::Raise) {
      EXPECT_THROW(Start(QStringLiteral("ZeltClientSetup"), {}), Exception);
    } else {
      Start(QStringLiteral("ZeltClientSetup"), {});
      EXPECT_EQ(Result, c.outcome == TModuleWatchingChooser::Ok);
    }
    EXPECT_EQ(chooser.Calls, 1);
    chooser.Calls = 0;
    // It existed while the chooser ran, and afterwards it is destroyed, not only forgotten.
    EXPECT_TRUE(chooser.SawModule);
    EXPECT_EQ(modQVImages, nullptr);
    EXPECT_TRUE(chooser.Seen.isNull());
    chooser.SawModule = false;
  }

  // The language from the command line: no chooser, no module.
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-Lang=2")});
  EXPECT_EQ(chooser.Calls, 0);
  EXPECT_EQ(modQVImages, nullptr);

  // A module that exists already is the one the chooser sees, and it outlives the step.
  KTTools::TScopedPointerRef<TmodQVImages> own(&modQVImages);
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  TmodQVImages *const before = modQVImages;
  chooser.Outcome = TModuleWatchingChooser::Ok;
  Start(QStringLiteral("ZeltClientSetup"), {});
  EXPECT_EQ(chooser.Seen.data(), before);
  EXPECT_EQ(modQVImages, before);
}

// The built-in dictionary through the start-up in each of its languages: the title, idiom %A in later
// texts, the tool units' texts and the button rows.
TEST_F(StartupTest, LoadsTheBuiltInDictionaryInEveryLanguage) {
  struct TExpected {
    const char *clientSetup;
    const char *cancel;
  };
  const TExpected expected[] = {
      {"Client Setup", "Abbrechen"},       {"Client Setup", "Cancel"},
      {"Установка клиента", "Отмена"},     {"Instalación del cliente", "Cancelar"},
      {"Installazione client", "Annulla"}, {"Installation du client", "Annuler"},
      {"Instalace klienta", "Storno"},     {"Kliens telepítése", "Mégse"},
      {"Instalacja klienta", "Anuluj"},    {"Instalação do cliente", "Cancelar"},
      {"Klientoppsett", "Avbryt"},
  };
  for (int language = 1; language <= 11; ++language) {
    SCOPED_TRACE(language);
    const TExpected &e = expected[language - 1];
    Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=%1").arg(language)});
    ASSERT_TRUE(Result);
    EXPECT_EQ(Language(), language);
    const QString title = ProductCaption() + QStringLiteral(" - ") + QString::fromUtf8(e.clientSetup);
    EXPECT_EQ(Application->Title(), title);
    EXPECT_EQ(MessageTools::MessageBoxCaption, title);
    EXPECT_EQ(TranslateText(QStringLiteral("%A: %1"), QStringLiteral("x")), title + QStringLiteral(": x"));
    EXPECT_EQ(MessageTools::TranslateShownText(QStringLiteral("Client Setup")),
              QString::fromUtf8(e.clientSetup));
    EXPECT_EQ(TranslateText(QStringLiteral("QtButton#Cancel")), QString::fromUtf8(e.cancel));
  }
  EXPECT_TRUE(Chooser.Requests().empty());
}

TEST_F(StartupTest, FillsTheIdioms) {
  testsupport::WriteFileBytes(ProgramFolder + QStringLiteral("Revision.cfg"),
                              "[Info]\r\nVersion=3.1.4 (15)\r\n");
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=2")});
  ASSERT_TRUE(Result);
  const QStringList idioms = Holder->Dictionary()->MergeStringsAZ();
  ASSERT_EQ(idioms.size(), 9);
  EXPECT_EQ(idioms[0], Application->Title());
  EXPECT_EQ(idioms[1], ProductCaption());
  EXPECT_EQ(idioms[2], QStringLiteral("Zelt"));
  EXPECT_EQ(idioms[3], KTTools::GetFileVersionText(QString(), false));
  EXPECT_FALSE(idioms[3].isEmpty());
  EXPECT_EQ(idioms[4], KTTools::GetFileVersionText(QString(), true));
  EXPECT_EQ(idioms[5].size(), 4);
  EXPECT_GE(idioms[5].toInt(), 2024);
  EXPECT_EQ(idioms[6], QStringLiteral("3.1.4 (15)"));
  EXPECT_EQ(idioms[7], QStringLiteral("Bramlind3TM"));
  EXPECT_EQ(idioms[8], ProductCaption());
  EXPECT_EQ(TranslateText(QStringLiteral("%C%%%G")), QStringLiteral("Zelt%3.1.4 (15)"));
  EXPECT_EQ(Holder->Dictionary()->DictionaryName(), ProgramFolder + QStringLiteral("ZeltDict.uqd"));
}

TEST_F(StartupTest, MissingRevisionFileAndUnknownProgram) {
  Start(QStringLiteral("MyTool"), {QStringLiteral("-LANG=1")});
  ASSERT_TRUE(Result);
  EXPECT_EQ(Holder->Dictionary()->MergeStringsAZ().value(6), QStringLiteral("?.?.? (?\?)"));
  EXPECT_EQ(Application->Title(), QStringLiteral("MyTool"));
  EXPECT_EQ(TranslateText(QStringLiteral("%A")), QStringLiteral("MyTool"));
}

TEST_F(StartupTest, FamilyTitles) {
  const QString prefix = ProductCaption() + QStringLiteral(" - ");
  EXPECT_EQ(GetFamilyProgramTitle(QStringLiteral("bramlind"), ProductCaption()), ProductCaption());
  EXPECT_EQ(GetFamilyProgramTitle(QStringLiteral("ZeltJobManager"), ProductCaption()),
            prefix + "Job Manager");
  EXPECT_EQ(GetFamilyProgramTitle(QStringLiteral("My%CTool"), ProductCaption()),
            QStringLiteral("MyZeltTool"));
}

// Other programs of the family read the local settings file, the registry or the server settings.
class FamilyStartupTest : public StartupTest {
 protected:
  void TearDown() override {
    QFile::remove(LocalSettingsFile());
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(ZeltRegistryKey, false)) registry.DeleteValue(QStringLiteral("Language"));
    StartupTest::TearDown();
  }
  static QString LocalSettingsFile() {
    std::unique_ptr<TIniFile> ini(GetLIni());
    return ini ? ini->FileName() : QString();
  }
  static void WriteLocalSettings(const QString &section, const QString &key, int value) {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ASSERT_TRUE(ini);
    ini->WriteInteger(section, key, value);
  }
  static void WriteRegistryLanguage(const std::function<void(TRegistry &)> &write) {
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(ZeltRegistryKey, true));
    write(registry);
  }
};

TEST_F(FamilyStartupTest, LocalSettingsComeFirst) {
  WriteLocalSettings(QStringLiteral("System"), QStringLiteral("Language"), 5);
  WriteLocalSettings(QStringLiteral("Develop"), QStringLiteral("LangMode"), 1);
  WriteRegistryLanguage([](TRegistry &r) { r.WriteInteger(QStringLiteral("Language"), 6); });
  Start(QStringLiteral("ZeltAdmin"), {QStringLiteral("-LANG=3")});
  EXPECT_TRUE(Result);
  EXPECT_EQ(Language(), 5);
  EXPECT_EQ(Holder->Dictionary()->Untranslated(), uqTMAllUp);
  EXPECT_EQ(BusyTexts, QStringList{GetLoadDictionaryCaption(5)});
  EXPECT_TRUE(Chooser.Requests().empty());
  EXPECT_TRUE(Application->Title().startsWith(ProductCaption() + QStringLiteral(" - ")));
}

TEST_F(FamilyStartupTest, RegistryWhenTheSettingsHaveNone) {
  WriteRegistryLanguage([](TRegistry &r) { r.WriteInteger(QStringLiteral("Language"), 6); });
  Start(QStringLiteral("ZeltAdmin"), {});
  EXPECT_TRUE(Result);
  EXPECT_EQ(Language(), 6);
  EXPECT_TRUE(Chooser.Requests().empty());
}

TEST_F(FamilyStartupTest, RegistryTextIsNoLanguage) {
  WriteRegistryLanguage(
      [](TRegistry &r) { r.WriteString(QStringLiteral("Language"), QStringLiteral("abc")); });
  Start(QStringLiteral("ZeltAdmin"), {});
  // Not a number: as if the value were missing; the busy text makes it English.
  EXPECT_TRUE(Result);
  EXPECT_EQ(Language(), 2);
}

TEST_F(FamilyStartupTest, TheSetupReadsNeitherSettingsNorRegistry) {
  WriteLocalSettings(QStringLiteral("System"), QStringLiteral("Language"), 5);
  WriteRegistryLanguage([](TRegistry &r) { r.WriteInteger(QStringLiteral("Language"), 6); });
  Start(QStringLiteral("zeltclientsetup"), {});
  EXPECT_EQ(Chooser.Requests().size(), 1u);
  EXPECT_EQ(Language(), 1);
}

TEST_F(FamilyStartupTest, ServerProgramsReadTheServerSettings) {
  testsupport::WriteFileBytes(ProgramFolder + QStringLiteral("ZeltDBServer.ini"),
                              "[System]\r\nServerLanguage=4\r\n");
  Start(QStringLiteral("ZeltConfig"), {QStringLiteral("-LANG=3")});
  EXPECT_EQ(Language(), 4);
  QFile::remove(ProgramFolder + QStringLiteral("ZeltDBServer.ini"));
  Start(QStringLiteral("ZeltDBServer"), {});
  EXPECT_EQ(Language(), 2);
  EXPECT_TRUE(Chooser.Requests().empty());
}

TEST_F(FamilyStartupTest, WithoutAChosenRowTheAlternateLanguageLoads) {
  WriteLocalSettings(QStringLiteral("System"), QStringLiteral("Language2nd"), 3);
  Chooser.QueueAnswer(-2, true);
  Start(QStringLiteral("ZeltAdmin"), {QStringLiteral("-LANG=X")});
  EXPECT_EQ(Chooser.Requests().size(), 1u);
  EXPECT_TRUE(Result);
  EXPECT_EQ(Language(), 3);
}

TEST_F(FamilyStartupTest, SomeProgramsAlwaysReadTheSwitch) {
  WriteLocalSettings(QStringLiteral("System"), QStringLiteral("Language"), 5);
  Start(QStringLiteral("Bramlind"), {QStringLiteral("-LANG=7")});
  EXPECT_EQ(Language(), 7);
  EXPECT_EQ(Application->Title(), ProductCaption());
}

TEST_F(StartupTest, TheHolderOwnsTheGlobalDictionary) {
  // The entry routine's way: the holder's constructor runs the start-up.
  KTTools::SetCommandLineArguments(
      {ProgramFolder + QStringLiteral("ZeltClientSetup"), QStringLiteral("-LANG=4")});
  Holder = std::make_unique<TZeltDictionary>(true);
  ASSERT_NE(Holder->Dictionary(), nullptr);
  EXPECT_EQ(Language(), 4);
  EXPECT_EQ(GetGlobalDictionary(), Holder->Dictionary());
  EXPECT_EQ(GetCurrentLanguage(), 4);
  Holder.reset();
  EXPECT_EQ(GetGlobalDictionary(), nullptr);
  // The tool units show their texts as given again.
  EXPECT_EQ(MessageTools::TranslateShownText(QStringLiteral("Client Setup")), QStringLiteral("Client Setup"));
}

}  // namespace
