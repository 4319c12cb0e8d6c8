// The server configuration dialog: name normalisation, connect strings, the server grid and what the
// dialog shows in which state; then the dialog itself once, headless, choosing a found server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "InputSupport.h"
#include "KTTools/KTToolsProgram.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "ServerConfig/QVServerConfigForm.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "ToolsGui/KTToolsScoped.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "translation/QVDictionary.h"
#include "vcl/Menus.h"
#include "vcl/VclStartup.h"

namespace {

TEST(ServerConfigLogic, NormalisesTypedNames) {
  struct Case {
    const char *typed;
    const char *expected;
  };
  const Case cases[] = {
      {"", ""},
      {" ", ""},
      {"localhost", "[PC1]@localhost"},
      {"LocalHost", "[PC1]@LocalHost"},
      {"127.0.0.1", "[PC1]@127.0.0.1"},
      {"praxis", "[praxis]@praxis"},
      {"@praxis", "[praxis]@praxis"},
      {"srv 1@host", "[srv1]@host"},
      {"srv@host:16400", "[srv]@host:16400"},
      {"[srv]@host", "[srv]@host"},
      {"srv]@host", "srv]@host"},
      // A typed port stays at the end, out of the name.
      {"127.0.0.1:1", "[PC1]@127.0.0.1:1"},
      {"localhost:16400", "[PC1]@localhost:16400"},
      {"praxis:16400", "[praxis]@praxis:16400"},
      {"@praxis:1", "[praxis]@praxis:1"},
      {"srv@host :16400", "[srv]@host:16400"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(NormaliseServerName(QString::fromLatin1(c.typed), QStringLiteral("PC1")),
              QString::fromLatin1(c.expected))
        << c.typed;
}

TEST(ServerConfigLogic, ConnectStrings) {
  const QStringList names{QStringLiteral("[PC1]"), QStringLiteral("PRAXIS"), QStringLiteral("NURPIPE")};
  const QStringList infos{QStringLiteral("#1#LocalHost"), QStringLiteral("#1#srv1#2#PC2"),
                          QStringLiteral("#2#")};
  struct Case {
    int index, kind;
    const char *port;
    const char *expected;
  };
  const Case cases[] = {
      {0, 1, "16300", "[PC1]@LocalHost"},
      {0, 1, "", "[PC1]@LocalHost"},
      {0, 1, "16400", "[PC1]@LocalHost:16400"},
      {0, 2, "16300", ""},
      {1, 1, "16300", "PRAXIS@srv1"},
      {1, 2, "16300", "PRAXIS@PC2"},
      {2, 2, "16300", "NURPIPE@"},
      {2, 1, "16300", ""},
      {3, 1, "16300", ""},
      {-1, 1, "16300", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetServerConnectString(names, infos, c.index, c.kind, QString::fromLatin1(c.port)),
              QString::fromLatin1(c.expected))
        << c.index << "/" << c.kind << "/" << c.port;
}

TEST(ServerConfigLogic, ServerGrid) {
  const QStringList titles{QStringLiteral("Servername"), QStringLiteral("TCP/IP"),
                           QStringLiteral("Named Pipe")};
  TServerGrid grid = BuildServerGrid({QStringLiteral("A"), QStringLiteral("B")},
                                     {QStringLiteral("#2#PC"), QStringLiteral("#1#h#2#PC")}, titles);
  ASSERT_EQ(grid.Rows.size(), 3);
  EXPECT_EQ(grid.Rows[0], titles);
  EXPECT_EQ(grid.Rows[1], QStringList({QStringLiteral("A"), QString(), QStringLiteral("OK")}));
  EXPECT_EQ(grid.Rows[2], QStringList({QStringLiteral("B"), QStringLiteral("OK"), QStringLiteral("OK")}));
  EXPECT_EQ(grid.CurrentRow, 1);
  EXPECT_EQ(grid.CurrentCol, 2);
  EXPECT_TRUE(grid.Enabled);
  grid = BuildServerGrid({}, {}, titles);
  EXPECT_EQ(grid.Rows.size(), 2);  // never fewer than two rows
  EXPECT_FALSE(grid.Enabled);
}

TEST(ServerConfigLogic, VisibilityMatrix) {
  struct Case {
    const char *name;
    TDialogControlInput in;
    bool infoClose, asDefault, config, help, startLocal, status, search, select, connectToServer;
  };
  const Case cases[] = {
      // name             setup  conn   recon  wait   sel      info   asDef  conf   help   start  stat   srch
      // sel    conn
      {"setup", {true, false, false, false, true}, false, true, true, true, false, false, true, true, true},
      {"nothing chosen",
       {true, false, false, false, false},
       false,
       true,
       true,
       true,
       false,
       false,
       true,
       false,
       false},
      {"reconnect",
       {true, false, true, false, true},
       false,
       false,
       true,
       false,
       false,
       false,
       false,
       true,
       true},
      {"waiting",
       {true, false, false, true, false},
       false,
       true,
       true,
       false,
       true,
       false,
       true,
       false,
       false},
      {"information",
       {false, false, false, false, true},
       true,
       false,
       true,
       false,
       false,
       false,
       true,
       true,
       false},
      {"connected",
       {true, true, false, false, true},
       false,
       true,
       false,
       false,
       false,
       true,
       true,
       false,
       false},
  };
  for (const Case &c : cases) {
    const TDialogControlState s = ComputeDialogControl(c.in);
    EXPECT_EQ(s.InfoModeClose, c.infoClose) << c.name;
    EXPECT_EQ(s.AsDefaultBtnVisible, c.asDefault) << c.name;
    EXPECT_EQ(s.TabConfig, c.config) << c.name;
    EXPECT_EQ(s.TabServerlist, c.config) << c.name;
    EXPECT_EQ(s.TabServerHelp, c.help) << c.name;
    EXPECT_EQ(s.TabStartLocalServer, c.startLocal) << c.name;
    EXPECT_EQ(s.TabStatus, c.status) << c.name;
    EXPECT_EQ(s.SearchChoiceVisible, c.search) << c.name;
    EXPECT_EQ(s.SelectServerEnabled, c.select) << c.name;
    EXPECT_EQ(s.ConnectToServerEnabled, c.connectToServer) << c.name;
  }
}

// The dialog as the connect loop opens it after a search with several hits: it lists them at once with an
// information box, and "Verbinden" on the list hands the chosen server to the data module.
TEST(ServerConfigDialog, WithoutADisplayItIsCancelled) {
  TFormServerConfig::ShowWithoutDisplay = false;
  TnxBaseDM module;
  InstallServerConfigDialog();
  EXPECT_FALSE(module.ShowServerConfigDialog(true, true));
  EXPECT_EQ(FormServerConfig, nullptr);
}

TEST(ServerConfigDialog, ChoosesAFoundServer) {
  TFormServerConfig::ShowWithoutDisplay = true;  // the test answers the dialog itself
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  ASSERT_TRUE(InitializeVcl());
  TuqDictionary dictionary;  // German, as the program shows it
  ASSERT_TRUE(dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));  // button pictures
  KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
  TnxBaseDM module;
  module.ConnectState = 2;
  module.FoundServerNames = QStringLiteral("PRAXIS\r\nLABOR");
  module.FoundServerInfos = QStringLiteral("#1#srv1#2#PC2\r\n#2#PC3");
  InstallServerConfigDialog();
  // The busy window as the program binds it; the search list shows it and takes it away again.
  int busyShown = 0, busyHidden = 0;
  BusyInfo().ShowUntilVisible = [&](const QString &) { ++busyShown; };
  BusyInfo().HideInfo = [&] { ++busyHidden; };

  QString shot;
  int rows = 0;
  QString connectCaption;
  bool selected = false;
  QString firstCell;
  bool tabsRight = false;
  bool tabsInStrip = false;
  // The test answers once the dialog stands with its list filled: showing it paints the list's first row
  // ("Server suchen...") and waits until the window is exposed, during which a timer may already fire.
  std::function<void()> answer = [&] {
    TFormServerConfig *form = FormServerConfig;
    if (!form || !form->Visible() || form->ServerList->Cells(0, 1) == QStringLiteral("Server suchen...")) {
      QTimer::singleShot(50, answer);
      return;
    }
    rows = form->ServerList->RowCount();
    connectCaption = form->ConnectToServerBtn->Caption();
    firstCell = form->ServerList->Cells(0, 1);
    TPageControl *pages = form->PageControl;
    tabsRight = pages->ActivePage() == form->TabSheetServerlist && form->TabSheetConfig->TabVisible() &&
                !form->TabSheetServerInfo->TabVisible() && !form->TabSheetStartLocalServer->TabVisible();
    // The skinned strip carries the pages while the dialog shows: every page in its panel, a tab for each
    // shown page, none for the hidden ones.
    const TfmeQVPageControl *strip = form->fmePageControl;
    tabsInStrip = strip->PageControl() == pages && strip->TabCount() == pages->PageCount() &&
                  form->TabSheetConfig->Parent() != pages && !strip->Tabs(0).TabRect.IsEmpty() &&
                  strip->Tabs(pages->PageCount() - 1).TabRect.IsEmpty();
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("shot"));
    shot = folder + QStringLiteral("/server-dialog.png");
    const QPixmap picture = form->Handle()->grab();
    picture.save(shot);
    const QByteArray docs = qgetenv("BRAMLIND_SCREENSHOT_DIR");
    if (!docs.isEmpty()) picture.save(QString::fromLocal8Bit(docs) + QStringLiteral("/server-dialog.png"));
    // "Server wählen" puts the chosen server into the field of its transport and opens that page.
    form->SelectServerBtnClick();
    selected = form->RBConf_TCP->Checked() && form->TCPNameEdit->Text() == QStringLiteral("PRAXIS@srv1") &&
               form->PageControl->ActivePage() == form->TabSheetConfig;
    if (!docs.isEmpty()) {
      QApplication::processEvents();
      form->Handle()->grab().save(QString::fromLocal8Bit(docs) +
                                  QStringLiteral("/server-dialog-connection.png"));
    }
    // The list's "Verbinden" (its page is no longer shown, so its button cannot be clicked any more).
    form->ConnectToServerBtnClick();
  };
  QTimer::singleShot(200, answer);
  ASSERT_TRUE(module.ShowServerConfigDialog(true, true));
  EXPECT_EQ(FormServerConfig, nullptr);
  EXPECT_EQ(module.ConnectState, 1);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(connectCaption, QStringLiteral("Verbinden"));
  EXPECT_EQ(firstCell, QStringLiteral("PRAXIS"));
  EXPECT_TRUE(tabsRight);
  EXPECT_TRUE(tabsInStrip);
  EXPECT_TRUE(selected);
  EXPECT_TRUE(QFileInfo(shot).size() > 0);
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_TRUE(box.Requests()[0].Text.contains(QStringLiteral("\tPRAXIS\r\n\tLABOR")))
      << box.Requests()[0].Text.toStdString();
  EXPECT_TRUE(module.FoundServerNames.isEmpty());
  EXPECT_EQ(busyShown, 1);
  EXPECT_GE(busyHidden, 1);
  EXPECT_EQ(module.ConnectMode, 1);
  EXPECT_EQ(module.TcpServerName, QStringLiteral("PRAXIS@srv1"));

  // The window's close box cancels the dialog.
  QTimer::singleShot(200, [&] {
    if (FormServerConfig) FormServerConfig->Perform(WM_CLOSE);
  });
  EXPECT_FALSE(module.ShowServerConfigDialog(true, true));
  SetServerDialogRunner(nullptr);
  BusyInfo() = TBusyInfoHooks();
}

// "Als Standard" writes the chosen connection as the machine's default; the search choice writes nothing.
// The dialog opens on the connection page with the first focus on a choice: that focus must not change the
// connect mode. Only the checked choice is reached by the focus, so the mode shown is the mode stored.
TEST(ServerConfigDialog, OpeningShowsTheStoredConnectModeAndKeepsIt) {
  TFormServerConfig::ShowWithoutDisplay = true;
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  ASSERT_TRUE(InitializeVcl());
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    TnxBaseDM module;
    module.ConnectMode = mode;
    TFormServerConfig form;
    std::vector<bool> checked;
    std::vector<bool> tabStops;
    int stored = -1;
    QTimer::singleShot(200, [&] {
      for (TfmeQVRadioButton *r : {form.RBConf_Search, form.RBConf_TCP, form.RBConf_Pipe}) {
        checked.push_back(r->Checked());
        tabStops.push_back(r->TabStop());
      }
      form.StoreToBaseModule();
      stored = module.ConnectMode;
      form.CloseAppBtnClick();
    });
    form.Execute(&module, true, 1);
    const std::vector<bool> expected{mode == 0, mode == 1, mode == 2};
    EXPECT_EQ(checked, expected);
    EXPECT_EQ(tabStops, expected);
    EXPECT_EQ(stored, mode);
  }
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
}

TEST(ServerConfigDialog, StoresTheDefaultInTheRegistry) {
  TFormServerConfig::ShowWithoutDisplay = true;  // the test answers the dialog itself
  TFormServerConfig form;
  auto read = [](const QString &name) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(ProductRegistryKey) && reg.ValueExists(name) ? reg.ReadString(name)
                                                                            : QString();
  };
  form.RBConf_Pipe->SetChecked(true);
  form.PipeNameEdit->SetText(QStringLiteral("[LABOR]@PC3"));
  form.AsDefaultBtnClick();
  EXPECT_EQ(read(QStringLiteral("Transport")), QStringLiteral("Named Pipes"));
  EXPECT_EQ(read(QStringLiteral("ServerName")), QStringLiteral("ZELTDB3-[LABOR]@PC3"));
  form.RBConf_TCP->SetChecked(true);
  form.TCPNameEdit->SetText(QStringLiteral("[PRAXIS]@srv1:16400"));
  form.AsDefaultBtnClick();
  EXPECT_EQ(read(QStringLiteral("Transport")), QStringLiteral("TCP"));
  EXPECT_EQ(read(QStringLiteral("ServerName")), QStringLiteral("ZELTDB3-[PRAXIS]@srv1:16400"));
  form.RBConf_Search->SetChecked(true);
  form.AsDefaultBtnClick();
  EXPECT_EQ(read(QStringLiteral("Transport")), QStringLiteral("TCP"));
}

}  // namespace

