// Wrapped messages of "UQ1"/"UQ2": the header's checks, the proxies of both sides against each other in
// memory (including the "UQ2" key exchange and replies that do not add up), the fixed agreed key of the
// tests for "UQ2", "AES" and "AES256", the key setting and its settings stream, and the secrets file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "AgreedKey.h"
#include "SecuredVectors.h"
#include "TestSupport.h"
#include "connection/uqSecuredSettings.h"
#include "connection/uqSecuredTransport.h"
#include "connection/uqSecuredTransportManager.h"
#include "nxprotocol/nxMessages.h"
#include "nxsecured/nxAesSecuredTransport.h"
#include "rtl/Classes.h"

namespace {

using uqwrap::TWrappedMessage;

const CBlockObfuscator &Key() {
  return securedvectors::SelectorObfuscator();
}

TEST(WrappedMessage, GoldenVectorAndRoundTrip) {
  TWrappedMessage message;
  message.MessageId = 20;
  message.Body = "hello world";
  const QByteArray wrapped = uqwrap::WrapMessage(Key(), 0x01020304, message);
  EXPECT_EQ(wrapped.toHex(), securedvectors::kWrappedHello);

  TWrappedMessage back;
  ASSERT_TRUE(uqwrap::UnwrapIncoming(Key(), wrapped, back));
  EXPECT_EQ(back.MessageId, 20u);
  EXPECT_EQ(back.Body, QByteArray("hello world"));

  message.ErrorCode = 12001;
  message.Extra = uqwrap::TextToUtf16(QStringLiteral("Fehler [12001]"));
  ASSERT_TRUE(uqwrap::UnwrapReply(Key(), uqwrap::WrapMessage(Key(), 0, message), back));
  EXPECT_EQ(back.ErrorCode, 12001);
  EXPECT_EQ(uqwrap::Utf16ToText(back.Extra), QStringLiteral("Fehler [12001]"));
  EXPECT_EQ(back.Body, QByteArray("hello world"));
}

TEST(WrappedMessage, EmptyBodyIsTheHeaderAlone) {
  TWrappedMessage message;
  message.MessageId = 3;
  const QByteArray wrapped = uqwrap::WrapMessage(Key(), 0, message);
  ASSERT_EQ(wrapped.size(), 32);
  TWrappedMessage back;
  ASSERT_TRUE(uqwrap::UnwrapIncoming(Key(), wrapped, back));
  EXPECT_TRUE(back.Body.isEmpty());
  EXPECT_EQ(back.MessageId, 3u);
}

TEST(WrappedMessage, SeedsDifferBetweenWrappings) {
  TWrappedMessage message;
  message.Body = "same body";
  const QByteArray a = uqwrap::WrapMessage(Key(), 0, message);
  const QByteArray b = uqwrap::WrapMessage(Key(), 0, message);
  EXPECT_NE(a.left(4), b.left(4));
  EXPECT_NE(a.mid(32), b.mid(32));
}

// A wrapped message with the given header lengths and `actual` bytes behind the header.
QByteArray Forged(uint32_t bodyLength, uint32_t extraLength, int actual) {
  QByteArray header(32, '\0');
  qToLittleEndian<uint32_t>(0x77, header.data());
  qToLittleEndian<uint32_t>(5, header.data() + 4);
  qToLittleEndian<uint32_t>(bodyLength, header.data() + 12);
  qToLittleEndian<uint32_t>(extraLength, header.data() + 16);
  const uint32_t k1 = UQBlockObfuscator::NextSeed(0x77);
  Key().Process(header.data() + 4, header.constData() + 4, k1, 28);
  return header + QByteArray(actual, 'x');
}

TEST(WrappedMessage, LengthChecks) {
  const struct {
    const char *name;
    QByteArray data;
    bool reply;
    bool incoming;
  } cases[] = {
      {"40 bytes, body 8, extra 0", Forged(8, 0, 8), true, true},
      {"40 bytes, body 8, extra 2", Forged(8, 2, 8), false, true},
      {"body and extra add up", Forged(6, 2, 8), true, true},
      {"31 bytes", Forged(0, 0, 0).left(31), false, false},
      {"body longer than the data", Forged(9, 0, 8), false, false},
      {"bytes left over in a reply", Forged(4, 0, 8), false, true},
      {"lengths that overflow when added", Forged(0xFFFFFFF8u, 16, 8), false, false},
  };
  for (const auto &c : cases) {
    TWrappedMessage message;
    EXPECT_EQ(uqwrap::UnwrapReply(Key(), c.data, message), c.reply) << c.name;
    EXPECT_EQ(uqwrap::UnwrapIncoming(Key(), c.data, message), c.incoming) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------------
// Proxies of both sides, joined in memory.

nx::TFrame Frame(nx::TMessageKind kind, uint32_t id, const QByteArray &body, uint32_t requestNo = 4) {
  nx::TFrame f;
  f.Header.Kind = kind;
  f.Header.MessageId = id;
  f.Header.RequestNo = requestNo;
  f.Header.SessionId = 9;
  f.Body = body;
  f.Header.BodyLength = static_cast<uint32_t>(body.size());
  return f;
}

// Runs the client's initialise against the server proxy, as the connection would.
void Connect(TnxBaseSecuredConnectionProxy &client, TnxBaseSecuredConnectionProxy &server) {
  client.Initialise([&](uint32_t id, const QByteArray &body) {
    QList<nx::TFrame> inner, direct;
    EXPECT_TRUE(server.Unwrap(Frame(nx::TMessageKind::Request, id, body), inner, direct));
    EXPECT_TRUE(inner.isEmpty());
    if (direct.size() != 1) throw EnxBaseException(nx::err::CommunicationLost, QStringLiteral("no answer"));
    return direct.first();
  });
}

// A request through both proxies and its reply back; returns what the client's request receives.
nx::TFrame RoundTrip(TnxBaseSecuredConnectionProxy &client, TnxBaseSecuredConnectionProxy &server,
                     const nx::TFrame &request, int32_t replyError, const QByteArray &replyBody) {
  const nx::TFrame outer = client.Wrap(request);
  EXPECT_EQ(outer.Header.MessageId, 0xFFFFu);
  EXPECT_EQ(outer.Header.RequestNo, request.Header.RequestNo);
  QList<nx::TFrame> inner, direct;
  EXPECT_TRUE(server.Unwrap(outer, inner, direct));
  if (inner.size() != 1) return nx::TFrame();
  EXPECT_EQ(inner[0].Header.MessageId, request.Header.MessageId);
  EXPECT_EQ(inner[0].Body, request.Body);
  nx::TFrame reply =
      Frame(nx::TMessageKind::Reply, request.Header.MessageId, replyBody, request.Header.RequestNo);
  reply.Header.ErrorCode = replyError;
  const nx::TFrame wrappedReply = server.Wrap(reply);
  EXPECT_EQ(wrappedReply.Header.ErrorCode, 0);
  QList<nx::TFrame> back, none;
  EXPECT_TRUE(client.Unwrap(wrappedReply, back, none));
  return back.size() == 1 ? back[0] : nx::TFrame();
}

TEST(OwnSecuredProxies, MessagesTravelBothWays) {
  for (const bool dh : {false, true}) {
    TuqSecuredTransport uq1;
    TuqDHSecuredTransport uq2;
    TuqSecuredTransport &transport = dh ? uq2 : uq1;
    transport.SetMode(nxstmServer);
    auto server = transport.CreateProxy();
    transport.SetMode(nxstmClient);
    auto client = transport.CreateProxy();
    Connect(*client, *server);

    const nx::TFrame ok =
        RoundTrip(*client, *server, Frame(nx::TMessageKind::Request, 20, "SELECT 1"), 0, "rows");
    EXPECT_EQ(ok.Header.ErrorCode, 0) << dh;
    EXPECT_EQ(ok.Body, QByteArray("rows")) << dh;

    const QString text = nx::MakeErrorText(12001, QStringLiteral("no such table"));
    const nx::TFrame failed = RoundTrip(*client, *server, Frame(nx::TMessageKind::Request, 20, "SELECT x"),
                                        12001, nx::EncodeTextBody(text));
    EXPECT_EQ(failed.Header.ErrorCode, 12001) << dh;
    EXPECT_EQ(nx::DecodeTextBody(failed.Body), text) << dh;
    QString converted;  // the reply's error text, for this thread
    EXPECT_EQ(GetLastConvertedError(converted), 12001) << dh;
    EXPECT_EQ(converted, text) << dh;

    const nx::TFrame post = client->Wrap(Frame(nx::TMessageKind::Post, 35, "c"));
    EXPECT_EQ(post.Header.MessageId, 0xFFFEu);
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(server->Unwrap(post, inner, direct));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Post);
    EXPECT_EQ(inner[0].Header.MessageId, 35u);
  }
}

TEST(OwnSecuredProxies, UQ2KeysEachConnectionOnItsOwn) {
  TuqDHSecuredTransport transport;
  transport.SetMode(nxstmServer);
  auto server = transport.CreateProxy();
  auto otherServer = transport.CreateProxy();
  transport.SetMode(nxstmClient);
  auto client = transport.CreateProxy();
  // Before the exchange nothing is sent: there is no connection key yet.
  EXPECT_THROW(client->Wrap(Frame(nx::TMessageKind::Request, 0, "login")), EnxBaseException);
  Connect(*client, *server);
  const nx::TFrame outer = client->Wrap(Frame(nx::TMessageKind::Request, 0, "login"));
  // A proxy of another connection, or the fixed key alone, cannot read it: it drops the frame.
  QList<nx::TFrame> inner, direct;
  ASSERT_TRUE(otherServer->Unwrap(outer, inner, direct));
  EXPECT_TRUE(inner.isEmpty());
  TuqSecuredTransport fixed;
  fixed.SetMode(nxstmServer);
  auto fixedProxy = fixed.CreateProxy();
  ASSERT_TRUE(fixedProxy->Unwrap(outer, inner, direct));
  EXPECT_TRUE(inner.isEmpty() || inner[0].Body != QByteArray("login"));
  // The partner reads it.
  ASSERT_TRUE(server->Unwrap(outer, inner, direct));
  ASSERT_EQ(inner.size(), 1);
  EXPECT_EQ(inner.last().Body, QByteArray("login"));
}

TEST(OwnSecuredProxies, BadKeyExchangeAnswersFailTheConnection) {
  TuqDHSecuredTransport transport;
  auto client = transport.CreateProxy();
  const struct {
    const char *name;
    nx::TFrame answer;
  } cases[] = {
      {"wrong message id", Frame(nx::TMessageKind::Reply, 0xFFFD, QByteArray(40, 'a'))},
      {"not an envelope", Frame(nx::TMessageKind::Reply, 0xFFFC, QByteArray(40, 'a'))},
      {"empty", Frame(nx::TMessageKind::Reply, 0xFFFC, QByteArray())},
  };
  for (const auto &c : cases) {
    try {
      client->Initialise([&](uint32_t, const QByteArray &) { return c.answer; });
      ADD_FAILURE() << c.name;
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), 9986) << c.name;
    }
  }
  // A server proxy answers a question it cannot read with 9986 instead of keeping the client waiting.
  transport.SetMode(nxstmServer);
  auto server = transport.CreateProxy();
  QList<nx::TFrame> inner, direct;
  ASSERT_TRUE(
      server->Unwrap(Frame(nx::TMessageKind::Request, 0xFFFD, "garbage-garbage-garbage"), inner, direct));
  ASSERT_EQ(direct.size(), 1);
  EXPECT_EQ(direct[0].Header.ErrorCode, 9986);
}

