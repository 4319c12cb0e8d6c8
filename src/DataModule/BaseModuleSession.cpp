#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "DataModule/QVCommonFunctions.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "os/EventLog.h"
#include "rtl/Classes.h"

using namespace BaseModuleShared;

namespace {

bool ConnectFailedBefore = false;

}  // namespace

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
  } catch (const std::exception &e) {
    KTTools::WriteProtocol(QStringLiteral("Logout: the history line was not stored: ") + ExceptionText(e));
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
    MessagingForm()->AttachRelayClient(MessageRelayClient, BaseSession);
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
