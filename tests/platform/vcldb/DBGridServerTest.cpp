// The data grid on a query against ZeltDBServer started in-process on loopback: the result set's fields
// become columns, the rows show the records, and the grid and the query follow each other.
#include "../vcl/VclTestSupport.h"
#include "ServerFixture.h"
#include "vcldb/DBGrids.h"

namespace {

using DBGridServerTest = VclTest;

TEST_F(DBGridServerTest, ShowsAQueryAndFollowsItsCursor) {
  testsupport::TTestServer server;
  ASSERT_FALSE(HasFatalFailure());
  TnxSession &session = server.Login();

  TnxQuery query;
  query.SetSession(&session);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SQL() = QStringList{QStringLiteral("CREATE TABLE #h (MsgTime INT, Msg VARCHAR(60));"),
                            QStringLiteral("INSERT INTO #h VALUES (3, 'Login');"),
                            QStringLiteral("INSERT INTO #h VALUES (1, 'Start');"),
                            QStringLiteral("INSERT INTO #h VALUES (2, 'Backup');"),
                            QStringLiteral("SELECT * FROM #h ORDER BY MsgTime")};
  TDataSource source;
  source.SetDataSet(&query);
  TForm form(nullptr);
  form.AfterConstruction();
  form.SetClientWidth(300);
  form.SetClientHeight(120);
  auto *grid = new TDBGrid(&form);
  grid->SetParent(&form);
  grid->SetAlign(alClient);
  grid->SetDataSource(&source);
  form.Show();
  EXPECT_EQ(grid->Columns()->Count(), 0);  // closed: no columns yet

  query.Open();
  ASSERT_EQ(grid->Columns()->Count(), 2);
  EXPECT_EQ(grid->Columns()->Items(0)->Title()->Caption().toLower(), QStringLiteral("msgtime"));
  EXPECT_EQ(grid->RowCount(), 4);
  QStringList messages;
  for (int row = 1; row < grid->RowCount(); ++row) messages << grid->CellText(2, row);
  EXPECT_EQ(messages,
            QStringList({QStringLiteral("Start"), QStringLiteral("Backup"), QStringLiteral("Login")}));
  EXPECT_EQ(grid->CellText(1, 3), QStringLiteral("3"));

  query.Last();  // the report page opens the history at its last row
  EXPECT_EQ(grid->Row(), 3);
  const TRect cell = grid->CellRect(2, 1);
  SendMouse(grid->Handle(), QEvent::MouseButtonPress, QPoint(cell.Left + 3, cell.Top + 3));
  SendMouse(grid->Handle(), QEvent::MouseButtonRelease, QPoint(cell.Left + 3, cell.Top + 3));
  EXPECT_EQ(query.RecNo(), 1);
  EXPECT_EQ(query.FieldByName(QStringLiteral("msg"))->AsString(), QStringLiteral("Start"));
  EXPECT_FALSE(grid->PaintToImage().isNull());
  EXPECT_EQ(query.RecNo(), 1);

  query.Close();
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_EQ(grid->CellText(1, 1), QString());
}

}  // namespace
