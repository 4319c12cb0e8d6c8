// Connections that never log in, trickle bytes or guess passwords cannot lock the server: they are capped
// apart from the sessions, closed at their deadline, and logged with their address; a real login gets in.
#include <QElapsedTimer>
#include <QTcpSocket>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "LoginGuard.h"
#include "TestClient.h"

namespace {

// Collects the server's log lines (they come from its threads) for as long as it lives.
class TLogCapture {
 public:
  TLogCapture() {
    Current() = this;
    FPrevious = qInstallMessageHandler(&TLogCapture::Handle);
  }
  ~TLogCapture() {
    qInstallMessageHandler(FPrevious);
    Current() = nullptr;
  }
  // Waits until a line holds every one of `parts`; gives that line, empty after `timeoutMs`.
  QString WaitFor(const QStringList &parts, int timeoutMs = 30000) {
    std::unique_lock lock(FMutex);
    QString found;
    FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const QString &line : FLines) {
        bool all = true;
        for (const QString &part : parts) all = all && line.contains(part);
        if (all) found = line;
      }
      return !found.isEmpty();
    });
    return found;
  }

 private:
  static TLogCapture *&Current() {
    static TLogCapture *current = nullptr;
    return current;
  }
  static void Handle(QtMsgType, const QMessageLogContext &, const QString &message) {
    TLogCapture *self = Current();
    if (!self) return;
    {
      std::lock_guard lock(self->FMutex);
      self->FLines << message;
    }
    self->FChanged.notify_all();
  }
  QtMessageHandler FPrevious = nullptr;
  std::mutex FMutex;
  std::condition_variable FChanged;
  QStringList FLines;
};

std::unique_ptr<TZeltDBServer> StartServer(const std::function<void(TServerSettings &)> &configure) {
  TServerSettings settings = TestServerSettings();
  configure(settings);
  auto server = std::make_unique<TZeltDBServer>(settings);
  QString error;
  EXPECT_TRUE(server->Start(error)) << error.toStdString();
  return server;
}

// The first bytes of a frame that never completes: a header announcing a body that never comes.
QByteArray UnfinishedFrame() {
  return nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request},
                         QByteArray(64, 'x'))
      .left(30);
}

bool IsOpen(TTestClient &client) {
  return !client.WaitClosed(0);
}

// Sends the next byte of an unfinished frame to every client still open, about every 200 ms, until all
// are closed; false when some are still open after `timeoutMs`.
bool TrickleUntilClosed(std::vector<std::unique_ptr<TTestClient>> &clients, int timeoutMs = 30000) {
  const QByteArray bytes = UnfinishedFrame();
  QElapsedTimer clock;
  clock.start();
  for (int step = 0; clock.elapsed() < timeoutMs; ++step) {
    bool anyOpen = false;
    for (auto &client : clients) {
      if (client->WaitClosed(200 / int(clients.size()) + 1)) continue;
      anyOpen = true;
      client->SendRaw(bytes.mid(step % bytes.size(), 1));
    }
    if (!anyOpen) return true;
  }
  return false;
}

std::vector<std::unique_ptr<TTestClient>> OpenSilent(quint16 port, int count) {
  std::vector<std::unique_ptr<TTestClient>> clients;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<TTestClient>());
    EXPECT_TRUE(clients.back()->ConnectTcp(port)) << i;
  }
  return clients;
}

// A new connection logs in (retried while earlier connections are still being closed by the server).
bool LoginSucceedsWithin(quint16 port, int timeoutMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  do {
    TTestClient client;
    try {
      if (client.ConnectTcp(port) && client.Login() == 0) return true;
    } catch (const nx::EProtocolError &) {
      // closed before it was answered: a limit still held
    }
  } while (clock.elapsed() < timeoutMs);
  return false;
}

}  // namespace

