// The secured transports end to end: the client's selector probe, a session over each method, the
// probe's 10036 and 11114 paths, stale keys, and transports that are freed while their sessions live;
// all against ZeltDBServer on 127.0.0.1 with ephemeral ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "SecuredMethods/SecuredMethods.h"
#include "SecuredVectors.h"
#include "TestSupport.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "connection/uqTransportLoginOverride.h"
#include "connection/uqTransportSelector.h"
#include "nxprotocol/nxMessages.h"
#include "nxsecured/nxAesSecuredTransport.h"

namespace {

const QStringList kAllMethods = {"AES256", "AES", "UQ2", "UQ1", "BF", "UU"};

class SecuredServerTest : public ::testing::Test {
 protected:
  // Starts a server offering `methods`; with `install` the secured methods are installed on it.
  void StartServer(const QString &methods, bool install = true) {
    TServerSettings settings = DefaultServerSettings();
    settings.Name = QStringLiteral("SECURED");
    settings.ListenAddress = QStringLiteral("127.0.0.1");
    settings.Port = 0;
    settings.Discovery = false;
    settings.LocalSocket = false;
    settings.DataFolder = testsupport::MakeTempFolder(QStringLiteral("data"));
    settings.SecuredMethods = methods;
    account = settings;
    server = std::make_unique<TZeltDBServer>(settings);
    QString error;
    if (install) {
      ASSERT_TRUE(InstallSecuredMethods(*server, handler, error)) << error.toStdString();
    }
  }
  void Listen() {
    QString error;
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
    base.SetHeartbeatInterval(0);
    base.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server->TcpPort()));
  }
  void TearDown() override {
    secured.reset();
    base.Close();
    if (server) server->Stop();
  }

  bool Probe(TuqSecuredTransportManager &manager) {
    manager.Parse(kSecuredTransportPreference);
    return manager.ProbeServer(&base, 5000, true, &plain, &secure);
  }

  static QStringList OrderOf(TuqSecuredTransportManager &manager) {
    QStringList names;
    for (int i : manager.Order()) names << manager.Descriptors()[static_cast<size_t>(i)].Name;
    return names;
  }

  // Opens a session over the descriptor's transport as the connect loop does; returns its transport.
  TnxBaseTransport *Open(const TuqSecuredTransportDescriptor &d, int32_t &result, uint32_t &session) {
    TnxBaseTransport *t = InitSecureTransport(secured, &d, &base, &secure, &plain, 5000)
                              ? static_cast<TnxBaseTransport *>(secured.get())
                              : &base;
    t->Open();
    uint32_t version = 0;
    result = t->EstablishConnection(0, account.UserName, account.Password, 5000, 47505, version, session);
    return t;
  }

  TServerSettings account;
  TuqSecuredCommandHandler handler;  // outlives the server's connections
  std::unique_ptr<TZeltDBServer> server;
  TuqWinsockTransportWithOverride base;
  TnxSimpleCommandHandler plain;
  TnxSecuredCommandHandler secure;
  std::unique_ptr<TnxBaseSecuredTransport> secured;
};

TEST_F(SecuredServerTest, ServerUsesTheSameScrambler) {
  StartServer(QStringLiteral("+UQ1;+Selector;"));
  auto *selector = qobject_cast<TuqTransportSelector *>(handler.Method(QStringLiteral("Selector")));
  ASSERT_NE(selector, nullptr);
  securedvectors::ExpectGoldenProcess(selector->Obfuscator());
  TuqTransportSelectorBufferWrapper wrapper(selector->Obfuscator());
  wrapper.WrapString(QStringLiteral("+Selector;"), 0, 0x12345678);
  EXPECT_EQ(wrapper.Output().toHex(), securedvectors::kSelectorQuestionEnvelope);
}

