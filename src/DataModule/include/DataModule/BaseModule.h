// The client data module TnxBaseDM (global nxBaseDM): the one session to the product's database server with
// its components, the server search and the connect loop, relay requests to the server's module, client
// aliases, per-computer settings, history lines, the connection values in the registry, the heartbeat and
// the handling of a lost connection.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "connection/uqSecuredTransportManager.h"
#include "connection/uqTransportLoginOverride.h"
#include "nx/nxDB.h"
#include "nx/nxPlugins.h"
#include "nx/nxTransport.h"
#include "rtl/PostedCalls.h"
#include "rtl/SysUtils.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TCustomIniFile;
class TMemIniFile;
class TFormMessaging;
class TnxBaseDM;

// Server names of the product begin with this prefix.
inline const QString ServerNamePrefix = QStringLiteral("ZELTDB3-");
inline constexpr int DefaultServerPort = 16300;
// Registry key of the product's machine-wide values (HKEY_LOCAL_MACHINE).
inline const QString ProductRegistryKey = QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind");

// One way of opening the session over a base transport, tried in order by the connect loop: a secured
// transport wrapping the base transport, or the base transport itself when Create is empty.
struct TTransportCandidate {
  QString Name;
  std::function<std::unique_ptr<TnxBaseTransport>(TnxBaseTransport &base)> Create;
};
// Gives the candidates for one base transport; false when no way to that server could be agreed on.
using TTransportCandidateFactory = std::function<bool(TnxBaseDM &module, TnxBaseTransport &base,
                                                      std::vector<TTransportCandidate> &candidates)>;
// Puts the factory of the connect loop in place (null: the base transport alone).
void SetTransportCandidateFactory(TTransportCandidateFactory factory);
bool CreateTransportCandidates(TnxBaseDM &module, TnxBaseTransport &base,
                               std::vector<TTransportCandidate> &candidates);
// The default factory: the product's secured transports the server offers, in the preferred order.
bool SecuredTransportCandidates(TnxBaseDM &module, TnxBaseTransport &base,
                                std::vector<TTransportCandidate> &candidates);

// Runs the server configuration dialog once for the connect loop: 1 OK, 2 cancelled, -1 not created. The
// program binds the dialog's unit at start (InstallServerConfigDialog); a connect loop that needs the
// dialog without a runner is a programming error (KTTools::ReportUnboundHook) and goes on without it.
using TServerDialogRunner = std::function<int(TnxBaseDM &module, bool setupMode, int startPage)>;
void SetServerDialogRunner(TServerDialogRunner runner);

// The busy window as the data module uses it; the program binds these at start. Calling one unbound is a
// programming error (KTTools::CallHook).
struct TBusyInfoHooks {
  std::function<void(const QString &text)> ShowUntilVisible;
  std::function<void()> HideInfo;
  std::function<void(const QString &text, int ticks)> ShowForTicks;
};
TBusyInfoHooks &BusyInfo();

// Settings of the connection, read from the local settings file, section "Connection", when the data module
// is created; the defaults are the product's.
struct TConnectionTimings {
  int HeartBeatInterval = 20000;  // "HeartBeatInterval"
  int SearchTimeout = 3000;       // "SearchTimeout": each server-name query of the server search
  int FirstServerTimeout = 5000;  // "FirstServerTimeout": the query of the connect-by-search path
  QString DiscoveryAddress = QStringLiteral("255.255.255.255");  // "DiscoveryAddress"
  int DiscoveryPort = DefaultServerPort;                         // "DiscoveryPort"
  QString PipeFolder;  // "PipeFolder": the folder of the servers' local sockets (empty: the default)
};

// The settings of this workstation while loaded (null before, and after a logout or a lost connection).
extern TMemIniFile *OtherSettingsIni;
extern TnxBaseDM *nxBaseDM;
// The messaging form; null until the data module first needs it (TnxBaseDM::MessagingForm).
extern TFormMessaging *FormMessaging;
extern int HomeClientNo;
extern QString HomeClientName;
extern int CurrentClientNo;
extern QString CurrentClientAlias;
extern QString CurrentClientName;

// Hands the loaded settings to the log file (the log handler's unit sets it; empty: nothing).
std::function<void(TCustomIniFile *)> &LogSettingsReader();
// True when an error text tells of a failed or broken connection to the server (it holds "11276").
bool IsConnectionLossText(const QString &text);
// A code of upper-case letters and digits from the system's random source.
QString CreateRandomCode(int count);
// A history line as it travels to the server: UTF-8, percent-encoded.
QString EncodeHistoryLine(const QString &line);

