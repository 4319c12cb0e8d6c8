// Connections that never log in, trickle bytes or guess passwords cannot lock the server: they are capped
// apart from the sessions, closed at their deadline, and logged with their address; a real login gets in.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <chrono>
#include <functional>
#include <thread>

#include "RawPeer.h"
#include "SecuredMethods/SecuredMethods.h"
#include "TestClient.h"
#include "ZeltDBServer/LoginGuard.h"
#include "ZeltDBServer/ServerConnection.h"

namespace {

// With `secured`, the server offers the secured methods it handles (it must outlive the server's
// connections).
std::unique_ptr<TZeltDBServer> StartServer(const std::function<void(TServerSettings &)> &configure,
                                           TuqSecuredCommandHandler *secured = nullptr) {
  TServerSettings settings = TestServerSettings();
  configure(settings);
  auto server = std::make_unique<TZeltDBServer>(settings);
  QString error;
  if (secured) {
    EXPECT_TRUE(InstallSecuredMethods(*server, *secured, error)) << error.toStdString();
  }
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

// While it lives, this process has no free descriptor but `spare`: the limit is lowered to a little above
// the highest one open and the rest are taken. Both come back when it goes.
class TDescriptorsTaken {
 public:
  explicit TDescriptorsTaken(int spare) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &FOld), 0);
    int highest = 2;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
      highest = std::max(highest, name.toInt());
    rlimit lowered = FOld;
    lowered.rlim_cur = static_cast<rlim_t>(highest) + 64;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) FTaken.push_back(fd);
    EXPECT_EQ(errno, EMFILE);
    for (int i = 0; i < spare && !FTaken.empty(); ++i) {
      ::close(FTaken.back());
      FTaken.pop_back();
    }
  }
  ~TDescriptorsTaken() {
    for (const int fd : FTaken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &FOld);
  }
  TDescriptorsTaken(const TDescriptorsTaken &) = delete;
  TDescriptorsTaken &operator=(const TDescriptorsTaken &) = delete;

 private:
  rlimit FOld{};
  std::vector<int> FTaken;
};

// The CPU time this process has used so far, in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The login's error code, or -1 when the connection was lost before its answer.
int32_t LoginOrLost(TTestClient &client) {
  try {
    return client.Login();
  } catch (const nx::EProtocolError &) {
    return -1;
  }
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
  EXPECT_FALSE(log.WaitFor({QStringLiteral("closed a connection from 127.0.0.1"),
                            QStringLiteral("no login within 4000 ms")})
                   .isEmpty());

  // A connection accepted after the session's login ends at its deadline; the session, logged in, stays.
  TTestClient witness;
  ASSERT_TRUE(witness.ConnectTcp(port));
  ASSERT_TRUE(witness.WaitClosed(30000));
  EXPECT_EQ(user.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);
}

