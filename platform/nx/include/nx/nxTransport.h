// Transports of the database client: one connection per session to the server over TCP or a local
// socket, synchronous requests with correlation and time-out, posts, pushes handed to the command handler
// on the callback thread, heartbeat, watchdog and connection-loss detection, and the server search.
#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "nx/nxConfig.h"
#include "nxprotocol/nxFrameWrapper.h"
#include "nxprotocol/nxProtocol.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

enum TnxState { nxsInactive = 0, nxsUnsupported = 1, nxsStopped = 2, nxsStarted = 3 };

class TnxConnection;
struct TnxPendingReplyState;

// A request sent ahead (TnxBaseTransport::BeginRequest) whose reply is taken later, once, with Wait. One
// let go without waiting is forgotten: its reply is dropped when it comes.
class TnxPendingReply {
 public:
  TnxPendingReply(std::shared_ptr<TnxConnection> connection, std::shared_ptr<TnxPendingReplyState> state,
                  uint32_t requestNo, uint32_t messageId);
  ~TnxPendingReply();
  TnxPendingReply(const TnxPendingReply &) = delete;
  TnxPendingReply &operator=(const TnxPendingReply &) = delete;

  // Waits for the reply up to timeout ms (0: without end) and gives its body; error replies, a broken
  // connection and the time-out raise EnxBaseException as TnxBaseTransport::Request does.
  QByteArray Wait(int timeout);
  // The same, giving the whole reply frame.
  nx::TFrame WaitFrame(int timeout);

 private:
  std::shared_ptr<TnxConnection> FConnection;
  std::shared_ptr<TnxPendingReplyState> FState;
  uint32_t FRequestNo;
  uint32_t FMessageId;
  bool FTaken = false;
};

// An error of the database client. The message always holds the decimal error code.
class EnxBaseException : public EDatabaseError {
 public:
  EnxBaseException(int32_t code, const QString &message) : EDatabaseError(message), FErrorCode(code) {}
  int32_t ErrorCode() const { return FErrorCode; }
  QString ClassName() const override { return QStringLiteral("EnxBaseException"); }

 private:
  int32_t FErrorCode;
};

// Raises the client error for a code and a text; the text gets the code appended when it lacks it.
[[noreturn]] void RaiseNxError(int32_t code, const QString &message);

class TnxBaseTransport;

// Receives what the server pushes (relay messages, shut-down notices). Handlers run on the transport's
// callback thread; a handler that touches the user interface posts to the Qt event loop itself.
class TnxBaseCommandHandler : public TComponent {
  Q_OBJECT
 public:
  using TPushHandler = std::function<void(TnxBaseTransport *, const nx::TFrame &)>;

  explicit TnxBaseCommandHandler(TComponent *owner = nullptr) : TComponent(owner) {}
  ~TnxBaseCommandHandler() override;

  // Registers a handler for one message id on one session; the returned number removes it again.
  int AddPushHandler(uint32_t sessionId, uint32_t messageId, TPushHandler handler);
  void RemovePushHandler(int handle);

  bool EventLogEnabled() const { return FEventLogEnabled; }
  void SetEventLogEnabled(bool value) { FEventLogEnabled = value; }

  // Called by the transport on its callback thread for each push; never throws. Not virtual: a push may
  // be handled while a descendant's destructor runs, before the way below is closed.
  void HandlePush(TnxBaseTransport *transport, const nx::TFrame &frame);

  // The way from the transports to this handler. It outlives the handler: its end closes the way, after
  // a push under way has been handled, so no transport thread ever calls into a handler being freed.
  class TDelivery {
   public:
    explicit TDelivery(TnxBaseCommandHandler *handler) : FHandler(handler) {}
    TnxBaseCommandHandler *Handler() const { return FHandler.load(); }
    // Hands the push to the handler while it exists; a closed way drops it.
    void Deliver(TnxBaseTransport *transport, const nx::TFrame &frame);
    // Waits for a push under way, then drops every later one.
    void Close();