// Server search helpers (lists of names without the prefix and the parallel info entries "#kind#address").
// Merges one hit "name@address" of a transport kind (1 TCP/IP, 2 named pipe) into the lists.
void MergeServerEntry(const QString &hit, int kind, QStringList &names, QStringList &infos);
// Puts the host name in place of the IPv4 address of a hit "name@address".
QString ReplaceIpByHostName(const QString &hit);
// Splits "name@host:port" into the name part and the port (16300 when none or not in 1..65535).
void SplitServerPort(const QString &text, QString &namePart, int &port);

class TnxBaseDM : public TDataModule {
  Q_OBJECT
 public:
  // Creates the components and runs DataModuleCreate (also when the application creates the module).
  explicit TnxBaseDM(TComponent *owner = nullptr);
  ~TnxBaseDM() override;

  // Components.
  TnxSimpleCommandHandler *SimpleCmdHandler;
  TnxRemoteServerEngine *RemoteServer;
  TnxSession *BaseSession;
  TnxTable *WT;
  TnxRemoteServerInfoPlugin *RemoteServerInfo;
  TnxQuery *WQ;
  TnxTable *HomeTable;
  TnxDatabase *ClientDatabase;
  TnxTable *ComputerSettingsTable;
  TnxMessageRelayClient *MessageRelayClient;
  TTimer *HeartBeatTimer;
  TnxQuery *HeartBeatQuery;
  TnxSecuredCommandHandler *SecureCmdHandler;
  TTimer *TerminateTimer;

  // The base transports (owned here), with the login override the secured transports route through.
  std::unique_ptr<TuqWinsockTransportWithOverride> WinsockTransportUQ;
  std::unique_ptr<TuqNamedPipeTransportWithOverride> PipeTransportUQ;
  // The secured transport of the current connection attempt.
  std::unique_ptr<TnxBaseTransport> SecuredTransport;

  // Connect loop state.
  int ConnectMode = 0;  // 0 search, 1 TCP/IP by name, 2 named pipe by name
  QString TcpServerName;
  QString PipeServerName;
  bool ShowConnectDialog = false;
  bool UseIPAddress = false;
  bool ConnectFromCommandLine = false;
  bool ReconnectMode = false;
  int ConnectState = 0;
  QString FoundServerNames;
  QString FoundServerInfos;
  QString ServerDisplayName;
  // Why the last try to connect failed (empty after a connect that succeeded), and whether the user has
  // been shown it.
  QString LastConnectError;
  bool LastConnectErrorShown = false;
  // The last try waited for a server that kept turning logins away while too many connections waited to
  // log in, until the transport's patience ran out or the user ended the wait: the connect loop tries
  // nothing further (no other transport, no dialog) and the failure says the server is busy.
  bool ConnectGivenUp = false;
  QString ProfileSuffix;
  QUuid ServerMessageClientId;
  QStringList AnswerList;
  TConnectionTimings Timings;

  // Hooks, empty unless a caller sets them.
  std::function<void()> OnConnectionLostHook;
  std::function<bool()> AfterLoginCheck;
  std::function<void()> AfterLogin;
  std::function<void(int code, const QString &, const QString &, const QString &)> OnServerRecord;
  // Test points of the environment: whether this is a remote session, whether Ctrl is held.
  std::function<bool()> IsRemoteSessionTest;

  // Session.
  bool ConnectTransport(TnxBaseTransport *transport);
  bool ConnectFirstServer(TnxBaseTransport *transport, int timeout, const QString &preferredName);
  bool IsConnected() const;
  bool IsConnectionLost() const { return FConnectionLost.load(); }
  // Logs out and closes every transport; never throws.
  void Logout();
  void OwnOnTerminate(QObject *sender);
  // The messaging form, made (without owner, into the global FormMessaging) when first needed: it is never
  // shown, and the relay it serves runs only while a session does.
  TFormMessaging *MessagingForm();
  void BaseSessionStateChanged(TnxSession *session);
  QString GetUserText() const;
  void WTAfterClose(TDataSet *);
  void WQAfterClose(TDataSet *);
  // The base transport under RemoteServer's transport (a secured one is looked through), or null.
  TnxBaseTransport *ConnectedBaseTransport() const;
  static QString TransportServerName(TnxBaseTransport *transport);