TEST(OwnSecuredProxies, RepliesThatDoNotAddUpBecomeCommunicationLost) {
  TuqSecuredTransport transport;
  transport.SetKey("PrimaryChannelChooser@83");  // the key the forged messages are scrambled with
  auto client = transport.CreateProxy();
  const struct {
    const char *name;
    QByteArray body;
    int32_t error;
  } cases[] = {
      {"31 bytes", QByteArray(31, 'z'), 11276},
      {"extra beyond the data", Forged(8, 2, 8), 11276},
      {"body and extra add up", Forged(8, 0, 8), 0},
  };
  for (const auto &c : cases) {
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(client->Unwrap(Frame(nx::TMessageKind::Reply, 0xFFFF, c.body), inner, direct)) << c.name;
    ASSERT_EQ(inner.size(), 1) << c.name;
    EXPECT_EQ(inner[0].Header.ErrorCode, c.error) << c.name;
    EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Reply) << c.name;
  }
  // Incoming messages of other ids, or too short, are dropped without an answer.
  transport.SetMode(nxstmServer);
  auto server = transport.CreateProxy();
  for (const nx::TFrame &f : {Frame(nx::TMessageKind::Request, 20, QByteArray(40, 'a')),
                              Frame(nx::TMessageKind::Request, 0xFFFF, QByteArray(31, 'a'))}) {
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(server->Unwrap(f, inner, direct));
    EXPECT_TRUE(inner.isEmpty());
    EXPECT_TRUE(direct.isEmpty());
  }
}

