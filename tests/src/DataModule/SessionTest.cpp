// Opening the session by TCP/IP name and over the local socket, what a session start sets up, the
// server version check, client aliases, history lines and the connection values in the registry.
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

#include "DataModule/QVCommonFunctions.h"
#include "DataModuleFixture.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsProgram.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"

namespace dmtest {
namespace {

using SessionTest = DataModuleTest;

TEST_F(SessionTest, ConnectsByTcpNameAndSetsUpTheSession) {
  EXPECT_EQ(FormMessaging, nullptr);  // the messaging form waits for the session that needs it
  ASSERT_TRUE(ConnectTcp()) << BoxTexts().join('|').toStdString();
  EXPECT_TRUE(dm->IsConnected());
  EXPECT_EQ(dm->RemoteServer->Transport(), dm->WinsockTransportUQ.get());
  EXPECT_EQ(dm->WinsockTransportUQ->ServerNameRuntime(), QStringLiteral("ZELTDB3-TEST@127.0.0.1"));
  EXPECT_EQ(dm->WinsockTransportUQ->Port(), int(server->TcpPort()));
  // What the session start did: passwords, server info, relay registration, home client, heartbeat.
  EXPECT_EQ(dm->BaseSession->Passwords(), QVCF::GetDatabasePasswords());
  EXPECT_EQ(dm->BaseSession->Passwords().size(), 2);
  EXPECT_EQ(dm->RemoteServerInfo->State(), nxsStarted);
  EXPECT_FALSE(dm->ServerMessageClientId.isNull());
  ASSERT_NE(FormMessaging, nullptr);
  EXPECT_FALSE(FormMessaging->UserText.isEmpty());
  EXPECT_EQ(dm->GetUserText(), FormMessaging->UserText);
  EXPECT_EQ(HomeClientNo, 1);
  EXPECT_EQ(HomeClientName, QStringLiteral("Meine Praxis"));
  EXPECT_EQ(CurrentClientAlias, QStringLiteral("Client_Home"));
  EXPECT_EQ(CurrentClientName, QStringLiteral("Meine Praxis"));
  EXPECT_TRUE(dm->ClientDatabase->Active());
  EXPECT_TRUE(dm->HeartBeatTimer->Enabled());
  const QDateTime local = QDateTime::currentDateTime();
  const double now =
      static_cast<double>(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(local)) / 86400000.0;
  EXPECT_NEAR(dm->GetServerTime(), now, 1.0 / 24 / 60);
  // The busy window shows the connect step with the server's name and address.
  ASSERT_FALSE(busyTexts.isEmpty());
  EXPECT_TRUE(busyTexts[0].contains(QStringLiteral("Verbindung zum Server TEST@127.0.0.1")))
      << busyTexts.join('|').toStdString();

  dm->Logout();
  EXPECT_FALSE(dm->IsConnected());  // at once, whatever the session events say
  EXPECT_FALSE(dm->HeartBeatTimer->Enabled());
  EXPECT_TRUE(FormMessaging->UserText.isEmpty());
  EXPECT_EQ(HomeClientNo, 0);
  EXPECT_TRUE(dm->ServerMessageClientId.isNull());
  EXPECT_TRUE(reports->Reports().isEmpty());
}

TEST_F(SessionTest, ServerTextsByNameHostAndPort) {
  // With "use the IP address" the host name is replaced by its address before connecting.
  dm->UseIPAddress = true;
  dm->TcpServerName = QStringLiteral("TEST@localhost:%1").arg(server->TcpPort());
  ASSERT_TRUE(dm->ConnectByTcpName());
  EXPECT_EQ(dm->TcpServerName, TcpText());
  dm->Logout();
  dm->UseIPAddress = false;
  // A text without "@host" names the host; a port that is not a number falls back to 16300.
  dm->TcpServerName = QStringLiteral("127.0.0.1:%1").arg(server->TcpPort());
  ASSERT_TRUE(dm->ConnectByTcpName());
  EXPECT_EQ(dm->WinsockTransportUQ->ServerNameRuntime(), QStringLiteral("ZELTDB3-127.0.0.1@127.0.0.1"));
  dm->Logout();

  struct Case {
    QString text;
    QString name;
    int port;
  };
  const Case cases[] = {
      {QStringLiteral("A@h:16400"), QStringLiteral("A@h"), 16400},
      {QStringLiteral("A@h"), QStringLiteral("A@h"), 16300},
      {QStringLiteral("A@h:x"), QStringLiteral("A@h"), 16300},
      {QStringLiteral("A@h:0"), QStringLiteral("A@h"), 16300},
      {QStringLiteral("A@h:65536"), QStringLiteral("A@h"), 16300},
      {QStringLiteral("A@h:65535"), QStringLiteral("A@h"), 65535},
  };
  for (const Case &c : cases) {
    QString name;
    int port = 0;
    SplitServerPort(c.text, name, port);
    EXPECT_EQ(name, c.name) << c.text.toStdString();
    EXPECT_EQ(port, c.port) << c.text.toStdString();
  }
}

TEST_F(SessionTest, ConnectsOverTheLocalSocket) {
  dm->PipeServerName = QStringLiteral("TEST");
  ASSERT_TRUE(dm->ConnectByPipeName()) << BoxTexts().join('|').toStdString();
  EXPECT_EQ(dm->RemoteServer->Transport(), dm->PipeTransportUQ.get());
  EXPECT_TRUE(dm->IsConnected());
  EXPECT_EQ(CurrentClientAlias, QStringLiteral("Client_Home"));
}

// The report of a refused connection to "NONE@127.0.0.1:1": the server, then where the try went and why.
QString RefusedText() {
  return TranslateText(QStringLiteral("Zum Server '%1' kann nicht verbunden werden."),
                       QStringLiteral("ZELTDB3-NONE@127.0.0.1")) +
         QStringLiteral("\n\n") +
         TranslateText(QStringLiteral("Adresse %1, Port %2: %3"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("1"), TranslateText(QStringLiteral("Verbindung abgelehnt")));
}

// A server that cannot be reached fails the negotiation of the secured transports: reported every time.
TEST_F(SessionTest, AnUnreachableServerIsReportedAtOnce) {
  dm->TcpServerName = QStringLiteral("NONE@127.0.0.1:1");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const size_t before = box.Requests().size();
    EXPECT_FALSE(dm->ConnectByTcpName());
    ASSERT_EQ(box.Requests().size(), before + 1) << attempt;
    EXPECT_EQ(box.Requests().back().Text, RefusedText());
  }
  EXPECT_FALSE(dm->IsConnected());
}

// Past the negotiation, a session that does not open is reported from the second failure on.
TEST_F(SessionTest, FailedConnectionsReportFromTheSecondOn) {
  SetTransportCandidateFactory([](TnxBaseDM &, TnxBaseTransport &, std::vector<TTransportCandidate> &c) {
    c.push_back({QStringLiteral("UU"), {}});
    return true;
  });
  struct TRestore {
    ~TRestore() { SetTransportCandidateFactory(nullptr); }
  } restore;
  dm->TcpServerName = QStringLiteral("NONE@127.0.0.1:1");
  // Whatever failed earlier in this program, after one more failure every further one is reported.
  EXPECT_FALSE(dm->ConnectByTcpName());
  const size_t before = box.Requests().size();
  EXPECT_FALSE(dm->ConnectByTcpName());
  ASSERT_EQ(box.Requests().size(), before + 1);
  EXPECT_EQ(box.Requests().back().Text, RefusedText());
  EXPECT_FALSE(dm->BaseSession->Enabled());
  EXPECT_FALSE(dm->IsConnected());
}

TEST_F(SessionTest, ServerVersionCheck) {
  ASSERT_TRUE(ConnectTcp());
  struct Case {
    const char *value;  // null: no row
    bool result;
    const char *box;  // start of the box text, or null
    bool report;
  };
  const Case cases[] = {
      {"1", true, nullptr, false},
      {"0", false, "Datenbankserver ist nicht mehr aktuell", false},
      {"2", false, "Installation ist nicht", false},
      {"17", false, "Installation ist nicht", false},
      {"-1", false, nullptr, true},
      {"eins", false, nullptr, true},
      {"", false, nullptr, true},
      {nullptr, false, nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(no row)");
    ExecSys({QStringLiteral("DELETE FROM \"###Info\" WHERE Caption = 'ServerVersion'")});
    if (c.value)
      ExecSys({QStringLiteral("INSERT INTO \"###Info\" (Caption, Value) VALUES ('ServerVersion', '%1')")
                   .arg(QString::fromLatin1(c.value))});
    const size_t boxes = box.Requests().size();
    const qsizetype reportCount = reports->Reports().size();
    EXPECT_EQ(dm->CheckServerVersion(), c.result);
    const bool boxShown = box.Requests().size() > boxes;
    EXPECT_EQ(boxShown, c.box != nullptr);
    if (c.box && boxShown) {
      EXPECT_EQ(box.Requests().back().Flags & 0xFF, 16u);
      EXPECT_TRUE(box.Requests().back().Text.contains(QStringLiteral("'TEST@127.0.0.1'")))
          << box.Requests().back().Text.toStdString();
    }
    const QList<TReportCapture::TReport> after = reports->Reports();
    EXPECT_EQ(after.size() > reportCount, c.report);
    if (c.report && !after.isEmpty()) {
      EXPECT_EQ(after.last().Message, QStringLiteral("ServerVersion not found in ###Info"));
      EXPECT_EQ(after.last().Function, QStringLiteral("TnxBaseDM::CheckServerVersion"));
    }
  }
}

TEST_F(SessionTest, ClientAliases) {
  ASSERT_TRUE(ConnectTcp());
  EXPECT_EQ(dm->GetClientAlias(HomeClientNo), QStringLiteral("Client_Home"));
  EXPECT_EQ(dm->GetClientAlias(2), QStringLiteral("Client2"));
  EXPECT_EQ(dm->GetClientNameByID(1), QStringLiteral("Meine Praxis"));
  EXPECT_EQ(dm->GetClientNameByID(7), QString());
  // An alias the server does not publish: silent gives false and changes nothing; else a report.
  EXPECT_FALSE(dm->ChangeClient(7, true));
  EXPECT_TRUE(reports->Reports().isEmpty());
  EXPECT_EQ(CurrentClientAlias, QStringLiteral("Client_Home"));
  EXPECT_FALSE(dm->ChangeClient(7, false));
  ASSERT_EQ(reports->Reports().size(), 1);
  EXPECT_EQ(reports->Reports()[0].Message, QStringLiteral("Client 'Client7' not found."));
  // A missing HomeClient row: the translated default name, and the home alias all the same.
  ExecSys({QStringLiteral("DELETE FROM \"###Info\" WHERE Caption = 'HomeClient'")});
  dm->Logout();
  ASSERT_TRUE(ConnectTcp());
  EXPECT_EQ(HomeClientNo, 0);
  EXPECT_EQ(HomeClientName, TranslateText(QStringLiteral("%B - Meine Praxis")));
  EXPECT_EQ(CurrentClientAlias, QStringLiteral("Client_Home"));
  dm->Logout();
  EXPECT_FALSE(dm->ChangeClient(0, true));
}

TEST_F(SessionTest, HistoryLinesArriveDecoded) {
  ASSERT_TRUE(ConnectTcp());
  FormMessaging->UserText = QStringLiteral("PC1 [M\u00fcller@a;b%]");
  EXPECT_EQ(EncodeHistoryLine(QStringLiteral("\u00fc @%;")), QStringLiteral("%C3%BC %40%25;"));
  EXPECT_TRUE(dm->AddHistoryLine(QStringLiteral("Arbeitsplatz eingerichtet")));
  EXPECT_TRUE(dm->AddHistoryLine(QStringLiteral(">> %1: Logout %2X")));
  const QStringList expected{QStringLiteral("PC1 [M\u00fcller@a;b%]: Arbeitsplatz eingerichtet"),
                             QStringLiteral(">> PC1 [M\u00fcller@a;b%]: Logout X")};
  QStringList lines;
  ASSERT_TRUE(WaitFor([&] {
    lines = QuerySys(QStringLiteral("SELECT Line FROM ServerHistory ORDER BY ID"), QStringLiteral("Line"));
    return lines.size() >= 2;
  }));
  EXPECT_EQ(lines, expected);
  dm->Logout();
  EXPECT_FALSE(dm->AddHistoryLine(QStringLiteral("nach dem Logout")));
}

TEST_F(SessionTest, ConnectionValuesInTheRegistry) {
  EXPECT_FALSE(dm->SaveConnectionToRegistry(QString(), 0));  // no transport: nothing claimed
  ASSERT_TRUE(ConnectTcp());
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(ProductRegistryKey, true));
    reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/alt"));
  }
  ASSERT_TRUE(dm->SaveConnectionToRegistry(QString(), 3));
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(ProductRegistryKey));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Transport")), QStringLiteral("TCP"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("ServerName")), QStringLiteral("ZELTDB3-") + TcpText());
  EXPECT_EQ(reg.ReadString(QStringLiteral("Install Path")), QStringLiteral("/alt"));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("Language")));
  ASSERT_TRUE(dm->SaveConnectionToRegistry(QStringLiteral("/opt/Z"), 3));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Install Path")), QStringLiteral("/opt/Z"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Language")), 3);

  int mode = 0;
  QString name;
  ASSERT_TRUE(dm->LoadConnectionFromRegistry(mode, name));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(name, TcpText());
  // The stored text connects again.
  dm->Logout();
  dm->TcpServerName = name;
  EXPECT_TRUE(dm->ConnectByTcpName());

  struct Case {
    const char *transport;
    const char *server;
    bool result;
    int mode;
    const char *name;
  };
  const Case cases[] = {{"Named Pipes", "ZELTDB3-X:16300", true, 2, "X:16300"},
                        {"tcp", "ZELTDB3-X", false, 9, "X"},
                        {"TCP", "SHORT", true, 1, ""}};
  for (const Case &c : cases) {
    TRegistry w;
    w.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(w.OpenKey(ProductRegistryKey, true));
    w.WriteString(QStringLiteral("Transport"), QString::fromLatin1(c.transport));
    w.WriteString(QStringLiteral("ServerName"), QString::fromLatin1(c.server));
    int m = 9;
    QString n;
    EXPECT_EQ(dm->LoadConnectionFromRegistry(m, n), c.result) << c.transport;
    EXPECT_EQ(m, c.mode) << c.transport;
    EXPECT_EQ(n, QString::fromLatin1(c.name)) << c.transport;
  }
}

