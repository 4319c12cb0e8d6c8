// The program's bindings of its seams.
#include "ZeltClientSetup/ProgramServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "Forms/TopInfoForm.h"
#include "KTTools/KTToolsProgram.h"
#include "ServerConfig/QVServerConfigForm.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "ZeltClientSetup/SetupDataModule.h"
#include "nx/nxTransport.h"
#include "translation/QVDictionary.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"

namespace {

// How long a busy text waits for the work that hides it again: 50 ticks of 200 ms.
constexpr int kBusyTicks = 50;

// The one message box of the tool units, drawn by the window layer (without a display it prints and takes
// the default answer).
using TWindowMessageBox =
    TQtMessageBoxBackend<MessageTools::TMessageBoxBackend, MessageTools::TMessageBoxRequest,
                         MessageTools::TStdErrMessageBoxBackend>;

std::unique_ptr<TWindowMessageBox> &WindowMessageBox() {
  static std::unique_ptr<TWindowMessageBox> box;
  return box;
}

// The busy window of the process: one is made (owned by the application) when the dictionary start-up
// needs it; the elevated start-up makes the one of its run. Closing only hides it.
void BindBusyWindow() {
  SetStartupBusyWindow({[](const QString &text) {
                          if (KTTools::TScopedForm<TForm_TopInfo>::CreateForm(Form_TopInfo, true))
                            Form_TopInfo->ShowUntilVisible(text, nullptr);
                        },
                        [] {
                          if (Form_TopInfo) Form_TopInfo->HideInfo();
                        }});
  TBusyInfoHooks &busy = BusyInfo();
  busy.ShowUntilVisible = [](const QString &text) {
    if (Form_TopInfo) Form_TopInfo->ShowForTicks(text, kBusyTicks);
  };
  busy.ShowForTicks = [](const QString &text, int ticks) {
    if (Form_TopInfo) Form_TopInfo->ShowForTicks(text, ticks);
  };
  busy.HideInfo = [] {
    if (Form_TopInfo) Form_TopInfo->HideInfo();
  };
  TProgressWindowHooks &progress = ProgressWindow();
  progress.ShowsProgress = [] {
    return Form_TopInfo && Form_TopInfo->Visible() && Form_TopInfo->ProgressPanel->Visible();
  };
  progress.Text = [] { return Form_TopInfo ? Form_TopInfo->Panel->Caption() : QString(); };
  progress.SetText = [](const QString &text) {
    if (Form_TopInfo) Form_TopInfo->SetText(text);
  };
  progress.SetPercent = [](int percent) {
    if (Form_TopInfo) Form_TopInfo->SetPercent(percent);
  };
}

// The wait before a busy server is asked again: the busy window shows that the server is busy, with its
// Cancel button and the share of the patience used, and the event loop runs meanwhile, so that every
// window stays painted and Cancel or the end of the program end the wait at once.
bool WaitForBusyServer(int pauseMs, const QString &reason, int64_t leftMs) {
  static QElapsedTimer waiting;
  static int64_t patience = 0;
  const QString text =
      TranslateText(QStringLiteral("Der Server ist ausgelastet, warte auf die Anmeldung..."));
  if (Form_TopInfo && !(Form_TopInfo->Visible() && Form_TopInfo->ProgressPanel->Visible() &&
                        Form_TopInfo->Panel->Caption() == text)) {
    // A new wait: its patience is what is left now.
    Form_TopInfo->ShowWithCancel(text);
    waiting.start();
    patience = std::max<int64_t>(leftMs, 1);
  }
  (void)reason;  // the failure names it when the patience runs out
  QElapsedTimer pause;
  pause.start();
  for (;;) {
    // The share shown lets the window handle a click on Cancel: the answer counts in this pause, before it
    // may end (a window hidden by a confirmed Cancel would look like a new wait to the next pause).
    if (Form_TopInfo && waiting.isValid())
      Form_TopInfo->SetPercent(int(std::min<int64_t>(100, waiting.elapsed() * 100 / patience)));
    if (Form_TopInfo && Form_TopInfo->CancelConfirmed()) return false;
    if (Application && Application->Terminated()) return false;
    const int64_t rest = pauseMs - pause.elapsed();
    if (rest <= 0) return true;
    QEventLoop loop;
    QTimer::singleShot(int(std::min<int64_t>(rest, 50)), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

}  // namespace

void BindClientSetupServices() {
  KTTools::BindUnexpectedErrorReport();
  WindowMessageBox() = std::make_unique<TWindowMessageBox>();
  MessageTools::SetMessageBoxBackend(WindowMessageBox().get());
  MessageTools::SetMessageBoxOwnerHook([] { return static_cast<QObject *>(GetMessageBoxOwnerForm()); });
  BindBusyWindow();
  SetBusyWaitHandler(WaitForBusyServer);
  SetReplyWaitHandler(KeepWindowsWhileServerWaits);
  InstallServerConfigDialog();
  BindSetupData();
}

void UnbindClientSetupServices() {
  SetupData() = TSetupDataAccess();
  SetServerDialogRunner(nullptr);
  SetBusyWaitHandler(nullptr);
  SetReplyWaitHandler(nullptr);
  ProgressWindow() = TProgressWindowHooks();
  BusyInfo() = TBusyInfoHooks();
  SetStartupBusyWindow({});
  MessageTools::SetMessageBoxOwnerHook(nullptr);
  MessageTools::SetMessageBoxBackend(nullptr);
  WindowMessageBox().reset();
  KTTools::BindUnexpectedErrorReport(false);
}