// ---------------------------------------------------------------------------------------------------
// The fixed agreed key of the tests and fuzz targets (AgreedKey.h): proxies of both sides put behind the
// key agreement with it read each other's frames both ways, as proxies that ran the exchange do; methods
// without an agreement, and proxies that have their key already, refuse it.

std::unique_ptr<TnxBaseSecuredTransport> Transport(const QString &method, TnxSecuredTransportMode mode) {
  std::unique_ptr<TnxBaseSecuredTransport> transport;
  CreateSecuredTransport(transport, method);
  if (auto *proxied = qobject_cast<TnxProxySecuredTransport *>(transport.get())) proxied->SetMode(mode);
  return transport;
}

TnxProxySecuredTransport &Proxied(const std::unique_ptr<TnxBaseSecuredTransport> &transport) {
  return *qobject_cast<TnxProxySecuredTransport *>(transport.get());
}

const char *const kAgreeingMethods[] = {"UQ2", "AES", "AES256"};

TEST(AgreedKey, ClientAndServerReadEachOther) {
  for (const char *method : kAgreeingMethods) {
    const auto server = Transport(method, nxstmServer);
    const auto client = Transport(method, nxstmClient);
    const auto serverProxy = agreedkey::AgreedProxy(Proxied(server));
    const auto clientProxy = agreedkey::AgreedProxy(Proxied(client));
    ASSERT_TRUE(serverProxy && clientProxy) << method;
    // Several rounds: each side's message counter has to go in step with the other's.
    for (uint32_t round = 0; round < 3; ++round) {
      const nx::TFrame reply =
          RoundTrip(*clientProxy, *serverProxy,
                    Frame(nx::TMessageKind::Request, 20, "SELECT " + QByteArray::number(round)), 0, "rows");
      EXPECT_EQ(reply.Header.ErrorCode, 0) << method << round;
      EXPECT_EQ(reply.Body, QByteArray("rows")) << method << round;
    }
    const nx::TFrame post = clientProxy->Wrap(Frame(nx::TMessageKind::Post, 35, "p"));
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(serverProxy->Unwrap(post, inner, direct)) << method;
    ASSERT_EQ(inner.size(), 1) << method;
    EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Post) << method;
    EXPECT_EQ(inner[0].Body, QByteArray("p")) << method;

    // A proxy of the method that did not take the key cannot read them.
    const auto stranger = Proxied(server).CreateProxy();
    QList<nx::TFrame> none;
    stranger->Unwrap(clientProxy->Wrap(Frame(nx::TMessageKind::Request, 20, "secret")), none, direct);
    EXPECT_TRUE(none.isEmpty()) << method;
  }
}

