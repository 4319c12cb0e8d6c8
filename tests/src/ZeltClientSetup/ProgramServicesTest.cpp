// The program's one binding of its seams: after it no seam the set-up's units call is left unbound, and
// taking it back leaves none bound.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTimer>
#include <functional>

#include "DataModule/BaseModule.h"
#include "Forms/MessagingForm.h"
#include "Forms/TopInfoForm.h"
#include "InputSupport.h"
#include "ReportCapture.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "nx/nxTransport.h"
#include "vcl/VclStartup.h"

namespace {

struct TSeam {
  const char *name;
  std::function<bool()> bound;
};

std::vector<TSeam> Seams() {
  return {
      {"BusyInfo().ShowUntilVisible", [] { return bool(BusyInfo().ShowUntilVisible); }},
      {"BusyInfo().ShowForTicks", [] { return bool(BusyInfo().ShowForTicks); }},
      {"BusyInfo().HideInfo", [] { return bool(BusyInfo().HideInfo); }},
      {"ProgressWindow().ShowsProgress", [] { return bool(ProgressWindow().ShowsProgress); }},
      {"ProgressWindow().Text", [] { return bool(ProgressWindow().Text); }},
      {"ProgressWindow().SetText", [] { return bool(ProgressWindow().SetText); }},
      {"ProgressWindow().SetPercent", [] { return bool(ProgressWindow().SetPercent); }},
      {"SetupData().ConnectToTcpServer", [] { return bool(SetupData().ConnectToTcpServer); }},
      {"SetupData().ConnectWithDialog", [] { return bool(SetupData().ConnectWithDialog); }},
      {"SetupData().IsConnected", [] { return bool(SetupData().IsConnected); }},
      {"SetupData().ConnectGivenUp", [] { return bool(SetupData().ConnectGivenUp); }},
      {"SetupData().ServerName", [] { return bool(SetupData().ServerName); }},
      {"SetupData().Query", [] { return bool(SetupData().Query); }},
      {"SetupData().SaveConnectionToRegistry", [] { return bool(SetupData().SaveConnectionToRegistry); }},
      {"SetupData().AddHistoryLine", [] { return bool(SetupData().AddHistoryLine); }},
      {"SetupData().RegisterFileTypes", [] { return bool(SetupData().RegisterFileTypes); }},
      {"SetupData().SuppressServerDialogTaskbar",
       [] { return bool(SetupData().SuppressServerDialogTaskbar); }},
      {"BusyWaitHandler", [] { return bool(BusyWaitHandler()); }},
  };
}

}  // namespace

TEST(ProgramServices, BindingBindsEverySeamAndUnbindingTakesThemBack) {
  ASSERT_TRUE(InitializeVcl());
  BindClientSetupServices();
  for (const TSeam &seam : Seams()) EXPECT_TRUE(seam.bound()) << seam.name;
  UnbindClientSetupServices();
  for (const TSeam &seam : Seams()) EXPECT_FALSE(seam.bound()) << seam.name;
}

TEST(ProgramServices, TheSetupsDataAccessWithoutItsDataModuleIsReported) {
  ASSERT_TRUE(InitializeVcl());
  ASSERT_EQ(nxBaseDM, nullptr);
  BindClientSetupServices();
  {
    TReportCapture capture;
    EXPECT_FALSE(SetupData().IsConnected());
    EXPECT_EQ(SetupData().Query(), nullptr);
    const QList<TReportCapture::TReport> reports = capture.Reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].Message, QStringLiteral("nxBaseDM does not exist"));
    EXPECT_EQ(reports[0].Function, QStringLiteral("IsConnected"));
    EXPECT_EQ(reports[1].Function, QStringLiteral("Query"));
  }
  UnbindClientSetupServices();
}

// The wait for a busy server shows the busy window with its Cancel; a Cancel the person confirms ends the
// wait, also when the window handles the click while it shows the share of the patience used at the very
// end of a pause (and hides: the next pause would take the hidden window for a new wait and wait on).
TEST(ProgramServices, ACancelConfirmedAtThePausesEndEndsTheWaitForABusyServer) {
  ASSERT_TRUE(InitializeVcl());
  BindClientSetupServices();
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::SetMessageBoxBackend(&boxes);
  boxes.QueueAnswer(MessageTools::IDYES);  // yes, end the wait
  {
    KTTools::TScopedPointerRef<TForm_TopInfo> holder{&Form_TopInfo};
    ASSERT_TRUE(KTTools::TScopedForm<TForm_TopInfo>::CreateForm(Form_TopInfo, false));
    const TnxBusyWaitHandler wait = BusyWaitHandler();
    ASSERT_TRUE(wait);
    const QString crowd = QStringLiteral("32 connections are waiting to log in");
    EXPECT_TRUE(wait(0, crowd, 120000));  // a pause that ends at once
    ASSERT_TRUE(Form_TopInfo->Visible());
    ASSERT_TRUE(Form_TopInfo->ProgressPanel->Visible());
    // The click comes while the next pause shows its share.
    QTimer::singleShot(0, [] {
      QWidget *button = Form_TopInfo->CancelBtn->Handle();
      const QPoint centre = button->rect().center();
      QCursor::setPos(button->mapToGlobal(centre));
      SendMouse(button, QEvent::MouseMove, centre);
      SendMouse(button, QEvent::MouseButtonPress, centre);
      SendMouse(button, QEvent::MouseButtonRelease, centre);
    });
    EXPECT_FALSE(wait(0, crowd, 119000));
    EXPECT_EQ(boxes.Requests().size(), 1u);
    EXPECT_FALSE(Form_TopInfo->Visible());
  }
  MessageTools::SetMessageBoxBackend(nullptr);
  UnbindClientSetupServices();
}
