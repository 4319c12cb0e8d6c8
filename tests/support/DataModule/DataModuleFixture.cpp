#include "DataModuleFixture.h"

#include <QCoreApplication>

#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "vcl/VclStartup.h"

namespace dmtest {

TPlainSession::TPlainSession(TZeltDBServer &server) {
  Transport.SetCommandHandler(&Handler);
  Transport.SetServerNameRuntime(QStringLiteral("ZELTDB3-TEST@127.0.0.1:%1").arg(server.TcpPort()));
  Engine.SetTransport(&Transport);
  Session.SetServerEngine(&Engine);
  Session.SetUserName(server.Settings().UserName);
  Session.SetPassword(server.Settings().Password);
  Session.Open();
}

std::unique_ptr<TZeltDBServer> StartServer(const QString &name, bool discovery) {
  TServerSettings settings = DefaultServerSettings();
  settings.Name = name;
  settings.ListenAddress = QStringLiteral("127.0.0.1");
  settings.Port = 0;
  settings.Discovery = discovery;
  settings.DiscoveryAddress = QStringLiteral("127.0.0.1");
  settings.DiscoveryPort = 0;
  settings.DataFolder = testsupport::MakeTempFolder(QStringLiteral("data"));
  auto server = std::make_unique<TZeltDBServer>(settings);
  QString error;
  if (!server->Start(error)) {
    ADD_FAILURE() << error.toStdString();
    return nullptr;
  }
  return server;
}

void DataModuleTest::SetUp() {
  // Each case gets a window layer of its own and leaves it as it found it: a case whose dialog cancel asks
  // the application to end must not end the next case's loops.
  vclStartedHere = !VclInitialized();
  ASSERT_TRUE(InitializeVcl());
  KTTools::SetCommandLineArguments({QStringLiteral("/opt/test/ClientSetup")});
  reports = std::make_unique<TReportCapture>();
  scopedBox = std::make_unique<MessageTools::TScopedMessageBoxBackend>(box);
  SetProcessExitHandler([this](int code) { exits.push_back(code); });
  // No key is held unless a test holds one: the real keyboard state must not open dialogs.
  GenericTools::SetKeyStateProbe([](int) { return false; });
  // The busy window, as the program binds it: here it only keeps what it was asked to show.
  BusyInfo().ShowUntilVisible = [this](const QString &text) { busyTexts << text; };
  BusyInfo().ShowForTicks = [this](const QString &text, int) { busyTexts << text; };
  BusyInfo().HideInfo = [] {};
  server = StartServer(QStringLiteral("TEST"));
  ASSERT_TRUE(server);
  CreateModule();
}

void DataModuleTest::CreateModule() {
  dm.reset();
  dm = std::make_unique<TnxBaseDM>();
  nxBaseDM = dm.get();
  dm->IsRemoteSessionTest = [] { return false; };
  dm->Timings.SearchTimeout = 300;
  dm->Timings.FirstServerTimeout = 300;
  dm->Timings.DiscoveryAddress = QStringLiteral("127.0.0.1");
  if (server) {
    dm->Timings.DiscoveryPort = server->DiscoveryPort();
    dm->SetTransportPorts(server->TcpPort());
  }
  dm->ApplyTimings();
}

void DataModuleTest::TearDown() {
  dm.reset();
  if (server) server->Stop();
  server.reset();
  SetServerDialogRunner(nullptr);
  SetTransportCandidateFactory(nullptr);
  SetProcessExitHandler(nullptr);
  GenericTools::SetKeyStateProbe(nullptr);
  BusyInfo() = TBusyInfoHooks();
  scopedBox.reset();
  reports.reset();
  if (vclStartedHere) FinalizeVcl();
}

QString DataModuleTest::TcpText() const {
  return QStringLiteral("TEST@127.0.0.1:%1").arg(server->TcpPort());
}

bool DataModuleTest::ConnectTcp() {
  dm->TcpServerName = TcpText();
  return dm->ConnectByTcpName();
}

void DataModuleTest::ExecSys(const QStringList &sql) {
  TnxQuery query;
  query.SetSession(dm->BaseSession);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SQL() = sql;
  query.ExecSQL();
}

QStringList DataModuleTest::QuerySys(const QString &sql, const QString &field) {
  TnxQuery query;
  query.SetSession(dm->BaseSession);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SQL() = QStringList{sql};
  query.Open();
  QStringList values;
  for (query.First(); !query.Eof(); query.Next()) values << query.FieldByName(field)->AsString();
  return values;
}

QStringList DataModuleTest::BoxTexts() const {
  QStringList texts;
  for (const auto &request : box.Requests()) texts << request.Text;
  return texts;
}

}  // namespace dmtest