TEST(AgreedKey, OnlyAProxyThatHasNoKeyYetTakesIt) {
  const QByteArray secret = agreedkey::FixedSecret(), value = agreedkey::FixedClientValue();
  for (const char *method : {"UQ1", "BF", "UU"}) {  // no agreement
    const auto transport = Transport(method, nxstmServer);
    EXPECT_FALSE(agreedkey::AgreedProxy(Proxied(transport))) << method;
  }
  for (const char *method : kAgreeingMethods) {
    const auto server = Transport(method, nxstmServer);
    const auto client = Transport(method, nxstmClient);
    // Taken once only.
    const auto agreed = agreedkey::AgreedProxy(Proxied(server));
    ASSERT_TRUE(agreed) << method;
    EXPECT_FALSE(TnxAgreedKeyAccess::Adopt(*agreed, secret, value)) << method;
    // Not by proxies that ran the key exchange.
    if (auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(client.get()))
      dh->SetRemotePublicKey(qobject_cast<TnxBaseDHSecuredTransport *>(server.get())->PublicKey());
    const auto serverProxy = Proxied(server).CreateProxy();
    const auto clientProxy = Proxied(client).CreateProxy();
    Connect(*clientProxy, *serverProxy);
    EXPECT_FALSE(TnxAgreedKeyAccess::Adopt(*serverProxy, secret, value)) << method;
    EXPECT_FALSE(TnxAgreedKeyAccess::Adopt(*clientProxy, secret, value)) << method;
  }
}