TEST_F(SessionTest, ConnectLoopFromTheCommandLine) {
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup"), QStringLiteral("-ConnectMode=1"),
                                    QStringLiteral("-ConnectSName=") + TcpText()});
  int dialogs = 0;
  SetServerDialogRunner([&](TnxBaseDM &, bool, int) {
    ++dialogs;
    return 2;
  });
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), true);
  }
  ASSERT_TRUE(dm->Connect(false, true));
  EXPECT_EQ(dialogs, 0);  // the command line wins over "show always" in the first pass
  EXPECT_EQ(dm->ServerDisplayName, QStringLiteral("TEST@127.0.0.1"));
  EXPECT_NE(OtherSettingsIni, nullptr);
  QStringList lines;
  ASSERT_TRUE(WaitFor([&] {
    lines = QuerySys(QStringLiteral("SELECT Line FROM ServerHistory"), QStringLiteral("Line"));
    return !lines.isEmpty();
  }));
  EXPECT_EQ(lines.first(), QStringLiteral("<< ") + dm->GetUserText() + QStringLiteral(": Login ClientSetup"));
  dm->Logout();

  // A mode that is no number counts as not given: the registry's connection (none here) and then the
  // dialog, whose cancel ends the loop and asks the application to end.
  KTTools::SetCommandLineArguments(
      {QStringLiteral("/opt/test/ClientSetup"), QStringLiteral("-ConnectMode=eins")});
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), false);
  }
  dm->ConnectMode = 7;  // tries nothing, so the second pass shows the dialog
  EXPECT_FALSE(dm->Connect(false, true));
  EXPECT_EQ(dialogs, 1);
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
}

