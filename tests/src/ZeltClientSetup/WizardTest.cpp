// The set-up wizard in the test root: a whole run against a real ZeltDBServer (connect, folder, client
// files, shortcuts, registry values, access lists, Zelt.ini, history line), the command-line rules, the
// ways a run ends early, and the row icons.
#include "ZeltClientSetup/QVClientSetupMainForm.h"

#include <grp.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "InputSupport.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "PipeSupport.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "VclTestStartup.h"
#include "ZeltClientSetup/QVClientUpdateForm.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "nx/nxDB.h"
#include "os/PosixAcl.h"
#include "os/Process.h"
#include "os/Registry.h"
#include "os/ShellFolders.h"
#include "rtl/IniFiles.h"
#include "rtl/RootPaths.h"
#include "vcl/Dialogs.h"
#include "vcl/VclStartup.h"

using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;

namespace {

const QString kProductKey = QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind");

void SetRegisteredInstallPath(const QString *path) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(kProductKey, true));
  if (path)
    registry.WriteString(QStringLiteral("Install Path"), *path);
  else
    registry.DeleteValue(QStringLiteral("Install Path"));
}

bool WaitUntil(const std::function<bool()> &condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 20000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Answers the folder dialog from a queue (an empty text cancels; an empty queue cancels) and counts the
// dialogs.
class TQueuedFolderDialog : public TFolderDialogBackend {
 public:
  std::optional<QString> Execute(const TFolderDialogRequest &) override {
    ++Shown;
    if (Answers.isEmpty() || Answers.first().isEmpty()) {
      if (!Answers.isEmpty()) Answers.removeFirst();
      return std::nullopt;
    }
    return Answers.takeFirst();
  }
  QStringList Answers;
  int Shown = 0;
};

}  // namespace

class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartTestVcl());
    dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 2);
    dictionary.SetMergeStringsAZ({QStringLiteral("Client Setup"), QStringLiteral("Bramlind"),
                                  QStringLiteral("Zelt"), QStringLiteral("Version")});
    session = &server.Login();
    BindClientImage(*session, table, query, source, install);
    // Like the data module's general query, the query comes bound to the client database.
    clientDatabase.SetSession(session);
    clientDatabase.SetAliasName(QStringLiteral("Client_Home"));
    query.SetDatabase(&clientDatabase);
    SetRegisteredInstallPath(nullptr);

    TSetupDataAccess &data = SetupData();
    data = TSetupDataAccess();
    data.PrepareConnect = [this] { ++prepared; };
    data.ConnectToTcpServer = [this](int port, const QString &name) {
      preparedAtConnect = prepared;
      connects << QStringLiteral("%1:%2").arg(name).arg(port);
      connected = true;
      return true;
    };
    data.ConnectWithDialog = [this] {
      ++dialogs;
      if (dialogAction) dialogAction();
      connected = dialogConnects;
      return dialogConnects;
    };
    data.IsConnected = [this] { return connected; };
    data.ServerName = [] { return QStringLiteral("ZELTDB3-TEST"); };
    data.Query = [this] { return &query; };
    data.SaveConnectionToRegistry = [this](const QString &folder, int32_t language) {
      registryCalls << QStringLiteral("%1|%2").arg(folder).arg(language);
      return true;
    };
    data.AddHistoryLine = [this](const QString &text) {
      history << text;
      return true;
    };
    data.RegisterFileTypes = [this](const QString &folder) {
      fileTypeFolders << folder;
      return true;
    };
    data.SuppressServerDialogTaskbar = [this](int delta) { taskbarSuppression += delta; };
    MessageTools::SetMessageBoxBackend(&boxes);
    SetFolderDialogBackend(&folders);
    TfrmClientSetupMain::ShowWithoutDisplay = true;  // the tests press the buttons themselves
  }

  void TearDown() override {
    // The search phase lowers the server dialog's taskbar suppression again on every way out.
    EXPECT_EQ(taskbarSuppression, 0);
    MessageTools::SetMessageBoxBackend(nullptr);
    SetFolderDialogBackend(nullptr);
    SetupData() = TSetupDataAccess();
    TfrmClientSetupMain::ShowWithoutDisplay = false;
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
    frmClientUpdate = nullptr;
  }

  // Creates the two forms with the parameters; the wizard is not shown yet.
  void MakeWizard(const QStringList &parameters) {
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("ZeltClientSetup")} + parameters);
    update = std::make_unique<TfrmClientUpdate>(nullptr);
    update->AfterConstruction();
    frmClientUpdate = update.get();
    form = std::make_unique<TfrmClientSetupMain>(nullptr);
    form->AfterConstruction();
    form->tmrStart->SetInterval(10);
  }

  // Creates the two forms and shows the wizard with the parameters.
  void ShowWizard(const QStringList &parameters) {
    MakeWizard(parameters);
    form->Show();
  }

  // Runs the wizard with the parameters until its form closes.
  void Run(const QStringList &parameters, bool pressStart = false) {
    ShowWizard(parameters);
    if (pressStart) form->btnOKClick(form.get());
    ASSERT_TRUE(WaitUntil([this] { return !form->Visible(); })) << "state " << form->SetupState;
  }

  std::vector<QString> BoxTexts() const {
    std::vector<QString> texts;
    for (const auto &request : boxes.Requests()) texts.push_back(request.Text);
    return texts;
  }

  testsupport::TTestServer server;
  TnxSession *session = nullptr;
  TnxTable table;
  TnxDatabase clientDatabase;
  TnxQuery query;
  QString source, install;
  TuqDictionary dictionary;
  MessageTools::TScriptedMessageBoxBackend boxes;
  TQueuedFolderDialog folders;
  std::unique_ptr<TfrmClientUpdate> update;
  std::unique_ptr<TfrmClientSetupMain> form;
  bool connected = false, dialogConnects = true;
  int dialogs = 0;
  int taskbarSuppression = 0;
  // How often the wizard had the connect prepared, in all and when it connected.
  int prepared = 0, preparedAtConnect = -1;
  std::function<void()> dialogAction;
  QStringList connects, registryCalls, history, fileTypeFolders;
};

// The rows' margins and line gap follow the screen's DPI through the skin handler.
TEST(WizardRules, RowMeasuresScaleWithTheScreen) {
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, 144));
  {
    TfrmClientSetupMain form(nullptr);
    form.AfterConstruction();
    EXPECT_EQ(form.RowMargin, 18);
    EXPECT_EQ(form.LineSpacing, 9);
    EXPECT_EQ(form.RowHeight, 48);
  }
  FinalizeVcl();
  ASSERT_TRUE(StartTestVcl());
}

TEST(WizardRules, InstallFolderAndPortTable) {
  const struct {
    const char *given, *folder;
  } folders[] = {
      {"/x/Apps", "/x/Apps/Zelt3Client/"},
      {"/x/Apps/", "/x/Apps/Zelt3Client/"},
      {"/x/Apps/Zelt3Client", "/x/Apps/Zelt3Client/"},
      {"/x/Apps/zelt3client/", "/x/Apps/zelt3client/"},
      {"/x/MyZelt3Client", "/x/MyZelt3Client/"},  // ends in the name, so it is taken as the client folder
  };
  for (const auto &c : folders)
    EXPECT_EQ(MakeClientInstallFolder(QString::fromLatin1(c.given)), QString::fromLatin1(c.folder))
        << c.given;

  const struct {
    const char *parameter;
    int port;
  } ports[] = {{nullptr, 16300},     {"-PORT=17000", 17000}, {"-Port= 17001 ", 17001},
               {"-PORT=abc", 16300}, {"-PORT=0", 16300},     {"-PORT=70000", 16300}};
  for (const auto &c : ports) {
    QStringList arguments{QStringLiteral("ZeltClientSetup")};
    if (c.parameter) arguments << QString::fromLatin1(c.parameter);
    KTTools::SetCommandLineArguments(arguments);
    EXPECT_EQ(GetCommandLinePort(), c.port) << (c.parameter ? c.parameter : "none");
  }
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
}

