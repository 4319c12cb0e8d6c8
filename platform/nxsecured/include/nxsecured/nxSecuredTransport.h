// The secured-transport framework of the database client: a secured transport opens its connection
// through the base transport with a routing login, lets a connection proxy run its key exchange, and from
// then on the proxy wraps every frame of that connection. The same proxies serve the server side.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "nx/nxTransport.h"

enum TnxSecuredTransportMode { nxstmClient = 0, nxstmServer = 1 };

// The credentials with which a secured transport opens its base connection; a base transport with a login
// override swaps them for the routing user and the method's name.
inline const QString kSecuredUserName = QStringLiteral("SecuredUser");
inline const QString kSecuredSentinelPassword = QStringLiteral("TurmFalkeWinter");

// The error text that the last unwrapped reply on this thread carried with its code (0 and empty: none).
void SetLastConvertedError(int32_t code, const QString &text);
int32_t GetLastConvertedError(QString &text);

// One connection of a secured transport. Outgoing frames go through the request, post and reply slots,
// incoming ones through process message (the server side) or process reply (the client side). Nothing
// thrown inside leaves Unwrap: the client gets an error reply instead, the server drops the frame.
class TnxBaseSecuredConnectionProxy : public TnxFrameWrapper {
 public:
  // Sends one frame unwrapped on the connection and returns the reply (the key exchange); throws.
  using TExchange = std::function<nx::TFrame(uint32_t messageId, const QByteArray &body)>;
  // Sends one frame unwrapped on the connection at once and returns the call that waits for its reply, so
  // that the proxy works on while the peer answers; both throw.
  using TAsk = std::function<std::function<nx::TFrame()>(uint32_t messageId, const QByteArray &body)>;

  explicit TnxBaseSecuredConnectionProxy(TnxSecuredTransportMode mode) : FMode(mode) {}
  TnxSecuredTransportMode Mode() const { return FMode; }

  // Called once the connection exists, before anything is wrapped; a client proxy runs its key exchange.
  virtual void Initialise(const TExchange &exchange) { (void)exchange; }
  // The same over a connection that can send a question before its answer is awaited: a proxy with work
  // of its own between the two does it while the peer works on the answer. By default Initialise, each
  // answer awaited as its question is sent.
  virtual void InitialiseAsking(const TAsk &ask) {
    Initialise([&ask](uint32_t messageId, const QByteArray &body) { return ask(messageId, body)(); });
  }
  // Server: one frame of the client. Appends the inner messages and any frame answered at once.
  virtual bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner,
                              QList<nx::TFrame> &direct) = 0;
  // Client: one reply or push of the server. A reply that cannot be unwrapped becomes an error reply.
  virtual void ProcessReply(const nx::TFrame &outer, QList<nx::TFrame> &inner) = 0;
  virtual nx::TFrame Reply(const nx::TFrame &inner) = 0;
  virtual nx::TFrame Request(const nx::TFrame &inner) = 0;
  virtual nx::TFrame Post(const nx::TFrame &inner) = 0;

  bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) final;
  nx::TFrame Wrap(const nx::TFrame &inner) final;

  // Server: the server's login processing for a login message that does not come from the peer (a login
  // the proxy verifies on its own behalf). It returns the reply the login gets instead of sending it, opens
  // no session and leaves the connection as it is. Taking it back waits for a call running then.
  void SetLoginProcessor(TLoginProcessor processor) override;

  // The body of a login message: user name, password, protocol version and client flags.
  static QByteArray WriteLogin(const QString &userName, const QString &password, int32_t protocolVersion,
                               int32_t clientFlags);
  // The error reply a client request gets for a wrapped reply it cannot read.
  static nx::TFrame ErrorReply(const nx::TFrameHeader &outer, int32_t code, const QString &text);

 protected:
  // Runs the server's login processing on `login`; false when there is none (a client proxy, a proxy
  // that took no connection over, or one whose connection has ended).
  bool ProcessLogin(const nx::TFrame &login, nx::TFrame &reply);

  // Puts a proxy that has not exchanged keys yet in the state its key exchange would leave it in, had the
  // Diffie-Hellman agreement given `secret` with `clientValue` as the client's public value: the same
  // keys, counters and readiness. The program never calls it (its proxies always agree on a fresh key);
  // it is reached only through TnxAgreedKeyAccess, which the tests and fuzz targets define, so that they
  // can make frames a proxy reads with a key known beforehand. False for a method without an agreement or
  // a proxy that has its key already.
  virtual bool AdoptAgreedSecret(const QByteArray &secret, const QByteArray &clientValue) {
    (void)secret;
    (void)clientValue;
    return false;
  }

 private:
  friend struct TnxAgreedKeyAccess;
  TnxSecuredTransportMode FMode;
  std::mutex FLoginLock;
  TLoginProcessor FLoginProcessor;
};