TEST_F(SessionTest, CtrlHeldAtTheStartOpensTheDialogInTheFirstPass) {
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup"), QStringLiteral("-ConnectMode=1"),
                                    QStringLiteral("-ConnectSName=") + TcpText()});
  int dialogs = 0;
  SetServerDialogRunner([&](TnxBaseDM &, bool, int) {
    ++dialogs;
    return 1;  // OK on the command line's choice
  });
  std::vector<int> asked;
  GenericTools::SetKeyStateProbe([&](int key) {
    asked.push_back(key);
    return key == 17;
  });
  ASSERT_TRUE(dm->Connect(false, true));
  EXPECT_EQ(dialogs, 1) << "the command line alone would connect without the dialog";
  EXPECT_NE(std::find(asked.begin(), asked.end(), 17), asked.end());
  dm->Logout();
  GenericTools::SetKeyStateProbe([](int) { return false; });
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
}

TEST_F(SessionTest, APrefixInAnotherLetterCaseGetsThePrefixAgain) {
  // The prefix test is exact: only a text that begins with the prefix as written keeps it alone.
  const struct {
    QString text, name;
  } cases[] = {
      {QStringLiteral("ZELTDB3-TEST@127.0.0.1"), QStringLiteral("ZELTDB3-TEST@127.0.0.1")},
      {QStringLiteral("zeltdb3-TEST@127.0.0.1"), QStringLiteral("ZELTDB3-zeltdb3-TEST@127.0.0.1")},
      {QStringLiteral("Zeltdb3-TEST@127.0.0.1"), QStringLiteral("ZELTDB3-Zeltdb3-TEST@127.0.0.1")},
  };
  for (const auto &c : cases) {
    dm->TcpServerName = c.text + QStringLiteral(":%1").arg(server->TcpPort());
    dm->ConnectByTcpName();
    EXPECT_EQ(dm->WinsockTransportUQ->ServerNameRuntime(), c.name) << c.text.toStdString();
    dm->Logout();
  }
}