// With the image module the buttons take its 24-pixel list and the library's icons; the report's column
// titles are translated when the dialog is made.
TEST(ServerConfigDialog, ButtonPicturesAndTranslatedReportTitles) {
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  ASSERT_TRUE(InitializeVcl());
  InstallTranslationHooks();
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromResource(2, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));
  KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
  {
    TFormServerConfig form;
    QStringList titles;
    for (int i = 0; i < form.HistoryDBGrid->Columns()->Count(); ++i)
      titles << form.HistoryDBGrid->Columns()->Items(i)->Title()->Caption();
    EXPECT_EQ(titles,
              QStringList({QStringLiteral("Time"), QStringLiteral("Sender"), QStringLiteral("Entry")}));

    form.Show();  // the buttons are set up when the dialog shows
    const struct {
      TfmeQVBitBtn *button;
      int image;
    } buttons[] = {{form.ConnectBtn, 259},          {form.AsDefaultBtn, 1},
                   {form.CloseAppBtn, 61},          {form.InfoModeCloseBitBtn1, 58},
                   {form.UpdateServerListBtn, 38},  {form.SelectServerBtn, 24},
                   {form.ConnectToServerBtn, 259},  {form.CloseAppBitBtn1, 61},
                   {form.InfoModeCloseBitBtn2, 58}, {form.StartServerLocalBtn, 26},
                   {form.SearchServerBtn, 258},     {form.StartLocalServerCancelBtn, 61}};
    for (const auto &b : buttons) {
      SCOPED_TRACE(b.button->Name().toStdString());
      EXPECT_EQ(b.button->ImageIndex(), b.image);
      EXPECT_EQ(b.button->Images(), modQVImages->iml24x24);
      ASSERT_NE(b.button->Icon(), nullptr);
      EXPECT_EQ(b.button->Icon(), SkinHandler->GetIconLibrary()->FindByIndex(b.image));
      EXPECT_EQ(b.button->Alignment(), taCenter);
      EXPECT_FALSE(b.button->Default() || b.button->Cancel());
    }
    form.Hide();
  }
  RemoveTranslationHooks();
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
}

