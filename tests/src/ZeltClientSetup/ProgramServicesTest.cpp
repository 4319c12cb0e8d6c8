// The program's one binding of its seams: after it no seam the set-up's units call is left unbound, and
// taking it back leaves none bound.
#include <gtest/gtest.h>

#include <functional>

#include "DataModule/BaseModule.h"
#include "ReportCapture.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "uqModule/Forms/MessagingForm.h"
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