   private:
    std::mutex FMutex;  // held while a push is handled
    std::atomic<TnxBaseCommandHandler *> FHandler;
  };
  std::shared_ptr<TDelivery> Delivery() const { return FDelivery; }

 private:
  struct TEntry {
    uint32_t SessionId;
    uint32_t MessageId;
    TPushHandler Handler;
  };
  std::mutex FMutex;
  std::map<int, TEntry> FHandlers;
  int FNextHandle = 1;
  bool FEventLogEnabled = false;
  const std::shared_ptr<TDelivery> FDelivery = std::make_shared<TDelivery>(this);
};

class TnxSimpleCommandHandler : public TnxBaseCommandHandler {
  Q_OBJECT
 public:
  using TnxBaseCommandHandler::TnxBaseCommandHandler;
};

// The last try of a transport to open a connection: where it went and how it failed (Kind None: it did
// not fail, or there was none yet).
struct TnxConnectFailure {
  // Busy: the server kept turning the login away while too many connections waited to log in, until the
  // transport's patience ran out (SystemText is the server's own text). Cancelled: the user ended that
  // wait. BadAddress: the server address names no usable port (SystemText is the address).
  enum class TKind { None, Refused, UnknownHost, TimedOut, Other, Busy, Cancelled, BadAddress };
  TKind Kind = TKind::None;
  QString Address;     // the host, or the local socket's name
  int Port = 0;        // 0 for a local socket
  QString SystemText;  // the system's text of the failure
};

// A TCP port given as text (a command line value, the end of a server address): a decimal number from 1
// to 65535 with nothing else but blanks around it; false for everything else.
bool ParsePortNumber(const QString &text, int &port);
// The port a TCP server address "<name>@<host>[:<port>]" (or a plain host) names: 0 when it names none,
// -1 when what follows its last colon is no port.
int ServerAddressPort(const QString &address);

// How a transport waits before it asks a server again that turned its login away while too many
// connections waited to log in: pauseMs is the pause, reason the server's text, leftMs the time left of
// the transport's patience. It answers false when the wait is to end now (the user cancelled it). The
// handler runs on the thread that logs in; without one the thread sleeps. A program whose user interface
// thread logs in binds one that keeps its windows alive (SetBusyWaitHandler; empty restores the sleep).
using TnxBusyWaitHandler = std::function<bool(int pauseMs, const QString &reason, int64_t leftMs)>;
void SetBusyWaitHandler(TnxBusyWaitHandler handler);
// The bound handler; empty when none is bound.
TnxBusyWaitHandler BusyWaitHandler();

// How one thread waits for the replies of its requests when it must not simply block: the thread that
// binds a handler (SetReplyWaitHandler) keeps calling it while it waits, every few milliseconds, with the
// time waited so far, and once more with -1 when the wait has ended. A program binds one on its window
// thread that keeps the windows painted meanwhile. A wait that begins inside the handler (a request made
// by something the handler let run) blocks without calling it: no wait runs inside another one's handler.
using TnxReplyWaitHandler = std::function<void(int64_t waitedMs)>;
// Binds the handler for the calling thread (empty unbinds it).
void SetReplyWaitHandler(TnxReplyWaitHandler handler);
// True while the calling thread waits for the reply of a request.
bool IsWaitingForReply();

// Base of every transport. A transport holds one connection per session. Requests block the calling
// thread until their reply or their time-out; a reply that comes later is dropped. Reading happens on one
// thread per connection, pushes and the connection-lost event are delivered on the callback thread, and
// the heartbeat thread sends keep-alive requests and runs the watchdog. Nothing thrown on these threads
// leaves them.
class TnxBaseTransport : public TComponent {
  Q_OBJECT
 public:
  using TConnectionLostEvent = std::function<void(TnxBaseTransport *, uint32_t sessionId)>;

  explicit TnxBaseTransport(TComponent *owner = nullptr);
  ~TnxBaseTransport() override;

  virtual QString ServerNameRuntime() const;
  virtual void SetServerNameRuntime(const QString &value);
  int Port() const { return FPort; }
  void SetPort(int value) { FPort = value; }