// In German the dialog shows German texts only: base texts that are English ("Address<+>:", the edit
// commands of the picture folder's field) or carry a marker ("~Kopieren") come out of the dictionary, and no
// control or menu item keeps a marker of a text that was not translated.
TEST(ServerConfigDialog, ShowsEveryTextTranslatedInGerman) {
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  ASSERT_TRUE(InitializeVcl());
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
  {
    TFormServerConfig form;
    EXPECT_EQ(form.Label1->Caption(), QStringLiteral("Adresse:"));
    TPopupMenu *menu = form.edtDirectPicturePath->ContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList commands;
    for (int i = 0; i < menu->Items()->Count(); ++i) commands << menu->Items()->Items(i)->Caption();
    EXPECT_EQ(commands, QStringList({"Rückgängig", "-", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                                     "-", "Alles markieren"}));

    int texts = 0;
    std::function<void(TComponent *)> look = [&](TComponent *owner) {
      for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent *c = owner->Components(i);
        QString text;
        if (auto *control = dynamic_cast<TControl *>(c)) text = control->Caption();
        if (auto *item = dynamic_cast<TMenuItem *>(c)) text = item->Caption();
        if (!text.isEmpty()) {
          ++texts;
          SCOPED_TRACE(c->Name().toStdString() + ": " + text.toStdString());
          EXPECT_FALSE(text.contains(u'~') || text.contains(QChar(0x00BB)) || text.contains(QChar(0x00AB)));
        }
        look(c);
      }
    };
    look(&form);
    EXPECT_GT(texts, 10);
  }
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
}