TEST(HostileConnectionTest, ConnectionsBeyondThePendingLimitsAreToldWhyAndLoggedWithTheAddress) {
  struct Case {
    const char *name;
    int maxPending;
    int maxPerAddress;
    int open;         // connections that do not log in, up to the limit
    bool newOneGoes;  // the new connection is refused; else it takes the place of the oldest
    const char *told;
    const char *logged;
  };
  const Case cases[] = {
      {"all addresses", 3, 10, 3, false, "3 connections are waiting to log in",
       "closed the oldest connection waiting to log in from 127.0.0.1 to make room"},
      {"one address", 10, 2, 2, false, "2 connections from this address are waiting to log in",
       "closed the oldest connection waiting to log in from 127.0.0.1 to make room"},
  };
  for (const Case &c : cases) {
    TLogCapture log;
    auto server = StartServer([&](TServerSettings &s) {
      s.MaxPendingLogins = c.maxPending;
      s.MaxPendingLoginsPerAddress = c.maxPerAddress;
    });
    auto silent = OpenSilent(server->TcpPort(), c.open);
    // The server has counted the silent ones before the next comes.
    for (auto &client : silent) ASSERT_TRUE(IsOpen(*client)) << c.name;
    auto newcomer = std::make_unique<TTestClient>();
    ASSERT_TRUE(newcomer->ConnectTcp(server->TcpPort())) << c.name;
    // The connection that goes is told why, as the answer to the login it sends first, then it ends.
    TTestClient &gone = c.newOneGoes ? *newcomer : *silent.front();
    const std::optional<nx::TFrame> answer = gone.ReadFrame(30000);
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->Header.Kind, nx::TMessageKind::Reply) << c.name;
    EXPECT_EQ(answer->Header.RequestNo, 1u) << c.name;
    EXPECT_EQ(answer->Header.ErrorCode, nx::err::LoginsWaiting) << c.name;
    EXPECT_TRUE(nx::DecodeTextBody(answer->Body).contains(QLatin1String(c.told))) << c.name;
    EXPECT_TRUE(gone.WaitClosed(30000)) << c.name;
    const QString line = log.WaitFor({QLatin1String(c.logged), QLatin1String(c.told)});
    EXPECT_FALSE(line.isEmpty()) << c.name;

    // Sessions are not what is limited: once the silent connections are gone, a login gets in.
    for (size_t i = c.newOneGoes ? 0 : 1; i < silent.size(); ++i)
      EXPECT_TRUE(IsOpen(*silent[i])) << c.name << ": accepted below the limit";
    if (!c.newOneGoes) {
      EXPECT_EQ(newcomer->Login(), 0) << c.name << ": the newcomer took the place";
    }
    silent.clear();
    EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort())) << c.name;
  }
}

TEST(HostileConnectionTest, IdleConnectionsFromTwoAddressesDoNotKeepAThirdOut) {
  TLogCapture log;
  // The default limits: 64 places, 32 per address; the idle ones would wait for a minute.
  auto server = StartServer([](TServerSettings &s) {
    const TServerSettings defaults = DefaultServerSettings();
    s.MaxPendingLogins = defaults.MaxPendingLogins;
    s.MaxPendingLoginsPerAddress = defaults.MaxPendingLoginsPerAddress;
    s.LoginTimeoutMs = 60000;
  });
  std::vector<std::unique_ptr<TTestClient>> idle;
  for (const char *from : {"127.0.0.2", "127.0.0.3"})
    for (int i = 0; i < server->Settings().MaxPendingLoginsPerAddress; ++i) {
      idle.push_back(std::make_unique<TTestClient>());
      ASSERT_TRUE(idle.back()->ConnectTcp(server->TcpPort(), QHostAddress(QLatin1String(from)))) << from << i;
    }
  for (auto &client : idle) ASSERT_TRUE(IsOpen(*client));
  QElapsedTimer clock;
  clock.start();
  TTestClient user;
  ASSERT_TRUE(user.ConnectTcp(server->TcpPort(), QHostAddress(QStringLiteral("127.0.0.1"))));
  EXPECT_EQ(user.Login(), 0) << "a real login gets in past 64 idle connections of two other addresses";
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(log.WaitFor({QStringLiteral("closed the oldest connection waiting to log in from 127.0.0.2")})
                   .isEmpty());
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

TEST(HostileConnectionTest, RefusedLoginsAreAnsweredEverLaterPerNameAndLoggedWithTheAddress) {
  constexpr int kDelayMs = 300;
  TLogCapture log;
  auto server = StartServer([](TServerSettings &s) { s.FailedLoginDelayMs = kDelayMs; });
  struct Step {
    QString user, password;
    int32_t code;
    int minimumMs;  // the answer comes no sooner
    int maximumMs;  // nor later (0: no bound)
    const char *logged;
  };
  const Step steps[] = {
      {QStringLiteral("mallory"), QStringLiteral("guess1"), nx::err::UnknownUser, 0, 0,
       "login refused for user 'mallory' from 127.0.0.1 (1 refused"},
      {QStringLiteral("mallory"), QStringLiteral("guess2"), nx::err::UnknownUser, kDelayMs, 0,
       "login refused for user 'mallory' from 127.0.0.1 (2 refused"},
      {QStringLiteral("mallory"), QStringLiteral("guess3"), nx::err::UnknownUser, 2 * kDelayMs, 0,
       "login refused for user 'mallory' from 127.0.0.1 (3 refused"},
      // Another name from the same address is counted on its own; control characters never reach the log.
      {QStringLiteral("mal\nlory"), QStringLiteral("guess4"), nx::err::UnknownUser, 0, 0,
       "login refused for user 'mal?lory' from 127.0.0.1 (1 refused"},
      // The right login is answered at once, however many guesses came from its address before.
      {QStringLiteral("tester"), QStringLiteral("secret"), 0, 0, 2 * kDelayMs, nullptr},
      {QStringLiteral("mallory"), QStringLiteral("guess5"), nx::err::UnknownUser, 4 * kDelayMs, 0,
       "login refused for user 'mallory' from 127.0.0.1 (4 refused"},
  };
  for (const Step &step : steps) {
    TTestClient client;
    ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.Login(step.user, step.password), step.code) << step.user.toStdString();
    EXPECT_GE(clock.elapsed(), step.minimumMs) << step.user.toStdString();
    if (step.maximumMs > 0) {
      EXPECT_LT(clock.elapsed(), step.maximumMs) << step.user.toStdString();
    }
    if (step.logged) {
      EXPECT_FALSE(log.WaitFor({QLatin1String(step.logged)}).isEmpty()) << step.logged;
    }
  }
}