  // Settings; the times are milliseconds, 0 switches heartbeat and watchdog off.
  int HeartbeatInterval() const { return FHeartbeatInterval; }
  void SetHeartbeatInterval(int value) { FHeartbeatInterval = value; }
  int WatchdogInterval() const { return FWatchdogInterval; }
  void SetWatchdogInterval(int value) { FWatchdogInterval = value; }
  // The search time of GetServerNames when the caller gives none (0 or less).
  int DiscoveryTimeout() const { return FDiscoveryTimeout; }
  void SetDiscoveryTimeout(int value) { FDiscoveryTimeout = value; }
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int value) { FConnectTimeout = value; }
  // How long a login keeps trying while the server turns it away because too many connections wait to
  // log in (a passing crowd: every waiting login ends within the server's login time), in ms.
  int BusyPatience() const { return FBusyPatience; }
  void SetBusyPatience(int value) { FBusyPatience = value; }
  uint32_t MaxFrameBody() const { return FMaxFrameBody; }
  void SetMaxFrameBody(uint32_t value) { FMaxFrameBody = std::max(value, nx::kMinMaxFrameBody); }
  int CallbackThreadCount() const { return FCallbackThreadCount; }
  void SetCallbackThreadCount(int value) { FCallbackThreadCount = value; }
  int HeartbeatThreadPriority() const { return FHeartbeatThreadPriority; }
  void SetHeartbeatThreadPriority(int value) { FHeartbeatThreadPriority = value; }
  bool EventLogEnabled() const { return FEventLogEnabled; }
  void SetEventLogEnabled(bool value) { FEventLogEnabled = value; }

  // The handler of the pushes; null once the handler has been freed.
  TnxBaseCommandHandler *CommandHandler() const;
  void SetCommandHandler(TnxBaseCommandHandler *handler);

  // Called on the transport's own threads when a connection breaks. Keep it short and thread-safe.
  TConnectionLostEvent OnConnectionLost;

  virtual void Open();
  virtual void Close();
  bool Active() const { return State() == nxsStarted; }
  virtual TnxState State() const { return FState.load(); }

  // Opens a connection and logs in; returns 0 or the error code (its text through LastErrorText). The
  // leading value is sent as the login's client flags; serverVersion and sessionId receive the reply.
  virtual int32_t EstablishConnection(int32_t clientFlags, const QString &userName, const QString &password,
                                      int timeout, int32_t protocolVersion, uint32_t &serverVersion,
                                      uint32_t &sessionId);
  // Ends a session: tells the server and closes its connection.
  virtual void TerminateConnection(uint32_t sessionId, int timeout);
  QString LastErrorText() const;
  // Where the last try to open a connection went and how it failed.
  virtual TnxConnectFailure LastConnectFailure() const;

  // Sends a request of a session and waits for its reply body; error replies, a broken connection and
  // the time-out raise EnxBaseException (the time-out and a broken connection with 11276).
  virtual QByteArray Request(uint32_t sessionId, uint32_t messageId, const QByteArray &body, int timeout);
  // The same, giving the whole reply frame (its header carries the session id of a login).
  nx::TFrame RequestFrame(uint32_t sessionId, uint32_t messageId, const QByteArray &body, int timeout);
  // Sends a request of a session without waiting for its reply: the server answers the requests of a
  // connection in their order, so the next ones can be on their way while the caller works on a reply.
  // Raises as Request does when the request cannot be sent.
  virtual std::unique_ptr<TnxPendingReply> BeginRequest(uint32_t sessionId, uint32_t messageId,
                                                        const QByteArray &body);
  // Sends a one-way message of a session.
  virtual void Post(uint32_t sessionId, uint32_t messageId, const QByteArray &body);

  // The names of the servers this transport can see ("ZELTDB3-<name>@<address>"), within the time-out.
  virtual void GetServerNames(QStringList &names, int timeout) = 0;
  // The server's statistics as "name=value" lines; works without a session.
  virtual void GetStatsValues(QStringList &values);

  bool IsConnectionLost(uint32_t sessionId) const;

  // Configuration: the settings the component keeps in a configuration store, with their current values,
  // under its section (its Name, else its class name). LoadConfig takes the values the section holds
  // (a missing one keeps the current value); a value that is not valid for its setting raises
  // EnxBaseException 9986 naming the setting, and then nothing has been changed.
  QString ConfigSection() const;
  virtual void GetConfigSettings(TnxConfigSettings &settings) const;
  void LoadConfig(const TnxConfigStore &store);
  void SaveConfig(TnxConfigStore &store) const;
  // Helpers of ApplyConfigSetting: names without regard to case; a value that is not valid raises 9986
  // naming the setting (never its value, which may be a secret).
  static bool IsConfigSetting(const TnxConfigSetting &setting, const char *name);
  static int64_t ConfigInteger(const TnxConfigSetting &setting, int64_t low, int64_t high);
  [[noreturn]] static void RaiseBadConfigSetting(const TnxConfigSetting &setting, const QString &expected);

  // For the secured transports: wraps the frames of a connection from now on (null switches back), and
  // files a connection under the session id that the login inside the wrapping gave it.
  void InstallFrameWrapper(uint32_t sessionId, std::shared_ptr<TnxFrameWrapper> wrapper);
  void RenameSession(uint32_t fromSessionId, uint32_t toSessionId);
  // Held by a secured transport from its routing login until the inner login names the session: until
  // then the new connection is filed under the routing session of this transport, so only one secured
  // connect at a time may be in that window here. Other base transports are not held up.
  std::mutex &RoutingWindow() { return FRoutingWindow; }

 protected:
  friend class TnxConnection;

  // Creates the socket of a new connection to ServerNameRuntime; returns the descriptor or throws.
  virtual int OpenSocket(int timeout) = 0;
  // Checks (apply false) or takes (apply true) one value of LoadConfig; false for a name the class does
  // not know. Raises for a value that is not valid. A descendant handles its own names and passes the
  // others on to its parent.
  virtual bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply);
  // Hands a received reply to the request waiting for it (dropped when none waits any more).
  virtual void Reply(TnxConnection &connection, nx::TFrame &&frame);
  // Hands a received push to the command handler on the callback thread.
  virtual void Push(TnxConnection &connection, nx::TFrame &&frame);
  // Runs a task on the callback thread; exceptions are caught there.
  void QueueCallback(std::function<void()> task);
  void ConnectionBroken(TnxConnection &connection);
  // Tells the server the session ends and closes the connection (no connection-lost event).
  void EndConnection(TnxConnection &connection);
  std::shared_ptr<TnxConnection> FindConnection(uint32_t sessionId) const;
  void SetLastErrorText(const QString &text);
  void SetLastConnectFailure(const TnxConnectFailure &failure);

  std::atomic<TnxState> FState{nxsInactive};

 private:
  // One try of EstablishConnection.
  int32_t EstablishOnce(int32_t clientFlags, const QString &userName, const QString &password, int timeout,
                        int32_t protocolVersion, uint32_t &serverVersion, uint32_t &sessionId);
  void CallbackLoop();
  void HeartbeatLoop();
  // Sends heartbeats on idle connections and drops those the server left silent for too long.
  void KeepAlive(int heartbeat, int watchdog);
  void StopThreads();

  QString FServerNameRuntime;
  int FPort = nx::kDefaultPort;
  std::atomic<int> FHeartbeatInterval{10000};
  std::atomic<int> FWatchdogInterval{0};
  int FConnectTimeout = 10000;
  std::atomic<int> FBusyPatience{120000};
  int FDiscoveryTimeout = 3000;
  uint32_t FMaxFrameBody = nx::kDefaultMaxFrameBody;
  int FCallbackThreadCount = 1;
  int FHeartbeatThreadPriority = 3;
  bool FEventLogEnabled = false;

  std::mutex FRoutingWindow;
  mutable std::mutex FMutex;  // guards the connection map, the error text and the command handler's way
  std::shared_ptr<TnxBaseCommandHandler::TDelivery> FCommandDelivery;
  std::map<uint32_t, std::shared_ptr<TnxConnection>> FConnections;
  QString FLastErrorText;
  TnxConnectFailure FLastConnectFailure;

  std::mutex FQueueMutex;
  std::condition_variable FQueueCondition;
  std::deque<std::function<void()>> FQueue;
  bool FStopping = false;
  std::thread FCallbackThread;
  std::thread FHeartbeatThread;
};