TEST_F(Wizard, AutoRunSetsUpTheWorkstation) {
  PackClientImage(
      source, {QStringLiteral("a.dll"), QStringLiteral("ZeltBranding.dll"), QStringLiteral("Bramlind.exe")},
      table);
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  const QString folder = apps + QStringLiteral("/Zelt3Client/");
  const QString group = KTTools::GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS) + QStringLiteral("/Bramlind 3/");
  const QString desktop = KTTools::GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY) + QLatin1Char('/');
  // What an earlier product version left behind: an old link, the support folder and a stray file.
  ASSERT_TRUE(QDir().mkpath(group + QStringLiteral("Support")));
  testsupport::WriteFileBytes(group + QStringLiteral("Support/old.desktop"), "x");
  testsupport::WriteFileBytes(KTTools::GetShellLinkFileName(group + QStringLiteral("Bramlind.lnk")), "x");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::WriteFileBytes(folder + QStringLiteral("stray.txt"), "x");
  ASSERT_TRUE(QDir().mkpath(desktop));

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    connected = false;
    connects.clear();
    prepared = 0;
    Run({QStringLiteral("-Auto"), QStringLiteral("-SERVER=host"), QStringLiteral("-PORT=17000"),
         QStringLiteral("-PATH=") + apps});
    EXPECT_TRUE(form->SetupSucceeded);
    // The connect was prepared once, when the wizard started, before its first step connected.
    EXPECT_EQ(preparedAtConnect, 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(form->SetupState, 6);
    EXPECT_EQ(form->InstallFolder, folder);
    EXPECT_EQ(connects, QStringList{QStringLiteral("ZELTDB3-host:17000")});
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(form->SearchLabel->Caption(), QStringLiteral("ZELTDB3-TEST"));
    // The folder is emptied first, so every run copies every file again.
    EXPECT_EQ(form->FileCountLabel->Caption(), QStringLiteral("3 Dateien kopiert"));
    EXPECT_EQ(BoxTexts(), std::vector<QString>());
  }
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("stray.txt")));
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("Bramlind.exe")), QByteArray("new Bramlind.exe"));

  // Shortcuts: the seven entries of the group and the desktop's, the old ones gone.
  const QStringList groupLinks{QStringLiteral("Bramlind") + QChar(0xB3),
                               QStringLiteral("ZeltAdmin"),
                               QStringLiteral("ZeltClient Uninstall"),
                               QStringLiteral("ZeltStat"),
                               QStringLiteral("ZeltSync"),
                               QStringLiteral("ZeltHelp"),
                               QStringLiteral("Bramlind im Internet")};
  for (const QString &name : groupLinks)
    EXPECT_TRUE(QFileInfo::exists(group + name + QStringLiteral(".desktop"))) << name.toStdString();
  EXPECT_EQ(QDir(group).entryList(QDir::Files).size(), groupLinks.size());
  EXPECT_FALSE(QFileInfo::exists(group + QStringLiteral("Support")));
  const QString desktopEntry = QString::fromUtf8(
      ReadFileBytes(desktop + QStringLiteral("Bramlind") + QChar(0xB3) + QStringLiteral(".desktop")));
  EXPECT_TRUE(desktopEntry.contains(folder + QStringLiteral("Bramlind.exe"))) << desktopEntry.toStdString();
  EXPECT_TRUE(desktopEntry.contains(QStringLiteral("Bramlind Bildverwaltung und -auswertung")))
      << desktopEntry.toStdString();
  EXPECT_TRUE(desktopEntry.contains(folder + QStringLiteral("ZeltBranding.dll")))
      << desktopEntry.toStdString();

  // Registry values, file types and the history line through the data module; the key's own values.
  EXPECT_EQ(registryCalls, QStringList({folder + QStringLiteral("|1"), folder + QStringLiteral("|1")}));
  EXPECT_EQ(fileTypeFolders, QStringList({folder, folder}));
  EXPECT_EQ(history, QStringList({QStringLiteral("Arbeitsplatz eingerichtet"),
                                  QStringLiteral("Arbeitsplatz eingerichtet")}));
  {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKeyReadOnly(kProductKey));
  }

  // Access lists: the group of all users may change the install folder (also what is made in it later)
  // and the VDDS interface file.
  struct group *users = ::getgrnam("users");
  ASSERT_NE(users, nullptr);
  TPosixAcl acl;
  ASSERT_TRUE(ReadPosixAcl(folder, false, &acl));
  const TPosixAclEntry *entry = acl.Find(TAclTag::Group, users->gr_gid);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Perms, kAclRead | kAclWrite | kAclExecute);
  ASSERT_TRUE(ReadPosixAcl(folder, true, &acl));
  EXPECT_NE(acl.Find(TAclTag::Group, users->gr_gid), nullptr);
  const QString vdds = PathTools::GetWindowsFolder(true) + QStringLiteral("VDDS_MMI.ini");
  EXPECT_TRUE(QFileInfo::exists(vdds));
  ASSERT_TRUE(ReadPosixAcl(vdds, false, &acl));
  entry = acl.Find(TAclTag::Group, users->gr_gid);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->Perms & kAclWrite);

  // Zelt.ini: the language and the branding flag.
  std::unique_ptr<TIniFile> ini(GetLIni());
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->ReadInteger(QStringLiteral("System"), QStringLiteral("Language"), -1), 1);
  EXPECT_TRUE(ini->ReadBool(QStringLiteral("Branding"), QStringLiteral("UpdateIcons"), false));
}

TEST_F(Wizard, FolderChoiceTable) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  const QString registered = MakeTempFolder(QStringLiteral("reg")) + QStringLiteral("/Zelt3Client/");
  // A link of the set-up's own account in the path is followed like any folder.
  const QString ownLink = MakeTempFolder(QStringLiteral("own")) + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(apps, ownLink));
  const QString empty;
  const QString unclean = apps + QStringLiteral("/sub/../z/.");
  const struct {
    const char *label;
    const QString *registry;
    QStringList parameters;
    QStringList dialogAnswers;
    QString folder;  // empty: the run ends in the folder phase
  } cases[] = {
      {"DEFAULT keeps the registered folder", &registered, {QStringLiteral("-path=default")}, {}, registered},
      {"DEFAULT without a registered folder",
       nullptr,
       {QStringLiteral("-PATH=DEFAULT")},
       {},
       KTTools::GetProgramFilesFolder(false) + QStringLiteral("Tarvenic Devices/Zelt3Client/")},
      {"registered but empty with DEFAULT", &empty, {QStringLiteral("-PATH=DEFAULT")}, {}, QString()},
      {"the dialog's folder", nullptr, {}, {apps}, apps + QStringLiteral("/Zelt3Client/")},
      {"the dialog cancelled", nullptr, {}, {QString()}, QString()},
      {"below an own link",
       nullptr,
       {QStringLiteral("-PATH=") + ownLink + QStringLiteral("/x")},
       {},
       ownLink + QStringLiteral("/x/Zelt3Client/")},
      // The same clean value reaches every later step, whichever way the folder came in.
      {"segments to clean on the command line",
       nullptr,
       {QStringLiteral("-PATH=") + apps + QStringLiteral("/./sub/..//y/")},
       {},
       apps + QStringLiteral("/y/Zelt3Client/")},
      {"segments to clean in the registry",
       &unclean,
       {QStringLiteral("-PATH=DEFAULT")},
       {},
       apps + QStringLiteral("/z/Zelt3Client/")},
      {"segments to clean from the dialog",
       nullptr,
       {},
       {apps + QStringLiteral("/sub/../w")},
       apps + QStringLiteral("/w/Zelt3Client/")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetRegisteredInstallPath(c.registry);
    folders.Answers = c.dialogAnswers;
    const int dialogsBefore = folders.Shown;
    history.clear();
    Run(QStringList{QStringLiteral("-Auto")} + c.parameters);
    EXPECT_EQ(folders.Shown - dialogsBefore, c.dialogAnswers.size());
    EXPECT_EQ(form->SetupSucceeded, !c.folder.isEmpty());
    if (!c.folder.isEmpty()) {
      EXPECT_EQ(form->InstallFolder, c.folder);
      EXPECT_TRUE(QFileInfo(c.folder).isDir());
      EXPECT_EQ(update->TargetFolder, c.folder);
      ASSERT_FALSE(registryCalls.isEmpty());
      EXPECT_TRUE(registryCalls.last().startsWith(c.folder + QLatin1Char('|')))
          << registryCalls.last().toStdString();
    } else {
      EXPECT_EQ(form->SetupState, 3);
      EXPECT_TRUE(history.isEmpty());
    }
  }
  EXPECT_EQ(BoxTexts(), std::vector<QString>());
  SetRegisteredInstallPath(nullptr);
}