TEST(HostileConnectionTest, ARightLoginAfterARunOfWrongOnesFromItsAddressGetsInAtOnce) {
  // Seven wrong guesses by anyone sharing the address: with the old rule the right login would wait
  // 64 times the delay.
  constexpr int kDelayMs = 100;
  auto server = StartServer([](TServerSettings &s) { s.FailedLoginDelayMs = kDelayMs; });
  for (int i = 0; i < 7; ++i) {
    TTestClient guesser;
    ASSERT_TRUE(guesser.ConnectTcp(server->TcpPort()));
    EXPECT_EQ(guesser.Login(QStringLiteral("tester"), QStringLiteral("guess%1").arg(i)),
              nx::err::UnknownUser);
  }
  TTestClient user;
  ASSERT_TRUE(user.ConnectTcp(server->TcpPort()));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(user.Login(), 0);
  EXPECT_LT(clock.elapsed(), 8 * kDelayMs) << "the right login is not slowed";
  EXPECT_EQ(user.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT 1")).size(), 1);
  // The right login forgot the guesses for its name: the next wrong one is the first again, answered at
  // once (remembered, it would wait 16 times the delay).
  TTestClient typo;
  ASSERT_TRUE(typo.ConnectTcp(server->TcpPort()));
  clock.restart();
  EXPECT_EQ(typo.Login(QStringLiteral("tester"), QStringLiteral("typo")), nx::err::UnknownUser);
  EXPECT_LT(clock.elapsed(), 8 * kDelayMs) << "the refusals before the right login were not forgotten";
}

TEST(HostileConnectionTest, ASecuredLoginLeftBeforeItsKeyExchangeIsGivenUpAndTheServerServesOn) {
  TuqSecuredCommandHandler handler;  // outlives the servers' connections
  for (const char *method : {"UQ2", "AES", "AES256", "BF"}) {
    TLogCapture log;
    TServerSettings settings = TestServerSettings();
    settings.MaxPendingLogins = 3;
    auto server = std::make_unique<TZeltDBServer>(settings);
    QString error;
    ASSERT_TRUE(InstallSecuredMethods(*server, handler, error)) << error.toStdString();
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
    // The routing user and the method's name are all it takes; then the peer falls silent.
    TTestClient routed;
    ASSERT_TRUE(routed.ConnectTcp(server->TcpPort(), QHostAddress(QStringLiteral("127.0.0.5"))));
    ASSERT_EQ(routed.Login(QStringLiteral("SecuredUserUQ"), QLatin1String(method)), 0) << method;
    // Idle connections from three other addresses take every place; the oldest, the routed one, goes.
    auto idle = OpenSilent(server->TcpPort(), 0);
    for (const char *from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
      idle.push_back(std::make_unique<TTestClient>());
      ASSERT_TRUE(idle.back()->ConnectTcp(server->TcpPort(), QHostAddress(QLatin1String(from)))) << method;
    }
    EXPECT_TRUE(routed.WaitClosed(10000)) << method;
    EXPECT_FALSE(
        log.WaitFor({QStringLiteral("closed the oldest connection waiting to log in from 127.0.0.5")})
            .isEmpty())
        << method;
    idle.clear();
    EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort())) << method << ": the server serves on";
    server->Stop();
  }
}

