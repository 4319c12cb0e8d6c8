// The platform's secured methods: DH + HKDF + AES-256-GCM, and Blowfish-RC4.
#include "nxsecured/nxAesSecuredTransport.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <QtEndian>

#include <limits>

namespace {

constexpr uint32_t kRequestId = 0xFFFF;
constexpr uint32_t kPostId = 0xFFFE;
constexpr uint32_t kKeyQuestionId = 0xFFFD;
constexpr uint32_t kKeyAnswerId = 0xFFFC;
constexpr int kTagSize = 16;
constexpr int kInnerHeaderSize = 12;  // message id, error code, body length
constexpr uint32_t kClientToServer = 1;
constexpr uint32_t kServerToClient = 2;

[[noreturn]] void Fail(const QString &what) {
  RaiseComponentError(nx::err::InvalidParameter, what);
}

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

const unsigned char *Bytes(const QByteArray &a) {
  return reinterpret_cast<const unsigned char *>(a.constData());
}
unsigned char *Bytes(QByteArray &a) {
  return reinterpret_cast<unsigned char *>(a.data());
}
// OpenSSL's parameters take a buffer's length as size_t, its cipher calls as int: a buffer longer than an
// int can count is refused by the callers before it gets here.
size_t Size(const QByteArray &a) {
  return static_cast<size_t>(a.size());
}
int CipherLength(const QByteArray &a) {
  return static_cast<int>(a.size());
}
constexpr qsizetype kMaxCipherInput = std::numeric_limits<int>::max() - 64;

// The inner message's header: message id, error code, body length.
void InnerHeader(const nx::TFrame &inner, unsigned char header[kInnerHeaderSize]) {
  qToLittleEndian<uint32_t>(inner.Header.MessageId, header);
  qToLittleEndian<int32_t>(inner.Header.ErrorCode, header + 4);
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(inner.Body.size()), header + 8);
}

// The zero bytes that pad an inner message of `size` bytes to a multiple of padTo.
qsizetype PaddingOf(qsizetype size, int padTo) {
  return padTo > 0 && size % padTo != 0 ? padTo - size % padTo : 0;
}

// Reads the inner header back into the frame; false when the body length does not fit in `available`
// bytes after the header.
bool ReadInnerHeader(const unsigned char header[kInnerHeaderSize], qsizetype available,
                     const nx::TFrameHeader &outer, nx::TFrame &inner, uint32_t &length) {
  length = qFromLittleEndian<uint32_t>(header + 8);
  if (length > static_cast<uint64_t>(available)) return false;
  inner.Header = outer;
  inner.Header.MessageId = qFromLittleEndian<uint32_t>(header);
  inner.Header.ErrorCode = qFromLittleEndian<int32_t>(header + 4);
  inner.Header.BodyLength = length;
  return true;
}

nx::TFrame OuterFrame(const nx::TFrame &inner, const QByteArray &body) {
  nx::TFrame outer;
  outer.Header = inner.Header;
  const bool oneWay =
      inner.Header.Kind == nx::TMessageKind::Post || inner.Header.Kind == nx::TMessageKind::Push;
  outer.Header.MessageId = oneWay ? kPostId : kRequestId;
  outer.Header.ErrorCode = 0;
  outer.Body = body;
  outer.Header.BodyLength = static_cast<uint32_t>(body.size());
  return outer;
}

nx::TFrame KeyAnswer(const nx::TFrame &question, const QByteArray &body) {
  nx::TFrame answer;
  answer.Header = question.Header;
  answer.Header.Kind = nx::TMessageKind::Reply;
  answer.Header.MessageId = kKeyAnswerId;
  answer.Header.ErrorCode = 0;
  answer.Body = body;
  answer.Header.BodyLength = static_cast<uint32_t>(body.size());
  return answer;
}

// ---------------------------------------------------------------------------------------------------
// AES-256-GCM

