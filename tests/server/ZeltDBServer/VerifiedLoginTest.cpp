// Logins that a connection's pass-through proxy verifies on the server: the answers of the server's own
// account check, and a connection that neither sees nor feels them.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include "SecuredMethods/SecuredMethods.h"
#include "TestClient.h"
#include "connection/uqSecuredTransport.h"

namespace {

constexpr auto kVersion = static_cast<int32_t>(nx::kProtocolVersion);
constexpr int kDelayMs = 200;  // the wait after a refused plain login, doubled with every further one

class VerifiedLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TServerSettings settings = TestServerSettings();
    settings.SecuredMethods = QStringLiteral("+UU;");
    settings.FailedLoginDelayMs = kDelayMs;
    FServer = std::make_unique<TZeltDBServer>(settings);
    // "UU" connections get a pass-through proxy, which the test keeps to verify logins with.
    FServer->RegisterSecuredMethod(QStringLiteral("UU"), [this] {
      auto proxy = std::make_shared<TuqUnsecuredConnectionProxy>(nxstmServer);
      QMutexLocker lock(&FLock);
      FProxies.push_back(proxy);
      return proxy;
    });
    QString error;
    ASSERT_TRUE(FServer->Start(error)) << error.toStdString();
  }
  void TearDown() override {
    if (FServer) FServer->Stop();
  }

  // A client whose connection the "UU" proxy has taken over (its routing login answered).
  std::unique_ptr<TTestClient> Route() {
    auto client = std::make_unique<TTestClient>();
    EXPECT_TRUE(client->ConnectTcp(FServer->TcpPort()));
    EXPECT_EQ(client->Login(QStringLiteral("SecuredUserUQ"), QStringLiteral("UU")), 0);
    return client;
  }
  // The proxy of the connection routed last. Its wrapper is in place once the routing login is answered.
  std::shared_ptr<TuqUnsecuredConnectionProxy> LastProxy() {
    QMutexLocker lock(&FLock);
    return FProxies.empty() ? nullptr : FProxies.back();
  }

  // Sends a request and expects its reply to be the very next frame on the connection, so nothing else
  // (such as the answer to a verified login) reached the client before it.
  static nx::TFrame NextReply(TTestClient &client, uint32_t messageId, uint32_t requestNo) {
    client.SendRaw(nx::EncodeFrame(
        nx::TFrameHeader{0, messageId, client.SessionId(), requestNo, 0, nx::TMessageKind::Request}, {}));
    const std::optional<nx::TFrame> f = client.ReadFrame();
    EXPECT_TRUE(f.has_value());
    if (!f) return nx::TFrame();
    EXPECT_EQ(f->Header.Kind, nx::TMessageKind::Reply);
    EXPECT_EQ(f->Header.MessageId, messageId);
    EXPECT_EQ(f->Header.RequestNo, requestNo);
    return *f;
  }

  static QString SessionsStat(TTestClient &client, uint32_t requestNo) {
    const QStringList stats =
        nx::DecodeStringListBody(NextReply(client, nx::msg::ServerStats, requestNo).Body);
    for (const QString &line : stats)
      if (line.startsWith(QLatin1String("Sessions="))) return line;
    return QString();
  }

  std::unique_ptr<TZeltDBServer> FServer;
  QMutex FLock;
  std::vector<std::shared_ptr<TuqUnsecuredConnectionProxy>> FProxies;
};

struct TVerifyCase {
  const char *name;
  QString user;
  QString password;
  int32_t version;
  int32_t expected;
};

// The account of TestServerSettings is "tester" / "secret".
const TVerifyCase kCases[] = {
    {"right account", QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0},
    {"wrong password", QStringLiteral("tester"), QStringLiteral("Secret"), kVersion, nx::err::UnknownUser},
    {"password prefix", QStringLiteral("tester"), QStringLiteral("secre"), kVersion, nx::err::UnknownUser},
    {"unknown user", QStringLiteral("nobody"), QStringLiteral("secret"), kVersion, nx::err::UnknownUser},
    {"empty", QString(), QString(), kVersion, nx::err::UnknownUser},
    {"other version", QStringLiteral("tester"), QStringLiteral("secret"), kVersion - 1,
     nx::err::ProtocolVersion},
    // A routing login is no account and takes nothing over.
    {"routing user", QStringLiteral("SecuredUserUQ"), QStringLiteral("UU"), kVersion, nx::err::UnknownUser},
    {"sentinel user", QStringLiteral("SecuredUser"), QStringLiteral("TurmFalkeWinter"), kVersion,
     nx::err::UnknownUser},
};