TEST_F(SessionTest, DialogChoiceConnectsAndVersionFailureLogsOut) {
  // The dialog chooses the TCP/IP text; a first server with the wrong version is left again.
  ASSERT_TRUE(ConnectTcp());
  ExecSys({QStringLiteral("UPDATE \"###Info\" SET Value = '2' WHERE Caption = 'ServerVersion'")});
  dm->Logout();
  int dialogs = 0;
  SetServerDialogRunner([&](TnxBaseDM &module, bool setupMode, int startPage) {
    EXPECT_TRUE(setupMode);
    EXPECT_EQ(startPage, dialogs == 0 ? 2 : 1);
    ++dialogs;
    if (dialogs == 2) {
      // Second pass: the version is put right on the server through a session of its own.
      TPlainSession plain(*server);
      TnxQuery q;
      q.SetSession(&plain.Session);
      q.SetAliasName(QStringLiteral("SYS"));
      q.SQL() =
          QStringList{QStringLiteral("UPDATE \"###Info\" SET Value = '1' WHERE Caption = 'ServerVersion'")};
      q.ExecSQL();
    }
    module.ConnectMode = 1;
    module.TcpServerName = TcpText();
    return 1;
  });
  ASSERT_TRUE(dm->ConnectWithDialog());
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(dm->IsConnected());
  ASSERT_FALSE(box.Requests().empty());
  EXPECT_TRUE(box.Requests().front().Text.contains(QStringLiteral("Ihre ")));
}

}  // namespace
}  // namespace dmtest