// A peer that announces a secured transport and then says nothing is closed at its key agreement's own
// deadline, well before its time to log in, and the line says so.
TEST(HostileConnectionTest, ASilentKeyAgreementIsClosedAtItsOwnDeadline) {
  TuqSecuredCommandHandler handler;  // outlives the server's connections
  TLogCapture log;
  auto server = StartServer([](TServerSettings &s) { s.LoginTimeoutMs = 60000; }, &handler);
  TTestClient routed;
  ASSERT_TRUE(routed.ConnectTcp(server->TcpPort()));
  ASSERT_EQ(routed.Login(QStringLiteral("SecuredUserUQ"), QStringLiteral("UQ2")), 0);
  EXPECT_TRUE(routed.WaitClosed(3 * TServerConnection::kKeyExchangeMs));
  const QString line = QStringLiteral("closed a connection from 127.0.0.1: no key agreement within %1 ms")
                           .arg(TServerConnection::kKeyExchangeMs);
  EXPECT_FALSE(log.WaitFor({line}, 1000).isEmpty());
  EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort()));
  server->Stop();
}

TEST(HostileConnectionTest, AConnectionAmidItsKeyAgreementKeepsItsPlaceAgainstANewcomerOfItsAddress) {
  TuqSecuredCommandHandler handler;  // outlives the server's connections
  auto server = StartServer([](TServerSettings &s) { s.MaxPendingLoginsPerAddress = 1; }, &handler);
  const QHostAddress workstation(QStringLiteral("127.0.0.5"));
  // A setup's secured transport has announced itself and agrees on its key (its next message).
  auto secured = std::make_unique<TTestClient>();
  ASSERT_TRUE(secured->ConnectTcp(server->TcpPort(), workstation));
  ASSERT_EQ(secured->Login(QStringLiteral("SecuredUserUQ"), QStringLiteral("AES")), 0);
  // Another setup of the same workstation is told to come back, in the form it reads before any key; the
  // one amid its key agreement stays.
  for (int i = 0; i < 2; ++i) {
    TTestClient newcomer;
    ASSERT_TRUE(newcomer.ConnectTcp(server->TcpPort(), workstation));
    EXPECT_EQ(newcomer.Login(), nx::err::LoginsWaiting) << i;
  }
  EXPECT_FALSE(secured->WaitClosed(500));
  // Once it has gone, the workstation's next login gets in.
  secured.reset();
  EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort(), 10000, workstation));
  server->Stop();
}