void ExpectVerdicts(TuqUnsecuredConnectionProxy &proxy, const char *stage) {
  for (const TVerifyCase &c : kCases) {
    EXPECT_EQ(proxy.VerifyLogin(c.user, c.password, c.version, 0), c.expected) << stage << ": " << c.name;
    EXPECT_FALSE(proxy.Capturing()) << stage << ": " << c.name;
  }
}

TEST_F(VerifiedLoginTest, AnswersOfTheServersAccountCheckLeaveTheConnectionAsItWas) {
  std::unique_ptr<TTestClient> client = Route();
  ASSERT_FALSE(HasFailure());
  std::shared_ptr<TuqUnsecuredConnectionProxy> proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);

  // Before the connection's own login: verifying does not log it in, a refusal does not close it.
  ExpectVerdicts(*proxy, "before the login");
  EXPECT_EQ(NextReply(*client, nx::msg::GetAliasNames, 50).Header.ErrorCode, nx::err::NoSession);
  EXPECT_EQ(SessionsStat(*client, 51), QStringLiteral("Sessions=0"));

  ASSERT_EQ(client->Login(), 0);
  const uint32_t session = client->SessionId();
  ASSERT_NE(session, 0u);

  // After it: the session stays the connection's only one, and a refusal does not end it.
  ExpectVerdicts(*proxy, "after the login");
  EXPECT_EQ(SessionsStat(*client, 60), QStringLiteral("Sessions=1"));
  const nx::TFrame aliases = NextReply(*client, nx::msg::GetAliasNames, 61);
  EXPECT_EQ(aliases.Header.ErrorCode, 0);
  EXPECT_EQ(aliases.Header.SessionId, session);
  EXPECT_TRUE(nx::DecodeStringListBody(aliases.Body).contains(QStringLiteral("SYS")));
}

TEST_F(VerifiedLoginTest, AConnectionThatEndedVerifiesNothing) {
  std::unique_ptr<TTestClient> client = Route();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(client->Login(), 0);
  std::shared_ptr<TuqUnsecuredConnectionProxy> proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  ASSERT_EQ(proxy->VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0), 0);

  client->Post(nx::msg::Terminate);
  ASSERT_TRUE(client->WaitClosed());
  // The server took its login processing back before the socket closed.
  EXPECT_EQ(proxy->VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0),
            nx::err::InvalidParameter);
  EXPECT_FALSE(proxy->Capturing());
}

// A verified login counts as a login of its address: a refusal as a refusal, and a right one forgets the
// refusals for its name, so that the next wrong plain login is the first again and answered at once
// (remembered, six would make it wait 16 times the delay).
TEST_F(VerifiedLoginTest, ARightVerifiedLoginForgetsTheRefusalsForItsName) {
  std::unique_ptr<TTestClient> client = Route();
  ASSERT_FALSE(HasFailure());
  std::shared_ptr<TuqUnsecuredConnectionProxy> proxy = LastProxy();
  ASSERT_NE(proxy, nullptr);
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(proxy->VerifyLogin(QStringLiteral("tester"), QStringLiteral("guess%1").arg(i), kVersion, 0),
              nx::err::UnknownUser);
  // Remembered: the next wrong plain login waits.
  {
    TTestClient guesser;
    ASSERT_TRUE(guesser.ConnectTcp(FServer->TcpPort()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(guesser.Login(QStringLiteral("tester"), QStringLiteral("guess6")), nx::err::UnknownUser);
    EXPECT_GE(clock.elapsed(), 8 * kDelayMs) << "the verified refusals were not counted";
  }
  ASSERT_EQ(proxy->VerifyLogin(QStringLiteral("tester"), QStringLiteral("secret"), kVersion, 0), 0);
  TTestClient typo;
  ASSERT_TRUE(typo.ConnectTcp(FServer->TcpPort()));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(typo.Login(QStringLiteral("tester"), QStringLiteral("typo")), nx::err::UnknownUser);
  EXPECT_LT(clock.elapsed(), 4 * kDelayMs) << "the right verified login did not forget the refusals";
}

}  // namespace