// TCP transport. ServerNameRuntime is "<name>@<host>[:<port>]" or a plain host; without a port the
// port of a discovery answer for that name is used, else Port.
class TnxWinsockTransport : public TnxBaseTransport {
  Q_OBJECT
 public:
  explicit TnxWinsockTransport(TComponent *owner = nullptr);

  // Where the discovery query goes (a broadcast address) and its port.
  QString BroadcastAddress() const { return FBroadcastAddress; }
  void SetBroadcastAddress(const QString &value) { FBroadcastAddress = value; }
  int DiscoveryPort() const { return FDiscoveryPort; }
  void SetDiscoveryPort(int value) { FDiscoveryPort = value; }

  void GetServerNames(QStringList &names, int timeout) override;
  void GetConfigSettings(TnxConfigSettings &settings) const override;

 protected:
  int OpenSocket(int timeout) override;
  bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) override;

 private:
  QString FBroadcastAddress = QStringLiteral("255.255.255.255");
  int FDiscoveryPort = nx::kDefaultPort;
  mutable std::mutex FPortsMutex;
  QHash<QString, int> FDiscoveredPorts;  // upper-cased server name -> TCP port of its answer
};

// Local-socket transport: the servers listen on Unix-domain sockets named like the server in the
// runtime folder. ServerNameRuntime is "<name>[@<computer>]".
class TnxNamedPipeTransport : public TnxBaseTransport {
  Q_OBJECT
 public:
  explicit TnxNamedPipeTransport(TComponent *owner = nullptr);