// A folder that would not stay one line in the registry's values, the desktop entries, the journal and the
// log is refused by name, with its control characters shown, whether it comes from the command line or
// the dialog; nothing is made.
TEST_F(Wizard, AFolderThatIsNotOneLineOfTextIsRefused) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  const QString apps = MakeTempFolder(QStringLiteral("lines"));
  const struct {
    const char *label;
    QString folder;
    QString shown;
  } cases[] = {
      {"a line break", apps + QStringLiteral("/a\nb"), apps + QStringLiteral("/a\\x0Ab")},
      {"a tab", apps + QStringLiteral("/a\tb"), apps + QStringLiteral("/a\\x09b")},
      {"a NUL", apps + QStringLiteral("/a") + QChar(0) + QStringLiteral("b"),
       apps + QStringLiteral("/a\\x00b")},
      {"bytes that are no UTF-8", apps + QString::fromUtf8("/a\xff"), apps + QStringLiteral("/a\\uFFFD")},
      {"a line separator", apps + QStringLiteral("/a\u2028b"), apps + QStringLiteral("/a\\u2028b")},
  };
  SetRegisteredInstallPath(nullptr);
  for (const bool fromDialog : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label + std::string(fromDialog ? " from the dialog" : " on the command line"));
      folders.Answers = fromDialog ? QStringList{c.folder} : QStringList{};
      history.clear();
      const size_t boxesBefore = BoxTexts().size();
      Run(QStringList{QStringLiteral("-Auto")} +
          (fromDialog ? QStringList{} : QStringList{QStringLiteral("-PATH=") + c.folder}));
      EXPECT_FALSE(form->SetupSucceeded);
      EXPECT_EQ(form->SetupState, 3);
      EXPECT_TRUE(history.isEmpty());
      const std::vector<QString> texts = BoxTexts();
      ASSERT_EQ(texts.size(), boxesBefore + 1);
      EXPECT_TRUE(texts.back().contains(c.shown)) << texts.back().toStdString();
      EXPECT_TRUE(texts.back().contains(QStringLiteral("Der Pfad darf weder Steuerzeichen")))
          << texts.back().toStdString();
    }
  EXPECT_TRUE(QDir(apps).isEmpty());
}

TEST_F(Wizard, RunsThatEndEarlyLeaveTheSetupUnfinished) {
  const QString base = MakeTempFolder(QStringLiteral("links"));
  const QString elsewhere = MakeTempFolder(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QFile::link(elsewhere, base + QStringLiteral("/Zelt3Client")));
  const QString blocked = MakeTempFolder(QStringLiteral("blocked"));
  testsupport::WriteFileBytes(blocked + QStringLiteral("/file"), "x");
  // A link that belongs to another account (only root can give a link away; others skip that case).
  const QString foreign = MakeTempFolder(QStringLiteral("foreign")) + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(elsewhere, foreign));
  const bool foreignLink =
      ::geteuid() == 0 && ::lchown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;
  const struct {
    const char *label;
    QStringList parameters;
    bool dialogConnects;
    bool dialogThrows;
    int state;        // where the run stopped
    const char *box;  // the start of the one box shown, or nothing
  } cases[] = {
      // An unattended run whose server dialog nobody answers says that it failed.
      {"the server dialog cancelled",
       {QStringLiteral("-PATH=DEFAULT")},
       false,
       false,
       1,
       "Die Einrichtung ist fehlgeschlagen."},
      {"-PATH without a value",
       {QStringLiteral("-PATH=")},
       true,
       false,
       0,
       "Der Parameter -Path= hat keinen Wert."},
      // A port that is none is refused with its value, before any connection is tried.
      {"-Port=0",
       {QStringLiteral("-Port=0")},
       true,
       false,
       0,
       "Der Parameter -Port= hat den ungültigen Wert '0'."},
      {"-Port=-1",
       {QStringLiteral("-Port=-1")},
       true,
       false,
       0,
       "Der Parameter -Port= hat den ungültigen Wert '-1'."},
      {"-Port=65536",
       {QStringLiteral("-Port=65536")},
       true,
       false,
       0,
       "Der Parameter -Port= hat den ungültigen Wert '65536'."},
      {"-Port=abc",
       {QStringLiteral("-Port=abc")},
       true,
       false,
       0,
       "Der Parameter -Port= hat den ungültigen Wert 'abc'."},
      {"-Port without a value",
       {QStringLiteral("-Port=")},
       true,
       false,
       0,
       "Der Parameter -Port= hat keinen Wert."},
      {"a bad port in the server address",
       {QStringLiteral("-Server=DEMO@127.0.0.1:99999")},
       true,
       false,
       0,
       "Der Parameter -Server= hat den ungültigen Wert 'DEMO@127.0.0.1:99999'."},
      {"a phase that throws",
       {QStringLiteral("-PATH=DEFAULT")},
       true,
       true,
       1,
       "Die Einrichtung ist fehlgeschlagen."},
      {"a folder below another account's link",
       {QStringLiteral("-PATH=") + (foreignLink ? foreign + QStringLiteral("/x") : base)},
       true,
       false,
       3,
       "Das Verzeichnis:"},
      {"an install folder that is a link",
       {QStringLiteral("-PATH=") + base},
       true,
       false,
       3,
       "Das Verzeichnis:"},
      {"a folder that cannot be created",
       {QStringLiteral("-PATH=") + blocked + QStringLiteral("/file")},
       true,
       false,
       3,
       "Das Verzeichnis:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    connected = false;
    dialogConnects = c.dialogConnects;
    dialogAction = c.dialogThrows ? std::function<void()>([] { throw Exception(QStringLiteral("lost")); })
                                  : std::function<void()>();
    const size_t boxesBefore = boxes.Requests().size();
    Run(QStringList{QStringLiteral("-Auto")} + c.parameters);
    EXPECT_FALSE(form->SetupSucceeded);
    EXPECT_EQ(form->SetupState, c.state);
    const std::vector<QString> texts = BoxTexts();
    ASSERT_EQ(texts.size() - boxesBefore, c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(texts.back().startsWith(QString::fromUtf8(c.box))) << texts.back().toStdString();
    }
  }
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_TRUE(history.isEmpty());
  EXPECT_TRUE(connects.isEmpty());
}

