// The data module's connect loop over the product's secured transports: against a server that offers
// them, the session opens over the first method of the client's preference that the server offers.
#include "DataModuleFixture.h"
#include "SecuredMethods/SecuredMethods.h"
#include "TestSupport.h"

namespace dmtest {
namespace {

class SecuredConnectTest : public DataModuleTest {
 protected:
  // Replaces the fixture's server with one that serves the given secured methods.
  void StartSecuredServer(const QString &methods) {
    server->Stop();
    server.reset();
    TServerSettings settings = DefaultServerSettings();
    settings.Name = QStringLiteral("TEST");
    settings.ListenAddress = QStringLiteral("127.0.0.1");
    settings.Port = 0;
    settings.Discovery = false;
    settings.DataFolder = testsupport::MakeTempFolder(QStringLiteral("data"));
    settings.SecuredMethods = methods;
    server = std::make_unique<TZeltDBServer>(settings);
    QString error;
    ASSERT_TRUE(InstallSecuredMethods(*server, handler, error)) << error.toStdString();
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
    CreateModule();
  }

  TuqSecuredCommandHandler handler;  // the fixture's TearDown stops the server before this goes
};

TEST_F(SecuredConnectTest, TheFirstOfferedMethodOfThePreferenceIsUsed) {
  const struct {
    const char *offer;
    const char *used;
  } cases[] = {{"+AES256;+AES;+UQ2;+UQ1;+BF;+UU;", "AES256"},
               {"+UQ1;+BF;+UU;", "UQ1"},
               {"+BF;+UU;", "BF"},
               {"+UU;", "UU"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offer);
    StartSecuredServer(QString::fromLatin1(c.offer));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ConnectTcp()) << BoxTexts().join('|').toStdString();
    QString name;
    GetSecuredTransportName(name, dm->RemoteServer->Transport());
    EXPECT_EQ(name, QString::fromLatin1(c.used));
    // The session works over it.
    EXPECT_EQ(QuerySys(QStringLiteral("SELECT Value FROM \"###Info\" WHERE Caption = 'ServerVersion'"),
                       QStringLiteral("Value")),
              QStringList{QStringLiteral("1")});
    dm->Logout();
  }
}

}  // namespace
}  // namespace dmtest