  QString SocketFolder() const { return FSocketFolder; }
  void SetSocketFolder(const QString &value) { FSocketFolder = value; }

  void GetServerNames(QStringList &names, int timeout) override;
  void GetConfigSettings(TnxConfigSettings &settings) const override;

 protected:
  int OpenSocket(int timeout) override;
  bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) override;

 private:
  QString FSocketFolder;
};

// Base of the secured transports: wraps a base transport and by default passes every call to it.
// Descendants take over the connection after the routing login and wrap the frames.
class TnxBaseSecuredTransport : public TnxBaseTransport {
  Q_OBJECT
 public:
  explicit TnxBaseSecuredTransport(TComponent *owner = nullptr) : TnxBaseTransport(owner) {}

  TnxBaseTransport *Transport() const { return FTransport; }
  void SetTransport(TnxBaseTransport *transport) { FTransport = transport; }

  QString ServerNameRuntime() const override;
  void SetServerNameRuntime(const QString &value) override;
  void Open() override;
  void Close() override;
  TnxState State() const override;
  int32_t EstablishConnection(int32_t clientFlags, const QString &userName, const QString &password,
                              int timeout, int32_t protocolVersion, uint32_t &serverVersion,
                              uint32_t &sessionId) override;
  void TerminateConnection(uint32_t sessionId, int timeout) override;
  QByteArray Request(uint32_t sessionId, uint32_t messageId, const QByteArray &body, int timeout) override;
  std::unique_ptr<TnxPendingReply> BeginRequest(uint32_t sessionId, uint32_t messageId,
                                                const QByteArray &body) override;
  void Post(uint32_t sessionId, uint32_t messageId, const QByteArray &body) override;
  void GetServerNames(QStringList &names, int timeout) override;
  void GetStatsValues(QStringList &values) override;
  TnxConnectFailure LastConnectFailure() const override;

 protected:
  int OpenSocket(int timeout) override;
  TnxBaseTransport &Base() const;

 private:
  QPointer<TnxBaseTransport> FTransport;
};