TEST_F(SecuredServerTest, SelectorListsTheMethodsAndTheirKeys) {
  // The default offer does not name the selector: it answers all the same.
  StartServer(DefaultServerSettings().SecuredMethods);
  Listen();
  EXPECT_EQ(handler.TransportList(), kSecuredTransportPreference);
  TuqSecuredTransportManager manager;
  ASSERT_TRUE(Probe(manager));
  EXPECT_EQ(OrderOf(manager), kAllMethods);
  for (const auto &d : manager.Descriptors()) {
    EXPECT_EQ(d.ServerRank, d.Index) << d.Name.toStdString();
    EXPECT_FALSE(d.ServerKeyFailed) << d.Name.toStdString();
    if (IsAesTransportName(d)) {
      EXPECT_EQ(d.ServerPublicKey, handler.PublicKey(d.Name));
      EXPECT_FALSE(d.ServerPublicKey.isEmpty());
      EXPECT_TRUE(d.ServerKeyChanged);
    } else {
      EXPECT_TRUE(d.ServerPublicKey.isEmpty()) << d.Name.toStdString();
      EXPECT_FALSE(d.ServerKeyChanged) << d.Name.toStdString();
    }
  }
  // The probe is gone, and the handler no longer points at it.
  EXPECT_EQ(secure.SecuredTransport(), nullptr);
  EXPECT_EQ(base.LoginOverride().Password, QStringLiteral("Selector"));
}

TEST_F(SecuredServerTest, ASessionOverEachMethod) {
  StartServer(QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;+Selector;"));
  Listen();
  TuqSecuredTransportManager manager;
  ASSERT_TRUE(Probe(manager));
  QStringList opened;
  while (TuqSecuredTransportDescriptor *d = manager.Next()) {
    if (d->ServerKeyChanged) d->RemotePublicKey = d->ServerPublicKey;
    int32_t result = -1;
    uint32_t session = 0;
    TnxBaseTransport *t = Open(*d, result, session);
    ASSERT_EQ(result, 0) << d->Name.toStdString() << ": " << t->LastErrorText().toStdString();
    ASSERT_NE(session, 0u);
    QString name;
    GetSecuredTransportName(name, t);
    opened << name;
    const QStringList aliases =
        nx::DecodeStringListBody(t->Request(session, nx::msg::GetAliasNames, {}, 5000));
    EXPECT_TRUE(aliases.contains(QStringLiteral("SYS"))) << name.toStdString();
    // Several requests in a row keep the streams of both sides in step.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(t->Request(session, nx::msg::ServerDateTime, {}, 5000));
    // An error reply travels inside the wrapping with its code and text.
    try {
      t->Request(session, 999, QByteArray("x"), 5000);
      ADD_FAILURE() << name.toStdString();
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), 9986) << name.toStdString();
      EXPECT_TRUE(e.Message().contains(QLatin1String("9986"))) << name.toStdString();
    }
    // A request large enough to go to the socket apart from its header arrives whole: the server reads
    // and refuses it, and the next request is still read in step.
    try {
      t->Request(session, 999, QByteArray(256 * 1024 + 5, 'b'), 5000);
      ADD_FAILURE() << name.toStdString();
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), 9986) << name.toStdString() << ": " << e.Message().toStdString();
    }
    EXPECT_NO_THROW(t->Request(session, nx::msg::ServerDateTime, {}, 5000)) << name.toStdString();
    t->TerminateConnection(session, 1000);
  }
  EXPECT_EQ(opened, kAllMethods);
}

TEST_F(SecuredServerTest, ASecuredConnectWaitsOnlyForItsOwnBaseTransport) {
  StartServer(QStringLiteral("+UQ1;+UU;+Selector;"));
  Listen();
  // Another base transport is in the middle of a secured connect (say to a server that does not answer).
  TnxWinsockTransport other;
  std::lock_guard busy(other.RoutingWindow());
  TuqSecuredTransportDescriptor d;
  d.Name = QStringLiteral("UQ1");
  int32_t result = -1;
  uint32_t session = 0;
  TnxBaseTransport *t = Open(d, result, session);
  ASSERT_EQ(t, secured.get());  // over the secured transport, through the routing window
  ASSERT_EQ(result, 0) << t->LastErrorText().toStdString();
  EXPECT_NO_THROW(t->Request(session, nx::msg::ServerDateTime, {}, 5000));
  t->TerminateConnection(session, 1000);
}

