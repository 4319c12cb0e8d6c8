// The own secured transports: "UU" passes every message through, "UQ1" scrambles each message with the
// block obfuscator under a fixed key, "UQ2" keys a fresh obfuscator per connection from a Diffie-Hellman
// agreement. Each message travels as a wrapped message: a 32-byte header (seed in clear, then message id,
// error code, body and extra lengths, scrambled), the body and, in replies, an error text.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

#include "connection/UQBlockObfuscator.h"
#include "nxsecured/nxDHKeyAgreement.h"
#include "nxsecured/nxSecuredTransport.h"

class TStream;

namespace uqwrap {

constexpr uint32_t RequestId = 0xFFFF;
constexpr uint32_t PostId = 0xFFFE;
constexpr uint32_t KeyQuestionId = 0xFFFD;
constexpr uint32_t KeyAnswerId = 0xFFFC;
constexpr int HeaderSize = 32;

struct TWrappedMessage {
  uint32_t MessageId = 0;
  int32_t ErrorCode = 0;
  QByteArray Body;
  QByteArray Extra;  // UTF-16 error text of a reply
};

// Builds a wrapped message; seed 0 draws a fresh one. Nothing when the obfuscator is not keyed.
QByteArray WrapMessage(const CBlockObfuscator &obfuscator, uint32_t seed, const TWrappedMessage &message);
// A reply: at least 32 bytes, and the bytes behind the header exactly body plus extra.
bool UnwrapReply(const CBlockObfuscator &obfuscator, QByteArray data, TWrappedMessage &message);
// An incoming request or post: at least 32 bytes, the body within them; the extra part is ignored.
bool UnwrapIncoming(const CBlockObfuscator &obfuscator, QByteArray data, TWrappedMessage &message);

using UQBlockObfuscator::TextToUtf16;
inline QString Utf16ToText(const QByteArray &bytes) {
  return UQBlockObfuscator::Utf16ToText(bytes.constData(), static_cast<int>(bytes.size()));
}

}  // namespace uqwrap

// The pass-through proxy: every message goes on unchanged.
//
// On the server it can also verify an account: VerifyLogin runs the server's login processing for a login
// message of its own and captures the answer's error code instead of sending it. A verified login only
// checks: it opens no session, does not log the connection in or out and closes nothing, whatever its
// outcome; the peer sees nothing of it.
class TuqUnsecuredConnectionProxy : public TnxBaseSecuredConnectionProxy {
 public:
  using TnxBaseSecuredConnectionProxy::TnxBaseSecuredConnectionProxy;
  // Nothing captured: the captured error is back at 9986.
  void Initialise(const TExchange &exchange) override;
  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override;
  void ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) override;
  // The reply unchanged; while a verification runs on this thread, its error code is kept as the captured
  // error and nothing is sent (an empty frame). Replies of other threads meanwhile pass unchanged.
  nx::TFrame Reply(const nx::TFrame &inner) override;
  nx::TFrame Request(const nx::TFrame &inner) override { return inner; }
  nx::TFrame Post(const nx::TFrame &inner) override { return inner; }

  // Feeds a login message (message 0 with these fields) to process message as if it had arrived, runs the
  // server's login processing on it and returns the error code of its answer: 0 for a login the server
  // takes, its refusal otherwise (10036, 10041, ...). 9986 when no login processing answered: a client
  // proxy, one whose connection has ended, or a proxy that answers logins itself (the selector's probe
  // login is no check of an account). Verifications run one at a time; an exception of the processing
  // reaches the caller, with the capture ended.
  int32_t VerifyLogin(const QString &userName, const QString &password, int32_t protocolVersion,
                      int32_t clientFlags);
  // True while a verification runs (on any thread).
  bool Capturing() const { return FCaptureThread.load() != std::thread::id(); }

 private:
  bool CapturingHere() const { return FCaptureThread.load() == std::this_thread::get_id(); }

  std::mutex FVerifyLock;
  // The capture flag: the thread of the running verification, none otherwise.
  std::atomic<std::thread::id> FCaptureThread{};
  int32_t FCapturedError = nx::err::InvalidParameter;  // written and read on the capturing thread only
};

