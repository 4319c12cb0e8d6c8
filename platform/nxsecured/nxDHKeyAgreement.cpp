// Diffie-Hellman key agreement on OpenSSL 3's named groups.
#include "nxsecured/nxDHKeyAgreement.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <QtEndian>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "rtl/ReadAhead.h"

#include "nxsecured/nxSecuredTransport.h"

namespace {

struct TCtxFree {
  void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using TCtx = std::unique_ptr<EVP_PKEY_CTX, TCtxFree>;
struct TKeyFree {
  void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

[[noreturn]] void Fail(const char *what) {
  RaiseComponentError(nx::err::InvalidParameter,
                      QStringLiteral("Key agreement failed: %1").arg(QLatin1String(what)));
}

// Bits of the private exponent: twice the group's symmetric strength, the least its standard allows for a
// short exponent (RFC 7919 appendix A, RFC 3526 section 8). A full-size exponent would cost twenty times
// as much for no strength the group has; an unknown group keeps the library's choice.
int ExponentBits(const char *group) {
  static const struct {
    const char *Group;
    int Bits;
  } kExponents[] = {{"modp_2048", 225}, {"ffdhe2048", 225}, {"ffdhe3072", 275},
                    {"ffdhe4096", 325}, {"ffdhe6144", 375}, {"ffdhe8192", 400}};
  for (const auto &e : kExponents)
    if (std::strcmp(e.Group, group) == 0) return e.Bits;
  return 0;
}

EVP_PKEY *NewGroupKey(const char *group, bool generate) {
  TCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
  if (!ctx) Fail("no DH");
  if ((generate ? EVP_PKEY_keygen_init(ctx.get()) : EVP_PKEY_paramgen_init(ctx.get())) <= 0) Fail("init");
  int exponentBits = ExponentBits(group);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>(group), 0),
      OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_DH_PRIV_LEN, &exponentBits), OSSL_PARAM_construct_end()};
  if (!generate || exponentBits == 0) params[1] = OSSL_PARAM_construct_end();
  if (EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0) Fail("group");
  EVP_PKEY *key = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &key) <= 0) Fail("generate");
  return key;
}

// A key holding the remote value, or null for a value outside 1 < y < p - 1. The groups are safe-prime
// groups (p = 2q + 1, q prime), where that range is the whole check their standard asks of a peer's value:
// it keeps out the only small subgroup, {1, p - 1}; a value outside the subgroup of order q can tell a peer
// at most the lowest bit of the own exponent. Testing y^q = 1 as well would cost an exponentiation with a
// full-size exponent, twenty times the agreement itself. The range is checked here, before the library
// is given the value (it refuses some values outside the range itself when they are set).
TKey NewRemote(const char *group, const QByteArray &prime, const QByteArray &value) {
  if (value.size() != prime.size() || !DHValueInRange(value, prime)) return nullptr;
  TKey remote(NewGroupKey(group, false));
  if (EVP_PKEY_set1_encoded_public_key(remote.get(),
                                       reinterpret_cast<const unsigned char *>(value.constData()),
                                       static_cast<size_t>(value.size())) <= 0)
    return nullptr;
  return remote;
}

struct TBigNumFree {
  void operator()(BIGNUM *n) const { BN_free(n); }
};
using TBigNum = std::unique_ptr<BIGNUM, TBigNumFree>;

TBigNum BigNumOf(const QByteArray &bytes) {
  return TBigNum(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()),
                           static_cast<int>(bytes.size()), nullptr));
}

QByteArray Derive(EVP_PKEY *own, EVP_PKEY *remote) {
  TCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1) <= 0 ||
      EVP_PKEY_derive_set_peer_ex(ctx.get(), remote, 0) <= 0)  // checked in NewRemote
    Fail("derive");
  size_t length = 0;
  if (EVP_PKEY_derive(ctx.get(), nullptr, &length) <= 0) Fail("derive");
  QByteArray secret(static_cast<qsizetype>(length), '\0');
  if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(secret.data()), &length) <= 0)
    Fail("derive");
  secret.resize(static_cast<qsizetype>(length));
  return secret;
}

// The key pairs drawn ahead, one per group.
class TKeysAhead {
 public:
  static TKeysAhead &Instance() {
    // The library is set up first, here rather than by the first draw on its own thread: its clean-up at
    // exit is then registered before this holder and runs after it, once the holder has waited for a draw
    // still running and freed the key pairs no agreement took. The setting must be one the library has
    // not done yet (asked for nothing, it returns at once), and reading its configuration is what any
    // first draw does.
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;
    (void)initialised;
    static TKeysAhead keys;
    return keys;
  }
  TReadAhead<TKey> &ForGroup(const char *group) {
    const std::lock_guard<std::mutex> guard(FLock);
    std::unique_ptr<TReadAhead<TKey>> &slot = FByGroup[group];
    if (!slot) slot = std::make_unique<TReadAhead<TKey>>();
    return *slot;
  }

