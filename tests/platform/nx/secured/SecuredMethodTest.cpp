// The platform's secured methods without a network: the Diffie-Hellman agreement and its checks of remote
// values, "AES"/"AES256" and "BF" proxies of both sides joined in memory (tampered, replayed and foreign
// frames), and the per-thread slot of the last converted error.
#include <gtest/gtest.h>

#include <thread>

#include "nxAesSecuredTransport.h"
#include "nxDHKeyAgreement.h"

namespace {

TEST(DHKeyAgreement, BothSidesAgreeOnTheSecret) {
  for (const char *group : {"modp_2048", "ffdhe2048"}) {
    TnxDHKeyAgreement a(group), b(group);
    EXPECT_EQ(a.ValueSize(), 256) << group;
    a.GenerateKeyPair();
    b.GenerateKeyPair();
    QByteArray streamA, streamB;
    a.WritePublicKey(streamA);
    b.WritePublicKey(streamB);
    EXPECT_EQ(streamA.size(), 260) << group;
    ASSERT_TRUE(a.ReadRemotePublicKey(streamB)) << group;
    ASSERT_TRUE(b.ReadRemotePublicKey(streamA)) << group;
    const QByteArray secret = a.CalculateSharedKey();
    EXPECT_EQ(secret.size(), 256) << group;
    EXPECT_EQ(secret, b.CalculateSharedKey()) << group;
    EXPECT_EQ(secret, b.SharedKeyWith(a.PublicValue())) << group;
  }
}

TEST(DHKeyAgreement, RemoteValuesOutsideTheGroupAreRefused) {
  TnxDH2048KeyAgreement a;
  a.GenerateKeyPair();
  const QByteArray good = a.PublicValue();
  QByteArray one(256, '\0');
  one[255] = 1;
  QByteArray pMinusOne = QByteArray(256, '\xFF');  // p - 1 of the MODP group ends ...FFFE
  pMinusOne[255] = '\xFE';
  const struct {
    const char *name;
    QByteArray value;
  } cases[] = {
      {"zero", QByteArray(256, '\0')},
      {"one", one},
      {"p - 1", pMinusOne},
      {"all ones", QByteArray(256, '\xFF')},
      {"short", good.left(255)},
      {"long", good + '\0'},
  };
  for (const auto &c : cases) {
    TnxDH2048KeyAgreement b;
    b.GenerateKeyPair();
    EXPECT_FALSE(b.SetRemotePublicValue(c.value)) << c.name;
    EXPECT_TRUE(b.SharedKeyWith(c.value).isEmpty()) << c.name;
  }
  QByteArray stream;
  a.WritePublicKey(stream);
  stream[1] = 2;  // a length of 512, which does not fit the group
  TnxDH2048KeyAgreement b;
  EXPECT_FALSE(b.ReadRemotePublicKey(stream));
  EXPECT_THROW(b.CalculateSharedKey(), EnxBaseException);
}

// ---------------------------------------------------------------------------------------------------

nx::TFrame Frame(nx::TMessageKind kind, uint32_t id, const QByteArray &body, uint32_t requestNo = 5) {
  nx::TFrame f;
  f.Header.Kind = kind;
  f.Header.MessageId = id;
  f.Header.RequestNo = requestNo;
  f.Body = body;
  f.Header.BodyLength = static_cast<uint32_t>(body.size());
  return f;
}

struct TPair {
  std::shared_ptr<TnxBaseSecuredConnectionProxy> Client, Server;
};

// Connects a client proxy to a server proxy of the same method through the key exchange.
TPair Connect(TnxProxySecuredTransport &server, TnxProxySecuredTransport &client) {
  server.SetMode(nxstmServer);
  TPair pair{client.CreateProxy(), server.CreateProxy()};
  pair.Client->Initialise([&](uint32_t id, const QByteArray &body) {
    QList<nx::TFrame> inner, direct;
    if (!pair.Server->Unwrap(Frame(nx::TMessageKind::Request, id, body), inner, direct) || direct.size() != 1)
      throw EnxBaseException(11276, QStringLiteral("connection closed [11276]"));
    return direct.first();
  });
  return pair;
}

enum class TMethod { Aes, Aes256, Blowfish };

class SecuredMethod : public ::testing::TestWithParam<TMethod> {
 protected:
  void SetUp() override {
    switch (GetParam()) {
      case TMethod::Aes:
        server = std::make_unique<TnxDiffieHellman2048WithAesGcmSecuredTransport>();
        client = std::make_unique<TnxDiffieHellman2048WithAesGcmSecuredTransport>();
        break;
      case TMethod::Aes256:
        server = std::make_unique<TnxDiffieHellman8192WithAesGcmSecuredTransport>();
        client = std::make_unique<TnxDiffieHellman8192WithAesGcmSecuredTransport>();
        break;
      case TMethod::Blowfish: {
        ASSERT_TRUE(LegacyCiphersAvailable());
        auto s = std::make_unique<TnxBlowfishRC4SecuredTransport>();
        auto c = std::make_unique<TnxBlowfishRC4SecuredTransport>();
        s->SetKey("shared secret");
        c->SetKey("shared secret");
        server = std::move(s);
        client = std::move(c);
        break;
      }
    }
    server->SetMode(nxstmServer);
    if (auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(server.get()))
      qobject_cast<TnxBaseDHSecuredTransport *>(client.get())->SetRemotePublicKey(dh->PublicKey());
  }

