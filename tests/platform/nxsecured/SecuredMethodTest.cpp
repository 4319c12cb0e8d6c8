// The platform's secured methods without a network: the Diffie-Hellman agreement and its checks of remote
// values, "AES"/"AES256" and "BF" proxies of both sides joined in memory (tampered, replayed and foreign
// frames), and the per-thread slot of the last converted error.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "nxsecured/nxAesSecuredTransport.h"
#include "nxsecured/nxDHKeyAgreement.h"

namespace {

// The groups in use: bytes of a value, and bits of the short private exponent their standard allows.
const struct {
  const char *Name;
  int Size;
  int ExponentBits;
} kGroups[] = {{"modp_2048", 256, 225}, {"ffdhe2048", 256, 225}, {"ffdhe8192", 1024, 400}};

struct TPkeyFree {
  void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;

// A key pair of the group drawn by the library on its own, or the group alone.
TPkey LibraryKey(const char *group, bool generate) {
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>(group), 0),
      OSSL_PARAM_construct_end()};
  EVP_PKEY *key = nullptr;
  if (ctx && (generate ? EVP_PKEY_keygen_init(ctx) : EVP_PKEY_paramgen_init(ctx)) > 0 &&
      EVP_PKEY_CTX_set_params(ctx, params) > 0)
    EVP_PKEY_generate(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return TPkey(key);
}

// The group's prime plus delta, big-endian in size bytes.
QByteArray PrimePlus(const char *group, int size, int delta) {
  TPkey params = LibraryKey(group, false);
  BIGNUM *p = nullptr;
  QByteArray bytes(size, '\0');
  if (!params || EVP_PKEY_get_bn_param(params.get(), OSSL_PKEY_PARAM_FFC_P, &p) <= 0) return QByteArray();
  if (delta >= 0)
    BN_add_word(p, static_cast<BN_ULONG>(delta));
  else
    BN_sub_word(p, static_cast<BN_ULONG>(-delta));
  const int written = BN_bn2binpad(p, reinterpret_cast<unsigned char *>(bytes.data()), size);
  BN_free(p);
  return written == size ? bytes : QByteArray();
}

// A value of the group's size holding a small number.
QByteArray SmallValue(int size, char number) {
  QByteArray value(size, '\0');
  value[size - 1] = number;
  return value;
}

TEST(DHKeyAgreement, BothSidesAgreeOnTheSecret) {
  for (const auto &group : kGroups) {
    TnxDHKeyAgreement a(group.Name), b(group.Name);
    EXPECT_EQ(a.ValueSize(), group.Size) << group.Name;
    EXPECT_EQ(a.PrivateExponentBits(), 0) << group.Name;
    a.GenerateKeyPair();
    b.GenerateKeyPair();
    // Short, but not shorter than the standard's minimum (a random exponent loses more than 32 of its
    // leading bits once in 2^32).
    EXPECT_LE(a.PrivateExponentBits(), group.ExponentBits) << group.Name;
    EXPECT_GT(a.PrivateExponentBits(), group.ExponentBits - 32) << group.Name;
    QByteArray streamA, streamB;
    a.WritePublicKey(streamA);
    b.WritePublicKey(streamB);
    EXPECT_EQ(streamA.size(), group.Size + 4) << group.Name;
    ASSERT_TRUE(a.ReadRemotePublicKey(streamB)) << group.Name;
    ASSERT_TRUE(b.ReadRemotePublicKey(streamA)) << group.Name;
    const QByteArray secret = a.CalculateSharedKey();
    EXPECT_EQ(secret.size(), group.Size) << group.Name;
    EXPECT_EQ(secret, b.CalculateSharedKey()) << group.Name;
    EXPECT_EQ(secret, b.SharedKeyWith(a.PublicValue())) << group.Name;
  }
}

// A key pair drawn ahead goes to the next agreement on its group and to that one alone: a second agreement
// draws its own (a key pair used twice would give two connections one secret), an agreement on another group
// leaves it waiting, a second start while one waits draws no second one, and the pair taken agrees with a
// peer as a drawn one does.
TEST(DHKeyAgreement, AKeyPairDrawnAheadGoesToOneAgreementOfItsGroup) {
  struct Step {
    const char *Start;  // the group a key pair is drawn ahead for, or none
    const char *Agree;  // the group of the next agreement
    bool Taken;         // whether that agreement takes a key pair drawn ahead
  };
  const Step steps[] = {
      {"ffdhe2048", "ffdhe2048", true}, {nullptr, "ffdhe2048", false}, {"ffdhe8192", "ffdhe2048", false},
      {nullptr, "ffdhe8192", true},     {"modp_2048", nullptr, false}, {"modp_2048", "modp_2048", true},
      {nullptr, "modp_2048", false},
  };
  QByteArray previous;
  int n = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(n++);
    if (step.Start) StartKeyPairAhead(step.Start);
    if (!step.Agree) continue;
    TnxDHKeyAgreement own(step.Agree), peer(step.Agree);
    EXPECT_EQ(own.GenerateKeyPair(), step.Taken);
    EXPECT_FALSE(peer.GenerateKeyPair());
    EXPECT_NE(own.PublicValue(), previous);
    EXPECT_NE(own.PublicValue(), peer.PublicValue());
    previous = own.PublicValue();
    ASSERT_TRUE(own.SetRemotePublicValue(peer.PublicValue()));
    EXPECT_EQ(own.CalculateSharedKey(), peer.SharedKeyWith(own.PublicValue()));
  }
}