 private:
  std::mutex FLock;
  std::map<std::string, std::unique_ptr<TReadAhead<TKey>>> FByGroup;
};

}  // namespace

void StartKeyPairAhead(const char *group) {
  TKeysAhead::Instance().ForGroup(group).Start([name = std::string(group)] {
    try {
      return TKey(NewGroupKey(name.c_str(), true));
    } catch (...) {
      return TKey();
    }
  });
}

bool DHValueInRange(const QByteArray &value, const QByteArray &prime) {
  const TBigNum y = BigNumOf(value), pMinusOne = BigNumOf(prime);
  if (!y || !pMinusOne || !BN_sub_word(pMinusOne.get(), 1)) Fail("range");
  return BN_cmp(y.get(), BN_value_one()) > 0 && BN_cmp(y.get(), pMinusOne.get()) < 0;
}

TnxDHKeyAgreement::TnxDHKeyAgreement(const char *group) : FGroup(group) {
  TKey params(NewGroupKey(group, false));
  FValueSize = (EVP_PKEY_get_bits(params.get()) + 7) / 8;
  BIGNUM *prime = nullptr;
  if (EVP_PKEY_get_bn_param(params.get(), OSSL_PKEY_PARAM_FFC_P, &prime) <= 0) Fail("group");
  FPrime = QByteArray(FValueSize, '\0');
  const int written = BN_bn2binpad(prime, reinterpret_cast<unsigned char *>(FPrime.data()), FValueSize);
  BN_free(prime);
  if (written != FValueSize) Fail("group");
}

TnxDHKeyAgreement::~TnxDHKeyAgreement() {
  EVP_PKEY_free(FKey);
  EVP_PKEY_free(FRemote);
}

bool TnxDHKeyAgreement::GenerateKeyPair() {
  TKey ahead = TKeysAhead::Instance().ForGroup(FGroup).Take().value_or(TKey());
  const bool taken = ahead != nullptr;
  EVP_PKEY *key = taken ? ahead.release() : NewGroupKey(FGroup, true);
  EVP_PKEY_free(FKey);
  FKey = key;
  return taken;
}

int TnxDHKeyAgreement::PrivateExponentBits() const {
  BIGNUM *exponent = nullptr;
  if (!FKey || EVP_PKEY_get_bn_param(FKey, OSSL_PKEY_PARAM_PRIV_KEY, &exponent) <= 0) return 0;
  const int bits = BN_num_bits(exponent);
  BN_clear_free(exponent);
  return bits;
}

QByteArray TnxDHKeyAgreement::PublicValue() const {
  if (!FKey) return QByteArray();
  QByteArray value(FValueSize, '\0');
  size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(FKey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                      reinterpret_cast<unsigned char *>(value.data()),
                                      static_cast<size_t>(value.size()), &length) <= 0 ||
      length != static_cast<size_t>(FValueSize))
    Fail("public value");
  return value;
}

void TnxDHKeyAgreement::WritePublicKey(QByteArray &stream) const {
  const QByteArray value = PublicValue();
  char length[4];
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(value.size()), length);
  stream.append(length, 4);
  stream.append(value);
}

bool TnxDHKeyAgreement::ReadRemotePublicKey(const QByteArray &stream) {
  if (stream.size() < 4) return false;
  const uint32_t length = qFromLittleEndian<uint32_t>(stream.constData());
  if (length != static_cast<uint32_t>(FValueSize) || stream.size() - 4 != static_cast<qsizetype>(length))
    return false;
  return SetRemotePublicValue(stream.mid(4));
}

bool TnxDHKeyAgreement::SetRemotePublicValue(const QByteArray &value) {
  TKey remote = NewRemote(FGroup, FPrime, value);
  if (!remote) return false;
  EVP_PKEY_free(FRemote);
  FRemote = remote.release();
  return true;
}

QByteArray TnxDHKeyAgreement::CalculateSharedKey() const {
  if (!FKey || !FRemote) Fail("no key pair or no remote value");
  return Derive(FKey, FRemote);
}

QByteArray TnxDHKeyAgreement::SharedKeyWith(const QByteArray &value) const {
  if (!FKey) Fail("no key pair");
  TKey remote = NewRemote(FGroup, FPrime, value);
  return remote ? Derive(FKey, remote.get()) : QByteArray();
}
