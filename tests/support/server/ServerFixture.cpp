#include "ServerFixture.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace testsupport {

TTestServer::TTestServer(const QString &name, const std::function<void(TServerSettings &)> &adjust)
    : FSettings(DefaultServerSettings()) {
  FSettings.Name = name;
  FSettings.ListenAddress = QStringLiteral("127.0.0.1");
  FSettings.Port = 0;
  FSettings.DiscoveryAddress = QStringLiteral("127.0.0.1");
  FSettings.DiscoveryPort = 0;
  FSettings.DataFolder = MakeTempFolder(QStringLiteral("data"));
  if (adjust) adjust(FSettings);
  FServer = std::make_unique<TZeltDBServer>(FSettings);
  QString error;
  EXPECT_TRUE(FServer->Start(error)) << error.toStdString();
}

TTestServer::~TTestServer() {
  FSessions.clear();
  FEngines.clear();
  FTransports.clear();
  Stop();
}

QString TTestServer::ConnectText() const {
  return QStringLiteral("ZELTDB3-%1@127.0.0.1:%2").arg(FSettings.Name).arg(FServer->TcpPort());
}

TnxSession &TTestServer::Login() {
  auto transport = std::make_unique<TnxWinsockTransport>();
  transport->SetServerNameRuntime(ConnectText());
  transport->SetCommandHandler(&FHandler);
  auto engine = std::make_unique<TnxRemoteServerEngine>();
  engine->SetTransport(transport.get());
  auto session = std::make_unique<TnxSession>();
  session->SetServerEngine(engine.get());
  session->SetUserName(FSettings.UserName);
  session->SetPassword(FSettings.Password);
  session->Open();
  FTransports.push_back(std::move(transport));
  FEngines.push_back(std::move(engine));
  FSessions.push_back(std::move(session));
  return *FSessions.back();
}

void TTestServer::Stop() {
  if (FServer) FServer->Stop();
}

}  // namespace testsupport