// A process may end while key pairs are still being drawn ahead (a set-up that fails before it agrees on a
// key): the draws are waited for and the pairs never taken are freed before the library cleans up at exit.
// The first draw sets the library up on its own thread, as a connect's does; then a draw on every group
// runs as the process ends.
TEST(DHKeyAgreement, TheProcessEndsCleanlyWhileKeyPairsAreDrawnAhead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartKeyPairAhead("ffdhe2048");
        TnxDHKeyAgreement first("ffdhe2048");
        if (!first.GenerateKeyPair()) std::_Exit(2);
        for (const auto &group : kGroups) StartKeyPairAhead(group.Name);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The agreement interoperates with a peer that is the library alone, checking our value in full
// (y^q = 1) and padding its secret: the bytes either side sends and derives are the group's own.
TEST(DHKeyAgreement, MatchesTheLibrarysFullyCheckedAgreement) {
  for (const auto &group : kGroups) {
    TnxDHKeyAgreement own(group.Name);
    own.GenerateKeyPair();
    TPkey library = LibraryKey(group.Name, true), ownPublic = LibraryKey(group.Name, false);
    ASSERT_TRUE(library && ownPublic) << group.Name;
    QByteArray libraryValue(group.Size, '\0');
    size_t length = 0;
    ASSERT_GT(EVP_PKEY_get_octet_string_param(library.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                              reinterpret_cast<unsigned char *>(libraryValue.data()),
                                              static_cast<size_t>(libraryValue.size()), &length),
              0);
    ASSERT_EQ(length, size_t(group.Size)) << group.Name;
    const QByteArray value = own.PublicValue();
    ASSERT_GT(EVP_PKEY_set1_encoded_public_key(ownPublic.get(),
                                               reinterpret_cast<const unsigned char *>(value.constData()),
                                               static_cast<size_t>(value.size())),
              0);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, library.get(), nullptr);
    QByteArray expected(group.Size, '\0');
    size_t secretLength = static_cast<size_t>(expected.size());
    const bool derived =
        ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_dh_pad(ctx, 1) > 0 &&
        EVP_PKEY_derive_set_peer_ex(ctx, ownPublic.get(), 1) > 0 &&
        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(expected.data()), &secretLength) > 0;
    EVP_PKEY_CTX_free(ctx);
    ASSERT_TRUE(derived) << group.Name;
    ASSERT_EQ(secretLength, size_t(group.Size)) << group.Name;
    EXPECT_EQ(own.SharedKeyWith(libraryValue), expected) << group.Name;
    ASSERT_TRUE(own.SetRemotePublicValue(libraryValue)) << group.Name;
    EXPECT_EQ(own.CalculateSharedKey(), expected) << group.Name;
  }
}