  std::unique_ptr<TnxProxySecuredTransport> server, client;
};

TEST_P(SecuredMethod, RequestsPostsRepliesAndPushes) {
  TPair p = Connect(*server, *client);
  for (int round = 0; round < 3; ++round) {
    const nx::TFrame request = Frame(nx::TMessageKind::Request, 20, QByteArray(round * 700, 'r'), 10 + round);
    const nx::TFrame outer = p.Client->Wrap(request);
    EXPECT_EQ(outer.Header.MessageId, 0xFFFFu);
    EXPECT_FALSE(outer.Body.contains(QByteArray(64, 'r')));
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(p.Server->Unwrap(outer, inner, direct));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].Header.MessageId, 20u);
    EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Request);
    EXPECT_EQ(inner[0].Body, request.Body);

    nx::TFrame reply = Frame(nx::TMessageKind::Reply, 20, "answer", 10 + round);
    reply.Header.ErrorCode = round == 2 ? 12001 : 0;
    QList<nx::TFrame> back;
    ASSERT_TRUE(p.Client->Unwrap(p.Server->Wrap(reply), back, direct));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].Header.ErrorCode, reply.Header.ErrorCode);
    EXPECT_EQ(back[0].Body, QByteArray("answer"));
  }
  QList<nx::TFrame> inner, direct;
  ASSERT_TRUE(p.Server->Unwrap(p.Client->Wrap(Frame(nx::TMessageKind::Post, 35, "p", 0)), inner, direct));
  ASSERT_EQ(inner.size(), 1);
  EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Post);
  QList<nx::TFrame> pushed;
  ASSERT_TRUE(p.Client->Unwrap(p.Server->Wrap(Frame(nx::TMessageKind::Push, 60, "push", 0)), pushed, direct));
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].Header.MessageId, 60u);
  EXPECT_EQ(pushed[0].Body, QByteArray("push"));
}

TEST_P(SecuredMethod, DamagedFramesNeverReachTheOtherSide) {
  TPair p = Connect(*server, *client);
  nx::TFrame outer = p.Client->Wrap(Frame(nx::TMessageKind::Request, 20, "SELECT 1"));
  if (GetParam() == TMethod::Blowfish) {
    // RC4 has no tag: a cut frame is caught by its inner lengths.
    outer.Body.chop(outer.Body.size() - 6);
  } else {
    outer.Body[outer.Body.size() / 2] = static_cast<char>(outer.Body[outer.Body.size() / 2] ^ 1);
  }
  QList<nx::TFrame> inner, direct;
  EXPECT_FALSE(p.Server->Unwrap(outer, inner, direct));  // the server ends such a connection
  EXPECT_TRUE(inner.isEmpty());

  TPair q = Connect(*server, *client);
  const nx::TFrame reply = q.Server->Wrap(Frame(nx::TMessageKind::Reply, 20, "rows"));
  nx::TFrame cut = reply;
  cut.Body = cut.Body.left(5);
  QList<nx::TFrame> back;
  ASSERT_TRUE(q.Client->Unwrap(cut, back, direct));  // the requester gets 11276, the reader goes on
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].Header.ErrorCode, 11276);
}