namespace {

// Answers every box and notes whether the server dialog was on the screen when the box came.
class TDialogWatchingBoxes : public MessageTools::TScriptedMessageBoxBackend {
 public:
  int Show(const MessageTools::TMessageBoxRequest &request) override {
    DialogShownAtBox.push_back(FormServerConfig && FormServerConfig->Handle()->isVisible());
    const int answer = TScriptedMessageBoxBackend::Show(request);
    if (DialogShownAtBox.size() == 1 && AfterFirstBox) QTimer::singleShot(0, AfterFirstBox);
    return answer;
  }
  std::vector<bool> DialogShownAtBox;
  std::function<void()> AfterFirstBox;
};

// The server dialog as the connect loop opens it, offscreen and answered by the test: the German
// dictionary, ports nothing answers on (so that every search finds nothing), no key held (the real keyboard
// state must not open the dialog a second time), a busy window that shows nothing, and a data module with
// short search times. Everything is put back at the end.
class TDialogBench {
 public:
  TDialogBench() {
    TFormServerConfig::ShowWithoutDisplay = true;
    KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
    Ready = InitializeVcl() && Dictionary.InitFromResource(1, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0) &&
            ClosedPort.Port() > 0 && Discovery.Port() > 0;
    // The idioms the setup program fills in (%A its title, %B the product, %C the family word).
    const QString product = QStringLiteral("Bramlind") + QChar(0x00B3) + QChar(0x2122);
    Dictionary.SetMergeStringsAZ(
        {GetFamilyProgramTitle(QStringLiteral("ZeltClientSetup"), product), product, ZeltFamilyWord});
    GenericTools::SetKeyStateProbe([](int) { return false; });
    BusyInfo().ShowUntilVisible = [](const QString &) {};
    BusyInfo().ShowForTicks = [](const QString &, int) {};
    BusyInfo().HideInfo = [] {};
    Module = std::make_unique<TnxBaseDM>();
    Module->Timings.SearchTimeout = 300;
    Module->Timings.DiscoveryAddress = QStringLiteral("127.0.0.1");
    Module->Timings.DiscoveryPort = Discovery.Port();
    Module->ApplyTimings();
    InstallServerConfigDialog();
  }
  ~TDialogBench() {
    Module.reset();
    GenericTools::SetKeyStateProbe(nullptr);
    BusyInfo() = TBusyInfoHooks();
    SetServerDialogRunner(nullptr);
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
  }
  TDialogBench(const TDialogBench &) = delete;
  TDialogBench &operator=(const TDialogBench &) = delete;