TEST(HostileConnectionTest, IdleAndTricklingConnectionsLockNobodyOutAndEndAtTheirDeadline) {
  TLogCapture log;
  auto server = StartServer([](TServerSettings &s) {
    s.MaxConnections = 4;  // sessions; the idle connections below are more than that
    s.MaxPendingLogins = 40;
    s.MaxPendingLoginsPerAddress = 40;
    s.LoginTimeoutMs = 4000;  // long enough for the real login below on a loaded machine
  });
  const quint16 port = server->TcpPort();
  auto idle = OpenSilent(port, 12);
  auto trickling = OpenSilent(port, 4);
  for (auto &client : trickling) client->SendRaw(UnfinishedFrame().left(1));

  TTestClient user;
  ASSERT_TRUE(user.ConnectTcp(port));
  ASSERT_EQ(user.Login(), 0) << "a real login gets in past 16 connections that do not log in";
  EXPECT_EQ(user.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);

  EXPECT_TRUE(TrickleUntilClosed(trickling)) << "a byte now and then does not keep a connection open";
  for (size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->WaitClosed(30000)) << i;
  EXPECT_FALSE(
      log.WaitFor({QStringLiteral("closed a connection from 127.0.0.1"), QStringLiteral("no login within 4000 ms")})
          .isEmpty());

  // A connection accepted after the session's login ends at its deadline; the session, logged in, stays.
  TTestClient witness;
  ASSERT_TRUE(witness.ConnectTcp(port));
  ASSERT_TRUE(witness.WaitClosed(30000));
  EXPECT_EQ(user.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);
}

TEST(HostileConnectionTest, ConnectionsBeyondThePendingLimitsAreRefusedAndLoggedWithTheAddress) {
  struct Case {
    const char *name;
    int maxPending;
    int maxPerAddress;
    int open;  // connections that do not log in, up to the limit
    const char *logged;
  };
  const Case cases[] = {
      {"all addresses", 3, 10, 3, "3 connections are waiting to log in"},
      {"one address", 10, 2, 2, "2 connections from this address are waiting to log in"},
  };
  for (const Case &c : cases) {
    TLogCapture log;
    auto server = StartServer([&](TServerSettings &s) {
      s.MaxPendingLogins = c.maxPending;
      s.MaxPendingLoginsPerAddress = c.maxPerAddress;
    });
    auto silent = OpenSilent(server->TcpPort(), c.open);
    TTestClient refused;
    ASSERT_TRUE(refused.ConnectTcp(server->TcpPort())) << c.name;
    // The refused peer is told why, as the answer to the login it sends first, then the connection ends.
    const std::optional<nx::TFrame> answer = refused.ReadFrame(30000);
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->Header.Kind, nx::TMessageKind::Reply) << c.name;
    EXPECT_EQ(answer->Header.RequestNo, 1u) << c.name;
    EXPECT_EQ(answer->Header.ErrorCode, nx::err::LoginsWaiting) << c.name;
    EXPECT_TRUE(nx::DecodeTextBody(answer->Body).contains(QLatin1String(c.logged))) << c.name;
    EXPECT_TRUE(refused.WaitClosed(30000)) << c.name;
    const QString line = log.WaitFor({QStringLiteral("refused a connection from 127.0.0.1"), QLatin1String(c.logged)});
    EXPECT_FALSE(line.isEmpty()) << c.name;

    // Sessions are not what is limited: once the silent connections are gone, a login gets in.
    for (auto &client : silent) EXPECT_TRUE(IsOpen(*client)) << c.name << ": accepted below the limit";
    silent.clear();
    EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort())) << c.name;
  }
}

TEST(HostileConnectionTest, TheAddressLimitLeavesLocalConnectionsAlone) {
  auto server = StartServer([](TServerSettings &s) {
    s.MaxPendingLogins = 10;
    s.MaxPendingLoginsPerAddress = 1;
  });
  auto silent = OpenSilent(server->TcpPort(), 1);
  TTestClient local;
  ASSERT_TRUE(local.ConnectLocal(server->LocalSocketPath()));
  EXPECT_EQ(local.Login(), 0);
}

TEST(HostileConnectionTest, ASessionTricklingBytesIsClosedWhenIdle) {
  auto server = StartServer([](TServerSettings &s) { s.IdleTimeoutSeconds = 1; });
  std::vector<std::unique_ptr<TTestClient>> session;
  session.push_back(std::make_unique<TTestClient>());
  ASSERT_TRUE(session.back()->ConnectTcp(server->TcpPort()));
  ASSERT_EQ(session.back()->Login(), 0);
  EXPECT_TRUE(TrickleUntilClosed(session)) << "only whole messages count as activity";
}