// A connect that failed because the server was lost ends the run with one box, and that box is the one
// report of the loss: the connection counts as lost from then on and the heartbeat is off, so no question
// about the lost connection follows it. A failure that is no lost server leaves the heartbeat as it is.
TEST_F(Wizard, ALostServerThatEndsTheRunIsReportedOnce) {
  const struct {
    const char *label;
    const char *error;
    bool lost;
  } cases[] = {
      {"invalid data from the server",
       "Address 127.0.0.1, port 1: Invalid data from the server: Frame body of 3002473089 bytes exceeds the "
       "maximum of 16777216 [11276]",
       true},
      {"connection refused", "Address 127.0.0.1, port 1: connection refused", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TnxBaseDM module;
    nxBaseDM = &module;
    module.HeartBeatTimer->SetEnabled(true);  // as a started session has it
    connected = false;
    dialogConnects = false;
    SetupData().UnshownConnectError = [&c] { return QString::fromUtf8(c.error); };
    const size_t boxesBefore = boxes.Requests().size();
    Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=DEFAULT")});
    EXPECT_FALSE(form->SetupSucceeded);
    const std::vector<QString> texts = BoxTexts();
    ASSERT_EQ(texts.size() - boxesBefore, 1u);
    EXPECT_TRUE(texts.back().contains(QString::fromUtf8(c.error))) << texts.back().toStdString();
    EXPECT_EQ(module.IsConnectionLost(), c.lost);
    EXPECT_EQ(module.HeartBeatTimer->Enabled(), !c.lost);
    module.HeartBeatTimer->SetEnabled(false);
    nxBaseDM = nullptr;
  }
}

// Before the old files go, the set-up checks what it can: an image without files, one that does not fit
// once the old files are gone, and a folder standing where a file of the image goes each end the run with
// one message, and every old file stays.
TEST_F(Wizard, ARunThatCannotPutTheImageInPlaceKeepsTheOldFiles) {
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  const QString folder = apps + QStringLiteral("/Zelt3Client/");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::WriteFileBytes(folder + QStringLiteral("old.dll"), "old");
  const struct {
    const char *label;
    QStringList files;  // the image
    const char *folderInTheWay;
    bool tooLarge;
    QString box;
  } cases[] = {
      {"no client files on the server",
       {},
       nullptr,
       false,
       QStringLiteral("Der Server enthält keine Client-Dateien.")},
      {"a folder where a file goes",
       {QStringLiteral("a.dll"), QStringLiteral("Bramlind.exe")},
       "Bramlind.exe",
       false,
       folder + QStringLiteral("Bramlind.exe ist keine Datei, steht aber an der Stelle der Client-Datei")},
      {"an image larger than the free space",
       {QStringLiteral("a.dll")},
       nullptr,
       true,
       QStringLiteral("Im Verzeichnis ") + folder + QStringLiteral(" ist nicht genug Platz")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TnxQuery clear;
    clear.SetSession(session);
    clear.SetAliasName(QStringLiteral("SYS"));
    clear.SetSQL({QStringLiteral("DELETE FROM ~client_install_image")});
    clear.ExecSQL();
    if (!c.files.isEmpty()) PackClientImage(source, c.files, table);
    if (c.tooLarge) {
      clear.SetSQL({QStringLiteral("UPDATE ~client_install_image SET FileSize = 1152921504606846976")});
      clear.ExecSQL();
    }
    if (c.folderInTheWay) {
      ASSERT_TRUE(QDir().mkpath(folder + QString::fromLatin1(c.folderInTheWay)));
    }
    const size_t boxesBefore = boxes.Requests().size();
    history.clear();
    Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
    EXPECT_FALSE(form->SetupSucceeded);
    EXPECT_EQ(form->SetupState, 5);
    const std::vector<QString> texts = BoxTexts();
    ASSERT_EQ(texts.size() - boxesBefore, 1u);
    EXPECT_TRUE(texts.back().contains(c.box)) << texts.back().toStdString();
    EXPECT_FALSE(texts.back().contains(QStringLiteral("Schreibschutz"))) << texts.back().toStdString();
    EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("old.dll")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("a.dll")));
    EXPECT_TRUE(history.isEmpty());
    if (c.folderInTheWay) {
      ASSERT_TRUE(QDir(folder + QString::fromLatin1(c.folderInTheWay)).removeRecursively());
    }
  }
}

// Old files that cannot be removed (here: marked immutable) are listed in one message; the image still
// replaces what went, and the run does not end as a success.
TEST_F(Wizard, OldFilesThatStayAreListedOnceAndTheRunFails) {
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  const QString folder = apps + QStringLiteral("/Zelt3Client/");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList stuck{folder + QStringLiteral("stuck1.dll"), folder + QStringLiteral("stuck2.dll")};
  for (const QString &file : stuck) testsupport::WriteFileBytes(file, "old");
  testsupport::WriteFileBytes(folder + QStringLiteral("gone.dll"), "old");
  const auto chattr = [&stuck](const char *flag) {
    return QProcess::execute(QStringLiteral("chattr"), QStringList{QString::fromLatin1(flag)} + stuck) == 0;
  };
  if (!chattr("+i")) GTEST_SKIP() << "files cannot be made immutable here";
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll")}, table);
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
  ASSERT_TRUE(chattr("-i"));
  EXPECT_FALSE(form->SetupSucceeded);
  const std::vector<QString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("Diese alten Dateien können nicht entfernt werden:")))
      << texts[0].toStdString();
  for (const QString &file : stuck) EXPECT_TRUE(texts[0].contains(file)) << texts[0].toStdString();
  EXPECT_FALSE(texts[0].contains(QStringLiteral("gone.dll"))) << texts[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("gone.dll")));
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("a.dll")), QByteArray("new a.dll"));
  EXPECT_EQ(ReadFileBytes(folder + QStringLiteral("b.dll")), QByteArray("new b.dll"));
  EXPECT_TRUE(history.isEmpty());
}