  bool Ready = false;
  TuqDictionary Dictionary;
  const testsupport::TSilentPort ClosedPort{SOCK_STREAM}, Discovery{SOCK_DGRAM};
  std::unique_ptr<TnxBaseDM> Module;
};

}  // namespace

// The first search as a person meets it: the dialog is on the screen at once, the search row ("Server
// suchen ...") current in the disabled grid, before the search's result comes; a search that finds nothing
// leaves that row in the disabled grid; the window's close box cancels the dialog, so the connect loop
// ends instead of showing it again.
TEST(ServerConfigDialog, TheFirstSearchShowsItsRowAtOnceAndTheCloseBoxCancels) {
  TDialogWatchingBoxes boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  TnxBaseDM &module = *bench.Module;
  const testsupport::TSilentPort &closedPort = bench.ClosedPort;
  const QString searchRow = TranslateText(QStringLiteral("Server suchen<+>..."));

  struct TSeen {
    bool visible = false, enabled = true;
    QString cell;
    int row = -1;
  };
  const auto look = [](TSeen &seen) {
    TFormServerConfig *form = FormServerConfig;
    if (!form) return;
    seen = {form->Handle()->isVisible(), form->ServerList->Enabled(), form->ServerList->Cells(0, 1),
            form->ServerList->Row()};
  };
  // Found before the dialog: shown with their box once the dialog is on the screen.
  module.ConnectState = 2;
  module.FoundServerNames = QStringLiteral("PRAXIS");
  module.FoundServerInfos = QStringLiteral("#1#srv1");
  TSeen atShow, afterEmptySearch;
  QTimer::singleShot(0, [&] { look(atShow); });
  boxes.AfterFirstBox = [&] {
    if (!FormServerConfig) return;
    // The refresh searches anew and finds nothing.
    FormServerConfig->PortEdit->SetText(QString::number(closedPort.Port()));
    FormServerConfig->UpdateServerListBtn->Click();
    look(afterEmptySearch);
    if (FormServerConfig) FormServerConfig->Handle()->close();  // the close box
  };
  EXPECT_FALSE(module.ShowServerConfigDialog(true, true));
  EXPECT_TRUE(atShow.visible);
  EXPECT_EQ(atShow.cell, searchRow);
  EXPECT_EQ(atShow.row, 1);
  EXPECT_FALSE(atShow.enabled);
  ASSERT_EQ(boxes.Requests().size(), 2u);
  EXPECT_TRUE(boxes.Requests()[0].Text.contains(QStringLiteral("PRAXIS")));
  EXPECT_EQ(boxes.DialogShownAtBox, (std::vector<bool>{true, true}));
  EXPECT_EQ(afterEmptySearch.cell, searchRow);
  EXPECT_FALSE(afterEmptySearch.enabled);
  EXPECT_EQ(FormServerConfig, nullptr);
}

// Return typed while the search runs waits in the queue until the search ends. It was aimed at a list
// without servers: it does not press Connect on the server the search found, which waits for a key given
// once it shows.
TEST(ServerConfigDialog, AKeyTypedWhileTheSearchRunsDoesNotConnectToTheServerFound) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  // The server the search finds, on this machine's local socket.
  testsupport::TTestServer server(QStringLiteral("LOCAL"));
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The search first asks the TCP port of this machine: there Return is typed, for the list, which has the
  // focus once the search has filled it. Window-system input waits in its queue the same way.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
  std::atomic<int> typed{0};
  std::atomic<QWidget *> list{nullptr};
  // Made here: the first key event makes the application's keyboard, which belongs to this thread.
  auto press =
      std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  auto release =
      std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  std::thread typist([&] {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return;
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (QWidget *target = list.load()) {
      QCoreApplication::postEvent(target, press.release());
      QCoreApplication::postEvent(target, release.release());
      ++typed;
    }
    if (peer >= 0) ::close(peer);
  });
  TnxBaseDM &module = *bench.Module;
  module.ConnectState = 1;
  bool listed = false;
  int ticks = 0;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    TFormServerConfig *form = FormServerConfig;
    if (!form || !form->Visible()) return;
    if (!list.load()) {
      list.store(form->ServerList->Handle());
      form->PortEdit->SetText(QString::number(ntohs(address.sin_port)));
      form->PageControl->SetActivePage(form->TabSheetServerlist);
      form->UpdateServerListBtn->Click();
      return;
    }
    if (!listed) {
      listed = form->ServerList->Enabled() && form->ConnectToServerBtn->Enabled() &&
               form->ConnectToServerBtn->Default();
      return;
    }
    // A few turns of the loop for the key to act, had it been kept; then the dialog is cancelled.
    if (++ticks >= 5) form->CloseAppBtnClick();
  });
  watch.start();
  const bool chosen = module.ShowServerConfigDialog(true, true);
  watch.stop();
  ::shutdown(listener, SHUT_RDWR);
  typist.join();
  ::close(listener);
  EXPECT_FALSE(chosen);
  EXPECT_EQ(typed, 1);
  EXPECT_TRUE(listed);
  EXPECT_EQ(FormServerConfig, nullptr);
}