QByteArray Hkdf(const QByteArray &secret, const QByteArray &salt, const QByteArray &info, int length) {
  EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX *ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  EVP_KDF_free(kdf);
  if (!ctx) Fail(QStringLiteral("HKDF not available"));
  QByteArray out(length, '\0');
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_octet_string(
                             OSSL_KDF_PARAM_KEY, const_cast<char *>(secret.constData()), Size(secret)),
                         OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                           const_cast<char *>(salt.constData()), Size(salt)),
                         OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                           const_cast<char *>(info.constData()), Size(info)),
                         OSSL_PARAM_construct_end()};
  const int ok = EVP_KDF_derive(ctx, Bytes(out), Size(out), params);
  EVP_KDF_CTX_free(ctx);
  if (ok <= 0) Fail(QStringLiteral("HKDF failed"));
  return out;
}

QByteArray Nonce(uint32_t direction, uint64_t counter) {
  QByteArray nonce(12, '\0');
  qToLittleEndian<uint32_t>(direction, nonce.data());
  qToLittleEndian<uint64_t>(counter, nonce.data() + 4);
  return nonce;
}

QByteArray GcmSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
                   const QByteArray &plain) {
  if (aad.size() > kMaxCipherInput || plain.size() > kMaxCipherInput) Fail(QStringLiteral("AES-GCM failed"));
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  QByteArray out(plain.size() + kTagSize, '\0');
  int n = 0, m = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) <= 0 ||
      (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &n, Bytes(aad), CipherLength(aad)) <= 0) ||
      (!plain.isEmpty() &&
       EVP_EncryptUpdate(ctx.get(), Bytes(out), &n, Bytes(plain), CipherLength(plain)) <= 0) ||
      EVP_EncryptFinal_ex(ctx.get(), Bytes(out) + n, &m) <= 0 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, Bytes(out) + plain.size()) <= 0)
    Fail(QStringLiteral("AES-GCM failed"));
  return out;
}

bool GcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &sealed,
             QByteArray &plain) {
  if (sealed.size() < kTagSize || sealed.size() > kMaxCipherInput || aad.size() > kMaxCipherInput)
    return false;
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  const qsizetype length = sealed.size() - kTagSize;
  plain = QByteArray(length, '\0');
  QByteArray tag = sealed.right(kTagSize);
  int n = 0, m = 0;
  return ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), Bytes(nonce)) > 0 &&
         (aad.isEmpty() || EVP_DecryptUpdate(ctx.get(), nullptr, &n, Bytes(aad), CipherLength(aad)) > 0) &&
         (length == 0 ||
          EVP_DecryptUpdate(ctx.get(), Bytes(plain), &n, Bytes(sealed), static_cast<int>(length)) > 0) &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) > 0 &&
         EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + n, &m) > 0;
}

