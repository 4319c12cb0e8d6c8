#include "BaseModule.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cstdlib>

#include "Classes.h"
#include "EventLog.h"
#include "FileTools.h"
#include "GenericTools.h"
#include "IniFiles.h"
#include "IniTools.h"
#include "KTToolsFiles.h"
#include "KTToolsProgram.h"
#include "KTToolsScoped.h"
#include "KTToolsSystem.h"
#include "KTToolsText.h"
#include "MessageTools.h"
#include "MessagingForm.h"
#include "QVBaseFunctions.h"
#include "QVCommonFunctions.h"
#include "Registry.h"
#include "SecretSettings.h"
#include "uqDictionary.h"
#include "WinError.h"
#include "uqSecuredSettings.h"

TMemIniFile *OtherSettingsIni = nullptr;
TnxBaseDM *nxBaseDM = nullptr;
TFormMessaging *FormMessaging = nullptr;
int HomeClientNo = 0;
QString HomeClientName;
int CurrentClientNo = 0;
QString CurrentClientAlias;
QString CurrentClientName;

namespace {

bool ConnectFailedBefore = false;
std::atomic<int> TerminateCountdownValue{60};

// One process-wide hook object per type.
template <typename T>
T &ProcessWide() {
  static T value;
  return value;
}

TTransportCandidateFactory &CandidateFactory() {
  return ProcessWide<TTransportCandidateFactory>();
}
TServerDialogRunner &DialogRunner() {
  return ProcessWide<TServerDialogRunner>();
}

void ShowBusy(const QString &text) {
  KTTools::CallHook(BusyInfo().ShowUntilVisible, QStringLiteral("BusyInfo().ShowUntilVisible"), text);
}

void HideBusy() {
  KTTools::CallHook(BusyInfo().HideInfo, QStringLiteral("BusyInfo().HideInfo"));
}

// The name without the eight characters of the server-name prefix (at most 1000 characters).
QString WithoutPrefix(const QString &name) {
  return name.mid(8, 1000);
}

// A decimal port number in 1..65535, else the default.
int ParsePort(const QString &text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : DefaultServerPort;
}

// A settings file with secrets that is not used, so that the built-in values are: the user hears which
// one and why.
void WarnUnusedSettingsFile(const QString &path, bool openToOthers) {
  KTTools::WriteWarning(
      openToOthers
          ? TranslateText(QStringLiteral("Die Datei %1 ist f(ue)r andere Benutzer zug(ae)nglich; sie wird nicht "
                                         "verwendet, es gelten die eingebauten Werte."),
                          path)
          : TranslateText(
                QStringLiteral(
                    "Die Datei %1 ist besch(ae)digt; sie wird nicht verwendet, es gelten die eingebauten Werte."),
                path));
}

QString ExceptionText(const std::exception &e) {
  if (const auto *ex = dynamic_cast<const Exception *>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

// Runs one registry step; an exception becomes a line for the debugger (the failure text, then the
// exception's text or "Unknown cause") and false.
template <typename Step>
bool RunRegistryStep(const QString &failure, Step &&step) {
  try {
    return step();
  } catch (const std::exception &e) {
    MessageTools::OutputDebugText(failure + ExceptionText(e));
  } catch (...) {
    MessageTools::OutputDebugText(failure + QStringLiteral("Unknown cause"));
  }
  return false;
}

const QString GlobalDefaultRow = QStringLiteral("[Global_Default]");
const QString GlobalOverwriteRow = QStringLiteral("[Global_Overwrite]");

bool IsSpecialRowName(const QString &name) {
  return name == GlobalDefaultRow || name == GlobalOverwriteRow;
}

}  // namespace

void SetTransportCandidateFactory(TTransportCandidateFactory factory) {
  CandidateFactory() = std::move(factory);
}

bool CreateTransportCandidates(TnxBaseDM &module, TnxBaseTransport &base,
                               std::vector<TTransportCandidate> &candidates) {
  candidates.clear();
  if (CandidateFactory()) return CandidateFactory()(module, base, candidates);
  return SecuredTransportCandidates(module, base, candidates);
}

bool SecuredTransportCandidates(TnxBaseDM &module, TnxBaseTransport &base,
                                std::vector<TTransportCandidate> &candidates) {
  // The server is asked through the transport selector which of the preferred methods it offers; the
  // candidates are tried in that order, "UU" (the base transport itself) last. The manager lives as long
  // as the candidates do.
  auto manager = std::make_shared<TuqSecuredTransportManager>();
  manager->SetOnAddDescriptor(
      [](void *, TuqSecuredTransportDescriptor &descriptor, int32_t) {
        // The Diffie-Hellman methods fetch the server's public key through the selector.
        if (IsAesTransportName(descriptor)) descriptor.FetchServerKey = true;
      },
      nullptr, 0);
  manager->Parse(kSecuredTransportPreference);
  const int timeout = module.BaseSession->Timeout();
  if (!manager->ProbeServer(&base, timeout, true, nullptr, nullptr)) return false;
  TnxBaseDM *dm = &module;
  while (TuqSecuredTransportDescriptor *descriptor = manager->Next()) {
    candidates.push_back(
        {descriptor->Name,
         [manager, descriptor, dm, timeout](TnxBaseTransport &b) -> std::unique_ptr<TnxBaseTransport> {
           if (descriptor->ServerKeyChanged) descriptor->RemotePublicKey = descriptor->ServerPublicKey;
           std::unique_ptr<TnxBaseSecuredTransport> secured;
           if (!InitSecureTransport(secured, descriptor, &b, dm->SecureCmdHandler, dm->SimpleCmdHandler,
                                    timeout))
             return nullptr;  // "UU": the session opens on the base transport
           return secured;
         }});
  }
  return true;
}

void SetServerDialogRunner(TServerDialogRunner runner) {
  DialogRunner() = std::move(runner);
}

TBusyInfoHooks &BusyInfo() {
  return ProcessWide<TBusyInfoHooks>();
}

// ---------------------------------------------------------------------------------------------------------
// Search helpers

void MergeServerEntry(const QString &hit, int kind, QStringList &names, QStringList &infos) {
  const int at = hit.indexOf(QLatin1Char('@'));
  const QString name = at < 0 ? hit : hit.left(at);
  QString address = at < 0 ? QString() : hit.mid(at + 1);
  const int second = address.indexOf(QLatin1Char('@'));
  if (second >= 0) address = address.left(second);
  int index = -1;
  for (int i = 0; i < names.size() && index < 0; ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) index = i;
  if (index < 0) {
    names << name;
    infos << QString();
    index = names.size() - 1;
  }
  while (infos.size() < names.size()) infos << QString();
  const QString marker = QStringLiteral("#%1#").arg(kind);
  if (!infos[index].contains(marker)) infos[index] += marker + address;
}

QString ReplaceIpByHostName(const QString &hit) {
  const int at = hit.indexOf(QLatin1Char('@'));
  if (at < 0) return hit;
  const QString host = KTTools::HostNameFromIP(hit.mid(at + 1, 15));
  return host.isEmpty() ? hit : hit.left(at + 1) + host;
}

void SplitServerPort(const QString &text, QString &namePart, int &port) {
  const int colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    namePart = text;
    port = DefaultServerPort;
    return;
  }
  namePart = text.left(colon);
  port = ParsePort(text.mid(colon + 1, 10));
}

// ---------------------------------------------------------------------------------------------------------
// Creation and destruction

TnxBaseDM::TnxBaseDM(TComponent *owner) : TDataModule(owner) {
  SetName(QStringLiteral("nxBaseDM"));
  OnCreate = [this](TObject *) { DataModuleCreate(); };
  OnDestroy = [this](TObject *) { DataModuleDestroy(); };
  SimpleCmdHandler = new TnxSimpleCommandHandler(this);
  SimpleCmdHandler->SetName(QStringLiteral("SimpleCmdHandler"));
  SimpleCmdHandler->SetEventLogEnabled(true);
  RemoteServer = new TnxRemoteServerEngine(this);
  RemoteServer->SetName(QStringLiteral("RemoteServer"));
  RemoteServer->SetEventLogEnabled(true);
  BaseSession = new TnxSession(this);
  BaseSession->SetName(QStringLiteral("BaseSession"));
  BaseSession->SetServerEngine(RemoteServer);
  BaseSession->SetTimeout(30000);
  BaseSession->SetPasswordRetries(0);
  BaseSession->OnStateChanged = [this](TnxSession *s) { BaseSessionStateChanged(s); };
  ClientDatabase = new TnxDatabase(this);
  ClientDatabase->SetName(QStringLiteral("ClientDatabase"));
  ClientDatabase->SetSession(BaseSession);
  WT = new TnxTable(this);
  WT->SetName(QStringLiteral("WT"));
  WT->SetDatabase(ClientDatabase);
  WT->SetSession(BaseSession);  // for callers that name an alias instead of the client database
  WT->SetTableName(QStringLiteral("<Clients>"));
  WT->AfterClose = [this](TDataSet *d) { WTAfterClose(d); };
  RemoteServerInfo = new TnxRemoteServerInfoPlugin(this);
  RemoteServerInfo->SetName(QStringLiteral("RemoteServerInfo"));
  RemoteServerInfo->SetSession(BaseSession);
  RemoteServerInfo->SetDisplayCategory(QStringLiteral("Plugins"));
  WQ = new TnxQuery(this);
  WQ->SetName(QStringLiteral("WQ"));
  WQ->SetDatabase(ClientDatabase);
  WQ->SetSession(BaseSession);
  WQ->AfterClose = [this](TDataSet *d) { WQAfterClose(d); };
  HomeTable = new TnxTable(this);
  HomeTable->SetName(QStringLiteral("HomeTable"));
  HomeTable->SetSession(BaseSession);
  HomeTable->SetAliasName(QStringLiteral("Client_Home"));
  HomeTable->SetTableName(QStringLiteral("patient_image"));
  ComputerSettingsTable = new TnxTable(this);
  ComputerSettingsTable->SetName(QStringLiteral("ComputerSettingsTable"));
  ComputerSettingsTable->SetSession(BaseSession);
  ComputerSettingsTable->SetAliasName(QStringLiteral("SYS"));
  ComputerSettingsTable->SetTableName(QStringLiteral("Zelt_Settings"));
  ComputerSettingsTable->BeforePost = [this](TDataSet *d) { SetStandardFieldsBeforePost(d); };
  MessageRelayClient = new TnxMessageRelayClient(this);
  MessageRelayClient->SetName(QStringLiteral("MessageRelayClient"));
  MessageRelayClient->SetSession(BaseSession);
  MessageRelayClient->SetPromiscuous(false);
  MessageRelayClient->SetDisplayCategory(QStringLiteral("Plugins"));
  MessageRelayClient->OnMessageReceived = [this](TnxMessageRelayClient *c, const TnxRelayMessage &m) {
    SafeCall([&] { MessageRelayClientMessageReceived(c, m); });
  };
  HeartBeatTimer = new TTimer(this);
  HeartBeatTimer->SetName(QStringLiteral("HeartBeatTimer"));
  HeartBeatTimer->SetEnabled(false);
  HeartBeatTimer->SetInterval(20000);
  HeartBeatTimer->OnTimer = [this](TObject *) { HeartBeatTimerTimer(); };
  HeartBeatQuery = new TnxQuery(this);
  HeartBeatQuery->SetName(QStringLiteral("HeartBeatQuery"));
  HeartBeatQuery->SetSession(BaseSession);
  HeartBeatQuery->SetAliasName(QStringLiteral("SYS"));
  HeartBeatQuery->SQL() = QStringList{QStringLiteral("CREATE TABLE #HeartBeatQuery (Dummy INT);"),
                                      QStringLiteral("DROP TABLE #HeartBeatQuery;")};
  SecureCmdHandler = new TnxSecuredCommandHandler(this);
  SecureCmdHandler->SetName(QStringLiteral("SecureCmdHandler"));
  TerminateTimer = new TTimer(this);
  TerminateTimer->SetName(QStringLiteral("TerminateTimer"));
  TerminateTimer->SetEnabled(false);
  TerminateTimer->OnTimer = [this](TObject *) { TerminateTimerTimer(); };
  AfterConstruction();
}

TnxBaseDM::~TnxBaseDM() {
  // OnDestroy runs here, while the module is whole; nothing leaves a destructor.
  try {
    BeforeDestruction();
  } catch (...) {
  }
  if (nxBaseDM == this) nxBaseDM = nullptr;
}

void TnxBaseDM::DataModuleCreate() {
  WinsockTransportUQ = std::make_unique<TuqWinsockTransportWithOverride>();
  WinsockTransportUQ->SetName(QStringLiteral("WinsockTransportUQ"));
  WinsockTransportUQ->SetWatchdogInterval(100000);
  PipeTransportUQ = std::make_unique<TuqNamedPipeTransportWithOverride>();
  PipeTransportUQ->SetName(QStringLiteral("PipeTransportUQ"));
  for (TnxBaseTransport *t : {static_cast<TnxBaseTransport *>(WinsockTransportUQ.get()),
                              static_cast<TnxBaseTransport *>(PipeTransportUQ.get())}) {
    t->SetCallbackThreadCount(1);
    t->SetCommandHandler(SimpleCmdHandler);
    t->SetHeartbeatThreadPriority(4);
    t->SetEventLogEnabled(true);
    t->OnConnectionLost = [this](TnxBaseTransport *transport, uint32_t id) { ConnectionLost(transport, id); };
  }
  SecuredTransport.reset();
  FConnectedServerName.clear();
  ProfileSuffix.clear();

  FormMessaging = new TFormMessaging();
  FormMessaging->OnTerminate = [this](QObject *sender) { OwnOnTerminate(sender); };

  FOtherSettings = std::make_unique<TMemIniFile>(QString());
  ConnectState = 0;
  FConnectionLost.store(false);
  ServerMessageClientId = QUuid();
  AnswerList.clear();

  // The session's account: a secret setting with the product's account as default.
  QString user, password;
  const bool secretsRead =
      ReadSecretSetting(QStringLiteral("SessionUserName"), QStringLiteral("ZeltClient"), &user);
  const bool secretsOpenToOthers = !secretsRead && GetLastError() == ERROR_ACCESS_DENIED;
  ReadSecretSetting(QStringLiteral("SessionPassword"), QStringLiteral("Bramlind3"), &password);
  BaseSession->SetUserName(user);
  BaseSession->SetPassword(password);

  if (Application) {
    FSavedExceptionHandler = Application->OnException;
    Application->OnException = [this](TObject *sender, Exception &e) {
      ApplicationEventException(sender, e);
    };
    FExceptionHandlerInstalled = true;
  }

  if (IsDebuggerPresent()) {
    WinsockTransportUQ->SetHeartbeatInterval(0);
    PipeTransportUQ->SetHeartbeatInterval(0);
  }
  SetTransportPorts(DefaultServerPort);
  LoadTimings();

  KTTools::DeleteFileForced(KTTools::GetExeFolder() + QStringLiteral("XU.exe"));
  KTTools::ForceLocalTempPath();

  // Settings files with secrets that are not used (the built-in values are): said now that the protocol
  // file has its folder.
  if (!secretsRead) WarnUnusedSettingsFile(SecretSettingsPath(), secretsOpenToOthers);
  SecuredSecrets();
  if (const TuqSecuredSecretsProblem problem = SecuredSecretsProblem(); !problem.Path.isEmpty())
    WarnUnusedSettingsFile(problem.Path, problem.OpenToOthers);
}

void TnxBaseDM::LoadTimings() {
  std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini) {
    const QString s = QStringLiteral("Connection");
    auto readPositive = [&](const char *key, int fallback) {
      const int value = ini->ReadInteger(s, QString::fromLatin1(key), fallback);
      return value > 0 ? value : fallback;
    };
    Timings.HeartBeatInterval = readPositive("HeartBeatInterval", Timings.HeartBeatInterval);
    Timings.SearchTimeout = readPositive("SearchTimeout", Timings.SearchTimeout);
    Timings.FirstServerTimeout = readPositive("FirstServerTimeout", Timings.FirstServerTimeout);
    Timings.DiscoveryAddress =
        ini->ReadString(s, QStringLiteral("DiscoveryAddress"), Timings.DiscoveryAddress);
    const int discoveryPort = ini->ReadInteger(s, QStringLiteral("DiscoveryPort"), Timings.DiscoveryPort);
    if (discoveryPort >= 1 && discoveryPort <= 65535) Timings.DiscoveryPort = discoveryPort;
    Timings.PipeFolder = ini->ReadString(s, QStringLiteral("PipeFolder"), Timings.PipeFolder);
  }
  ApplyTimings();
}