// With no server known (both address fields empty) and outside reconnect mode the dialog opens on its help
// page: the help names the program's folder and "Server suchen" is the page's default button. Enter, with
// the focus anywhere on the page, shows the list of found servers and searches there, once.
TEST(ServerConfigDialog, WithNoServerKnownItOpensOnTheHelpAndEnterSearches) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  ASSERT_TRUE(KTTools::TScopedForm<TmodQVImages>::CreateForm(modQVImages, false));  // button pictures
  KTTools::TScopedPointerRef<TmodQVImages> images(&modQVImages);
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ASSERT_TRUE(ini);
    ini->EraseSection(QStringLiteral("Connections"));
  }
  int searches = 0;
  BusyInfo().ShowUntilVisible = [&](const QString &) { ++searches; };
  TnxBaseDM &module = *bench.Module;
  module.ConnectMode = 1;
  TFormServerConfig form;
  bool onHelp = false, helpTab = false, searchIsDefault = false, onList = false;
  QString help, firstFocus;
  QTimer::singleShot(0, [&] {
    onHelp = form.PageControl->ActivePage() == form.TabSheetServerHelp;
    helpTab = form.TabSheetServerHelp->TabVisible();
    help = form.MemoServerHelp->Lines()->Text();
    searchIsDefault = form.SearchServerBtn->Default() && !form.ConnectBtn->Default();
    form.PortEdit->SetText(QString::number(bench.ClosedPort.Port()));
    QWidget *focused = nullptr;
    WaitFor([&] {
      focused = QApplication::focusWidget();
      return focused && form.Handle()->isAncestorOf(focused);
    });
    firstFocus = focused ? focused->objectName() : QString();
    SendKey(focused ? focused : form.Handle(), Qt::Key_Return, QStringLiteral("\r"));
    onList = form.PageControl->ActivePage() == form.TabSheetServerlist;
    form.CloseAppBtnClick();
  });
  EXPECT_FALSE(form.Execute(&module, true, 0));
  EXPECT_TRUE(onHelp);
  EXPECT_TRUE(helpTab);
  EXPECT_TRUE(help.contains(TranslateText(QStringLiteral("%A - Datenbankserver nicht gefunden."))));
  EXPECT_FALSE(help.contains(QLatin1Char('%'))) << help.toStdString();
  EXPECT_TRUE(help.contains(QStringLiteral("/opt/test"))) << help.toStdString();
  EXPECT_TRUE(searchIsDefault);
  EXPECT_TRUE(onList) << firstFocus.toStdString();
  EXPECT_EQ(searches, 1);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].Text,
            TranslateText(QStringLiteral("Es konnte kein %B - Datenbankserver gefunden werden.")));
}