// The new files are all written before an old one goes: a run that fails on the way (a damaged archive, a
// name the file system cannot take, a server gone) leaves the old client exactly as it was and says why;
// one that fails while the files take their places is finished by the next run.
TEST_F(Wizard, UntilEveryNewFileIsThereTheOldClientStaysAsItWas) {
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  const QString folder = apps + QStringLiteral("/Zelt3Client/");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::WriteFileBytes(folder + QStringLiteral("old.dll"), "old");
  testsupport::WriteFileBytes(folder + QStringLiteral("a.dll"), "old a");
  const QStringList before = FolderFiles(folder);
  const QString longName = QString(300, QLatin1Char('L'));
  const auto archiveOf = [this](const QString &fileName) {
    TnxQuery read;
    read.SetSession(session);
    read.SetAliasName(QStringLiteral("SYS"));
    read.SetSQL(
        {QStringLiteral("SELECT FileZip FROM ~client_install_image WHERE FileName = '%1'").arg(fileName)});
    read.Open();
    const QByteArray bytes = read.FieldByName(QStringLiteral("FileZip"))->Value().toByteArray();
    read.Close();
    return bytes;
  };
  const struct {
    const char *label;
    std::function<void()> spoil;  // after packing
    bool swapFails;
    QString said;
  } cases[] = {
      {"a damaged archive",
       [&] {
         QByteArray zip = archiveOf(QStringLiteral("B.DLL"));
         for (qsizetype i = zip.size() / 2; i < zip.size() / 2 + 30; ++i) zip[i] = char(zip[i] ^ 0x5A);
         SetClientArchive(table, QStringLiteral("B.DLL"), zip);
       },
       false, QStringLiteral("Die Client-Dateien konnten nicht aktualisiert werden.")},
      {"a name the file system cannot take",
       [&] { SetClientArchive(table, QStringLiteral("C.EXE"), MakeClientArchive({longName})); }, false,
       longName.left(255)},
      {"a failure while the files take their places", [] {}, true,
       QStringLiteral("der nächste Lauf der Einrichtung vollendet es")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ClearClientImage(*session);
    PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.exe")},
                    table, 4000);
    c.spoil();
    const size_t boxesBefore = boxes.Requests().size();
    ShowWizard({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
    if (c.swapFails)
      update->SwapFault = [](TClientSwapStep step, int index) {
        if (step == TClientSwapStep::Rename && index == 1) throw Exception(QStringLiteral("disk gone"));
      };
    ASSERT_TRUE(WaitUntil([this] { return !form->Visible(); }));
    EXPECT_FALSE(form->SetupSucceeded);
    const std::vector<QString> texts = BoxTexts();
    ASSERT_EQ(texts.size() - boxesBefore, 1u);
    EXPECT_TRUE(texts.back().contains(c.said)) << texts.back().toStdString();
    EXPECT_TRUE(history.isEmpty());
    if (!c.swapFails) {
      EXPECT_EQ(FolderFiles(folder), before);
      continue;
    }
    // The next run finishes what this one began: the image's files, and nothing else.
    Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
    EXPECT_TRUE(form->SetupSucceeded);
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    EXPECT_EQ(names,
              QStringList({QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.exe")}));
    EXPECT_TRUE(ReadFileBytes(folder + QStringLiteral("a.dll")).startsWith("new a.dll"));
  }
}

// Whatever another account leaves at the journal's name, or a journal cut off by a power loss, the next
// set-up puts the image in place: the journal is set aside or its refused lines skipped, the comparison
// with the server's table replaces what differs, and the folder ends holding exactly the image's files, no
// temporary name, and nothing outside it touched.
TEST_F(Wizard, WhatStandsAtTheJournalsNameNeverStopsTheNextSetup) {
  enum TKind { File, Pipe, LinkToOutside, Folder };
  const struct {
    const char *label;
    TKind kind;
    QByteArray journal;  // @OUTSIDE@: the outside folder; @UP@: the way up to its file
  } cases[] = {
      {"the eight bytes of no line the set-up writes", File, "R hello\n"},
      {"a named pipe", Pipe, {}},
      {"a link to a file outside", LinkToOutside, {}},
      {"a folder", Folder, {}},
      {"a file past 16 MiB", File, "R .~zfS1\tc.exe\n" + QByteArray(16 * 1024 * 1024, 'x')},
      {"a removal up out of the folder", File, "D @UP@\n"},
      {"an absolute removal", File, "D @OUTSIDE@keep.dll\n"},
      {"a removal through a link", File, "D link/keep.dll\n"},
      {"a removal of a folder", File, "D sub\n"},
      {"a name with a NUL", File, QByteArray("D old.dll\0x\n", 12)},
      {"a journal cut after its tag", File, "R .~zfS1\tc.exe\nR "},
      {"a journal cut before its tab", File, "R .~zfS1\tc.exe\nR .~zfS2"},
  };
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.exe")}, table);
  const QStringList image{QStringLiteral("a.dll=new a.dll"), QStringLiteral("b.dll=new b.dll"),
                          QStringLiteral("c.exe=new c.exe")};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString apps = MakeTempFolder(QStringLiteral("apps"));
    const QString folder = apps + QStringLiteral("/Zelt3Client/");
    const QString outside = MakeTempFolder(QStringLiteral("outside")) + QLatin1Char('/');
    testsupport::WriteFileBytes(outside + QStringLiteral("keep.dll"), "outside");
    // A folder an update left mixed: old files, one already new, temporary files of the run.
    testsupport::WriteFileBytes(folder + QStringLiteral("old.dll"), "old");
    WriteOldFile(folder + QStringLiteral("a.dll"), "old a");
    testsupport::WriteFileBytes(folder + QStringLiteral("b.dll"), "new b.dll");
    testsupport::WriteFileBytes(folder + QStringLiteral(".~zfS1"), "new c.exe");
    testsupport::WriteFileBytes(folder + QStringLiteral(".~zfS2"), "new a.dll");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("link")));
    const QString journal = folder + kClientUpdateJournal;
    switch (c.kind) {
      case File:
        testsupport::WriteFileBytes(journal,
                                    QByteArray(c.journal)
                                        .replace("@OUTSIDE@", QFile::encodeName(outside))
                                        .replace("@UP@", QFile::encodeName(QDir(folder).relativeFilePath(
                                                             outside + QStringLiteral("keep.dll")))));
        break;
      case Pipe:
        ASSERT_TRUE(testsupport::MakePipe(journal));
        break;
      case LinkToOutside:
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("keep.dll"), journal));
        break;
      case Folder:
        testsupport::WriteFileBytes(journal + QStringLiteral("/D a.dll"), "D a.dll\n");
        break;
    }
    const size_t boxesBefore = boxes.Requests().size();
    history.clear();
    {
      // Should the run open a pipe at the journal's name, a writer comes after a while, so that the test
      // fails instead of waiting for ever.
      std::atomic<bool> ended{false};
      std::thread writer([&ended, &journal] {
        QElapsedTimer waited;
        waited.start();
        while (!ended) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (waited.elapsed() < 20000) continue;
          const int fd = ::open(QFile::encodeName(journal).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
      });
      Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
      ended = true;
      writer.join();
    }
    EXPECT_TRUE(form->SetupSucceeded)
        << (boxes.Requests().size() > boxesBefore ? BoxTexts().back().toStdString() : std::string());
    EXPECT_EQ(boxes.Requests().size(), boxesBefore);
    // Nothing stands at the journal's name any more (what stood there is not opened: a pipe would wait).
    const bool journalGone = !QFileInfo::exists(journal) && !QFileInfo(journal).isSymLink();
    EXPECT_TRUE(journalGone);
    if (!journalGone) continue;
    EXPECT_EQ(FolderFiles(folder), image);
    EXPECT_EQ(
        QDir(folder).entryList({QStringLiteral(".~zf*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
        QStringList{});
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("keep.dll")), QByteArray("outside"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("keep.dll")});
  }
}

// An image name of the longest length the file system takes is unpacked: the temporary name beside it is
// short, whatever the name.
TEST_F(Wizard, AnImageNameOfTheLongestLengthIsUnpacked) {
  const QString longest = QString(251, QLatin1Char('n')) + QStringLiteral(".dll");
  PackClientImage(source, {longest, QStringLiteral("Bramlind.exe")}, table);
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
  EXPECT_TRUE(form->SetupSucceeded) << (BoxTexts().empty() ? std::string() : BoxTexts().back().toStdString());
  EXPECT_EQ(ReadFileBytes(apps + QStringLiteral("/Zelt3Client/") + longest), "new " + longest.toUtf8());
}

// Where the file system cannot hold the old and the new files at once, the user is told before anything
// is touched, and the old files go first.
TEST_F(Wizard, WhereOldAndNewDoNotFitTogetherTheOldFilesGoFirst) {
  const QString apps = MakeTempFolder(QStringLiteral("apps"));
  if (::mount("tmpfs", QFile::encodeName(apps).constData(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here (needs root)";
  struct TUnmount {
    QString path;
    ~TUnmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
  } unmount{apps};
  const QString folder = apps + QStringLiteral("/Zelt3Client/");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::WriteFileBytes(folder + QStringLiteral("old.dll"), QByteArray(40 * 4096, 'o'));
  PackClientImage(source, {QStringLiteral("a.dll")}, table, 30 * 4096);
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
  EXPECT_TRUE(form->SetupSucceeded);
  // Told first, before anything else the run may say.
  const std::vector<QString> texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(
      texts[0].contains(QStringLiteral("nicht Platz für die alten und die neuen Client-Dateien zugleich")))
      << texts[0].toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.dll")});
}

// An install folder on a file system mounted read-only cannot be made: the one box says so, naming the
// read-only file system, and the run ends before anything is touched.
TEST_F(Wizard, AFolderOnAReadOnlyFileSystemIsRefusedWithItsReason) {
  const QString apps = MakeTempFolder(QStringLiteral("readonly"));
  if (::mount("tmpfs", QFile::encodeName(apps).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "a read-only file system cannot be mounted here (needs root)";
  struct TUnmount {
    QString path;
    ~TUnmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
  } unmount{apps};
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + apps});
  EXPECT_FALSE(form->SetupSucceeded);
  EXPECT_EQ(form->SetupState, 3);
  const std::vector<QString> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("kann nicht erstellt werden."))) << texts[0].toStdString();
  EXPECT_TRUE(
      texts[0].contains(QStringLiteral("Das Dateisystem ist schreibgeschützt (nur lesbar eingehängt).")))
      << texts[0].toStdString();
  EXPECT_TRUE(history.isEmpty());
}

// A relative folder would be checked for links as if it began at the root, while the files went below the
// working folder: it is refused before anything is written, also where such a folder already exists.
TEST_F(Wizard, ARelativeInstallFolderIsRefused) {
  const QString previous = QDir::currentPath();
  const QString working = MakeTempFolder(QStringLiteral("working"));
  ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("/relative/Zelt3Client")));
  ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("/up/x")));
  ASSERT_TRUE(QDir::setCurrent(working));
  for (const QString &value : {QStringLiteral("relative"), QStringLiteral("./relative/"),
                               QStringLiteral("up/x/../../relative/Zelt3Client")}) {
    SCOPED_TRACE(value.toStdString());
    ASSERT_TRUE(QDir::setCurrent(working));
    const size_t boxesBefore = boxes.Requests().size();
    Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + value});
    EXPECT_FALSE(form->SetupSucceeded);
    EXPECT_EQ(form->SetupState, 3);
    const std::vector<QString> texts = BoxTexts();
    ASSERT_EQ(texts.size() - boxesBefore, 1u);
    EXPECT_TRUE(texts.back().startsWith(QStringLiteral("Das Verzeichnis:"))) << texts.back().toStdString();
    EXPECT_TRUE(texts.back().contains(value)) << texts.back().toStdString();
    EXPECT_TRUE(QDir(working + QStringLiteral("/relative/Zelt3Client")).isEmpty());
  }
  EXPECT_TRUE(history.isEmpty());
  QDir::setCurrent(previous);
}