// ---------------------------------------------------------------------------------------------------

TEST(SecuredTransportKey, SettingAndStream) {
  TuqSecuredTransport transport;
  EXPECT_EQ(transport.Key(), SecuredSecrets().UQKey);
  ASSERT_FALSE(transport.Key().isEmpty());
  try {
    transport.SetKey(QByteArray());
    ADD_FAILURE() << "empty key accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 15520);
  }

  TMemoryStream stream;
  transport.SetKey("stream-key");
  transport.SaveSettingsToStream(stream);
  TuqSecuredTransport loaded;
  stream.SetPosition(0);
  loaded.LoadSettingsFromStream(stream);
  EXPECT_EQ(loaded.Key(), QByteArray("stream-key"));

  // Version 2: the key is taken, then the stream is refused.
  TMemoryStream newer;
  const int32_t version = 2;
  const uint32_t length = 5;
  newer.WriteBuffer(&version, 4);
  newer.WriteBuffer(&length, 4);
  newer.WriteBytes("newer");
  newer.SetPosition(0);
  try {
    loaded.LoadSettingsFromStream(newer);
    ADD_FAILURE() << "version 2 accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 15498);
  }
  EXPECT_EQ(loaded.Key(), QByteArray("newer"));

  // A length beyond the stream's bytes is refused before anything is allocated for it.
  TMemoryStream cut;
  const int32_t one = 1;
  const uint32_t huge = 0xFFFFFFF0u;
  cut.WriteBuffer(&one, 4);
  cut.WriteBuffer(&huge, 4);
  cut.WriteBytes("abc");
  cut.SetPosition(0);
  EXPECT_THROW(loaded.LoadSettingsFromStream(cut), Exception);
  EXPECT_EQ(loaded.Key(), QByteArray("newer"));
}

TEST(SecuredTransportKey, ActiveTransportRefusesOnlyANewValue) {
  TnxWinsockTransport base;
  base.SetHeartbeatInterval(0);
  TuqSecuredTransport transport;
  transport.SetTransport(&base);
  transport.Open();
  ASSERT_TRUE(transport.Active());
  EXPECT_NO_THROW(transport.SetKey(transport.Key()));
  EXPECT_THROW(transport.SetKey("another"), EnxBaseException);
  // The same through the configuration store; a refused key takes none of the other values either.
  TnxConfigStore store;
  transport.SaveConfig(store);
  EXPECT_NO_THROW(transport.LoadConfig(store));
  store.WriteValue(QStringLiteral("TuqSecuredTransport"), QStringLiteral("Key"), QStringLiteral("another"));
  store.WriteValue(QStringLiteral("TuqSecuredTransport"), QStringLiteral("ConnectTimeout"),
                   QStringLiteral("777"));
  EXPECT_THROW(transport.LoadConfig(store), EnxBaseException);
  EXPECT_NE(transport.ConnectTimeout(), 777);
  transport.Close();
  base.Close();
  EXPECT_NO_THROW(transport.SetKey("another"));
  transport.SetKey("third");
  transport.LoadConfig(store);
  EXPECT_EQ(transport.Key(), QByteArray("another"));
  EXPECT_EQ(transport.ConnectTimeout(), 777);
}