// A secured transport over a base transport. EstablishConnection opens the base connection with the
// sentinel credentials, runs the proxy's initialise, installs the proxy on that connection and sends the
// caller's login inside it; the session is filed under the number that login gave.
class TnxProxySecuredTransport : public TnxBaseSecuredTransport {
  Q_OBJECT
 public:
  explicit TnxProxySecuredTransport(TComponent *owner = nullptr);
  ~TnxProxySecuredTransport() override;

  TnxSecuredTransportMode Mode() const { return FMode; }
  void SetMode(TnxSecuredTransportMode mode) { FMode = mode; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  // The proxy of one new connection, in the transport's mode (the proxy-class query).
  virtual std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() = 0;

  int32_t EstablishConnection(int32_t clientFlags, const QString &userName, const QString &password,
                              int timeout, int32_t protocolVersion, uint32_t &serverVersion,
                              uint32_t &sessionId) override;
  void TerminateConnection(uint32_t sessionId, int timeout) override;
  void Close() override;

 protected:
  // Refuses a change of a setting while the transport is active (component error 9986).
  void CheckInactive() const;
  // The "Key" setting of a configuration store: an 8-bit key kept as its Latin-1 text. Checks it (15520 for
  // an empty key or one with characters beyond 8 bits; another key needs an inactive transport) or, with
  // apply, hands it to `set`.
  void ApplyKeySetting(const TnxConfigSetting &setting, bool apply, const QByteArray &current,
                       const std::function<void(const QByteArray &)> &set) const;
  // The session number the inner login gave; the selector overrides it for its probe.
  virtual uint32_t SessionOfLogin(const nx::TFrame &reply) { return reply.Header.SessionId; }

 private:
  void ForgetSessions();

  TnxSecuredTransportMode FMode = nxstmClient;
  bool FEnabled = false;
  std::mutex FSessionsMutex;
  std::set<uint32_t> FSessions;  // sessions opened through this transport on its base transport
  QPointer<TnxBaseTransport> FSessionsBase;
};

// An error of a transport component (a refused key, a settings stream of another version, a bad step of a
// key exchange).
class EnxComponentException : public EnxBaseException {
 public:
  using EnxBaseException::EnxBaseException;
  QString ClassName() const override { return QStringLiteral("EnxComponentException"); }
};
[[noreturn]] void RaiseComponentError(int32_t code, const QString &message);

// The command handler a base transport uses while a secured transport runs over it; it knows that
// transport. On the server it also routes connections to the secured methods it holds.
class TnxSecuredCommandHandler : public TnxBaseCommandHandler {
  Q_OBJECT
 public:
  using TnxBaseCommandHandler::TnxBaseCommandHandler;
  TnxBaseSecuredTransport *SecuredTransport() const { return FSecuredTransport; }
  void SetSecuredTransport(TnxBaseSecuredTransport *transport) { FSecuredTransport = transport; }

 private:
  QPointer<TnxBaseSecuredTransport> FSecuredTransport;  // cleared when the transport is freed
};
