// The pages of the server dialog that the setup itself never opens: with a session open the status pages
// and the server's history take the place of the connection pages; the local server start without the
// server program.
#include <QRegularExpression>
#include <QTimer>

#include "DataModuleFixture.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "ServerConfig/QVServerConfigForm.h"
#include "nx/nxDB.h"

namespace dmtest {
namespace {

using StatusPagesTest = DataModuleTest;

TEST_F(StatusPagesTest, StatusAndHistoryOfAnOpenSession) {
  TFormServerConfig::ShowWithoutDisplay = true;  // the test answers the dialog itself
  ASSERT_TRUE(ConnectTcp());
  const QStringList lines{QStringLiteral("Arbeitsplatz eingerichtet"), QStringLiteral("Client aktualisiert"),
                          QStringLiteral("Zweite Zeile")};
  for (const QString &line : lines) ASSERT_TRUE(dm->AddHistoryLine(line));
  ASSERT_TRUE(WaitFor([&] {
    return QuerySys(QStringLiteral("SELECT Line FROM ServerHistory"), QStringLiteral("Line")).size() ==
           lines.size();
  }));
  TFormServerConfig form;
  QStringList status, titles, times, history;
  bool statusPagesOnly = false, lastRowCurrent = false, closedElsewhere = false;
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
    TDBGrid *grid = form.HistoryDBGrid;
    for (int column = 0; column < grid->Columns()->Count(); ++column)
      titles << grid->CellText(grid->GridColOfColumn(column), 0);
    const TDataSet *query = grid->ActiveDataSet();
    for (int record = 0; query && record < query->RecordCount(); ++record) {
      times << grid->CellText(grid->GridColOfColumn(0), grid->GridRowOfRecord(record));
      history << grid->CellText(grid->GridColOfColumn(2), grid->GridRowOfRecord(record));
    }
    lastRowCurrent = query && query->RecNo() == query->RecordCount() &&
                     grid->Row() == grid->GridRowOfRecord(query->RecordCount() - 1);
    form.PageControl->SelectPage(form.TabSheetServerInfo);
    closedElsewhere = !form.HistoryQuery->Active() && !grid->ActiveDataSet();
    form.DisconnectBtn->Click();
  });
  EXPECT_TRUE(form.Execute(dm.get(), false, -1));
  EXPECT_TRUE(statusPagesOnly) << pages.toStdString() << BoxTexts().join('|').toStdString();
  ASSERT_GE(status.size(), 3);
  EXPECT_EQ(status.mid(0, 3),
            QStringList({QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Time")}));
  EXPECT_TRUE(status.contains(QStringLiteral("ServerName"))) << status.join('|').toStdString();
  // The report: the three titles, every line in the order written with its time, the last one current.
  EXPECT_EQ(titles,
            QStringList({QStringLiteral("Zeit"), QStringLiteral("Absender"), QStringLiteral("Eintrag")}));
  ASSERT_EQ(history.size(), lines.size()) << history.join('|').toStdString();
  for (int i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(history[i].endsWith(QStringLiteral(": ") + lines[i])) << history[i].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(times[i])
                    .hasMatch())
        << times[i].toStdString();
  }
  EXPECT_TRUE(lastRowCurrent);
  EXPECT_TRUE(closedElsewhere);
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
