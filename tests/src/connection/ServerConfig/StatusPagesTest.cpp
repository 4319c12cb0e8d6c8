// The pages of the server dialog that the setup itself never opens: with a session open the status pages
// and the server's history take the place of the connection pages; the local server start without the
// server program.
#include <QTimer>

#include "DataModuleFixture.h"
#include "KTToolsProgram.h"
#include "QVServerConfigForm.h"
#include "uqDictionary.h"

namespace dmtest {
namespace {

using StatusPagesTest = DataModuleTest;

TEST_F(StatusPagesTest, StatusAndHistoryOfAnOpenSession) {
  ASSERT_TRUE(ConnectTcp());
  ASSERT_TRUE(dm->AddHistoryLine(QStringLiteral("Arbeitsplatz eingerichtet")));
  ASSERT_TRUE(WaitFor([&] {
    return !QuerySys(QStringLiteral("SELECT Line FROM ServerHistory"), QStringLiteral("Line")).isEmpty();
  }));
  TFormServerConfig form;
  QStringList status, history;
  bool statusPagesOnly = false;
  QString pages;
  QTimer::singleShot(200, [&] {
    statusPagesOnly = form.PageControl->ActivePage() == form.TabSheetServerInfo &&
                      !form.TabSheetConfig->TabVisible() && !form.TabSheetServerlist->TabVisible() &&
                      form.TabSheetReport->TabVisible();
    pages = form.PageControl->ActivePage()->Name();
    for (TTabSheet *t : {form.TabSheetConfig, form.TabSheetServerlist, form.TabSheetReport})
      pages += QStringLiteral(" ") + t->Name() + QString::number(t->TabVisible());
    for (int row = 1; row < form.StatusStringGrid->RowCount(); ++row)
      status << form.StatusStringGrid->Cells(0, row);
    form.PageControl->SelectPage(form.TabSheetReport);  // as a click on the tab
    for (int row = 1; row < form.HistoryDBGrid->RowCount(); ++row)
      history << form.HistoryDBGrid->Cells(2, row);
    form.DisconnectBtn->Click();
  });
  EXPECT_TRUE(form.Execute(dm.get(), false, -1));
  EXPECT_TRUE(statusPagesOnly) << pages.toStdString() << BoxTexts().join('|').toStdString();
  ASSERT_GE(status.size(), 3);
  EXPECT_EQ(status.mid(0, 3),
            QStringList({QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Time")}));
  EXPECT_TRUE(status.contains(QStringLiteral("ServerName"))) << status.join('|').toStdString();
  ASSERT_EQ(history.size(), 1);
  EXPECT_TRUE(history.value(0).endsWith(QStringLiteral(": Arbeitsplatz eingerichtet")))
      << history.join('|').toStdString();
  EXPECT_FALSE(dm->IsConnected());  // "Trennen" logged out
}

TEST_F(StatusPagesTest, LocalServerStartWithoutTheProgram) {
  TFormServerConfig form;
  form.StartServerLocalBtnClick();
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Flags & 0xFF, 16u);
  EXPECT_TRUE(box.Requests()[0].Text.contains(KTTools::GetExeFolder()))
      << box.Requests()[0].Text.toStdString();
  EXPECT_FALSE(form.WaitForLocalServerTimer->Enabled());
}

}  // namespace
}  // namespace dmtest