// One direction's AES-256-GCM key with its cipher contexts, set up once: a message only sets its nonce.
// Sealing writes header, body and padding straight into the outer body, and opening decrypts the inner
// body straight into its own buffer, so a message is neither copied nor given a key schedule of its own.
class TGcmKey {
 public:
  void SetKey(const QByteArray &key) {
    FSeal.reset(EVP_CIPHER_CTX_new());
    FOpen.reset(EVP_CIPHER_CTX_new());
    if (!FSeal || !FOpen ||
        EVP_EncryptInit_ex(FSeal.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), nullptr) <= 0 ||
        EVP_DecryptInit_ex(FOpen.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), nullptr) <= 0)
      Fail(QStringLiteral("AES-GCM not available"));
  }

  // The sealed inner message: its header, body and zero padding, then the tag.
  QByteArray Seal(const unsigned char nonce[12], const unsigned char *aad, int aadSize,
                  const nx::TFrame &inner, int padTo) {
    unsigned char header[kInnerHeaderSize];
    InnerHeader(inner, header);
    const qsizetype body = inner.Body.size();
    const qsizetype pad = PaddingOf(kInnerHeaderSize + body, padTo);
    QByteArray out(kInnerHeaderSize + body + pad + kTagSize, Qt::Uninitialized);
    unsigned char *p = Bytes(out);
    EVP_CIPHER_CTX *ctx = FSeal.get();
    int n = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) > 0 &&
              EVP_EncryptUpdate(ctx, nullptr, &n, aad, aadSize) > 0 &&
              EVP_EncryptUpdate(ctx, p, &n, header, kInnerHeaderSize) > 0;
    p += kInnerHeaderSize;
    if (ok && body > 0) {
      ok = EVP_EncryptUpdate(ctx, p, &n, Bytes(inner.Body), static_cast<int>(body)) > 0;
      p += body;
    }
    static const unsigned char zeros[4096] = {};
    for (qsizetype left = pad; ok && left > 0;) {
      const int chunk = static_cast<int>(std::min<qsizetype>(left, sizeof zeros));
      ok = EVP_EncryptUpdate(ctx, p, &n, zeros, chunk) > 0;
      p += chunk;
      left -= chunk;
    }
    ok = ok && EVP_EncryptFinal_ex(ctx, p, &n) > 0 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, p) > 0;
    if (!ok) Fail(QStringLiteral("AES-GCM failed"));
    return out;
  }

  // Opens a sealed inner message into `inner`; false when the tag or the lengths do not check.
  bool Open(const unsigned char nonce[12], const unsigned char *aad, int aadSize, const QByteArray &sealed,
            const nx::TFrameHeader &outer, nx::TFrame &inner) {
    const qsizetype plainSize = sealed.size() - kTagSize;
    if (plainSize < kInnerHeaderSize || !FOpen) return false;
    EVP_CIPHER_CTX *ctx = FOpen.get();
    const unsigned char *p = Bytes(sealed);
    unsigned char header[kInnerHeaderSize];
    int n = 0;
    uint32_t length = 0;
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) <= 0 ||
        EVP_DecryptUpdate(ctx, nullptr, &n, aad, aadSize) <= 0 ||
        EVP_DecryptUpdate(ctx, header, &n, p, kInnerHeaderSize) <= 0 ||
        !ReadInnerHeader(header, plainSize - kInnerHeaderSize, outer, inner, length))
      return false;
    p += kInnerHeaderSize;
    QByteArray body(length, Qt::Uninitialized);
    if (length > 0 && EVP_DecryptUpdate(ctx, Bytes(body), &n, p, static_cast<int>(length)) <= 0) return false;
    p += length;
    // The padding is decrypted too (the tag covers it) and dropped.
    unsigned char scratch[4096];
    for (qsizetype left = plainSize - kInnerHeaderSize - length; left > 0;) {
      const int chunk = static_cast<int>(std::min<qsizetype>(left, sizeof scratch));
      if (EVP_DecryptUpdate(ctx, scratch, &n, p, chunk) <= 0) return false;
      p += chunk;
      left -= chunk;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, const_cast<unsigned char *>(p)) <= 0 ||
        EVP_DecryptFinal_ex(ctx, scratch, &n) <= 0)
      return false;
    inner.Body = std::move(body);
    return true;
  }

 private:
  TCipherCtx FSeal, FOpen;
};

void NonceBytes(uint32_t direction, uint64_t counter, unsigned char nonce[12]) {
  qToLittleEndian<uint32_t>(direction, nonce);
  qToLittleEndian<uint64_t>(counter, nonce + 4);
}

// The outer header fields the tag covers: message id, kind and request number.
void AadBytes(const nx::TFrameHeader &outer, unsigned char aad[10]) {
  qToLittleEndian<uint32_t>(outer.MessageId, aad);
  qToLittleEndian<uint16_t>(static_cast<uint16_t>(outer.Kind), aad + 4);
  qToLittleEndian<uint32_t>(outer.RequestNo, aad + 6);
}