TEST(HostileConnectionTest, RefusedLoginsFromAnAddressAreAnsweredEverLaterAndLoggedWithIt) {
  constexpr int kDelayMs = 300;
  TLogCapture log;
  auto server = StartServer([](TServerSettings &s) { s.FailedLoginDelayMs = kDelayMs; });
  struct Step {
    QString user, password;
    int32_t code;
    int minimumMs;  // the answer comes no sooner
    const char *logged;
  };
  const Step steps[] = {
      {QStringLiteral("mallory"), QStringLiteral("guess1"), nx::err::UnknownUser, 0,
       "login refused for user 'mallory' from 127.0.0.1 (1 refused"},
      {QStringLiteral("mallory"), QStringLiteral("guess2"), nx::err::UnknownUser, kDelayMs,
       "login refused for user 'mallory' from 127.0.0.1 (2 refused"},
      {QStringLiteral("mal\nlory"), QStringLiteral("guess3"), nx::err::UnknownUser, 2 * kDelayMs,
       "login refused for user 'mal?lory' from 127.0.0.1 (3 refused"},
      // The right password after refusals waits too, so that a guesser cannot give up on slow answers.
      {QStringLiteral("tester"), QStringLiteral("secret"), 0, 4 * kDelayMs, nullptr},
      {QStringLiteral("eve"), QStringLiteral("guess4"), nx::err::UnknownUser, 0,
       "login refused for user 'eve' from 127.0.0.1 (1 refused"},
  };
  for (const Step &step : steps) {
    TTestClient client;
    ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.Login(step.user, step.password), step.code) << step.user.toStdString();
    EXPECT_GE(clock.elapsed(), step.minimumMs) << step.user.toStdString();
    if (step.logged) {
      EXPECT_FALSE(log.WaitFor({QLatin1String(step.logged)}).isEmpty()) << step.logged;
    }
  }
}

TEST(LoginGuardTest, DelaysDoubleAreCappedAndForgotten) {
  TLoginGuard guard(100);
  const QString a = QStringLiteral("192.0.2.1");
  const QString b = QStringLiteral("192.0.2.2");
  EXPECT_EQ(guard.DelayFor(a, 0), 0);
  const int expected[] = {100, 200, 400, 800, 1600, 3200, 3200, 3200};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(guard.Refused(a, 1000), int(i + 1));
    EXPECT_EQ(guard.DelayFor(a, 1000), expected[i]) << i;
  }
  EXPECT_EQ(guard.DelayFor(b, 1000), 0) << "another address is not slowed";
  EXPECT_EQ(guard.DelayFor(a, 1000 + TLoginGuard::kForgetMs - 1), 3200);
  EXPECT_EQ(guard.DelayFor(a, 1000 + TLoginGuard::kForgetMs), 0) << "forgotten after a quiet while";
  EXPECT_EQ(guard.Refused(a, 1000 + TLoginGuard::kForgetMs), 1) << "counting starts again";

  guard.Refused(b, 2000);
  guard.Passed(b);
  EXPECT_EQ(guard.DelayFor(b, 2000), 0) << "a login that passed forgets";

  TLoginGuard off(0);
  off.Refused(a, 0);
  EXPECT_EQ(off.DelayFor(a, 0), 0);
}

TEST(LoginGuardTest, RemembersABoundedNumberOfAddresses) {
  TLoginGuard guard(100);
  for (size_t i = 0; i < TLoginGuard::kMaxAddresses + 10; ++i)
    guard.Refused(QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256), int64_t(i));
  const QString newest = QStringLiteral("10.%1.%2.1")
                             .arg((TLoginGuard::kMaxAddresses + 9) / 256)
                             .arg((TLoginGuard::kMaxAddresses + 9) % 256);
  EXPECT_EQ(guard.DelayFor(newest, 100000), 100);
  EXPECT_EQ(guard.DelayFor(QStringLiteral("10.0.0.1"), 100000), 0) << "the longest-quiet one was dropped";
}