// A file as a user writes it by hand: both comment characters, a section line (ignored), line ends of either
// kind, blanks around a line.
TEST(SecuredSecretsFile, AHandWrittenFileIsRead) {
  const QString path = testsupport::MakeTempFolder(QStringLiteral("secrets")) + QStringLiteral("/keys.conf");
  testsupport::WriteFileBytes(path,
                              "; keys of the secured transports\r\n[Transports]\r\n  UQKey=first  \r\n"
                              "# the Blowfish key\nBFKey=sec ond\n");
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
  TuqSecuredSecrets secrets = DefaultSecuredSecrets();
  QString error;
  ASSERT_TRUE(LoadSecuredSecrets(path, secrets, error)) << error.toStdString();
  EXPECT_EQ(secrets.UQKey, QByteArray("first"));
  EXPECT_EQ(secrets.BFKey, QByteArray("sec ond"));
}

// The one trust check of the settings files asks more than the file's mode: the file must belong to this
// account or root, and no other account may write its folder.
TEST(SecuredSecretsFile, AFileOfAnotherAccountOrInAFolderOthersMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  const QString ofOther = testsupport::MakeTempFolder(QStringLiteral("secrets")) + QStringLiteral("/a.conf");
  const QString inOpenFolder =
      testsupport::MakeTempFolder(QStringLiteral("secrets")) + QStringLiteral("/b.conf");
  for (const QString &path : {ofOther, inOpenFolder}) {
    testsupport::WriteFileBytes(path, "UQKey=x\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
  }
  ASSERT_EQ(::chown(QFile::encodeName(ofOther).constData(), 65534, gid_t(-1)), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(inOpenFolder).path()).constData(), 0777), 0);
  const TuqSecuredSecrets defaults = DefaultSecuredSecrets();
  for (const QString &path : {ofOther, inOpenFolder}) {
    TuqSecuredSecrets secrets = defaults;
    QString error;
    EXPECT_FALSE(LoadSecuredSecrets(path, secrets, error)) << path.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("not trusted"))) << error.toStdString();
    EXPECT_EQ(secrets.UQKey, defaults.UQKey);
  }
}

TEST(SecuredSecretsFile, ReadsOnlyPrivateFilesWithKnownKeys) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("secrets"));
  const TuqSecuredSecrets defaults = DefaultSecuredSecrets();
  EXPECT_FALSE(defaults.UQKey.isEmpty());
  EXPECT_FALSE(defaults.BFKey.isEmpty());
  const struct {
    const char *name;
    QByteArray content;
    QFile::Permissions permissions;
    bool ok;
    QByteArray uqKey;
  } cases[] = {
      {"both keys", "# comment\nUQKey=first\nBFKey=second\n", QFile::ReadOwner | QFile::WriteOwner, true,
       "first"},
      {"one key", "BFKey=second\n", QFile::ReadOwner | QFile::WriteOwner, true, defaults.UQKey},
      {"readable by others", "UQKey=x\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, false, ""},
      {"unknown key", "Key=x\n", QFile::ReadOwner | QFile::WriteOwner, false, ""},
      {"empty value", "UQKey=\n", QFile::ReadOwner | QFile::WriteOwner, false, ""},
  };
  int n = 0;
  for (const auto &c : cases) {
    const QString path = folder + QStringLiteral("/s%1.conf").arg(n++);
    testsupport::WriteFileBytes(path, c.content);
    QFile::setPermissions(path, c.permissions);
    TuqSecuredSecrets secrets = defaults;
    QString error;
    EXPECT_EQ(LoadSecuredSecrets(path, secrets, error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(secrets.UQKey, c.uqKey) << c.name;
      EXPECT_EQ(secrets.BFKey, QByteArray("second")) << c.name;
    } else {
      EXPECT_EQ(secrets.UQKey, defaults.UQKey) << c.name;  // unchanged
      EXPECT_FALSE(error.contains(QLatin1String("=x"))) << c.name;
    }
  }
  TuqSecuredSecrets secrets = defaults;
  QString error;
  EXPECT_TRUE(LoadSecuredSecrets(folder + QStringLiteral("/missing.conf"), secrets, error));
  EXPECT_EQ(secrets.UQKey, defaults.UQKey);
}

}  // namespace