// Scrambles every message with the obfuscator in use; the connection's critical section serialises it.
class TuqSecuredConnectionProxy : public TnxBaseSecuredConnectionProxy {
 public:
  // The transport's obfuscator must outlive the proxy's use of it: the transport hands over a shared
  // copy of its key table (see TuqSecuredTransport::SharedObfuscator).
  TuqSecuredConnectionProxy(TnxSecuredTransportMode mode, std::shared_ptr<const CBlockObfuscator> obfuscator);

  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override;
  void ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) override;
  nx::TFrame Reply(const nx::TFrame &inner) override;
  nx::TFrame Request(const nx::TFrame &inner) override;
  nx::TFrame Post(const nx::TFrame &inner) override;

 protected:
  nx::TFrame WrapFrame(const nx::TFrame &inner, uint32_t outerId, int32_t error, const QByteArray &extra);
  const CBlockObfuscator &InUse() const { return FOwn.Keyed() && FUseOwn ? FOwn : *FShared; }
  bool Ready() const { return InUse().Keyed() && FReady; }

  std::mutex FLock;
  std::shared_ptr<const CBlockObfuscator> FShared;
  CBlockObfuscator FOwn;
  bool FUseOwn = false;
  bool FReady = true;  // false while a per-connection key is still missing
};

// "UQ2": the public values travel in the selector envelope under the fixed key; the shared secret keys
// the connection's own obfuscator, which every later message uses.
class TuqDHSecuredConnectionProxy : public TuqSecuredConnectionProxy {
 public:
  TuqDHSecuredConnectionProxy(TnxSecuredTransportMode mode,
                              std::shared_ptr<const CBlockObfuscator> obfuscator);

  void Initialise(const TExchange &exchange) override;
  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override;

 protected:
  bool AdoptAgreedSecret(const QByteArray &secret, const QByteArray &clientValue) override;

 private:
  void CheckState(TnxSecuredTransportMode mode) const;
  void AcceptPublicValue(const nx::TFrame &reply);
  nx::TFrame AnswerPublicValue(const nx::TFrame &question);
  void DeriveConnectionKey(bool side);
  // Keys the connection's own obfuscator with the shared secret (FLock held); false when it is refused.
  bool UseConnectionKey(const QByteArray &secret);

  TnxDH2048KeyAgreement FAgreement;
};

class TuqUnsecuredTransport : public TnxProxySecuredTransport {
  Q_OBJECT
 public:
  using TnxProxySecuredTransport::TnxProxySecuredTransport;
  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;
};

class TuqSecuredTransport : public TnxProxySecuredTransport {
  Q_OBJECT
 public:
  // Keyed with the default key of the secured-transport settings.
  explicit TuqSecuredTransport(TComponent *owner = nullptr);

  QByteArray Key() const { return FKey; }
  // A new value needs an inactive transport; a key the obfuscator refuses raises 15520.
  void SetKey(const QByteArray &value);
  int KeyExchangeTimeout() const { return FKeyExchangeTimeout; }
  void SetKeyExchangeTimeout(int value) { FKeyExchangeTimeout = value; }
  const CBlockObfuscator &Obfuscator() const { return *FObfuscator; }

  // The settings stream: version 1, then the key as an 8-bit text (u32 length and bytes). A stream of
  // another version sets the key and then raises 15498.
  void SaveSettingsToStream(TStream &stream) const;
  void LoadSettingsFromStream(TStream &stream);

  // The transport's settings and "Key" (its bytes as Latin-1 text, so every byte survives).
  void GetConfigSettings(TnxConfigSettings &settings) const override;

  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;

 protected:
  std::shared_ptr<const CBlockObfuscator> SharedObfuscator() const { return FObfuscator; }
  // "Key": an empty key is refused with 15520 and another key needs an inactive transport.
  bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) override;

 private:
  QByteArray FKey;
  std::shared_ptr<CBlockObfuscator> FObfuscator;
  int FKeyExchangeTimeout = 10000;
};

class TuqDHSecuredTransport : public TuqSecuredTransport {
  Q_OBJECT
 public:
  using TuqSecuredTransport::TuqSecuredTransport;
  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;
};