namespace dmtest {
namespace {

TEST_F(SessionTest, ShortPathForAServerFromTheCommandLine) {
  ASSERT_TRUE(dm->ConnectToTcpServer(server->TcpPort(), QStringLiteral("TEST@127.0.0.1")));
  EXPECT_EQ(dm->ConnectMode, 1);
  EXPECT_EQ(dm->TcpServerName, TcpText());
  EXPECT_EQ(dm->ServerDisplayName, QStringLiteral("TEST@127.0.0.1"));
  EXPECT_EQ(OtherSettingsIni, nullptr);  // this path loads no per-computer settings
  dm->Logout();

  // A server that cannot be reached falls back to the loop, which opens the dialog in its second pass.
  int dialogs = 0;
  SetServerDialogRunner([&](TnxBaseDM &, bool, int) {
    ++dialogs;
    return 2;
  });
  dm->ConnectMode = 1;
  EXPECT_FALSE(dm->ConnectToTcpServer(1, QStringLiteral("NONE@127.0.0.1")));
  EXPECT_EQ(dialogs, 1);
}

// A command-line server that cannot be reached is reported once, with the address and port tried and the
// reason, although the fallback loop tries it again before its dialog; a port in the server text is kept.
TEST_F(SessionTest, AnUnreachableCommandLineServerIsReportedOnce) {
  SetServerDialogRunner([](TnxBaseDM &, bool, int) { return 2; });
  const struct {
    int port;
    const char *server;
  } cases[] = {{1, "NONE@127.0.0.1"}, {16300, "NONE@127.0.0.1:1"}};
  for (const auto &c : cases) {
    const size_t before = box.Requests().size();
    dm->ConnectMode = 1;
    EXPECT_FALSE(dm->ConnectToTcpServer(c.port, QString::fromLatin1(c.server)));
    ASSERT_EQ(box.Requests().size(), before + 1) << c.server << ": " << BoxTexts().join('|').toStdString();
    EXPECT_EQ(box.Requests().back().Text, RefusedText()) << c.server;
    EXPECT_TRUE(dm->LastConnectErrorShown) << c.server;
  }
}

// A local server that does not exist: the report names the socket's server name and says it is unknown.
TEST_F(SessionTest, AMissingLocalServerIsReportedByName) {
  dm->PipeServerName = QStringLiteral("NOSUCH");
  const size_t before = box.Requests().size();
  EXPECT_FALSE(dm->ConnectByPipeName());
  ASSERT_EQ(box.Requests().size(), before + 1);
  EXPECT_EQ(box.Requests().back().Text,
            TranslateText(QStringLiteral("Zum Server '%1' kann nicht verbunden werden."),
                          QStringLiteral("ZELTDB3-NOSUCH")) +
                QStringLiteral("\n\n") +
                TranslateText(QStringLiteral("Adresse %1: %2"), QStringLiteral("ZELTDB3-NOSUCH"),
                              TranslateText(QStringLiteral("Unbekannte Adresse"))));
}

TEST(ResolveServerAddress, PutsTheAddressInPlaceOfTheHost) {
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"A@localhost:16400", "A@127.0.0.1:16400"},
      {"localhost", "127.0.0.1"},
      {"A@127.0.0.1", "A@127.0.0.1"},
      {"A@host.invalid:16400", "A@host.invalid:16400"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TnxBaseDM::ResolveServerAddress(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected))
        << c.text;
}

}  // namespace
}  // namespace dmtest