  // Server information and client aliases.
  QString ReadInfoValue(const QByteArray &caption);
  QString GetClientNameByID(int clientNo);
  QString GetClientAlias(int clientNo) const;
  bool ChangeClient(int clientNo, bool silent);
  TDateTime GetServerTime();

  // Relay.
  void GetServerMessageClientId(QUuid &id);
  bool SendServerMessage(const QString &text, int code);
  void MessageRelayClientMessageReceived(TnxMessageRelayClient *sender, const TnxRelayMessage &message);

  // Server search.
  bool SearchServers(TnxBaseTransport *transport, QStringList &output, int timeout);
  bool ProbeLocalServer(int port);
  int CollectServers(QStringList &names, QStringList &infos);

  // Connect loop.
  // Has the client's key pair of the preferred secured method drawn on a thread of its own, for a connect
  // that is to come: a caller that knows of one before it starts (a wizard waiting for its first step)
  // keeps the connect from waiting for the draw.
  void PrepareConnect();
  bool Connect(bool forceDialog, bool checkServerVersion);
  bool ConnectWithDialog();
  bool ConnectToTcpServer(int port, const QString &serverName);
  bool ShowServerConfigDialog(bool useConnectState, bool reconnectAfter);
  bool ConnectBySearch();
  bool ConnectByTcpName();
  bool ConnectByPipeName();
  static QString ResolveServerAddress(const QString &text);
  bool ConnectSecured(TnxBaseTransport *baseTransport);
  // Sets the port of both base transports.
  void SetTransportPorts(int port);

  // Connection loss.
  void ApplicationEventException(TObject *sender, Exception &e);
  // A lost connection that a caller has reported in its own box: from now on the connection counts as
  // lost and the heartbeat stops, so that no second report of the same loss follows.
  void ConnectionLossReported();
  void HandleConnectionLost();
  void ConnectionLost(TnxBaseTransport *transport, uint32_t sessionId);
  void HeartBeatTimerTimer();
  void TerminateTimerTimer();
  static int TerminateCountdown();

  // Version, settings, standard fields, history, registry.
  bool CheckServerVersion();
  bool LocateComputerSettingsRow(const QString &name);
  bool OpenComputerSettings(bool withFallbacks, const QString &name);
  bool LoadOtherSettings();
  bool SaveOtherSettings();
  TMemIniFile *OtherSettings() const { return FOtherSettings.get(); }
  void SetStandardFieldsBeforePost(TDataSet *dataSet);
  bool AddHistoryLine(const QString &text);
  bool SaveConnectionToRegistry(const QString &folder, int32_t language);
  bool LoadConnectionFromRegistry(int &mode, QString &serverName);

  // Reads the connection timings from the local settings file / puts Timings into effect.
  void LoadTimings();
  void ApplyTimings();

 private:
  // The end of every successful connect: the caller's checks and hook, the connected server's name, and
  // "connected" in the busy window. False when the caller's check refuses the server.
  bool FinishConnect();
  void DataModuleCreate();
  void DataModuleDestroy();
  void CloseTransports();
  bool IsRemote() const;
  bool ConnectByName(TnxBaseTransport *transport, QString serverText);
  // Says why connecting failed: always in the protocol file, in the error box when showBox is set, except
  // that the fallback after a failed command-line server does not show the same text a second time.
  void ReportConnectFailure(const QString &serverName, TnxBaseTransport *transport, const QString &cause,
                            bool showBox);
  QString ConnectedServerName() const;

  std::atomic<bool> FConnectionLost{false};
  // The session the module works in (0 while it has none): the loss of another connection, such as that of
  // an earlier try to connect, is none of the module's.
  std::atomic<uint32_t> FSessionId{0};
  // What a transport thread tells the module (a lost connection), handed to the module's thread.
  TPostedCalls *FTransportEvents;
  std::unique_ptr<TMemIniFile> FOtherSettings;
  TExceptionEvent FSavedExceptionHandler;
  bool FExceptionHandlerInstalled = false;
  QString FConnectedServerName;
  QString FLastShownConnectError;
  bool FHeartBeatRunning = false;
  bool FQuietRepeat = false;  // in the fallback pass of ConnectToTcpServer
};