void TnxBaseDM::ApplyTimings() {
  HeartBeatTimer->SetInterval(Timings.HeartBeatInterval);
  WinsockTransportUQ->SetBroadcastAddress(Timings.DiscoveryAddress);
  WinsockTransportUQ->SetDiscoveryPort(Timings.DiscoveryPort);
  if (!Timings.PipeFolder.isEmpty()) PipeTransportUQ->SetSocketFolder(Timings.PipeFolder);
}

void TnxBaseDM::DataModuleDestroy() {
  if (FExceptionHandlerInstalled && Application) Application->OnException = FSavedExceptionHandler;
  FExceptionHandlerInstalled = false;
  Logout();
  HeartBeatTimer->SetEnabled(false);
  TerminateTimer->SetEnabled(false);
  RemoteServer->SetTransport(nullptr);
  SecuredTransport.reset();
  if (OtherSettingsIni == FOtherSettings.get()) OtherSettingsIni = nullptr;
  FOtherSettings.reset();
  AnswerList.clear();
  if (FormMessaging) {
    FormMessaging->DetachRelayClient();
    delete FormMessaging;
    FormMessaging = nullptr;
  }
  WinsockTransportUQ.reset();
  PipeTransportUQ.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Session

QString TnxBaseDM::TransportServerName(TnxBaseTransport *transport) {
  return transport ? transport->ServerNameRuntime() : QString();
}

TnxBaseTransport *TnxBaseDM::ConnectedBaseTransport() const {
  TnxBaseTransport *transport = RemoteServer->Transport();
  if (auto *secured = qobject_cast<TnxBaseSecuredTransport *>(transport)) return secured->Transport();
  return transport;
}

QString TnxBaseDM::ConnectedServerName() const {
  return TransportServerName(ConnectedBaseTransport());
}

bool TnxBaseDM::ConnectTransport(TnxBaseTransport *transport) {
  if (!transport) return false;
  const QString serverName = TransportServerName(transport);
  ShowBusy(TranslateText(QStringLiteral("Verbindung zum Server %1 aufbauen..."), WithoutPrefix(serverName)));
  try {
    transport->Open();
    RemoteServer->SetTransport(transport);
    BaseSession->SetEnabled(true);
    BaseSession->SetPasswordRetries(0);
    BaseSession->Open();
  } catch (const std::exception &e) {
    try {
      BaseSession->Close();
    } catch (...) {
    }
    transport->Close();
    BaseSession->SetEnabled(false);
    // The first failure of the process shows no box, but its cause is kept and written down.
    ReportConnectFailure(serverName, transport, ExceptionText(e), ConnectFailedBefore);
    ConnectFailedBefore = true;
  }
  return transport->State() == nxsStarted && BaseSession->State() == nxsStarted;
}

bool TnxBaseDM::ConnectFirstServer(TnxBaseTransport *transport, int timeout, const QString &preferredName) {
  QStringList names;
  try {
    transport->GetServerNames(names, timeout);
  } catch (const std::exception &) {
    names.clear();
  }
  if (names.isEmpty()) return false;
  if (!preferredName.isEmpty()) {
    for (QString &name : names) name = name.toUpper();
    const QString wanted = ServerNamePrefix + preferredName.toUpper();
    int found = -1;
    for (int i = 0; i < names.size() && found < 0; ++i)
      if (names[i] == wanted || names[i].startsWith(wanted + QLatin1Char('@'))) found = i;
    if (found > 0) names.swapItemsAt(0, found);
  }
  bool started = false;
  for (const QString &name : names) {
    if (!name.startsWith(ServerNamePrefix, Qt::CaseInsensitive)) continue;
    transport->SetServerNameRuntime(name);
    if (ConnectTransport(transport)) {
      started = true;
      break;
    }
  }
  HideBusy();
  return started && transport->State() == nxsStarted;
}

bool TnxBaseDM::IsConnected() const {
  if (FConnectionLost.load()) return false;
  if (!BaseSession->Enabled()) return false;
  return BaseSession->State() == nxsStarted;
}

void TnxBaseDM::CloseTransports() {
  auto quietly = [](const std::function<void()> &step) {
    try {
      step();
    } catch (...) {
    }
  };
  quietly([this] { BaseSession->SetEnabled(false); });
  quietly([this] { BaseSession->Close(); });
  quietly([this] { RemoteServer->Close(); });
  quietly([this] {
    if (SecuredTransport) SecuredTransport->Close();
  });
  quietly([this] { WinsockTransportUQ->Close(); });
  quietly([this] { PipeTransportUQ->Close(); });
}

void TnxBaseDM::Logout() {
  // Saving and the history line may fail with the server gone; the session is closed in any case.
  try {
    SaveOtherSettings();
  } catch (const std::exception &e) {
    KTTools::WriteProtocol(QStringLiteral("Logout: saving the other settings failed: ") + ExceptionText(e));
  }
  if (ProfileSuffix.isEmpty()) OtherSettingsIni = nullptr;
  try {
    AddHistoryLine(QStringLiteral(">> %1: Logout ") + KTTools::GetExeBaseName());
  } catch (const std::exception &) {
  }
  CloseTransports();
  FConnectedServerName.clear();
  HandleConnectionLost();
}

void TnxBaseDM::OwnOnTerminate(QObject *) {
  Logout();
}

void TnxBaseDM::BaseSessionStateChanged(TnxSession *session) {
  QVCF::SessionEventHandler().AddDatabasePasswords(session);
  FSessionId.store(BaseSession->State() == nxsStarted ? BaseSession->SessionId() : 0);
  if (BaseSession->State() == nxsStarted) {
    RemoteServerInfo->Open();
    if (FormMessaging) FormMessaging->AttachRelayClient(MessageRelayClient, BaseSession);
    GetServerMessageClientId(ServerMessageClientId);
    bool ok = false;
    HomeClientNo = ReadInfoValue("HomeClient").trimmed().toInt(&ok);
    if (!ok) HomeClientNo = 0;
    HomeClientName = HomeClientNo == 0 ? TranslateText(QStringLiteral("%B - Meine Praxis"))
                                       : ReadInfoValue("HomeClientName");
    ChangeClient(HomeClientNo, false);
    if (!IsDebuggerPresent()) {
      HeartBeatQuery->SetTag(0);
      HeartBeatTimer->SetEnabled(true);
    }
    return;
  }
  HomeClientNo = 0;
  HomeClientName.clear();
  ServerMessageClientId = QUuid();
  if (BaseSession->State() == nxsStopped || BaseSession->State() == nxsInactive) {
    if (FormMessaging) FormMessaging->DetachRelayClient();
    HeartBeatTimer->SetEnabled(false);
  }
}

QString TnxBaseDM::GetUserText() const {
  QString text = FormMessaging ? FormMessaging->UserText : QString();
  if (text.isEmpty()) text = KTTools::GetUserAndWorkstation();
  return text;
}

void TnxBaseDM::WTAfterClose(TDataSet *) {
  WT->SetDatabase(ClientDatabase);
  WT->SetFilter(QString());
  WT->SetIndexName(QString());
  WT->SetIndexFieldNames(QString());
  WT->SetFiltered(false);
}

void TnxBaseDM::WQAfterClose(TDataSet *) {
  WQ->SetAliasName(QString());
  WQ->SetDatabase(ClientDatabase);
  WQ->SetFilter(QString());
  WQ->SetFiltered(false);
  WQ->SetRequestLive(false);
  WQ->SQL().clear();
}

// ---------------------------------------------------------------------------------------------------------
// Server information and client aliases

QString TnxBaseDM::ReadInfoValue(const QByteArray &caption) {
  KTTools::TScopedPointer<TnxQuery> query(new TnxQuery());
  query->SetSession(BaseSession);
  query->SetAliasName(QStringLiteral("Sys"));
  query->SQL() = QStringList{QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = '") +
                             QString::fromLatin1(caption.toUpper()) + QStringLiteral("'")};
  query->Open();
  return query->IsEmpty() ? QString() : query->FieldByName(QStringLiteral("Value"))->AsString();
}

QString TnxBaseDM::GetClientNameByID(int clientNo) {
  KTTools::TScopedPointer<TnxQuery> query(new TnxQuery());
  query->SetName(QStringLiteral("GetClientNameByID_LQ"));
  query->SetSession(BaseSession);
  query->SetAliasName(QStringLiteral("Sys"));
  query->SQL() = QStringList{QStringLiteral("SELECT Client_Name FROM \"###Client\" WHERE Client_No = ") +
                             QString::number(clientNo)};
  query->Open();
  const QString name =
      query->IsEmpty() ? QString() : query->FieldByName(QStringLiteral("Client_Name"))->AsString();
  query->Close();
  return name;
}

QString TnxBaseDM::GetClientAlias(int clientNo) const {
  return clientNo == HomeClientNo ? QStringLiteral("Client_Home") : QStringLiteral("Client%1").arg(clientNo);
}

bool TnxBaseDM::ChangeClient(int clientNo, bool silent) {
  if (!IsConnected()) return false;
  const QString alias = GetClientAlias(clientNo);
  QStringList aliases;
  BaseSession->GetAliasNames(aliases);
  if (!aliases.contains(alias, Qt::CaseInsensitive)) {
    if (!silent)
      ReportUnexpectedError(QStringLiteral("Client '") + alias + QStringLiteral("' not found."),
                            QStringLiteral("TnxBaseDM::ChangeClient"));
    return false;
  }
  ClientDatabase->Close();
  CurrentClientNo = clientNo;
  CurrentClientAlias = alias;
  CurrentClientName = GetClientNameByID(clientNo);
  ClientDatabase->SetAliasName(alias);
  ClientDatabase->Open();
  return true;
}

TDateTime TnxBaseDM::GetServerTime() {
  if (RemoteServerInfo->State() == nxsStarted) return RemoteServerInfo->GetServerDateTime();
  ReportUnexpectedError(QStringLiteral("RemoteServerInfo->State != nxsStarted"),
                        QStringLiteral("TnxBaseDM::GetServerTime"));
  return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Relay

void TnxBaseDM::GetServerMessageClientId(QUuid &id) {
  id = QUuid();
  if (!FormMessaging || FormMessaging->RefreshRecipients() < 0) return;
  for (int i = 0; i < FormMessaging->RecipientDescriptions.size(); ++i) {
    if (FormMessaging->RecipientDescriptions[i].toUpper().contains(QStringLiteral("*ADMIN* "))) {
      id = QUuid::fromString(FormMessaging->RecipientIds.value(i));
      return;
    }
  }
  ReportUnexpectedError(QStringLiteral("ServerMessageClientId not found in List:\n\n") +
                            FormMessaging->RecipientDescriptions.join(QLatin1Char('\n')) +
                            QStringLiteral("\n"),
                        QStringLiteral("TnxBaseDM::GetServerMessageClientId"));
}

bool TnxBaseDM::SendServerMessage(const QString &text, int code) {
  if (!IsConnected() || ServerMessageClientId.isNull() || !FormMessaging) return false;
  const QString message =
      (code < 0 ? QStringLiteral("-") : QString::number(code)) + QStringLiteral("@") + text;
  FormMessaging->SendRelayMessage(message, 4, ServerMessageClientId);
  return true;
}

void TnxBaseDM::MessageRelayClientMessageReceived(TnxMessageRelayClient *, const TnxRelayMessage &message) {
  const int kind = message.Data.isEmpty() ? -1 : static_cast<uint8_t>(message.Data.at(0));
  if (kind == 5) {
    const int at = message.Text.indexOf(QLatin1Char('@'));
    const QString code = at < 0 ? message.Text : message.Text.left(at);
    for (QString &entry : AnswerList) {
      if (entry.startsWith(code)) {
        entry = message.Text;
        break;
      }
    }
    return;
  }
  if (kind == 6) {
    if (!OnServerRecord) return;
    const QStringList lines = message.Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QStringList record = lines;
    if (!record.isEmpty() && record.last().isEmpty() && message.Text.endsWith(QLatin1Char('\n')))
      record.removeLast();
    if (record.size() != 4) return;
    bool ok = false;
    int code = record[0].trimmed().toInt(&ok);
    if (!ok) code = -1;
    if (code >= 0) OnServerRecord(code, record[1], record[2], record[3]);
    return;
  }
  ReportUnexpectedError(QStringLiteral("Bad MsgID: ") + QString::number(kind),
                        QStringLiteral("TnxBaseDM::MessageRelayClientMessageReceived"));
}

// ---------------------------------------------------------------------------------------------------------
// Server search

bool TnxBaseDM::SearchServers(TnxBaseTransport *transport, QStringList &output, int timeout) {
  output.clear();
  QStringList scratch;
  try {
    if (transport) transport->GetServerNames(scratch, timeout);
  } catch (const std::exception &e) {
    QString text = ExceptionText(e);
    if (transport) text = transport->Name() + QStringLiteral(": ") + text;
    MessageTools::ShowMessageBox(16, QStringLiteral("Search for server failed.\r\n\r\n") + text);
  }
  for (const QString &entry : scratch)
    if (KTTools::StringStartsWith(entry, ServerNamePrefix, false)) output << entry.mid(8);
  return !output.isEmpty();
}

bool TnxBaseDM::ProbeLocalServer(int port) {
  try {
    KTTools::TScopedPointer<TnxWinsockTransport> probe(new TnxWinsockTransport());
    probe->SetServerNameRuntime(QStringLiteral("127.0.0.1"));
    probe->SetPort(port);
    probe->SetConnectTimeout(Timings.SearchTimeout);
    probe->Open();
    QStringList stats;
    probe->GetStatsValues(stats);
    probe->Close();
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

int TnxBaseDM::CollectServers(QStringList &names, QStringList &infos) {
  names.clear();
  infos.clear();
  QString localName;
  if (ProbeLocalServer(WinsockTransportUQ->Port())) {
    localName = QStringLiteral("[") + KTTools::GetComputerNameText() + QStringLiteral("]");
    MergeServerEntry(localName + QStringLiteral("@LocalHost"), 1, names, infos);
  }
  QStringList hits;
  SearchServers(WinsockTransportUQ.get(), hits, Timings.SearchTimeout);
  for (const QString &hit : hits) MergeServerEntry(ReplaceIpByHostName(hit), 1, names, infos);
  SearchServers(PipeTransportUQ.get(), hits, Timings.SearchTimeout);
  for (const QString &hit : hits) MergeServerEntry(hit, 2, names, infos);
  if (!localName.isEmpty() && names.size() > 1) {
    for (int i = 1; i < names.size(); ++i)
      if (names[i].startsWith(localName, Qt::CaseInsensitive)) names[0] = names[i];
  }
  return names.size();
}

// ---------------------------------------------------------------------------------------------------------
// Connect loop

void TnxBaseDM::SetTransportPorts(int port) {
  WinsockTransportUQ->SetPort(port);
  PipeTransportUQ->SetPort(port);
}

bool TnxBaseDM::Connect(bool forceDialog, bool checkServerVersion) {
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ShowConnectDialog =
        ini && ini->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), false);
    UseIPAddress =
        ini && ini->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectIPUseIP"), false);
  }
  ConnectFromCommandLine = false;
  FConnectionLost.store(false);
  ServerDisplayName.clear();
  bool connected = false;
  bool firstPass = true;

  bool modeGiven = false;
  if (KTTools::HasCommandLineSwitch(QStringLiteral("-ConnectMode"))) {
    // A value that is no number counts as not given.
    bool ok = false;
    const int mode = KTTools::GetCommandLineValue(QStringLiteral("-ConnectMode"), true).trimmed().toInt(&ok);
    if (ok) {
      modeGiven = true;
      ConnectMode = mode;
      const QString name = KTTools::GetCommandLineValue(QStringLiteral("-ConnectSName"), true);
      if (mode == 1) TcpServerName = name;
      if (mode == 2) PipeServerName = name;
      ConnectFromCommandLine = true;
    }
  }
  if (!modeGiven) {
    int mode = ConnectMode;
    QString name;
    if (LoadConnectionFromRegistry(mode, name)) {
      ConnectMode = mode;
      if (mode == 1) TcpServerName = name;
      if (mode == 2) PipeServerName = name;
    }
  }
  BaseSession->SetPasswordRetries(0);

  while (!connected) {
    const bool ctrlHeld = GenericTools::IsCtrlDown();
    if (!firstPass || forceDialog || ctrlHeld || (!ConnectFromCommandLine && ShowConnectDialog)) {
      // Cancelling the dialog ended the program: a caller that tries again gets no dialog a second time.
      if (Application && Application->Terminated()) return false;
      if (!ShowServerConfigDialog(true, true)) {
        if (FormMessaging) FormMessaging->Terminate();
        return false;
      }
    }
    ConnectFromCommandLine = false;
    firstPass = false;
    switch (ConnectMode) {
      case 0:
        connected = ConnectBySearch();
        break;
      case 1:
        connected = ConnectByTcpName();
        break;
      case 2:
        connected = ConnectByPipeName();
        break;
      default:
        break;
    }
    HideBusy();
    if (connected && checkServerVersion && !CheckServerVersion()) {
      Logout();
      connected = false;
      FConnectionLost.store(false);
    }
  }
  if (!LoadOtherSettings()) AddHistoryLine(QStringLiteral("Error loading other settings"));
  AddHistoryLine(QStringLiteral("<< %1: Login ") + KTTools::GetExeBaseName());
  return FinishConnect();
}

bool TnxBaseDM::FinishConnect() {
  LastConnectError.clear();
  LastConnectErrorShown = false;
  if (AfterLoginCheck && !AfterLoginCheck()) return false;
  if (AfterLogin) AfterLogin();
  FConnectedServerName = WithoutPrefix(TransportServerName(RemoteServer->Transport()));
  ServerDisplayName = FConnectedServerName;
  KTTools::CallHook(BusyInfo().ShowForTicks, QStringLiteral("BusyInfo().ShowForTicks"),
                    TranslateText(QStringLiteral("Verbunden mit Server: %1"), ServerDisplayName), 4);
  return true;
}

bool TnxBaseDM::ConnectWithDialog() {
  ReconnectMode = true;
  ConnectState = 2;
  return Connect(true, true);
}

bool TnxBaseDM::ConnectToTcpServer(int port, const QString &serverName) {
  ConnectMode = 1;
  // A server text that names its port already ("host:16400") keeps it.
  static const QRegularExpression typedPort(QStringLiteral(":\\s*\\d{1,5}\\s*$"));
  TcpServerName = typedPort.match(serverName).hasMatch()
                      ? serverName
                      : serverName + QStringLiteral(":") + QString::number(port);
  FLastShownConnectError.clear();
  bool connected = ConnectByTcpName();
  if (connected) {
    try {
      BaseSession->SetEnabled(true);
      BaseSession->Open();
    } catch (const std::exception &e) {
      // Written down and kept without a box: when the fallback below fails as well, the run says why.
      TnxBaseTransport *transport = WinsockTransportUQ.get();
      ReportConnectFailure(TransportServerName(transport), transport, ExceptionText(e), false);
      Logout();
      connected = false;
    }
  }
  if (!connected) {
    // The fallback may try the same server again at once: its failure is not shown a second time.
    FQuietRepeat = true;
    const bool result = Connect(false, true);
    FQuietRepeat = false;
    return result;
  }
  return FinishConnect();
}

bool TnxBaseDM::ShowServerConfigDialog(bool useConnectState, bool reconnectAfter) {
  // After the dialog, every failure is news again.
  FQuietRepeat = false;
  if (!DialogRunner()) {
    KTTools::ReportUnboundHook(QStringLiteral("SetServerDialogRunner"));
    return false;
  }
  const int result = DialogRunner()(*this, reconnectAfter, useConnectState ? ConnectState : -1);
  ConnectState = 1;
  if (result != 1) return false;
  if (useConnectState) return true;
  if (!IsConnected() && reconnectAfter) Connect(true, true);
  return true;
}

bool TnxBaseDM::ConnectBySearch() {
  ShowBusy(TranslateText(QStringLiteral("Server suchen<+>...")));
  QStringList names, infos;
  CollectServers(names, infos);
  if (names.size() > 1) {
    ConnectState = 2;
    FoundServerNames = names.join(QStringLiteral("\r\n"));
    FoundServerInfos = infos.join(QStringLiteral("\r\n"));
    return false;
  }
  if (ConnectFirstServer(WinsockTransportUQ.get(), Timings.FirstServerTimeout, QString())) return true;
  return ConnectFirstServer(PipeTransportUQ.get(), Timings.FirstServerTimeout, QString());
}

bool TnxBaseDM::ConnectByName(TnxBaseTransport *transport, QString serverText) {
  QString namePart;
  int port = DefaultServerPort;
  SplitServerPort(serverText, namePart, port);
  transport->SetPort(port);
  if (!namePart.startsWith(ServerNamePrefix)) namePart = ServerNamePrefix + namePart;
  // A TCP/IP server text without "@host" names the host itself.
  if (transport == WinsockTransportUQ.get() && !namePart.contains(QLatin1Char('@')))
    namePart += QStringLiteral("@") + namePart.mid(ServerNamePrefix.size());
  transport->SetServerNameRuntime(namePart);
  return ConnectSecured(transport);
}

bool TnxBaseDM::ConnectByTcpName() {
  if (TcpServerName.isEmpty()) return false;
  if (UseIPAddress) TcpServerName = ResolveServerAddress(TcpServerName);
  return ConnectByName(WinsockTransportUQ.get(), TcpServerName);
}

bool TnxBaseDM::ConnectByPipeName() {
  return ConnectByName(PipeTransportUQ.get(), PipeServerName);
}

QString TnxBaseDM::ResolveServerAddress(const QString &text) {
  const int at = text.indexOf(QLatin1Char('@'));
  const QString prefix = at < 0 ? QString() : text.left(at + 1);
  const int colon = text.indexOf(QLatin1Char(':'));
  const QString suffix = colon < 0 ? QString() : text.mid(colon, 1000);
  const int hostEnd = colon < 0 ? text.size() : colon;
  const QString host = text.mid(prefix.size(), std::max(0, hostEnd - int(prefix.size())));
  const QString ip = KTTools::IPFromHostName(host);
  return ip.isEmpty() ? text : prefix + ip + suffix;
}

bool TnxBaseDM::ConnectSecured(TnxBaseTransport *baseTransport) {
  const QString serverName = TransportServerName(baseTransport);
  ShowBusy(TranslateText(QStringLiteral("Verbindung zum Server %1 aufbauen..."), WithoutPrefix(serverName)));
  std::vector<TTransportCandidate> candidates;
  bool negotiated = false;
  QString cause;
  try {
    negotiated = CreateTransportCandidates(*this, *baseTransport, candidates);
  } catch (const std::exception &e) {
    negotiated = false;
    cause = ExceptionText(e);
  }
  if (!negotiated) {
    ReportConnectFailure(serverName, baseTransport, cause, true);
    return false;
  }
  for (TTransportCandidate &candidate : candidates) {
    TnxBaseTransport *transport = baseTransport;
    if (candidate.Create) {
      RemoteServer->SetTransport(nullptr);
      SecuredTransport = candidate.Create(*baseTransport);
      if (SecuredTransport) transport = SecuredTransport.get();
    }
    if (ConnectTransport(transport)) return true;
  }
  return false;
}

void TnxBaseDM::ReportConnectFailure(const QString &serverName, TnxBaseTransport *transport,
                                     const QString &cause, bool showBox) {
  // Where the try went (host and port, or the local socket) and why it failed, in the user's words where
  // the system names the reason.
  const TnxConnectFailure failure = transport ? transport->LastConnectFailure() : TnxConnectFailure();
  QString reason;
  switch (failure.Kind) {
    case TnxConnectFailure::TKind::Refused:
      reason = TranslateText(QStringLiteral("Verbindung abgelehnt"));
      break;
    case TnxConnectFailure::TKind::UnknownHost:
      reason = TranslateText(QStringLiteral("Unbekannte Adresse"));
      break;
    case TnxConnectFailure::TKind::TimedOut:
      reason = TranslateText(QStringLiteral("Zeit(ue)berschreitung"));
      break;
    case TnxConnectFailure::TKind::Other:
      reason = failure.SystemText;
      break;
    case TnxConnectFailure::TKind::None:
      reason = !cause.isEmpty() ? cause : transport ? transport->LastErrorText() : QString();
      break;
  }
  QString text = TranslateText(QStringLiteral("Zum Server '%1' kann nicht verbunden werden."), serverName);
  if (!failure.Address.isEmpty())
    text += QStringLiteral("\n\n") +
            (failure.Port > 0 ? TranslateText(QStringLiteral("Adresse %1, Port %2: %3"), failure.Address,
                                              QString::number(failure.Port), reason)
                              : TranslateText(QStringLiteral("Adresse %1: %2"), failure.Address, reason));
  else if (!reason.isEmpty())
    text += QStringLiteral("\n\n") + reason;
  KTTools::WriteProtocol(text);
  LastConnectError = text;
  LastConnectErrorShown = false;
  if (!showBox) return;
  if (!(FQuietRepeat && text == FLastShownConnectError)) MessageTools::ShowMessageBox(16, text);
  FLastShownConnectError = text;
  LastConnectErrorShown = true;
}

// ---------------------------------------------------------------------------------------------------------
// Connection loss, heartbeat and terminate countdown

bool TnxBaseDM::IsRemote() const {
  return IsRemoteSessionTest ? IsRemoteSessionTest() : KTTools::IsRemoteSession();
}

void TnxBaseDM::HandleConnectionLost() {
  if (ProfileSuffix.isEmpty() && OtherSettingsIni == FOtherSettings.get()) OtherSettingsIni = nullptr;
  FConnectionLost.store(true);
  if (OnConnectionLostHook) OnConnectionLostHook();
}

void TnxBaseDM::ConnectionLost(TnxBaseTransport *, uint32_t sessionId) {
  // Called on a transport thread: the flag is set at once, everything else runs on the UI thread. A
  // connection that is not the session's (a try that failed before it, whose loss is told late) changes
  // nothing, nor does a loss told after the session was replaced.
  if (sessionId == 0 || sessionId != FSessionId.load()) return;
  FConnectionLost.store(true);
  QMetaObject::invokeMethod(
      this,
      [this, sessionId] {
        if (sessionId == FSessionId.load()) HandleConnectionLost();
      },
      Qt::QueuedConnection);
}

void TnxBaseDM::ApplicationEventException(TObject *sender, Exception &e) {
  if (!e.Message().contains(QStringLiteral("11276"))) {
    if (FSavedExceptionHandler) FSavedExceptionHandler(sender, e);
    return;
  }
  const QString line = QStringLiteral("Connection to `") + FConnectedServerName + QStringLiteral("` lost");
  KTTools::WriteProtocol(line);
  ReportEventLogEntry(KTTools::GetExeBaseName(), line, true);
  HeartBeatTimer->SetEnabled(false);
  HandleConnectionLost();
  RemoteServer->Close();
  WinsockTransportUQ->Close();
  PipeTransportUQ->Close();
  const QString text = TranslateText(
      QStringLiteral("Die Verbindung zum Datenbankserver wurde unterbrochen.\nDie aktuellen (AE)nderungen "
                     "k(oe)nnen nicht gesichert werden."));
  if (IsRemote()) {
    TerminateTimer->SetEnabled(true);
    MessageTools::ShowMessageBox(16, text);
    ExitProcessNow(-1);
    return;
  }
  if (MessageTools::ShowMessageBox(20, text + QStringLiteral("\r\n\r\n") +
                                           TranslateText(QStringLiteral("%A beenden")) +
                                           QStringLiteral("?")) == MessageTools::IDYES)
    ExitProcessNow(-1);
}

void TnxBaseDM::HeartBeatTimerTimer() {
  try {
    HeartBeatQuery->ExecSQL();
    HeartBeatQuery->SetTag(0);
  } catch (Exception &e) {
    if (HeartBeatQuery->Tag() != 0) {
      HeartBeatTimer->SetEnabled(false);
      ApplicationEventException(HeartBeatTimer, e);
    }
    HeartBeatQuery->SetTag(1);
  }
}

void TnxBaseDM::TerminateTimerTimer() {
  const int value = TerminateCountdownValue.fetch_sub(1);
  if (value == 0) ExitProcessNow(-1);
}

int TnxBaseDM::TerminateCountdown() {
  return TerminateCountdownValue.load();
}

// ---------------------------------------------------------------------------------------------------------
// Server version

bool TnxBaseDM::CheckServerVersion() {
  const QString text = ReadInfoValue("ServerVersion").trimmed();
  bool ok = false;
  const int version = text.toInt(&ok);
  if (text.isEmpty() || !ok || version < 0) {
    ReportUnexpectedError(QStringLiteral("ServerVersion not found in ###Info"),
                          QStringLiteral("TnxBaseDM::CheckServerVersion"));
    return false;
  }
  const QString name = WithoutPrefix(ConnectedServerName());
  if (version == 1) return true;
  if (version < 1) {
    MessageTools::ShowMessageBox(
        16, TranslateText(
                QStringLiteral("Der %A Datenbankserver ist nicht mehr aktuell.\nBitte aktualisieren Sie "
                               "die Server-Installation.\n\nZum Server\n\t'%1'\nkann deshalb nicht "
                               "verbunden werden."),
                name));
    return false;
  }
  MessageTools::ShowMessageBox(
      16,
      TranslateText(QStringLiteral("Ihre %A - Installation ist nicht mehr aktuell.\nBitte aktualisieren Sie "
                                   "%A.\n\nZum Server\n\t'%1'\nkann deshalb nicht verbunden werden."),
                    name));
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// Per-computer settings

bool TnxBaseDM::LocateComputerSettingsRow(const QString &name) {
  const QString key = IsSpecialRowName(name) ? name : name.toUpper();
  ComputerSettingsTable->Close();
  ComputerSettingsTable->Open();
  ComputerSettingsTable->First();
  return ComputerSettingsTable->Locate(QStringLiteral("computer_name"), key, 0);
}

bool TnxBaseDM::OpenComputerSettings(bool withFallbacks, const QString &name) {
  QString key = name.isEmpty() ? GetUserText() : name;
  if (!IsSpecialRowName(key)) key = key.toUpper();
  try {
    if (LocateComputerSettingsRow(key)) return true;
    if (withFallbacks) {
      if (LocateComputerSettingsRow(QStringLiteral("[") + KTTools::GetWorkstationName() +
                                    QStringLiteral("]")))
        return true;
      if (LocateComputerSettingsRow(GlobalDefaultRow)) return true;
    }
    LocateComputerSettingsRow(key);
    ComputerSettingsTable->Append();
    ComputerSettingsTable->FieldByName(QStringLiteral("computer_name"))->SetAsString(key);
    ComputerSettingsTable->Post();
    return true;
  } catch (const std::exception &e) {
    try {
      if (ComputerSettingsTable->State() == dsInsert || ComputerSettingsTable->State() == dsEdit)
        ComputerSettingsTable->Cancel();
    } catch (...) {
    }
    MessageTools::ShowMessageBox(16, QStringLiteral("OpenComputerSettings failed for: ") + key +
                                         QStringLiteral("\r\n\r\n") + ExceptionText(e));
    return false;
  }
}

namespace {

// Repairs a settings text damaged by a known fault of older versions: overlong values and values holding
// a marker sequence lose their value, lines without "=" become empty.
void RepairSettingsLines(QStringList &lines) {
  static const QString marker = QString::fromUtf16(u"\u00BD\u0045\u0081\u0045");
  for (QString &line : lines) {
    if (line.size() <= 65535 && !line.contains(marker)) continue;
    const int eq = line.indexOf(QLatin1Char('='));
    line = eq < 0 ? QString() : line.left(eq + 1);
  }
}

void SetIniLines(TMemIniFile &ini, const QStringList &lines) {
  TStringList list;
  list.AddStrings(lines);
  ini.SetStrings(list);
}

}  // namespace

bool TnxBaseDM::LoadOtherSettings() {
  if (!ProfileSuffix.isEmpty()) return true;
  if (!OpenComputerSettings(true, QString())) {
    ReportUnexpectedError(QStringLiteral("OpenComputerSettings failed"),
                          QStringLiteral("TnxBaseDM::LoadOtherSettings"));
    return false;
  }
  QStringList lines;
  try {
    TStringList list;
    list.SetText(ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->AsString());
    lines = list.ToStringList();
  } catch (const std::exception &e) {
    ReportUnexpectedError(QStringLiteral("Error reading field other_settings.\n") + ExceptionText(e),
                          QStringLiteral("TnxBaseDM::LoadOtherSettings"));
    return false;
  }
  ComputerSettingsTable->Close();
  SetIniLines(*FOtherSettings, lines);
  if (FOtherSettings->ReadInteger(QStringLiteral("Application"), QStringLiteral("FixJpIniBug"), 0) != 0) {
    FOtherSettings->Clear();
    RepairSettingsLines(lines);
    SetIniLines(*FOtherSettings, lines);
  }
  if (LocateComputerSettingsRow(GlobalOverwriteRow)) {
    TStringList list;
    list.SetText(ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->AsString());
    ComputerSettingsTable->Close();
    TMemIniFile overwrite{QString()};
    overwrite.SetStrings(list);
    TStringList sections;
    overwrite.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
      const QString section = sections[i];
      if (overwrite.ReadInteger(section, QStringLiteral("DELETE_SECTION_BEFORE_IMPORT"), 0) == 1)
        FOtherSettings->EraseSection(section);
      overwrite.DeleteKey(section, QStringLiteral("DELETE_SECTION_BEFORE_IMPORT"));
    }
    IniTools::CopyIniSections(&overwrite, FOtherSettings.get(), false);
  } else {
    ComputerSettingsTable->Close();
  }
  OtherSettingsIni = FOtherSettings.get();
  SaveOtherSettings();
  if (LogSettingsReader()) LogSettingsReader()(OtherSettingsIni);
  return true;
}

bool TnxBaseDM::SaveOtherSettings() {
  if (!ProfileSuffix.isEmpty()) return true;
  if (!OtherSettingsIni) return false;
  if (!OpenComputerSettings(false, QString())) return false;
  TStringList list;
  OtherSettingsIni->GetStrings(list);
  ComputerSettingsTable->Edit();
  ComputerSettingsTable->FieldByName(QStringLiteral("other_settings"))->SetAsString(list.Text());
  ComputerSettingsTable->Post();
  ComputerSettingsTable->Close();
  return true;
}

std::function<void(TCustomIniFile *)> &LogSettingsReader() {
  return ProcessWide<std::function<void(TCustomIniFile *)>>();
}

// ---------------------------------------------------------------------------------------------------------
// Standard fields

void TnxBaseDM::SetStandardFieldsBeforePost(TDataSet *dataSet) {
  const TDataSetState state = dataSet->State();
  if (state != dsEdit && state != dsInsert) {
    ReportUnexpectedError(QStringLiteral("DataSet not in edit- or insert-mode"),
                          QStringLiteral("TnxBaseDM::SetStandardFieldsBeforePost"));
    return;
  }
  if (TField *f = dataSet->FindField(QStringLiteral("Change_DT"))) f->SetAsDateTime(GetServerTime());
  if (TField *f = dataSet->FindField(QStringLiteral("Change_BY"))) f->SetAsString(GetUserText());
  if (state != dsInsert) return;
  if (TField *f = dataSet->FindField(QStringLiteral("Create_DT"))) f->SetAsDateTime(GetServerTime());
  if (TField *f = dataSet->FindField(QStringLiteral("Create_BY"))) f->SetAsString(GetUserText());
  if (TField *f = dataSet->FindField(QStringLiteral("Sync_Code")); f && f->IsNull())
    f->SetAsString(CreateRandomCode(10));
}

QString CreateRandomCode(int count) {
  static const char symbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString code;
  for (int i = 0; i < count; ++i) code += QLatin1Char(symbols[QRandomGenerator::system()->bounded(36)]);
  return code;
}

// ---------------------------------------------------------------------------------------------------------
// History lines

QString EncodeHistoryLine(const QString &line) {
  return QString::fromLatin1(KTTools::PercentEncodeA(line.toUtf8()));
}

bool TnxBaseDM::AddHistoryLine(const QString &text) {
  const TnxState state = BaseSession->State();
  if (state != nxsStopped && state != nxsStarted) return false;
  const QString line = text.contains(QStringLiteral("%1"))
                           ? KTTools::ReplacePlaceholdersW(text, GetUserText())
                           : GetUserText() + QStringLiteral(": ") + text;
  return SendServerMessage(QStringLiteral("HistoryLine@") + EncodeHistoryLine(line), -1);
}

// ---------------------------------------------------------------------------------------------------------
// Registry

bool TnxBaseDM::SaveConnectionToRegistry(const QString &folder, int32_t language) {
  return RunRegistryStep(QStringLiteral("BaseDM: Failed to save data to registry. "), [&] {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(ProductRegistryKey, true)) return false;
    TnxBaseTransport *transport = ConnectedBaseTransport();
    if (!transport) {
      MessageTools::OutputDebugText(QStringLiteral("BaseDM: Failed to save data to registry. No transport"));
      return false;
    }
    QString name = transport->ServerNameRuntime();
    if (transport == WinsockTransportUQ.get()) {
      reg.WriteString(QStringLiteral("Transport") + ProfileSuffix, QStringLiteral("TCP"));
      name += QStringLiteral(":") + QString::number(WinsockTransportUQ->Port());
    } else if (transport == PipeTransportUQ.get()) {
      reg.WriteString(QStringLiteral("Transport") + ProfileSuffix, QStringLiteral("Named Pipes"));
      name += QStringLiteral(":") + QString::number(PipeTransportUQ->Port());
    }
    reg.WriteString(QStringLiteral("ServerName") + ProfileSuffix, name);
    if (!folder.isEmpty()) {
      reg.WriteString(QStringLiteral("Install Path"), folder);
      reg.WriteInteger(QStringLiteral("Language"), language);
    }
    return true;
  });
}

bool TnxBaseDM::LoadConnectionFromRegistry(int &mode, QString &serverName) {
  return RunRegistryStep(QStringLiteral("BaseDM: Failed to get data from registry. "), [&] {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(ProductRegistryKey, true) && !reg.OpenKeyReadOnly(ProductRegistryKey)) return false;
    auto read = [&](const QString &value) {
      return reg.ValueExists(value) ? reg.ReadString(value) : QString();
    };
    const QString name = read(QStringLiteral("ServerName") + ProfileSuffix);
    const QString transport = read(QStringLiteral("Transport") + ProfileSuffix);
    serverName = WithoutPrefix(name);
    if (transport == QStringLiteral("TCP")) {
      mode = 1;
      return true;
    }
    if (transport == QStringLiteral("Named Pipes")) {
      mode = 2;
      return true;
    }
    return false;
  });
}