TEST_F(Wizard, CancelBeforeStartAndAStartWithoutAuto) {
  ShowWizard({});
  QApplication::processEvents();
  EXPECT_TRUE(form->Visible());
  // The form is as high as its bands: nothing below the button band.
  EXPECT_EQ(form->ClientHeight(), form->pnlBottom->Top() + form->pnlBottom->Height());
  EXPECT_LT(form->ClientHeight(), 308);
  EXPECT_FALSE(form->tmrStart->Enabled());
  EXPECT_TRUE(form->btnOK->Visible());
  form->btnCancelClick(form.get());
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->SetupSucceeded);
  EXPECT_EQ(prepared, 0);  // a wizard that never started prepares no connect

  // Start pressed by hand runs the same way as "-Auto"; the buttons stay hidden.
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  Run({QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))}, true);
  EXPECT_TRUE(form->SetupSucceeded);
  EXPECT_FALSE(form->btnOK->Visible());
  EXPECT_EQ(dialogs, 1);  // no "-SERVER": the connect loop with its dialog
}

// The window comes up at the size of its bands, 450 wide, when it is first shown (the size the window system
// maps it at), and keeps that size once the events that follow are handled.
TEST_F(Wizard, ItsWindowAppearsAtItsDesignedSize) {
  struct TFirstShow : QObject {
    QSize Size;
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Show && !Size.isValid()) Size = static_cast<QWidget *>(watched)->size();
      return false;
    }
  } firstShow;
  MakeWizard({});
  form->Handle()->installEventFilter(&firstShow);
  form->Show();
  QApplication::processEvents();
  const QSize designed(450,
                       form->fmeHeadline->Height() + form->pnlClient->Height() + form->pnlBottom->Height());
  EXPECT_EQ(form->ClientWidth(), 450);
  EXPECT_EQ(form->ClientHeight(), designed.height());
  EXPECT_EQ(firstShow.Size, designed);
  EXPECT_EQ(form->Handle()->size(), designed);
  form->btnCancelClick(form.get());
}

TEST_F(Wizard, WithoutAdministratorRightsTheUserIsAskedFirst) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  const QString question = QStringLiteral(
      "Sie verf\u00fcgen auf diesem Arbeitsplatz nicht \u00fcber Adminstrator-Rechte.\nM\u00f6glicherweise "
      "k\u00f6nnen einige notwendige Aktionen nicht durchgef\u00fchrt werden!\n\nTrotzdem fortfahren?");
  const struct {
    const char *label;
    bool admin;
    int answer;  // 0: no box expected
    bool succeeded;
    int state;
  } cases[] = {
      {"an administrator is not asked", true, 0, true, 6},
      {"Yes goes on", false, MessageTools::IDYES, true, 6},
      {"No closes the form before the search", false, MessageTools::IDNO, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    KTTools::SetUserAdminCheck([&] { return c.admin; });
    connected = false;
    connects.clear();
    if (c.answer) boxes.QueueAnswer(c.answer);
    const size_t boxesBefore = boxes.Requests().size();
    Run({QStringLiteral("-Auto"), QStringLiteral("-SERVER=TEST"),
         QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
    KTTools::SetUserAdminCheck(nullptr);
    const auto &requests = boxes.Requests();
    ASSERT_EQ(requests.size() - boxesBefore, c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(requests.back().Text, question);
      EXPECT_EQ(requests.back().Flags & 0xFFu, 0x14u) << "Yes and No, error icon";
    }
    EXPECT_EQ(form->SetupSucceeded, c.succeeded);
    EXPECT_EQ(form->SetupState, c.state);
    EXPECT_EQ(connects.size(), c.succeeded ? 1 : 0) << "no search without the user's Yes";
  }
}

// Without a display and without "-Auto" nobody could press Start: the wizard says so and takes its
// default button instead of waiting for ever.
TEST_F(Wizard, WithoutADisplayTheWizardTakesItsDefaultButton) {
  TfrmClientSetupMain::ShowWithoutDisplay = false;
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  testing::internal::CaptureStderr();
  Run({QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(form->SetupSucceeded);
  EXPECT_NE(said.find("-> Start"), std::string::npos) << said;
}

TEST_F(Wizard, AProgramGroupThatCannotBeMadeIsReportedOnceAndTheSetupGoesOn) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  // A file where the program group's folder belongs: no shortcut can be made.
  const QString group = KTTools::GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS) + QStringLiteral("/Bramlind 3");
  const QString desktop = KTTools::GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY) + QLatin1Char('/');
  QDir(group).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(desktop));
  const QString desktopLink = desktop + QStringLiteral("Bramlind") + QChar(0xB3) + QStringLiteral(".desktop");
  QFile::remove(desktopLink);
  testsupport::WriteFileBytes(group, "in the way");
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
  QFile::remove(group);
  EXPECT_TRUE(form->SetupSucceeded);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(BoxTexts()[0].startsWith(QStringLiteral("Die Programmgruppe kann nicht angelegt werden.")))
      << BoxTexts()[0].toStdString();
  // The rows after the failure are not tried, the steps after the shortcuts still run.
  EXPECT_FALSE(QFileInfo::exists(desktopLink));
  EXPECT_EQ(history, QStringList{QStringLiteral("Arbeitsplatz eingerichtet")});
  EXPECT_EQ(registryCalls.size(), 1);
}

// The skinned frames carry the layout: the headline on top, the three bands exactly filling the client
// panel's workspace, the labels beside the row icons, the button band as high as its content.
TEST_F(Wizard, TheRowsFillTheClientPanelsWorkspace) {
  ShowWizard({});
  QApplication::processEvents();
  EXPECT_EQ(form->fmeHeadline->IconIndex(), 548);
  EXPECT_FALSE(form->fmeHeadline->Caption().isEmpty());
  EXPECT_EQ(form->fmeHeadline->Top(), 0);
  EXPECT_EQ(form->pnlClient->Top(), form->fmeHeadline->Height());
  const TRect workspace = form->pnlClient->GetWorkspace();
  EXPECT_EQ(form->ActiveRowRect.Top, workspace.Top);
  EXPECT_EQ(form->ActiveRowRect.Left, workspace.Left);
  EXPECT_EQ(workspace.Height(), 3 * form->ActiveRowRect.Height());
  EXPECT_EQ(form->IconRectState4.Bottom + form->RowMargin, workspace.Bottom);
  for (TLabel *label : {form->lblState0, form->SearchLabel, form->lblState4, form->FileCountLabel}) {
    EXPECT_GT(label->Left(), form->IconRectState0.Right);
    EXPECT_LE(label->Left() + label->Width(), workspace.Right);
  }
  EXPECT_EQ(form->lblState4->Top(), form->IconRectState4.Top);
  EXPECT_EQ(form->pnlBottom->Height(), form->pnlBottom->CalcAutoHeight());
}