TEST(HostileConnectionTest, APeerCannotMakeTheServerHoldWhatItSendsOrLeavesUnread) {
  constexpr qint64 kPushed = 96LL << 20;
  constexpr qint64 kBound = 48LL << 20;  // the system's socket buffers on loopback, and some
  struct Case {
    const char *name;
    bool refusedBefore;  // a wrong login from the address before, so that the next one is answered late
    QByteArray first;
    QByteArray unit;  // sent again and again while the server takes it
    bool closed;      // the server closes the connection (else it only stops taking its bytes)
    const char *logged;
  };
  const QByteArray wrongLogin = TRawPeer::Login(QStringLiteral("tester"), QStringLiteral("wrong"));
  const QByteArray bigFrame =
      TRawPeer::Frame(nx::msg::Login, nx::TMessageKind::Request, 1, QByteArray(8 << 20, 'x')).left(16 << 10);
  const Case cases[] = {
      {"bytes while a wrong login's answer waits", true, wrongLogin, QByteArray(64 << 10, 'x'), false, ""},
      {"a frame too large to come before a login", false, bigFrame, QByteArray(64 << 10, 'x'), true,
       "bytes before its login"},
      // Only the head of such a frame, and then nothing: refused at its head, not held until the login's time
      // runs out.
      {"the head of a frame too large to come before a login", false,
       bigFrame.left(nx::kFrameHeaderSize + 16), QByteArray(), true, "bytes before its login"},
  };
  for (const Case &c : cases) {
    TLogCapture log;
    auto server = StartServer([](TServerSettings &s) { s.FailedLoginDelayMs = 8000; });
    const quint16 port = server->TcpPort();
    if (c.refusedBefore) {
      TTestClient guesser;
      ASSERT_TRUE(guesser.ConnectTcp(port, QHostAddress(QStringLiteral("127.0.0.2"))));
      ASSERT_EQ(guesser.Login(QStringLiteral("tester"), QStringLiteral("wrong")), nx::err::UnknownUser);
    }
    TRawPeer peer;
    ASSERT_TRUE(peer.Connect(port, QStringLiteral("127.0.0.2"))) << c.name;
    ASSERT_EQ(peer.PushUntilStalled(c.first, c.first.size(), 5000), c.first.size()) << c.name;
    const qint64 pushed = peer.PushUntilStalled(c.unit, kPushed, 1500);
    EXPECT_LT(pushed, kBound) << c.name << ": the server stops taking bytes it would have to hold";
    if (c.closed) {
      EXPECT_TRUE(peer.WaitClosed(10000)) << c.name;
      EXPECT_FALSE(log.WaitFor({QLatin1String(c.logged), QStringLiteral("127.0.0.2")}).isEmpty()) << c.name;
    } else {
      EXPECT_FALSE(peer.Closed()) << c.name << ": a peer that only waits is not closed for it";
    }
    EXPECT_TRUE(LoginSucceedsWithin(port)) << c.name;
  }
}

TEST(HostileConnectionTest, APeerThatReadsNothingGivenUpBeforeItsLoginFreesItsPlaceAtOnce) {
  // One session and two waiting logins: three connections at the most.
  auto server = StartServer([](TServerSettings &s) {
    s.MaxConnections = 1;
    s.MaxPendingLogins = 2;
  });
  const quint16 port = server->TcpPort();
  // Two peers ask for replies they never read, until the server stops taking their requests: it holds
  // replies for each of them.
  QByteArray requests;
  for (uint32_t i = 1; i <= 1000; ++i)
    requests += TRawPeer::Frame(nx::msg::ServerStats, nx::TMessageKind::Request, i);
  std::vector<std::unique_ptr<TRawPeer>> peers;
  for (const char *from : {"127.0.0.2", "127.0.0.3"}) {
    peers.push_back(std::make_unique<TRawPeer>());
    ASSERT_TRUE(peers.back()->Connect(port, QLatin1String(from)));
    peers.back()->PushUntilStalled(requests, 64LL << 20, 1500);
    ASSERT_FALSE(peers.back()->Closed()) << from;
  }
  // A newcomer takes the place of the first; at once the workstation's login comes. The one given up holds
  // no place while it ends (nor while the server would wait for it to read, which it never does); the other
  // one waiting gives way.
  TTestClient newcomer;
  ASSERT_TRUE(newcomer.ConnectTcp(port, QHostAddress(QStringLiteral("127.0.0.4"))));
  TTestClient workstation;
  ASSERT_TRUE(workstation.ConnectTcp(port));
  EXPECT_EQ(workstation.Login(), 0);
  EXPECT_TRUE(peers[1]->WaitClosed(10000));
}

// The requests the server has handled since it started, as its statistics tell them.
int RequestsHandled(TTestClient &client) {
  for (const QString &line : nx::DecodeStringListBody(client.Call(nx::msg::ServerStats)))
    if (line.startsWith(QLatin1String("Requests="))) return line.mid(9).toInt();
  return -1;
}