// The range check on its own: the library refuses some of these values itself when they are set, so the
// agreement's own check is asked directly, at both ends of the range and beyond them.
TEST(DHKeyAgreement, TheRangeIsOneToPMinusOneBothExcluded) {
  for (const auto &group : kGroups) {
    const int size = group.Size;
    const QByteArray prime = PrimePlus(group.Name, size, 0);
    ASSERT_EQ(prime.size(), size) << group.Name;
    const struct {
      const char *name;
      QByteArray value;
      bool inRange;
    } cases[] = {
        {"0", SmallValue(size, 0), false},
        {"1", SmallValue(size, 1), false},
        {"2", SmallValue(size, 2), true},
        {"p - 2", PrimePlus(group.Name, size, -2), true},
        {"p - 1", PrimePlus(group.Name, size, -1), false},
        {"p", prime, false},
        {"p + 1", PrimePlus(group.Name, size, 1), false},
        {"all ones", QByteArray(size, '\xFF'), false},
    };
    for (const auto &c : cases) {
      ASSERT_EQ(c.value.size(), size) << group.Name << ' ' << c.name;
      EXPECT_EQ(DHValueInRange(c.value, prime), c.inRange) << group.Name << ' ' << c.name;
    }
  }
}

// A remote value counts when 1 < y < p - 1, the check of a safe-prime group's standard, and not otherwise.
TEST(DHKeyAgreement, RemoteValuesAreCheckedForTheirRange) {
  for (const auto &group : kGroups) {
    const int size = group.Size;
    TnxDHKeyAgreement a(group.Name);
    a.GenerateKeyPair();
    const QByteArray good = a.PublicValue();
    const struct {
      const char *name;
      QByteArray value;
      bool accepted;
    } cases[] = {
        {"zero", SmallValue(size, 0), false},
        {"one", SmallValue(size, 1), false},
        {"two", SmallValue(size, 2), true},
        {"a drawn value", good, true},
        {"p - 2", PrimePlus(group.Name, size, -2), true},
        {"p - 1", PrimePlus(group.Name, size, -1), false},
        {"p", PrimePlus(group.Name, size, 0), false},
        {"all ones", QByteArray(size, '\xFF'), false},
        {"short", good.left(size - 1), false},
        {"long", good + '\0', false},
    };
    for (const auto &c : cases) {
      ASSERT_TRUE(!c.value.isEmpty()) << group.Name << ' ' << c.name;
      TnxDHKeyAgreement b(group.Name);
      b.GenerateKeyPair();
      EXPECT_EQ(b.SetRemotePublicValue(c.value), c.accepted) << group.Name << ' ' << c.name;
      EXPECT_EQ(b.SharedKeyWith(c.value).isEmpty(), !c.accepted) << group.Name << ' ' << c.name;
    }
    QByteArray stream;
    a.WritePublicKey(stream);
    stream[1] = static_cast<char>(stream[1] + 1);  // a length 256 more, which does not fit the group
    TnxDHKeyAgreement b(group.Name);
    EXPECT_FALSE(b.ReadRemotePublicKey(stream)) << group.Name;
    EXPECT_THROW(b.CalculateSharedKey(), EnxBaseException) << group.Name;
  }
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
    const nx::TFrame request =
        Frame(nx::TMessageKind::Request, 20, QByteArray(round * 700, 'r'), static_cast<uint32_t>(10 + round));
    const nx::TFrame outer = p.Client->Wrap(request);
    EXPECT_EQ(outer.Header.MessageId, 0xFFFFu);
    EXPECT_FALSE(outer.Body.contains(QByteArray(64, 'r')));
    QList<nx::TFrame> inner, direct;
    ASSERT_TRUE(p.Server->Unwrap(outer, inner, direct));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].Header.MessageId, 20u);
    EXPECT_EQ(inner[0].Header.Kind, nx::TMessageKind::Request);
    EXPECT_EQ(inner[0].Body, request.Body);

    nx::TFrame reply = Frame(nx::TMessageKind::Reply, 20, "answer", static_cast<uint32_t>(10 + round));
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