TEST_F(SecuredServerTest, TwoSessionsOnOneTransportAndPushesBetweenThem) {
  StartServer(QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;+Selector;"));
  Listen();
  for (const QString &name :
       {QStringLiteral("UQ1"), QStringLiteral("UQ2"), QStringLiteral("AES256"), QStringLiteral("BF")}) {
    TuqSecuredTransportDescriptor d;
    d.Name = name;
    d.RemotePublicKey = handler.PublicKey(name);
    int32_t result = -1;
    uint32_t first = 0, second = 0, version = 0;
    TnxBaseTransport *t = Open(d, result, first);
    ASSERT_EQ(result, 0) << name.toStdString();
    ASSERT_EQ(t->EstablishConnection(0, account.UserName, account.Password, 5000, 47505, version, second), 0);
    ASSERT_NE(first, second);

    std::atomic<int> pushes{0};
    QString received;
    std::mutex lock;
    const int handle =
        secure.AddPushHandler(first, nx::msg::RelayMessage, [&](TnxBaseTransport *, const nx::TFrame &f) {
          std::lock_guard guard(lock);
          received = nx::TRelayMessage::Decode(f.Body).Text;
          pushes.fetch_add(1);
        });
    const QUuid a = nx::DecodeGuidBody(t->Request(
        first, nx::msg::RelayRegister, nx::TRelayRegisterRequest{QStringLiteral("a"), false}.Encode(), 5000));
    const QUuid b =
        nx::DecodeGuidBody(t->Request(second, nx::msg::RelayRegister,
                                      nx::TRelayRegisterRequest{QStringLiteral("b"), false}.Encode(), 5000));
    nx::TRelayMessage message;
    message.From = b;
    message.To = a;
    message.Text = QStringLiteral("Hallo ") + name;
    t->Request(second, nx::msg::RelaySend, message.Encode(), 5000);
    for (int i = 0; i < 500 && pushes.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pushes.load(), 1) << name.toStdString();
    {
      std::lock_guard guard(lock);
      EXPECT_EQ(received, message.Text);
    }
    // Requests of both sessions still line up after the push.
    EXPECT_NO_THROW(t->Request(first, nx::msg::ServerDateTime, {}, 5000));
    EXPECT_NO_THROW(t->Request(second, nx::msg::ServerDateTime, {}, 5000));
    secure.RemovePushHandler(handle);
  }
}

TEST_F(SecuredServerTest, ServerWithoutSelectorOffersOnlyPlainSessions) {
  // A server that runs no selector: its routing login for "Selector" is refused with 10036.
  StartServer(QStringLiteral("+UQ1;+UU;"), false);
  ASSERT_TRUE(handler.AddMethod(QStringLiteral("UQ1")));
  auto *uq1 = qobject_cast<TnxProxySecuredTransport *>(handler.Method(QStringLiteral("UQ1")));
  server->RegisterSecuredMethod(QStringLiteral("UQ1"), [uq1] { return uq1->CreateProxy(); });
  Listen();
  TuqSecuredTransportManager manager;
  ASSERT_TRUE(Probe(manager));
  EXPECT_EQ(OrderOf(manager), QStringList{"UU"});
  int32_t result = -1;
  uint32_t session = 0;
  TnxBaseTransport *t = Open(*manager.Next(), result, session);
  EXPECT_EQ(t, &base);
  EXPECT_EQ(result, 0) << base.LastErrorText().toStdString();
  EXPECT_FALSE(base.LoginOverride().Active);
  EXPECT_EQ(base.CommandHandler(), &plain);
}

TEST_F(SecuredServerTest, SelectorWithoutHandlerLeavesTheClientsList) {
  StartServer(QStringLiteral("+UQ1;+UU;+Selector;"), false);
  TuqTransportSelector bare;  // a server-side selector with no command handler behind it
  bare.SetMode(nxstmServer);
  server->RegisterSecuredMethod(QStringLiteral("Selector"), [&bare] { return bare.CreateProxy(); });
  Listen();
  TuqSecuredTransportManager manager;
  ASSERT_TRUE(Probe(manager));  // 11114
  EXPECT_EQ(OrderOf(manager), kAllMethods);
}

TEST_F(SecuredServerTest, ProbeOfAnUnreachableServerFails) {
  StartServer(QStringLiteral("+UQ1;+UU;+Selector;"));
  Listen();
  base.SetServerNameRuntime(QStringLiteral("127.0.0.1:1"));
  TuqSecuredTransportManager manager;
  EXPECT_FALSE(Probe(manager));
  EXPECT_EQ(manager.Next(), nullptr);
}

TEST_F(SecuredServerTest, AesNeedsTheServersCurrentKey) {
  StartServer(QStringLiteral("+AES;+UQ1;+UU;+Selector;"));
  Listen();
  TuqSecuredTransportDescriptor d;
  d.Name = QStringLiteral("AES");
  int32_t result = -1;
  uint32_t session = 0;
  Open(d, result, session);  // no remote key
  EXPECT_EQ(result, 9986);
  TnxDHKeyAgreement other("ffdhe2048");
  other.GenerateKeyPair();
  d.RemotePublicKey = QString::fromLatin1(other.PublicValue().toBase64());
  Open(d, result, session);  // a key that is not the server's: the server cannot confirm
  EXPECT_NE(result, 0);
  d.RemotePublicKey = handler.PublicKey(QStringLiteral("AES"));
  Open(d, result, session);
  EXPECT_EQ(result, 0) << secured->LastErrorText().toStdString();
}

TEST_F(SecuredServerTest, KeysOfBothSidesMustMatch) {
  StartServer(QStringLiteral("+UQ1;+BF;+UU;+Selector;"));
  Listen();
  ASSERT_TRUE(LegacyCiphersAvailable());
  for (const char *name : {"UQ1", "BF"}) {
    TuqSecuredTransportDescriptor d;
    d.Name = QLatin1String(name);
    InitSecureTransport(secured, &d, &base, &secure, &plain, 1000);
    if (auto *uq = qobject_cast<TuqSecuredTransport *>(secured.get())) uq->SetKey("not the server's key");
    if (auto *bf = qobject_cast<TnxBlowfishRC4SecuredTransport *>(secured.get()))
      bf->SetKey("not the server's key");
    secured->Open();
    uint32_t version = 0, session = 0;
    EXPECT_NE(
        secured->EstablishConnection(0, account.UserName, account.Password, 1000, 47505, version, session), 0)
        << name;
  }
}

TEST_F(SecuredServerTest, FreeingASecuredTransportEndsItsSessions) {
  StartServer(QStringLiteral("+UQ2;+UU;+Selector;"));
  Listen();
  TuqSecuredTransportDescriptor d;
  d.Name = QStringLiteral("UQ2");
  int32_t result = -1;
  uint32_t session = 0;
  Open(d, result, session);
  ASSERT_EQ(result, 0);
  secure.SetSecuredTransport(secured.get());
  secured.reset();
  EXPECT_EQ(secure.SecuredTransport(), nullptr);
  EXPECT_THROW(base.Request(session, nx::msg::GetAliasNames, {}, 2000), EnxBaseException);
  // The base transport carries a plain session afterwards, once "UU" has reset it.
  d.Name = QStringLiteral("UU");
  TnxBaseTransport *t = Open(d, result, session);
  EXPECT_EQ(t, &base);
  EXPECT_EQ(result, 0);
}

// Peers on 127.0.0.1 that each announce a secured transport (the routing login of `method`) and then say
// nothing more, reopened as the server closes them, until the object goes.
class TSilentSecuredPeers {
 public:
  TSilentSecuredPeers(quint16 port, const QString &method, int count) : FPort(port) {
    nx::TLoginRequest login;
    login.UserName = QStringLiteral("SecuredUserUQ");
    login.Password = method;
    login.ProtocolVersion = 47505;
    FLogin = nx::EncodeFrame(nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request},
                             login.Encode());
    FFds.assign(static_cast<size_t>(count), -1);
    FAnswered.assign(static_cast<size_t>(count), false);
    FThread = std::thread([this] { Run(); });
  }
  ~TSilentSecuredPeers() {
    FStop = true;
    FThread.join();
    for (const int fd : FFds)
      if (fd >= 0) ::close(fd);
  }
  TSilentSecuredPeers(const TSilentSecuredPeers &) = delete;
  TSilentSecuredPeers &operator=(const TSilentSecuredPeers &) = delete;
  // Connections open now whose routing login the server has answered: amid their key agreement.
  int Answered() const { return FAnsweredNow.load(); }

 private:
  int Open() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(FPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 ||
        ::send(fd, FLogin.constData(), static_cast<size_t>(FLogin.size()), MSG_NOSIGNAL) != FLogin.size()) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void Run() {
    char sink[4096];
    while (!FStop) {
      std::vector<pollfd> polled;
      for (size_t i = 0; i < FFds.size(); ++i) {
        if (FFds[i] < 0) {
          FFds[i] = Open();
          FAnswered[i] = false;
        }
        if (FFds[i] >= 0) polled.push_back({FFds[i], POLLIN, 0});
      }
      ::poll(polled.data(), polled.size(), 20);
      for (const pollfd &p : polled) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p.fd, sink, sizeof sink, MSG_DONTWAIT);
        for (size_t i = 0; i < FFds.size(); ++i) {
          if (FFds[i] != p.fd) continue;
          if (n > 0) {
            FAnswered[i] = true;  // the answer to the routing login
          } else {
            ::close(FFds[i]);
            FFds[i] = -1;
          }
        }
      }
      int answered = 0;
      for (size_t i = 0; i < FFds.size(); ++i) answered += FFds[i] >= 0 && FAnswered[i] ? 1 : 0;
      FAnsweredNow = answered;
    }
  }

  const quint16 FPort;
  QByteArray FLogin;
  std::vector<int> FFds;
  std::vector<bool> FAnswered;  // by place: the server has answered the routing login
  std::atomic<bool> FStop{false};
  std::atomic<int> FAnsweredNow{0};
  std::thread FThread;
};