TEST(HostileConnectionTest, ASessionThatDoesNotReadItsRepliesIsNotAnsweredIntoMemory) {
  auto server = StartServer([](TServerSettings &) {});
  // A session (the server's first, number 1) sends 200,000 requests and reads none of the replies.
  constexpr int kRequests = 200000;
  QByteArray requests = TRawPeer::Login(QStringLiteral("tester"), QStringLiteral("secret"));
  for (uint32_t i = 2; i <= kRequests + 1; ++i)
    requests += TRawPeer::Frame(nx::msg::ServerStats, nx::TMessageKind::Request, i, QByteArray(), 1);
  TRawPeer peer;
  ASSERT_TRUE(peer.Connect(server->TcpPort(), QStringLiteral("127.0.0.2")));
  peer.PushUntilStalled(requests, requests.size(), 3000);
  TTestClient watcher;
  ASSERT_TRUE(watcher.ConnectTcp(server->TcpPort()));
  ASSERT_EQ(watcher.Login(), 0);
  // The server handles what it takes until the count stands still (each question here is one more).
  int handled = RequestsHandled(watcher);
  for (int last = -2; handled > last + 1;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    last = handled;
    handled = RequestsHandled(watcher);
  }
  EXPECT_LT(handled, kRequests / 2) << "replies of a few MiB wait for the peer, not the whole 60 MiB";
  EXPECT_FALSE(peer.Closed());
  // As the peer reads, the server answers on.
  EXPECT_FALSE(peer.WaitClosed(3000));
  EXPECT_GT(RequestsHandled(watcher), handled + 1);
}

int SessionsOpen(TTestClient &client) {
  for (const QString &line : nx::DecodeStringListBody(client.Call(nx::msg::ServerStats)))
    if (line.startsWith(QLatin1String("Sessions="))) return line.mid(9).toInt();
  return -1;
}

// Sessions with replies waiting for them that end with a reset are closed without waiting on their
// sockets, which the system has closed already, and the server serves on.
TEST(HostileConnectionTest, SessionsResetWithRepliesUnreadAreClosedWithoutWaitingOnTheirSockets) {
  TLogCapture log;
  auto server = StartServer([](TServerSettings &) {});
  QByteArray requests = TRawPeer::Login(QStringLiteral("tester"), QStringLiteral("secret"));
  for (uint32_t i = 2; i <= 100001; ++i)
    requests += TRawPeer::Frame(nx::msg::ServerStats, nx::TMessageKind::Request, i, QByteArray(), 1);
  TTestClient watcher;
  ASSERT_TRUE(watcher.ConnectTcp(server->TcpPort()));
  ASSERT_EQ(watcher.Login(), 0);
  for (int i = 0; i < 4; ++i) {
    TRawPeer peer;
    ASSERT_TRUE(peer.Connect(server->TcpPort(), QStringLiteral("127.0.0.2")));
    // Sent until the server stops reading for the replies that wait; then the peer is cut off. On a
    // busy machine the kernel's buffers fill before the server has read a thing: the login's answer
    // tells that the session is there to be closed.
    peer.PushUntilStalled(requests, requests.size(), 500);
    ASSERT_TRUE(peer.WaitReadable(30000)) << i;
    ASSERT_FALSE(peer.Closed()) << i;
    peer.Reset();
  }
  QElapsedTimer clock;
  clock.start();
  while (SessionsOpen(watcher) != 1 && clock.elapsed() < 60000)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(SessionsOpen(watcher), 1) << "only the watcher's session is left";
  EXPECT_TRUE(log.WaitFor({QStringLiteral("uninitialized socket device")}, 0).isEmpty());
  EXPECT_TRUE(LoginSucceedsWithin(server->TcpPort()));
}