class TnxAesGcmConnectionProxy : public TnxBaseSecuredConnectionProxy {
 public:
  TnxAesGcmConnectionProxy(TnxSecuredTransportMode mode, const char *group, QByteArray method, int padTo,
                           QByteArray remoteValue, std::shared_ptr<TnxDHKeyAgreement> serverKey)
      : TnxBaseSecuredConnectionProxy(mode),
        FGroup(group),
        FMethod(std::move(method)),
        FPadTo(padTo),
        FRemoteValue(std::move(remoteValue)),
        FServerKey(std::move(serverKey)) {}

  void Initialise(const TExchange &exchange) override {
    // The question is sent as its answer is awaited, once the keys are worked out.
    InitialiseAsking([&exchange](uint32_t messageId, const QByteArray &body) {
      return std::function<nx::TFrame()>([&exchange, messageId, body] { return exchange(messageId, body); });
    });
  }

  void InitialiseAsking(const TAsk &ask) override {
    if (Mode() != nxstmClient) return;
    if (FRemoteValue.isEmpty()) Fail(QStringLiteral("The server's public key is missing"));
    TnxDHKeyAgreement agreement(FGroup);
    agreement.GenerateKeyPair();
    agreement.SetSide(true);
    if (!agreement.SetRemotePublicValue(FRemoteValue))
      Fail(QStringLiteral("The server's public key is invalid"));
    const QByteArray own = agreement.PublicValue();
    // The key question goes out first: the server works out the shared key while this side does.
    const std::function<nx::TFrame()> answerOf = ask(kKeyQuestionId, own);
    DeriveKeys(agreement.CalculateSharedKey(), own);
    const nx::TFrame answer = answerOf();
    QByteArray plain;
    std::lock_guard lock(FLock);
    if (answer.Header.MessageId != kKeyAnswerId ||
        !GcmOpen(FServerToClient, Nonce(kServerToClient, FReceived), QByteArray(), answer.Body, plain) ||
        !plain.isEmpty())
      Fail(QStringLiteral("The server did not confirm the connection key"));
    ++FReceived;
    FReady = true;
  }

  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override {
    std::lock_guard lock(FLock);
    if (!FReady) {
      // Nothing is read before the key question: a keep-alive the client's transport sent in the meantime
      // is dropped, and a key question that does not check ends the connection.
      if (outer.Header.MessageId != kKeyQuestionId) return true;
      if (!FServerKey) return false;
      const QByteArray secret = FServerKey->SharedKeyWith(outer.Body);
      if (secret.isEmpty()) return false;
      DeriveKeys(secret, outer.Body);
      direct.append(
          KeyAnswer(outer, GcmSeal(FServerToClient, Nonce(kServerToClient, FSent++), QByteArray(), {})));
      FReady = true;
      return true;
    }
    if (outer.Header.MessageId != kRequestId && outer.Header.MessageId != kPostId) return false;
    nx::TFrame frame;
    if (!OpenMessage(FClientToServerKey, kClientToServer, outer, frame))
      return false;  // a forged or reordered frame: the stream cannot be trusted any more
    ++FReceived;
    inner.append(frame);
    return true;
  }

