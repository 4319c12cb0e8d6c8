#include "DataModule/BaseModule.h"

#include <QRegularExpression>

#include "DataModule/BaseModuleShared.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "ToolsGui/KTToolsScoped.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"

using namespace BaseModuleShared;

// ---------------------------------------------------------------------------------------------------------
// Connect loop

void TnxBaseDM::SetTransportPorts(int port) {
  WinsockTransportUQ->SetPort(port);
  PipeTransportUQ->SetPort(port);
}

void TnxBaseDM::PrepareConnect() {
  StartKeyPairAheadFor(kSecuredTransportPreference);
}

bool TnxBaseDM::Connect(bool forceDialog, bool checkServerVersion) {
  // The key pair of the method tried first is drawn while the servers are searched and asked.
  PrepareConnect();
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    ShowConnectDialog =
        ini && ini->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), false);
    UseIPAddress =
        ini && ini->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectIPUseIP"), false);
  }
  ConnectFromCommandLine = false;
  FConnectionLost.store(false);
  ConnectGivenUp = false;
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
        MessagingForm()->Terminate();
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
    if (!connected && ConnectGivenUp) return false;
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
  PrepareConnect();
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
  if (!connected && ConnectGivenUp) return false;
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
  const qsizetype at = text.indexOf(QLatin1Char('@'));
  const QString prefix = at < 0 ? QString() : text.left(at + 1);
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  const QString suffix = colon < 0 ? QString() : text.mid(colon, 1000);
  const qsizetype hostEnd = colon < 0 ? text.size() : colon;
  const QString host = text.mid(prefix.size(), std::max<qsizetype>(0, hostEnd - prefix.size()));
  const QString ip = KTTools::IPFromHostName(host);
  return ip.isEmpty() ? text : prefix + ip + suffix;
}

bool TnxBaseDM::ConnectSecured(TnxBaseTransport *baseTransport) {
  const QString serverName = TransportServerName(baseTransport);
  ShowBusy(TranslateText(QStringLiteral("Verbindung zum Server %1 aufbauen..."), WithoutPrefix(serverName)));
  ConnectGivenUp = false;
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
    if (ConnectGivenUp) return false;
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
    case TnxConnectFailure::TKind::Busy:
      reason = TranslateText(QStringLiteral("Der Server ist ausgelastet: %1"), failure.SystemText);
      break;
    case TnxConnectFailure::TKind::Cancelled:
      reason = TranslateText(QStringLiteral("Das Warten auf den ausgelasteten Server wurde abgebrochen."));
      break;
    case TnxConnectFailure::TKind::BadAddress:
      reason = TranslateText(QStringLiteral("Die Serveradresse %1 nennt keinen g(ue)ltigen Port."),
                             failure.SystemText);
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
  ConnectGivenUp =
      failure.Kind == TnxConnectFailure::TKind::Busy || failure.Kind == TnxConnectFailure::TKind::Cancelled;
  // A connect that gave up on a busy server ends the caller's run, which says why when it ends.
  if (ConnectGivenUp) return;
  if (!showBox) return;
  if (!(FQuietRepeat && text == FLastShownConnectError)) MessageTools::ShowMessageBox(16, text);
  FLastShownConnectError = text;
  LastConnectErrorShown = true;
}