TEST(LoginGuardTest, DelaysDoublePerAddressAndNameAreCappedAndForgotten) {
  TLoginGuard guard(100);
  const QString a = QStringLiteral("192.0.2.1");
  const QString b = QStringLiteral("192.0.2.2");
  const QString user = QStringLiteral("ZeltClient");
  EXPECT_EQ(guard.DelayFor(a, user, 0), 0);
  const int expected[] = {100, 200, 400, 800, 1600, 1600, 1600};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(guard.Refused(a, user, 1000), int(i + 1));
    EXPECT_EQ(guard.DelayFor(a, user, 1000), expected[i]) << i;
  }
  EXPECT_EQ(guard.DelayFor(b, user, 1000), 0) << "another address is not slowed";
  EXPECT_EQ(guard.DelayFor(a, QStringLiteral("other"), 1000), 0) << "another name from the address is not";
  EXPECT_EQ(guard.DelayFor(a, user, 1000 + TLoginGuard::kForgetMs - 1), 1600);
  EXPECT_EQ(guard.DelayFor(a, user, 1000 + TLoginGuard::kForgetMs), 0) << "forgotten after a quiet while";
  EXPECT_EQ(guard.Refused(a, user, 1000 + TLoginGuard::kForgetMs), 1) << "counting starts again";

  guard.Refused(b, user, 2000);
  guard.Passed(b, user);
  EXPECT_EQ(guard.DelayFor(b, user, 2000), 0) << "a login that passed forgets";

  TLoginGuard off(0);
  off.Refused(a, user, 0);
  EXPECT_EQ(off.DelayFor(a, user, 0), 0);
}

TEST(LoginGuardTest, NoDelayReachesTheClientsRequestTimeout) {
  // The client gives up on an answer after 30 s; a refusal must come before, whatever the setting.
  TLoginGuard guard(60000);
  int delay = 0;
  for (int i = 0; i < 40; ++i) {
    guard.Refused(QStringLiteral("192.0.2.1"), QStringLiteral("x"), 0);
    delay = std::max(delay, guard.DelayFor(QStringLiteral("192.0.2.1"), QStringLiteral("x"), 0));
  }
  EXPECT_EQ(delay, TLoginGuard::kMaxDelayMs);
  EXPECT_LT(delay, 30000);
}

TEST(LoginGuardTest, RemembersABoundedNumberOfAddresses) {
  TLoginGuard guard(100);
  const QString user = QStringLiteral("u");
  for (size_t i = 0; i < TLoginGuard::kMaxEntries + 10; ++i)
    guard.Refused(QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256), user, int64_t(i));
  const QString newest = QStringLiteral("10.%1.%2.1")
                             .arg((TLoginGuard::kMaxEntries + 9) / 256)
                             .arg((TLoginGuard::kMaxEntries + 9) % 256);
  EXPECT_EQ(guard.DelayFor(newest, user, 100000), 100);
  EXPECT_EQ(guard.DelayFor(QStringLiteral("10.0.0.1"), user, 100000), 0)
      << "the longest-quiet one was dropped";
}

TEST(PendingLoginsTest, ANewConnectionTakesThePlaceOfTheBusiestAddresssOldest) {
  TPendingLogins pending;
  QString reason;
  uint64_t replaced = 0;
  uint64_t id = 0;
  const QString a = QStringLiteral("127.0.0.2");
  const QString b = QStringLiteral("127.0.0.3");
  const QString c = QStringLiteral("127.0.0.1");
  // a: 1, 2, 3; b: 4, 5; the local socket: 6 (total limit 6, per address 3)
  for (const QString &address : {a, a, a, b, b, QString()}) {
    ASSERT_TRUE(pending.TryAdd(++id, address, 6, 3, reason, replaced));
    EXPECT_EQ(replaced, 0u);
  }
  struct Step {
    QString address;
    bool added;
    uint64_t replaced;
    const char *reason;
  };
  const Step steps[] = {
      {a, true, 1, "3 connections from this address"},  // an address at its own limit gives up its oldest
      {c, true, 2, "6 connections are waiting"},        // a's oldest makes room
      {c, true, 3, "6 connections are waiting"},        // a and b hold 2 each: a's oldest is the older
      {c, true, 4, "6 connections are waiting"},        // b and c hold 2 each: b's is the older
      {c, true, 8, "3 connections from this address"},  // c at its own limit gives up its oldest
  };
  for (const Step &step : steps) {
    reason.clear();
    EXPECT_EQ(pending.TryAdd(++id, step.address, 6, 3, reason, replaced), step.added) << id;
    EXPECT_EQ(replaced, step.replaced) << id;
    EXPECT_TRUE(reason.contains(QLatin1String(step.reason))) << id << ": " << reason.toStdString();
  }
  EXPECT_EQ(pending.Total(), 6);
  pending.Remove(1);  // replaced already: left alone
  EXPECT_EQ(pending.Total(), 6);
  pending.Remove(5);
  EXPECT_EQ(pending.Total(), 5);
}