  void ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) override {
    if (outer.Header.ErrorCode != 0 && outer.Body.size() < kTagSize) {
      inner.append(outer);
      return;
    }
    std::lock_guard lock(FLock);
    nx::TFrame frame;
    if (!FReady || !OpenMessage(FServerToClientKey, kServerToClient, outer, frame)) {
      if (outer.Header.Kind == nx::TMessageKind::Reply)
        inner.append(
            ErrorReply(outer.Header, nx::err::CommunicationLost, QStringLiteral("Invalid secured reply")));
      return;
    }
    ++FReceived;
    inner.append(frame);
  }

  nx::TFrame Reply(const nx::TFrame &inner) override {
    return Seal(inner, FServerToClientKey, kServerToClient);
  }
  nx::TFrame Request(const nx::TFrame &inner) override {
    return Seal(inner, FClientToServerKey, kClientToServer);
  }
  nx::TFrame Post(const nx::TFrame &inner) override {
    return Seal(inner, FClientToServerKey, kClientToServer);
  }

 protected:
  bool AdoptAgreedSecret(const QByteArray &secret, const QByteArray &clientValue) override {
    std::lock_guard lock(FLock);
    if (FReady) return false;
    DeriveKeys(secret, clientValue);
    // The server's sealed key answer was the first message from the server to the client.
    if (Mode() == nxstmServer)
      FSent = 1;
    else
      FReceived = 1;
    FReady = true;
    return true;
  }

 private:
  void DeriveKeys(const QByteArray &secret, const QByteArray &clientValue) {
    const QByteArray keys = Hkdf(secret, clientValue, QByteArray("ZeltDB secured ") + FMethod, 64);
    FClientToServer = keys.left(32);
    FServerToClient = keys.mid(32, 32);
    FClientToServerKey.SetKey(FClientToServer);
    FServerToClientKey.SetKey(FServerToClient);
  }

  // Opens the next message from the peer (FLock held).
  bool OpenMessage(TGcmKey &key, uint32_t direction, const nx::TFrame &outer, nx::TFrame &inner) {
    unsigned char nonce[12], aad[10];
    NonceBytes(direction, FReceived, nonce);
    AadBytes(outer.Header, aad);
    return key.Open(nonce, aad, sizeof aad, outer.Body, outer.Header, inner);
  }

  nx::TFrame Seal(const nx::TFrame &inner, TGcmKey &key, uint32_t direction) {
    nx::TFrame outer = OuterFrame(inner, QByteArray());
    std::lock_guard lock(FLock);
    if (!FReady) Fail(QStringLiteral("The connection has no key"));
    unsigned char nonce[12], aad[10];
    NonceBytes(direction, FSent++, nonce);
    AadBytes(outer.Header, aad);
    outer.Body = key.Seal(nonce, aad, sizeof aad, inner, FPadTo);
    outer.Header.BodyLength = static_cast<uint32_t>(outer.Body.size());
    return outer;
  }

  const char *FGroup;
  QByteArray FMethod;
  int FPadTo;
  QByteArray FRemoteValue;
  std::shared_ptr<TnxDHKeyAgreement> FServerKey;
  std::mutex FLock;
  bool FReady = false;
  QByteArray FClientToServer, FServerToClient;
  TGcmKey FClientToServerKey, FServerToClientKey;
  uint64_t FSent = 0, FReceived = 0;
};

// ---------------------------------------------------------------------------------------------------
// Blowfish-RC4

struct TLegacy {
  OSSL_LIB_CTX *Context = nullptr;
  EVP_CIPHER *Blowfish = nullptr;
  EVP_CIPHER *Rc4 = nullptr;
};

// OpenSSL 3 keeps Blowfish and RC4 in its legacy provider, which a library context of our own loads
// explicitly; the process's default context stays as it is.
const TLegacy &Legacy() {
  static const TLegacy legacy = [] {
    TLegacy l;
    l.Context = OSSL_LIB_CTX_new();
    if (l.Context && OSSL_PROVIDER_load(l.Context, "legacy") && OSSL_PROVIDER_load(l.Context, "default")) {
      l.Blowfish = EVP_CIPHER_fetch(l.Context, "BF-CBC", nullptr);
      l.Rc4 = EVP_CIPHER_fetch(l.Context, "RC4", nullptr);
    }
    return l;
  }();
  return legacy;
}

QByteArray BlowfishKey(const QByteArray &key) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(key.constData(), Size(key), digest, &length, EVP_sha256(), nullptr);
  return QByteArray(reinterpret_cast<const char *>(digest), 16);
}