TEST_P(SecuredMethod, OnlyTheKeyQuestionMayComeFirst) {
  server->SetMode(nxstmServer);
  auto proxy = server->CreateProxy();
  QList<nx::TFrame> inner, direct;
  // Other frames before it are dropped unread; a key question that does not check ends the connection.
  EXPECT_TRUE(proxy->Unwrap(Frame(nx::TMessageKind::Request, 0xFFFF, QByteArray(64, 'x')), inner, direct));
  EXPECT_TRUE(proxy->Unwrap(Frame(nx::TMessageKind::Request, 2, QByteArray()), inner, direct));
  EXPECT_TRUE(inner.isEmpty());
  EXPECT_FALSE(proxy->Unwrap(Frame(nx::TMessageKind::Request, 0xFFFD, QByteArray(3, 'x')), inner, direct));
  EXPECT_TRUE(direct.isEmpty());
  // A client proxy without its key sends nothing.
  auto lone = client->CreateProxy();
  EXPECT_THROW(lone->Wrap(Frame(nx::TMessageKind::Request, 0, "login")), EnxBaseException);
}

INSTANTIATE_TEST_SUITE_P(Methods, SecuredMethod,
                         ::testing::Values(TMethod::Aes, TMethod::Aes256, TMethod::Blowfish));

TEST(AesMethod, ReplayedAndForeignFramesAreRefused) {
  TnxDiffieHellman2048WithAesGcmSecuredTransport server, client;
  server.SetMode(nxstmServer);
  client.SetRemotePublicKey(server.PublicKey());
  TPair a = Connect(server, client);
  TPair b = Connect(server, client);
  const nx::TFrame first = a.Client->Wrap(Frame(nx::TMessageKind::Request, 20, "one"));
  QList<nx::TFrame> inner, direct;
  EXPECT_FALSE(b.Server->Unwrap(first, inner, direct));  // another connection's keys
  ASSERT_TRUE(a.Server->Unwrap(first, inner, direct));
  EXPECT_FALSE(a.Server->Unwrap(first, inner, direct));  // the same frame again
  EXPECT_EQ(inner.size(), 1);

  // Without the server's public key, or with another one, the client cannot connect.
  TnxDiffieHellman2048WithAesGcmSecuredTransport keyless;
  EXPECT_THROW(Connect(server, keyless), EnxBaseException);
  TnxDiffieHellman2048WithAesGcmSecuredTransport otherServer, stale;
  otherServer.SetMode(nxstmServer);
  stale.SetRemotePublicKey(otherServer.PublicKey());
  EXPECT_THROW(Connect(server, stale), EnxBaseException);
}

TEST(BlowfishMethod, KeysAreSettings) {
  TnxBlowfishRC4SecuredTransport t;
  t.SetKey("k");
  try {
    t.SetKey(QByteArray());
    ADD_FAILURE();
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 15520);
  }
  EXPECT_EQ(t.Key(), QByteArray("k"));
}

TEST(LastConvertedError, BelongsToOneThread) {
  SetLastConvertedError(12001, QStringLiteral("SQL [12001]"));
  std::thread other([] {
    QString text;
    EXPECT_EQ(GetLastConvertedError(text), 0);
    EXPECT_TRUE(text.isEmpty());
    SetLastConvertedError(9986, QStringLiteral("x"));
  });
  other.join();
  QString text;
  EXPECT_EQ(GetLastConvertedError(text), 12001);
  EXPECT_EQ(text, QStringLiteral("SQL [12001]"));
  SetLastConvertedError(0, QString());
}

}  // namespace