// The program's folder on the help page, a long one, stays on one line: shortened (with an ellipsis) to the
// memo's width less its edge, in every language and at 96 and 144 DPI.
TEST(ServerConfigDialog, TheHelpShowsALongProgramFolderOnOneLine) {
  TFormServerConfig::ShowWithoutDisplay = true;
  // The set-up started from its installation medium, whose folder is too long for the page.
  const QString folder = QStringLiteral("/media/anna/BRAMLIND3_2026-12/ZeltClientSetup/linux-x86_64");
  KTTools::SetCommandLineArguments({folder + QStringLiteral("/ClientSetup")});
  const struct {
    int language, pixelsPerInch;
    const char *picture;
  } cases[] = {{1, 96, "server-dialog-help.png"}, {2, 96, ""}, {3, 144, "server-dialog-help-144dpi.png"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", " << c.pixelsPerInch << " dpi");
    TVclStartupOptions options;
    options.PixelsPerInch = c.pixelsPerInch;
    ASSERT_TRUE(InitializeVcl(options));
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromResource(c.language, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
    const QString product = QStringLiteral("Bramlind") + QChar(0x00B3) + QChar(0x2122);
    dictionary.SetMergeStringsAZ(
        {GetFamilyProgramTitle(QStringLiteral("ZeltClientSetup"), product), product, ZeltFamilyWord});
    {
      std::unique_ptr<TIniFile> ini(GetLIni());
      ASSERT_TRUE(ini);
      ini->EraseSection(QStringLiteral("Connections"));
    }
    TnxBaseDM module;
    TFormServerConfig form;
    bool onHelp = false;
    QString shown;
    int lines = -1;
    QTimer::singleShot(0, [&] {
      QApplication::processEvents();
      onHelp = form.PageControl->ActivePage() == form.TabSheetServerHelp;
      auto *editor = qobject_cast<QPlainTextEdit *>(form.MemoServerHelp->Handle());
      if (editor) {
        const QTextBlock last = editor->document()->lastBlock();
        shown = last.text();
        if (last.layout()) lines = last.layout()->lineCount();
      }
      const QByteArray docs = qgetenv("BRAMLIND_SCREENSHOT_DIR");
      if (*c.picture && !docs.isEmpty())
        form.Handle()->grab().save(QString::fromLocal8Bit(docs) + QLatin1Char('/') +
                                   QLatin1String(c.picture));
      form.CloseAppBtnClick();
    });
    EXPECT_FALSE(form.Execute(&module, true, 0));
    EXPECT_TRUE(onHelp);
    EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/linux-x86_64/"))) << shown.toStdString();
    EXPECT_EQ(lines, 1) << shown.toStdString();
  }
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
  TFormServerConfig::ShowWithoutDisplay = false;
  TVclStartupOptions plain;
  plain.PixelsPerInch = 96;
  ASSERT_TRUE(InitializeVcl(plain));
}

// A named server that does not answer: the connect loop opens the server dialog, the person clicks inside
// it and then on the close box. That ends the program: the wizard's next call to connect with the dialog
// shows it no more (before, it came back at once with a new search, and closed only at the second try).
TEST(ServerConfigDialog, TheCloseBoxEndsTheProgramAfterAClickInside) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  // The end of the program belongs to an application of this case's own (in place of the one the start-up
  // made): the cases after it run on in the same process with that one.
  struct TOwnApplication {
    TApplication *Saved = Application;
    TOwnApplication() { Application = new TApplication(nullptr); }
    ~TOwnApplication() {
      delete Application;
      Application = Saved;
    }
  } application;
  TnxBaseDM &module = *bench.Module;

  // Every dialog that shows gets a click on its "Verbindung" tab and then the close box.
  int shown = 0;
  QPointer<TFormServerConfig> handled;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    TFormServerConfig *form = FormServerConfig;
    if (!form || form == handled || !form->Handle()->isVisible()) return;
    handled = form;
    ++shown;
    const TRect r = form->PageControl->TabRect(form->TabSheetConfig->TabIndex());
    const QPoint tab((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QWidget *strip = form->PageControl->Handle();
    SendMouse(strip, QEvent::MouseMove, tab);
    SendMouse(strip, QEvent::MouseButtonPress, tab);
    SendMouse(strip, QEvent::MouseButtonRelease, tab);
    form->Handle()->close();  // the close box
  });
  person.start(20);
  EXPECT_FALSE(module.ConnectToTcpServer(bench.ClosedPort.Port(), QStringLiteral("ZELTDB3-NONE@127.0.0.1")));
  EXPECT_EQ(shown, 1);
  ASSERT_TRUE(Application->Terminated());
  // What the wizard does next when no session is open.
  EXPECT_FALSE(module.ConnectWithDialog());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(FormServerConfig, nullptr);
}