// Blowfish-CBC with PKCS#7 padding; false when the key or the padding does not fit.
bool BlowfishCbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in,
                 QByteArray &out) {
  const TLegacy &l = Legacy();
  if (!l.Blowfish || in.size() > kMaxCipherInput) return false;
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  unsigned int keyLength = 16;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_KEYLEN, &keyLength),
                         OSSL_PARAM_construct_end()};
  out = QByteArray(in.size() + 16, '\0');
  int n = 0, m = 0;
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), l.Blowfish, nullptr, nullptr, encrypt ? 1 : 0, params) <= 0 ||
      EVP_CipherInit_ex2(ctx.get(), nullptr, Bytes(key), Bytes(iv), encrypt ? 1 : 0, nullptr) <= 0 ||
      EVP_CipherUpdate(ctx.get(), Bytes(out), &n, Bytes(in), CipherLength(in)) <= 0 ||
      EVP_CipherFinal_ex(ctx.get(), Bytes(out) + n, &m) <= 0)
    return false;
  out.resize(n + m);
  return true;
}

class TRc4Stream {
 public:
  explicit TRc4Stream(const QByteArray &key) : FCtx(EVP_CIPHER_CTX_new()) {
    const TLegacy &l = Legacy();
    unsigned int keyLength = static_cast<unsigned int>(key.size());
    OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_KEYLEN, &keyLength),
                           OSSL_PARAM_construct_end()};
    if (!l.Rc4 || !FCtx || EVP_CipherInit_ex2(FCtx.get(), l.Rc4, nullptr, nullptr, 1, params) <= 0 ||
        EVP_CipherInit_ex2(FCtx.get(), nullptr, Bytes(key), nullptr, 1, nullptr) <= 0)
      Fail(QStringLiteral("RC4 not available"));
  }
  QByteArray Apply(const QByteArray &in) {
    QByteArray out(in.size(), Qt::Uninitialized);
    ApplyTo(in.constData(), in.size(), out.data());
    return out;
  }
  void ApplyTo(const void *in, qsizetype size, void *out) {
    int n = 0;
    if (size > 0 && EVP_CipherUpdate(FCtx.get(), static_cast<unsigned char *>(out), &n,
                                     static_cast<const unsigned char *>(in), static_cast<int>(size)) <= 0)
      Fail(QStringLiteral("RC4 failed"));
  }
  // Runs the stream over bytes whose plain form is not kept.
  void Skip(const char *in, qsizetype size) {
    char scratch[4096];
    for (qsizetype done = 0; done < size;) {
      const qsizetype chunk = std::min<qsizetype>(size - done, sizeof scratch);
      ApplyTo(in + done, chunk, scratch);
      done += chunk;
    }
  }
  // The inner message of a whole outer body, decrypted straight into the frame's own buffer; the stream
  // runs over every byte either way. False when its lengths do not fit.
  bool OpenInner(const QByteArray &sealed, const nx::TFrameHeader &outer, nx::TFrame &inner) {
    if (sealed.size() < kInnerHeaderSize) {
      Skip(sealed.constData(), sealed.size());
      return false;
    }
    unsigned char header[kInnerHeaderSize];
    ApplyTo(sealed.constData(), kInnerHeaderSize, header);
    const char *rest = sealed.constData() + kInnerHeaderSize;
    const qsizetype available = sealed.size() - kInnerHeaderSize;
    uint32_t length = 0;
    if (!ReadInnerHeader(header, available, outer, inner, length)) {
      Skip(rest, available);
      return false;
    }
    QByteArray body(length, Qt::Uninitialized);
    ApplyTo(rest, length, body.data());
    Skip(rest + length, available - length);
    inner.Body = std::move(body);
    return true;
  }
  // The sealed inner message: its header and body.
  QByteArray SealInner(const nx::TFrame &inner) {
    unsigned char header[kInnerHeaderSize];
    InnerHeader(inner, header);
    QByteArray out(kInnerHeaderSize + inner.Body.size(), Qt::Uninitialized);
    ApplyTo(header, kInnerHeaderSize, out.data());
    ApplyTo(inner.Body.constData(), inner.Body.size(), out.data() + kInnerHeaderSize);
    return out;
  }

 private:
  TCipherCtx FCtx;
};