namespace {

// The pixels at the two ends of the wizard's bottom bar, beside its buttons, that are not the bar's colour.
int OffColourPixelsAtTheBarsEnds(TfrmClientSetupMain &form) {
  const QImage bar = form.pnlBottom->PaintToImage().convertToFormat(QImage::Format_RGB32);
  const int left = form.btnOK->Left();
  const int right = form.btnCancel->Left() + form.btnCancel->Width();
  EXPECT_GT(left, 0);
  EXPECT_LT(right, bar.width());
  int others = 0;
  for (int y = 0; y < bar.height(); ++y)
    for (int x = 0; x < bar.width(); ++x)
      if ((x < std::min(left, 4) || x >= right) &&
          QColorToColor(bar.pixelColor(x, y)) != form.pnlBottom->Color())
        ++others;
  return others;
}

// The wizard of each language on the screen of that resolution, its bottom bar's ends looked at.
void ExpectTheBottomBarOneColourToItsEnds(int dpi) {
  for (const int language : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi, language " << language);
    TuqDictionary dictionary;
    dictionary.InitFromResource(language, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 2);
    TfrmClientSetupMain form(nullptr);
    form.AfterConstruction();
    form.Show();
    QApplication::processEvents();
    EXPECT_EQ(OffColourPixelsAtTheBarsEnds(form), 0);
    form.btnCancelClick(&form);
  }
}

}  // namespace

// The bar at the bottom is one colour from edge to edge: its side strips beside the buttons are the bar's
// own colour, not the frames' lighter face, in every language and at 96 and 144 DPI.
TEST(WizardRules, TheBottomBarIsOneColourToItsEnds) {
  ASSERT_TRUE(StartTestVcl());
  TfrmClientSetupMain::ShowWithoutDisplay = true;
  ExpectTheBottomBarOneColourToItsEnds(96);
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, 144));
  ExpectTheBottomBarOneColourToItsEnds(144);
  FinalizeVcl();
  ASSERT_TRUE(StartTestVcl());
  TfrmClientSetupMain::ShowWithoutDisplay = false;
}

// A long install folder is shown shortened in its middle, as paths are, within the panel: its start and
// the client folder stay readable.
TEST_F(Wizard, ALongInstallFolderIsShortenedToItsRow) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  const QString folder = MakeTempFolder(QStringLiteral("long")) +
                         QStringLiteral(
                             "/Praxis Dr. Mustermann und Kollegen/Arbeitsplaetze/Behandlungszimmer 3/"
                             "Roentgen und Intraoralkamera/Programme");
  Run({QStringLiteral("-Auto"), QStringLiteral("-PATH=") + folder});
  ASSERT_TRUE(form->SetupSucceeded);
  const QString shown = form->DestPathLabel->Caption();
  EXPECT_EQ(form->InstallFolder, folder + QStringLiteral("/Zelt3Client/"));
  EXPECT_NE(shown, form->InstallFolder);
  EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("/Programme/Zelt3Client/"))) << shown.toStdString();
  const QFontMetrics metrics(form->DestPathLabel->Font()->ToQt());
  const int rowRight = form->pnlClient->GetWorkspace().Right - form->RowMargin;
  EXPECT_LE(form->DestPathLabel->Left() + metrics.horizontalAdvance(shown), rowRight);
  EXPECT_LE(form->DestPathLabel->Left() + form->DestPathLabel->Width(), rowRight);
}

namespace {

// The pixels of a row's icon square as the client panel shows them.
QImage RowSquare(TfrmClientSetupMain &form, const TRect &square) {
  const QImage panel = form.pnlClient->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  return panel.copy(square.Left, square.Top, square.Width(), square.Height());
}

}  // namespace

// Each row shows its first icon until its phase is done, then the second; the rest of the panel stays.
// Without the image module (never made here) the buttons keep their numbers and show no picture.
TEST_F(Wizard, RowIconsFollowTheStateAndButtonsWaitForTheImageModule) {
  ShowWizard({});
  QApplication::processEvents();
  ASSERT_NE(SkinHandler, nullptr);
  ASSERT_NE(SkinHandler->GetIconLibrary(), nullptr);
  const TRect *squares[] = {&form->IconRectState0, &form->IconRectState2, &form->IconRectState4};
  ASSERT_FALSE(form->IconRectState0.IsEmpty());

  const struct {
    int state;
    int icons[3];
  } cases[] = {{0, {438, 441, 443}}, {2, {439, 441, 443}}, {4, {439, 442, 443}}, {6, {439, 442, 444}}};
  QImage shown[std::size(cases)][3];
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].state);
    form->SetupState = cases[i].state;
    if (cases[i].state == 4) form->InstallFolder = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/");
    form->DialogControl();
    EXPECT_EQ((std::vector<int>{form->IconState0, form->IconState2, form->IconState4}),
              (std::vector<int>(std::begin(cases[i].icons), std::end(cases[i].icons))));
    for (int row = 0; row < 3; ++row) {
      shown[i][row] = RowSquare(*form, *squares[row]);
      EXPECT_FALSE(IsUniform(shown[i][row])) << "row " << row;  // an icon is drawn
    }
    // The picture of the wizard while it sets up the workstation, for the documentation.
    const QByteArray docs = qgetenv("BRAMLIND_SCREENSHOT_DIR");
    if (cases[i].state == 4 && !docs.isEmpty()) {
      form->FileCountLabel->SetCaption(
          TranslateText(QStringLiteral("%1 Dateien kopiert"), QStringLiteral("11")));
      // The program's version where the program shows it; the fixture's dictionary has a stand-in word.
      form->lblVersion->SetCaption(KTTools::GetFileVersionText(QString(), false));
      form->btnOK->SetVisible(false);  // as after Start
      form->btnCancel->SetVisible(false);
      form->Handle()->grab().save(QString::fromLocal8Bit(docs) + QStringLiteral("/wizard.png"));
    }
  }
  // A row's picture changes exactly when its icon does (the bands of states 2 and 4 lie on other rows).
  EXPECT_NE(shown[0][0], shown[1][0]);
  EXPECT_EQ(shown[1][0], shown[2][0]);
  EXPECT_NE(shown[1][1], shown[2][1]);
  EXPECT_EQ(shown[0][2], shown[1][2]);
  EXPECT_NE(shown[2][2], shown[3][2]);

  // Without an icon library the rows are left empty.
  TSkinHandler *skin = SkinHandler;
  SkinHandler = nullptr;
  const QImage empty = RowSquare(*form, form->IconRectState0);
  SkinHandler = skin;
  EXPECT_TRUE(IsUniform(empty));

  ASSERT_EQ(modQVImages, nullptr);
  EXPECT_EQ(form->btnOK->ImageIndex(), 162);
  EXPECT_EQ(form->btnCancel->ImageIndex(), 61);
  // Without the image module the buttons have no list, and so no icon.
  EXPECT_EQ(form->btnOK->Icon(), nullptr);
  EXPECT_EQ(form->btnCancel->Icon(), nullptr);
}