namespace dmtest {
namespace {

// The general datasets are ready for the next caller after closing; the server time needs the plug-in.
TEST_F(SessionTest, GeneralDatasetsAndServerTime) {
  EXPECT_EQ(dm->GetServerTime(), 0.0);
  ASSERT_EQ(reports->Reports().size(), 1);
  EXPECT_EQ(reports->Reports()[0].Message, QStringLiteral("RemoteServerInfo->State != nxsStarted"));

  ASSERT_TRUE(ConnectTcp());
  dm->WQ->SetDatabase(nullptr);
  dm->WQ->SetAliasName(QStringLiteral("SYS"));
  dm->WQ->SetRequestLive(true);
  dm->WQ->SQL() = QStringList{QStringLiteral("SELECT Caption FROM \"###Info\"")};
  dm->WQ->Open();
  EXPECT_FALSE(dm->WQ->IsEmpty());
  dm->WQ->Close();
  EXPECT_EQ(dm->WQ->Database(), dm->ClientDatabase);
  EXPECT_TRUE(dm->WQ->AliasName().isEmpty());
  EXPECT_FALSE(dm->WQ->RequestLive());
  EXPECT_TRUE(dm->WQ->SQL().isEmpty());

  dm->WT->SetDatabase(nullptr);
  dm->WT->SetAliasName(QStringLiteral("SYS"));
  dm->WT->SetTableName(QStringLiteral("Zelt_Settings"));
  dm->WT->Open();
  dm->WT->Close();
  EXPECT_EQ(dm->WT->Database(), dm->ClientDatabase);
  EXPECT_FALSE(dm->WT->Filtered());
}

}  // namespace
}  // namespace dmtest