const QByteArray kBlowfishConfirmation("BFOK");

class TnxBlowfishRC4ConnectionProxy : public TnxBaseSecuredConnectionProxy {
 public:
  TnxBlowfishRC4ConnectionProxy(TnxSecuredTransportMode mode, QByteArray key)
      : TnxBaseSecuredConnectionProxy(mode), FKey(BlowfishKey(key)) {}

  void Initialise(const TExchange &exchange) override {
    if (Mode() != nxstmClient) return;
    if (!LegacyCiphersAvailable()) Fail(QStringLiteral("Blowfish and RC4 are not available"));
    QByteArray streams(32, '\0'), iv(8, '\0');
    if (RAND_bytes(Bytes(streams), 32) <= 0 || RAND_bytes(Bytes(iv), 8) <= 0)
      Fail(QStringLiteral("No random bytes"));
    QByteArray sealed;
    if (!BlowfishCbc(true, FKey, iv, streams, sealed)) Fail(QStringLiteral("Blowfish failed"));
    const nx::TFrame answer = exchange(kKeyQuestionId, iv + sealed);
    std::lock_guard lock(FLock);
    Start(streams);
    if (answer.Header.MessageId != kKeyAnswerId || FIn->Apply(answer.Body) != kBlowfishConfirmation)
      Fail(QStringLiteral("The server did not confirm the connection key"));
  }

  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override {
    std::lock_guard lock(FLock);
    if (!FOut) {
      if (outer.Header.MessageId != kKeyQuestionId) return true;  // dropped, as for "AES"
      QByteArray streams;
      if (outer.Body.size() < 16 ||
          !BlowfishCbc(false, FKey, outer.Body.left(8), outer.Body.mid(8), streams) || streams.size() != 32)
        return false;
      Start(streams);
      direct.append(KeyAnswer(outer, FOut->Apply(kBlowfishConfirmation)));
      return true;
    }
    if (outer.Header.MessageId != kRequestId && outer.Header.MessageId != kPostId) return false;
    nx::TFrame frame;
    if (!FIn->OpenInner(outer.Body, outer.Header, frame)) return false;
    inner.append(frame);
    return true;
  }

  void ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) override {
    std::lock_guard lock(FLock);
    nx::TFrame frame;
    if (!FIn || !FIn->OpenInner(outer.Body, outer.Header, frame)) {
      if (outer.Header.Kind == nx::TMessageKind::Reply)
        inner.append(
            ErrorReply(outer.Header, nx::err::CommunicationLost, QStringLiteral("Invalid secured reply")));
      return;
    }
    inner.append(frame);
  }

  nx::TFrame Reply(const nx::TFrame &inner) override { return Seal(inner); }
  nx::TFrame Request(const nx::TFrame &inner) override { return Seal(inner); }
  nx::TFrame Post(const nx::TFrame &inner) override { return Seal(inner); }

 private:
  // The first 16 bytes key the client's stream to the server, the last 16 the server's to the client.
  void Start(const QByteArray &streams) {
    const bool client = Mode() == nxstmClient;
    FOut = std::make_unique<TRc4Stream>(client ? streams.left(16) : streams.mid(16));
    FIn = std::make_unique<TRc4Stream>(client ? streams.mid(16) : streams.left(16));
  }
  nx::TFrame Seal(const nx::TFrame &inner) {
    std::lock_guard lock(FLock);
    if (!FOut) Fail(QStringLiteral("The connection has no key"));
    return OuterFrame(inner, FOut->SealInner(inner));
  }

  QByteArray FKey;
  std::mutex FLock;
  std::unique_ptr<TRc4Stream> FOut, FIn;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------

QString TnxBaseDHSecuredTransport::RemotePublicKey() const {
  std::lock_guard lock(FLock);
  return FRemotePublicKey;
}

void TnxBaseDHSecuredTransport::SetRemotePublicKey(const QString &value) {
  std::lock_guard lock(FLock);
  FRemotePublicKey = value;
}