namespace {

// The widget of the wizard that has the keyboard focus, once the window has given it one.
QWidget *FocusedWidgetOf(TfrmClientSetupMain &form) {
  QWidget *focused = nullptr;
  WaitUntil([&] {
    focused = QApplication::focusWidget();
    return focused && form.Handle()->isAncestorOf(focused);
  });
  return focused;
}

// Records the state each paint of the rows' panel showed.
class TPaintedStates : public QObject {
 public:
  explicit TPaintedStates(TfrmClientSetupMain &form) : FForm(form) {
    form.pnlClient->Handle()->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) Last = FForm.SetupState;
    return false;
  }
  int Last = -1;

 private:
  TfrmClientSetupMain &FForm;
};

}  // namespace

// The first window as a person meets it: the focus is on Start, so Enter starts the setup; Tab moves on to
// Cancel, where Enter cancels; Escape cancels. Cancelling ends the run unfinished, before any connect.
TEST_F(Wizard, EnterStartsAndEscapeCancels) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  const struct {
    const char *label;
    std::vector<std::pair<int, const char *>> keys;
    bool starts;
  } cases[] = {
      {"Enter", {{Qt::Key_Return, "\r"}}, true},
      {"Tab, Enter", {{Qt::Key_Tab, "\t"}, {Qt::Key_Return, "\r"}}, false},
      {"Escape", {{Qt::Key_Escape, "\x1b"}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    dialogs = 0;
    connected = false;
    ShowWizard({QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
    auto *start = dynamic_cast<TControl *>(form->FindComponent(QStringLiteral("btnOK")));
    ASSERT_NE(start, nullptr);
    for (const auto &[key, text] : c.keys) {
      QWidget *focused = FocusedWidgetOf(*form);
      ASSERT_NE(focused, nullptr);
      SendKey(focused, key, QString::fromLatin1(text));
    }
    ASSERT_TRUE(WaitUntil([this] { return !form->Visible(); })) << "state " << form->SetupState;
    EXPECT_EQ(form->SetupSucceeded, c.starts);
    EXPECT_EQ(dialogs, c.starts ? 1 : 0);
    EXPECT_EQ(start->Visible(), !c.starts);
  }
}

// The search phase marks its row before the search begins: the rows are painted with the state of the
// running search before the connect loop (which may wait for seconds) is called.
TEST_F(Wizard, TheSearchRowIsMarkedBeforeTheSearchBegins) {
  ShowWizard({});
  TPaintedStates painted(*form);
  int paintedWhenSearching = -1;
  dialogAction = [&] { paintedWhenSearching = painted.Last; };
  dialogConnects = false;
  form->btnOKClick(form.get());
  ASSERT_TRUE(WaitUntil([this] { return !form->Visible(); }));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(paintedWhenSearching, 1);
}

// A run that succeeds ends with every row ticked on the screen: the wizard paints that end, the update
// dialog gone, and closes in the step of its timer that reached it; no further step is waited for.
TEST_F(Wizard, TheEndIsPaintedAndTheWizardClosesInTheStepThatReachedIt) {
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  MakeWizard({QStringLiteral("-Auto"), QStringLiteral("-SERVER=host"), QStringLiteral("-PORT=17000"),
              QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
  form->tmrStart->SetInterval(100);
  std::vector<int> stepsFrom;
  const TNotifyEvent step = form->tmrStart->OnTimer;
  form->tmrStart->OnTimer = [&](TObject *sender) {
    stepsFrom.push_back(form->SetupState);
    step(sender);
  };
  TPaintedStates painted(*form);
  // What the screen showed as the wizard went.
  struct TAtHide : QObject {
    TAtHide(TPaintedStates &painted, TfrmClientUpdate &update) : Painted(painted), Update(update) {}
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Hide && PaintedLast < 0) {
        PaintedLast = Painted.Last;
        UpdateShown = Update.Visible();
      }
      return false;
    }
    TPaintedStates &Painted;
    TfrmClientUpdate &Update;
    int PaintedLast = -1;
    bool UpdateShown = true;
  } atHide(painted, *update);
  form->Handle()->installEventFilter(&atHide);
  form->Show();
  ASSERT_TRUE(WaitUntil([&] { return !form->Visible(); })) << "state " << form->SetupState;
  EXPECT_EQ(atHide.PaintedLast, 6);
  EXPECT_FALSE(atHide.UpdateShown);
  EXPECT_EQ(stepsFrom, (std::vector<int>{0, 2, 4}));
  EXPECT_FALSE(form->tmrStart->Enabled());
  EXPECT_TRUE(form->SetupSucceeded);
}

// The file-type databases are rebuilt beside the last steps; a tool of the rebuild that fails is named in a
// warning once the end has been shown, and the set-up, whose registrations are written, stays a success.
TEST_F(Wizard, AFileTypeDatabaseThatCannotBeRebuiltIsNamedAndTheSetupSucceeds) {
  struct TFailingDesktopDatabase : IProcessStarter {
    TProcessResult Start(const TProcessRequest &request) override {
      const std::lock_guard lock(Lock);
      Tools << QFileInfo(request.Program).fileName();
      return Tools.last() == QStringLiteral("update-desktop-database") ? TProcessResult{true, 0, true, 2}
                                                                       : TProcessResult{true, 0, true, 0};
    }
    std::mutex Lock;
    QStringList Tools;
  } starter;
  for (const char *tool : {"update-mime-database", "update-desktop-database"})
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
  ASSERT_TRUE(QDir().mkpath(MachinePath(QStringLiteral("/usr/local/share/mime"))));
  ASSERT_TRUE(QDir().mkpath(MachinePath(QStringLiteral("/usr/local/share/applications"))));
  PackClientImage(source, {QStringLiteral("a.dll")}, table);
  MakeWizard({QStringLiteral("-Auto"), QStringLiteral("-SERVER=host"),
              QStringLiteral("-PATH=") + MakeTempFolder(QStringLiteral("apps"))});
  const QString protocol = KTTools::GetProtocolFileName();
  QFile::remove(protocol);
  SetProcessStarter(&starter);
  form->Show();
  ASSERT_TRUE(WaitUntil([this] { return !form->Visible(); })) << "state " << form->SetupState;
  SetProcessStarter(nullptr);
  EXPECT_TRUE(form->SetupSucceeded);
  EXPECT_EQ(starter.Tools,
            (QStringList{QStringLiteral("update-mime-database"), QStringLiteral("update-desktop-database")}));
  const QString written = QString::fromUtf8(ReadFileBytes(protocol));
  EXPECT_TRUE(
      written.contains(QStringLiteral("Die Datenbanken der Dateitypen konnten nicht aktualisiert "
                                      "werden: update-desktop-database endete mit dem Code 2.")))
      << written.toStdString();
  EXPECT_FALSE(written.contains(QStringLiteral("update-mime-database"))) << written.toStdString();
}

// The wizard appears in the middle of the screen with the size its layout gives it, at 100 % and 150 %.
TEST_F(Wizard, TheWizardIsCentredOnTheScreen) {
  for (const int pixelsPerInch : {96, 144}) {
    SCOPED_TRACE(pixelsPerInch);
    form.reset();
    update.reset();
    frmClientUpdate = nullptr;
    FinalizeVcl();
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, pixelsPerInch));
    ShowWizard({});
    QApplication::processEvents();
    // The whole window is centred: its place is that of its frame's corner, as far as the frame is known.
    const QMargins frame = Screen->FrameMargins();
    EXPECT_EQ(form->Left(), (1024 - (form->Width() + frame.left() + frame.right())) / 2);
    EXPECT_EQ(form->Top(), (768 - (form->Height() + frame.top() + frame.bottom())) / 2);
    EXPECT_EQ(form->ClientHeight(), form->pnlBottom->Top() + form->pnlBottom->Height());
  }
  form.reset();
  update.reset();
  frmClientUpdate = nullptr;
  FinalizeVcl();
  ASSERT_TRUE(StartTestVcl());
}
