#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "connection/uqSecuredSettings.h"
#include "os/EventLog.h"
#include "os/Registry.h"
#include "os/SecretSettings.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/WinError.h"

TMemIniFile *OtherSettingsIni = nullptr;
TnxBaseDM *nxBaseDM = nullptr;
TFormMessaging *FormMessaging = nullptr;
int HomeClientNo = 0;
QString HomeClientName;
int CurrentClientNo = 0;
QString CurrentClientAlias;
QString CurrentClientName;

namespace BaseModuleShared {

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

QString ExceptionText(const std::exception &e) {
  if (const auto *ex = dynamic_cast<const Exception *>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace BaseModuleShared

using namespace BaseModuleShared;

namespace {

TTransportCandidateFactory &CandidateFactory() {
  return ProcessWide<TTransportCandidateFactory>();
}

// A settings file with secrets that is not used, so that the built-in values are: the user hears which
// one and why.
void WarnUnusedSettingsFile(const QString &path, bool openToOthers) {
  KTTools::WriteWarning(
      openToOthers
          ? TranslateText(
                QStringLiteral("Die Datei %1 ist f(ue)r andere Benutzer zug(ae)nglich; sie wird nicht "
                               "verwendet, es gelten die eingebauten Werte."),
                path)
          : TranslateText(QStringLiteral("Die Datei %1 ist besch(ae)digt; sie wird nicht verwendet, es "
                                         "gelten die eingebauten Werte."),
                          path));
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
// Creation and destruction

TnxBaseDM::TnxBaseDM(TComponent *owner) : TDataModule(owner), FTransportEvents(new TPostedCalls(this)) {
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

TFormMessaging *TnxBaseDM::MessagingForm() {
  if (!FormMessaging) {
    FormMessaging = new TFormMessaging();
    FormMessaging->OnTerminate = [this](QObject *sender) { OwnOnTerminate(sender); };
  }
  return FormMessaging;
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