QString TnxBaseDHSecuredTransport::PublicKey() {
  std::lock_guard lock(FLock);
  if (Mode() != nxstmServer) return FPublicKeyShown;
  if (!FServerKey) {
    auto key = std::make_shared<TnxDHKeyAgreement>(Group());
    key->GenerateKeyPair();
    FServerKey = key;
    if (FPublicKeyShown.isEmpty()) FPublicKeyShown = QString::fromLatin1(key->PublicValue().toBase64());
  }
  return FPublicKeyShown;
}

void TnxBaseDHSecuredTransport::SetPublicKey(const QString &value) {
  std::lock_guard lock(FLock);
  FPublicKeyShown = value;
}

void TnxBaseDHSecuredTransport::SetPrivateKey(const QString &value) {
  if (!value.isEmpty())
    RaiseComponentError(nx::err::InvalidParameter,
                        QStringLiteral("A private key cannot be given to this transport"));
}

std::shared_ptr<TnxBaseSecuredConnectionProxy> TnxBaseDHSecuredTransport::CreateProxy() {
  if (Mode() == nxstmServer) {
    PublicKey();  // makes the key pair on first use
    std::lock_guard lock(FLock);
    return std::make_shared<TnxAesGcmConnectionProxy>(Mode(), Group(), MethodName(), FPadPayloadToLength,
                                                      QByteArray(), FServerKey);
  }
  std::lock_guard lock(FLock);
  return std::make_shared<TnxAesGcmConnectionProxy>(Mode(), Group(), MethodName(), FPadPayloadToLength,
                                                    QByteArray::fromBase64(FRemotePublicKey.toLatin1()),
                                                    nullptr);
}

void TnxBlowfishRC4SecuredTransport::SetKey(const QByteArray &value) {
  if (value == FKey) return;
  CheckInactive();
  if (value.isEmpty()) RaiseComponentError(nx::err::ComponentKeyRefused, QStringLiteral("Key refused"));
  FKey = value;
}

std::shared_ptr<TnxBaseSecuredConnectionProxy> TnxBlowfishRC4SecuredTransport::CreateProxy() {
  return std::make_shared<TnxBlowfishRC4ConnectionProxy>(Mode(), FKey);
}

bool LegacyCiphersAvailable() {
  const TLegacy &l = Legacy();
  return l.Blowfish && l.Rc4;
}

void TnxBaseDHSecuredTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  TnxProxySecuredTransport::GetConfigSettings(settings);
  settings.append({QStringLiteral("PadPayloadToLength"), QString::number(PadPayloadToLength())});
  settings.append({QStringLiteral("RemotePublicKey"), RemotePublicKey()});
}

bool TnxBaseDHSecuredTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (IsConfigSetting(setting, "PadPayloadToLength")) {
    const int v = static_cast<int>(ConfigInteger(setting, 0, nx::kMaxBlobChunk));
    if (apply) SetPadPayloadToLength(v);
  } else if (IsConfigSetting(setting, "RemotePublicKey")) {
    const QString value = setting.Value.trimmed();
    if (!value.isEmpty() &&
        !QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
      RaiseBadConfigSetting(setting, QStringLiteral("empty or a base64 text"));
    if (apply) SetRemotePublicKey(value);
  } else {
    return TnxProxySecuredTransport::ApplyConfigSetting(setting, apply);
  }
  return true;
}

void TnxBlowfishRC4SecuredTransport::GetConfigSettings(TnxConfigSettings &settings) const {
  TnxProxySecuredTransport::GetConfigSettings(settings);
  settings.append({QStringLiteral("Key"), QString::fromLatin1(FKey)});
}

bool TnxBlowfishRC4SecuredTransport::ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) {
  if (!IsConfigSetting(setting, "Key")) return TnxProxySecuredTransport::ApplyConfigSetting(setting, apply);
  ApplyKeySetting(setting, apply, FKey, [this](const QByteArray &key) { SetKey(key); });
  return true;
}