// Peers of the workstation's own address that announce a secured transport and fall silent, as many as
// the address may have waiting, reopened as the server closes them: the workstation's own secured login
// still gets in while they go on, long before it would give up waiting.
TEST_F(SecuredServerTest, SilentKeyAgreementsOfItsAddressDoNotKeepAWorkstationsLoginOut) {
  StartServer(QStringLiteral("+UQ2;+UU;+Selector;"));
  Listen();
  TSilentSecuredPeers peers(server->TcpPort(), QStringLiteral("UQ2"), account.MaxPendingLoginsPerAddress);
  QElapsedTimer clock;
  clock.start();
  while (peers.Answered() < account.MaxPendingLoginsPerAddress && clock.elapsed() < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(peers.Answered(), account.MaxPendingLoginsPerAddress);
  // Every place of the address is taken by a silent key agreement now; the login waits as told, for a
  // while that ends well before the silent peers' time to log in has passed twice.
  base.SetBusyPatience(15000);
  TuqSecuredTransportDescriptor d;
  d.Name = QStringLiteral("UQ2");
  int32_t result = -1;
  uint32_t session = 0;
  TnxBaseTransport *t = Open(d, result, session);
  ASSERT_EQ(result, 0) << t->LastErrorText().toStdString();
  EXPECT_NO_THROW(t->Request(session, nx::msg::ServerDateTime, {}, 5000));
  t->TerminateConnection(session, 1000);
}

}  // namespace
