#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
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
#include "vcl/Dialogs.h"

using namespace BaseModuleShared;

namespace {

std::atomic<int> TerminateCountdownValue{60};

}  // namespace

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
  FTransportEvents->Post([this, sessionId] {
    if (sessionId == FSessionId.load()) HandleConnectionLost();
  });
}

bool IsConnectionLossText(const QString &text) {
  return text.contains(QStringLiteral("11276"));
}

void TnxBaseDM::ConnectionLossReported() {
  const QString line = QStringLiteral("Connection to `") + FConnectedServerName + QStringLiteral("` lost");
  KTTools::WriteProtocol(line);
  ReportEventLogEntry(KTTools::GetExeBaseName(), line, true);
  HeartBeatTimer->SetEnabled(false);
  HandleConnectionLost();
}

void TnxBaseDM::ApplicationEventException(TObject *sender, Exception &e) {
  if (!IsConnectionLossText(e.Message())) {
    if (FSavedExceptionHandler) FSavedExceptionHandler(sender, e);
    return;
  }
  ConnectionLossReported();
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
  // A tick that comes while this thread already waits for the server (the tick came inside that wait),
  // inside the heartbeat itself, or while a message box waits for the person's answer is left out: its
  // statement would start a second wait inside the first, or keep the box from taking keys for as long
  // as the server does not answer. The next tick asks the server.
  if (FHeartBeatRunning || IsWaitingForReply() || OpenMessageBoxes() > 0) return;
  FHeartBeatRunning = true;
  struct TRunning {
    bool &Flag;
    ~TRunning() { Flag = false; }
  } running{FHeartBeatRunning};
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