// When the process has no descriptor left, the server cannot accept; it says so, waits a moment between
// tries rather than trying over and over, and accepts again once descriptors are free: the connection that
// waited meanwhile is served, and so are later ones, on both listeners.
TEST(HostileConnectionTest, AListenerThatRanOutOfDescriptorsServesOnOnceThereAreSome) {
  TLogCapture log;
  for (const bool local : {false, true}) {
    SCOPED_TRACE(local ? "local socket" : "TCP");
    // A server of its own for each listener: the connections of the pass before would otherwise give their
    // descriptors back on the server's threads while this pass has taken all but one.
    auto server = StartServer([](TServerSettings &) {});
    ASSERT_FALSE(server->LocalSocketPath().isEmpty());
    const auto connect = [&](TTestClient &client) {
      return local ? client.ConnectLocal(server->LocalSocketPath()) : client.ConnectTcp(server->TcpPort());
    };
    // Served before; this also takes the checks of the sanitizers' first calls, which need descriptors of
    // their own, out of the part without any.
    TTestClient before;
    ASSERT_TRUE(connect(before));
    EXPECT_EQ(LoginOrLost(before), 0);
    TTestClient waiting;
    bool connected = false;
    double cpuSeconds = 0;
    {
      // The client's socket takes the last descriptor, so the server's accept finds none. No check fails
      // in here: its report would need descriptors too.
      TDescriptorsTaken taken(1);
      connected = connect(waiting);
      const double cpuBefore = ProcessCpuSeconds();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      cpuSeconds = ProcessCpuSeconds() - cpuBefore;
    }
    ASSERT_TRUE(connected);
    const QString where =
        local ? QStringLiteral("the local socket") : QStringLiteral("TCP port %1").arg(server->TcpPort());
    EXPECT_FALSE(
        log.WaitFor({QStringLiteral("could not accept a connection on %1, trying again").arg(where)}, 1000)
            .isEmpty());
    // A listener that tried again at once would keep a core busy the whole time (the process idles
    // otherwise).
    EXPECT_LT(cpuSeconds, 0.25);
    EXPECT_EQ(LoginOrLost(waiting), 0) << "the connection that waited while no descriptor was free";
    TTestClient later;
    ASSERT_TRUE(connect(later));
    EXPECT_EQ(LoginOrLost(later), 0);
  }
}

// A connection that comes while only a few descriptors are free is served or turned away, whatever step of
// taking it on finds none left (its accept, its thread's wake-up, the thread's event loop, its session),
// and the server serves on once descriptors are free again.
TEST(HostileConnectionTest, AConnectionAtTheLastFewDescriptorsLeavesTheServerServing) {
  auto server = StartServer([](TServerSettings &) {});
  TTestClient before;
  ASSERT_TRUE(before.ConnectTcp(server->TcpPort()));
  EXPECT_EQ(LoginOrLost(before), 0);
  // In a build with the undefined-behaviour checks, a check of an object's type that its cache has not
  // seen yet opens a pipe to probe memory, and with no descriptor left it reports a sound object as of
  // the wrong type. A session that ends before the descriptors are taken puts a connection's close,
  // the path the server takes most below, into that cache.
  {
    TTestClient ended;
    ASSERT_TRUE(ended.ConnectTcp(server->TcpPort()));
    EXPECT_EQ(LoginOrLost(ended), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int spare = 2; spare <= 8; ++spare) {
    SCOPED_TRACE(spare);
    TTestClient waiting;
    bool connected = false;
    {
      TDescriptorsTaken taken(spare);
      connected = waiting.ConnectTcp(server->TcpPort());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(connected);
    const int32_t result = LoginOrLost(waiting);
    EXPECT_TRUE(result == 0 || result == nx::err::ServerBusy || result == -1) << result;
    TTestClient later;
    ASSERT_TRUE(later.ConnectTcp(server->TcpPort()));
    EXPECT_EQ(LoginOrLost(later), 0);
  }
}