// Every caption of the connection and search pages shows whole, in German, English and Russian (the longest
// texts), on a plain and on a scaled screen: the choices and the buttons are as wide as their texts, the port
// strip holds its default text, the tab strip holds its tabs and each column of the server list its title
// (3 pixels in), each inside the dialog.
TEST(ServerConfigDialog, CaptionsFitInEveryLanguage) {
  TFormServerConfig::ShowWithoutDisplay = true;
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  const struct { int language, pixelsPerInch; } cases[] = {{1, 96}, {2, 96}, {3, 96}, {3, 144}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", " << c.pixelsPerInch << " dpi");
    TVclStartupOptions options;
    options.PixelsPerInch = c.pixelsPerInch;
    ASSERT_TRUE(InitializeVcl(options));
    TuqDictionary dictionary;
    ASSERT_TRUE(dictionary.InitFromResource(c.language, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
    TnxBaseDM module;
    TFormServerConfig form;
    QTimer::singleShot(0, [&] {
      // Every page is as wide as the shown one.
      const int pageWidth = form.PageControl->ActivePage()->ClientWidth();
      const std::pair<TControl *, int> choices[] = {
          {form.RBConf_Search, form.RBConf_Search->CalcAutoWidth()},
          {form.RBConf_TCP, form.RBConf_TCP->CalcAutoWidth()},
          {form.RBConf_Pipe, form.RBConf_Pipe->CalcAutoWidth()},
          {form.CheckBoxShowAlways, form.CheckBoxShowAlways->CalcAutoWidth()}};
      for (const auto &[choice, width] : choices) {
        SCOPED_TRACE(choice->Name().toStdString());
        EXPECT_GE(choice->Width(), width);
        EXPECT_LE(choice->Left() + choice->Width(), pageWidth);
      }
      for (const auto &[left, right] : form.ButtonRows()) {
        int row = 0;
        for (const std::vector<TfmeQVBitBtn *> *side : {&left, &right}) {
          int widest = 0;
          for (TfmeQVBitBtn *b : *side) {
            SCOPED_TRACE(b->Name().toStdString());
            EXPECT_GE(b->Width(), b->CalcAutoWidth());
            widest = std::max(widest, b->Width());
          }
          row += widest;
        }
        EXPECT_LE(row, pageWidth);
      }
      EXPECT_LE(form.PortLabel->Left() + form.PortLabel->Width(), pageWidth);
      EXPECT_LT(form.PortEdit->Left() + form.PortEdit->Width(), form.PortLabel->Left());
      int lastTab = -1;
      for (int i = 0; i < form.PageControl->PageCount(); ++i)
        lastTab = std::max(lastTab, form.PageControl->Pages(i)->TabIndex());
      EXPECT_GT(lastTab, 0);
      EXPECT_LE(form.PageControl->TabRect(lastTab).Right, form.PageControl->ClientWidth());
      const QFontMetrics titles(form.ServerList->Font()->ToQt());
      int columnsRight = 0;
      for (int col = 0; col < 3; ++col) {
        const QString title = form.ServerList->Cells(col, 0);
        SCOPED_TRACE(title.toStdString());
        EXPECT_FALSE(title.isEmpty());
        EXPECT_LE(3 + titles.horizontalAdvance(title), form.ServerList->ColWidths(col));
        columnsRight += form.ServerList->ColWidths(col) + 1;
      }
      EXPECT_LE(columnsRight, pageWidth);
      form.CloseAppBtnClick();
    });
    EXPECT_FALSE(form.Execute(&module, true, 1));
  }
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
}

// The focus shows from the moment the dialog opens, on the connection page and on the list page: at the
// start and after each of the first Tabs it is on a control a person sees (never on the page control
// that lies under the skinned strip); on the strip it shows as a dark dotted frame in the chosen tab.
TEST(ServerConfigDialog, TheFocusShowsFromTheStart) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  TnxBaseDM &module = *bench.Module;
  module.ConnectMode = 1;
  module.ConnectState = 2;
  module.FoundServerNames = QStringLiteral("PRAXIS");
  module.FoundServerInfos = QStringLiteral("#1#srv1");
  for (const int page : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "start page " << page);
    TFormServerConfig form;
    std::vector<QString> focused;
    int darkOnStrip = -1;
    QTimer::singleShot(0, [&] {
      form.Handle()->activateWindow();
      WaitFor([&] { return form.Handle()->isActiveWindow(); });
      for (int i = 0; i < 3; ++i) {
        Application->ProcessMessages();
        TWinControl *active = form.ActiveControl();
        focused.push_back(active ? active->Name() : QString());
        if (active == form.fmePageControl) {
          // The top line of the focus frame, two pixels inside the chosen tab (which stands two pixels out
          // of its place).
          const TfmeQVPageControl *strip = form.fmePageControl;
          TRect tab;
          for (int t = 0; t < strip->TabCount(); ++t)
            if (strip->Tabs(t).Sheet == form.PageControl->ActivePage()) tab = strip->Tabs(t).TabRect;
          const QImage picture = form.fmePageControl->PaintToImage();
          darkOnStrip = 0;
          for (int x = tab.Left; x < tab.Right; ++x)
            if (qGray(picture.pixel(x, tab.Top)) < 128) ++darkOnStrip;
        }
        QWidget *w = QApplication::focusWidget();
        SendKey(w ? w : form.Handle(), Qt::Key_Tab, QStringLiteral("\t"));
      }
      form.CloseAppBtnClick();
    });
    form.Execute(&module, true, page);
    ASSERT_EQ(focused.size(), 3u);
    for (const QString &name : focused) {
      EXPECT_FALSE(name.isEmpty());
      EXPECT_NE(name, QStringLiteral("PageControl"));
    }
    if (darkOnStrip >= 0) {
      EXPECT_GT(darkOnStrip, 2);
    }
  }
}

// A click on a server's name chooses that server's row, as a click on its transport cells does: in the
// transport column chosen before, or in the other one where only that one answered. A click on the title
// row chooses nothing.
TEST(ServerConfigDialog, AClickOnAServersNameChoosesItsRow) {
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::TScopedMessageBoxBackend scoped(boxes);
  TDialogBench bench;
  ASSERT_TRUE(bench.Ready);
  TnxBaseDM &module = *bench.Module;
  module.ConnectMode = 1;
  module.ConnectState = 2;
  module.FoundServerNames = QStringLiteral("PRAXIS\r\nLABOR\r\nNURPIPE");
  module.FoundServerInfos = QStringLiteral("#1#srv1\r\n#1#srv2#2#PC2\r\n#2#PC3");
  struct TClick {
    int row;
    std::pair<int, int> chosen;  // column and row afterwards
  };
  const TClick clicks[] = {{2, {1, 2}}, {3, {2, 3}}, {1, {1, 1}}, {0, {1, 1}}};
  std::vector<std::pair<int, int>> seen;
  TFormServerConfig form;
  QTimer::singleShot(0, [&] {
    TStringGrid *grid = form.ServerList;
    if (!WaitFor([&] { return grid->Enabled() && grid->Cells(0, 3) == QStringLiteral("NURPIPE"); }))
      ADD_FAILURE() << "the list was not filled";
    grid->FocusCell(1, 1);
    for (const TClick &click : clicks) {
      const QPoint at = grid->CellRect(0, click.row).ToQt().center();
      SendMouse(grid->Handle(), QEvent::MouseButtonPress, at);
      SendMouse(grid->Handle(), QEvent::MouseButtonRelease, at);
      seen.emplace_back(grid->Col(), grid->Row());
    }
    form.CloseAppBtnClick();
  });
  form.Execute(&module, true, 2);
  ASSERT_EQ(seen.size(), std::size(clicks));
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], clicks[i].chosen) << "click on the name in row " << clicks[i].row;
}
