// The data grid on an in-memory dataset under the offscreen platform: columns from fields and defined
// columns, titles, following the current record both ways, repaint on change, a closed dataset, options
// and the translator's reach to the titles.
#include <QWheelEvent>

#include "../vcl/VclTestSupport.h"
#include "translation/uqTranslater.h"
#include "vcldb/DBGrids.h"

namespace {

void Click(TWinControl *control, int x, int y) {
  SendMouse(control->Handle(), QEvent::MouseButtonPress, QPoint(x, y));
  SendMouse(control->Handle(), QEvent::MouseButtonRelease, QPoint(x, y));
}

// The middle of a cell, in the grid's client coordinates.
TPoint CellMiddle(const TDBGrid &grid, int col, int row) {
  const TRect r = grid.CellRect(col, row);
  return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// A form with a grid on a source over patients: id, Name, when, notes (memo).
class DBGridTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Application->OnException = [this](TObject *, Exception &e) { errors << e.Message(); };
    ds.FieldDefs() = {{QStringLiteral("id"), ftInteger, 0, true},
                      {QStringLiteral("Name"), ftString, 20},
                      {QStringLiteral("when"), ftDateTime},
                      {QStringLiteral("notes"), ftMemo}};
    ds.Open();
    AddRow(1, QStringLiteral("Ahrens"), QStringLiteral("erste Zeile\nzweite Zeile"));
    AddRow(2, QStringLiteral("Brandt"), QString());
    AddRow(3, QStringLiteral("Claasen"), QString());
    ds.First();
    source.SetDataSet(&ds);
    form = std::make_unique<TForm>(nullptr);
    form->AfterConstruction();
    form->SetClientWidth(360);
    form->SetClientHeight(140);
    grid = new TDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    grid->SetDataSource(&source);
  }
  void TearDown() override {
    form.reset();
    VclTest::TearDown();
  }
  void AddRow(int id, const QString &name, const QString &notes) {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsInteger(id);
    ds.FieldByName(QStringLiteral("name"))->SetAsString(name);
    ds.FieldByName(QStringLiteral("when"))->SetAsDateTime(46000.5 + id);
    if (!notes.isEmpty())
      static_cast<TBlobField *>(ds.FieldByName(QStringLiteral("notes")))->SetAsBytes(notes.toUtf8());
    ds.Post();
  }
  // The texts of one grid row, column by column (the indicator left out).
  QStringList RowTexts(int row) const {
    QStringList texts;
    for (int col = 1; col < grid->ColCount(); ++col) texts << grid->CellText(col, row);
    return texts;
  }

  TMemDataSet ds;
  TDataSource source;
  std::unique_ptr<TForm> form;
  TDBGrid *grid = nullptr;
  QStringList errors;
};

TEST_F(DBGridTest, ColumnsAreMadeFromTheFieldsAndFollowThem) {
  ASSERT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->Columns()->State(), csDefault);
  EXPECT_EQ(grid->ColCount(), 5);  // the indicator and one column per field
  EXPECT_EQ(grid->RowCount(), 4);  // the titles and one row per record
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_EQ(RowTexts(0), QStringList({QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("when"),
                                      QStringLiteral("notes")}));
  ds.SetRecNo(1);
  const TField *when = ds.FieldByName(QStringLiteral("when"));
  EXPECT_EQ(RowTexts(1), QStringList({QStringLiteral("1"), QStringLiteral("Ahrens"), when->AsString(),
                                      QStringLiteral("erste Zeile")}));  // a memo by its first line
  EXPECT_EQ(RowTexts(3).mid(0, 2), QStringList({QStringLiteral("3"), QStringLiteral("Claasen")}));
  // A date column shows the format it is given; other columns ignore one.
  grid->Columns()->Items(2)->SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
  grid->Columns()->Items(1)->SetDisplayFormat(QStringLiteral("dd.mm.yyyy"));
  EXPECT_EQ(grid->CellText(3, 1), QStringLiteral("10.12.2025 12:00"));
  EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("Ahrens"));
  EXPECT_EQ(grid->Columns()->Items(0)->Alignment(), taRightJustify);  // numbers at the right
  EXPECT_EQ(grid->Columns()->Items(1)->Alignment(), taLeftJustify);
  // A string column is wide enough for its usual text, and wider than a short number's.
  EXPECT_GT(grid->Columns()->Items(1)->Width(), grid->Columns()->Items(0)->Width());
  EXPECT_EQ(grid->ColWidths(2), grid->Columns()->Items(1)->Width());

  // Other fields after reopening: other columns.
  ds.Close();
  ds.FieldDefs() = {{QStringLiteral("Caption"), ftString, 30}, {QStringLiteral("Value"), ftString, 60}};
  ds.Open();
  ASSERT_EQ(grid->Columns()->Count(), 2);
  EXPECT_EQ(RowTexts(0), QStringList({QStringLiteral("Caption"), QStringLiteral("Value")}));
  EXPECT_EQ(grid->RowCount(), 2);  // an empty dataset keeps one empty row under the titles
  EXPECT_EQ(RowTexts(1), QStringList({QString(), QString()}));
  EXPECT_THROW(grid->Columns()->Items(2), EInvalidOperation);

  // The source switched to another open dataset: its fields and records at once.
  TMemDataSet other;
  other.FieldDefs() = {{QStringLiteral("Datum"), ftDateTime}};
  other.Open();
  for (int i = 0; i < 5; ++i) {
    other.Append();
    other.Fields(0)->SetAsDateTime(46000 + i);
    other.Post();
  }
  source.SetDataSet(&other);
  EXPECT_EQ(RowTexts(0), QStringList({QStringLiteral("Datum")}));
  EXPECT_EQ(grid->RowCount(), 6);
  EXPECT_EQ(grid->Row(), 5);  // the last appended record is current
}

TEST_F(DBGridTest, DefinedColumnsKeepTheirTitlesOrderAndWidths) {
  TColumn *name = grid->Columns()->Add();
  EXPECT_EQ(grid->Columns()->State(), csCustomized);
  EXPECT_EQ(grid->Columns()->Count(), 1);      // the columns made from the fields gave way
  name->SetFieldName(QStringLiteral("NAME"));  // field names match in any letter case
  name->Title()->SetCaption(QStringLiteral("Patient"));
  name->SetWidth(120);
  TColumn *id = grid->Columns()->Add();
  id->SetFieldName(QStringLiteral("id"));
  id->SetAlignment(taCenter);
  TColumn *hidden = grid->Columns()->Add();
  hidden->SetFieldName(QStringLiteral("when"));
  hidden->SetVisible(false);
  TColumn *missing = grid->Columns()->Add();
  missing->SetFieldName(QStringLiteral("gone"));

  EXPECT_EQ(grid->ColCount(), 4);  // indicator, name, id, missing
  EXPECT_EQ(RowTexts(0),
            QStringList({QStringLiteral("Patient"), QStringLiteral("id"), QStringLiteral("gone")}));
  EXPECT_EQ(RowTexts(2), QStringList({QStringLiteral("Brandt"), QStringLiteral("2"), QString()}));
  EXPECT_EQ(grid->ColWidths(1), 120);
  EXPECT_EQ(id->Alignment(), taCenter);
  EXPECT_EQ(grid->GridColOfColumn(2), -1);
  EXPECT_EQ(grid->GridColOfColumn(3), 3);
  EXPECT_EQ(grid->ColumnOfGridCol(3), 3);
  EXPECT_EQ(grid->ColumnOfGridCol(0), -1);

  // Defined columns stay while the dataset is closed: titles without rows.
  ds.Close();
  EXPECT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(RowTexts(0).first(), QStringLiteral("Patient"));
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(RowTexts(1), QStringList({QString(), QString(), QString()}));
  ds.Open();
  hidden->SetVisible(true);
  EXPECT_EQ(grid->ColCount(), 5);

  // Back to the default: the columns come from the fields again.
  grid->Columns()->Clear();
  EXPECT_EQ(grid->Columns()->State(), csDefault);
  EXPECT_EQ(grid->Columns()->Count(), 4);
  EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), QStringLiteral("Name"));
}

TEST_F(DBGridTest, OptionsShapeTheFixedRowAndColumn) {
  struct Case {
    TDBGridOptions options;
    int fixedRows, fixedCols, colCount, rowCount;
    TGridOptions gridOptions;
  };
  const Case cases[] = {
      {DefaultDBGridOptions, 1, 1, 5, 4, goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine},
      {dgTitles, 1, 0, 4, 4, 0},
      {dgIndicator | dgColLines, 0, 1, 5, 3, goFixedVertLine | goVertLine},
      {dgRowLines | dgRowSelect | dgAlwaysShowSelection, 0, 0, 4, 3,
       goFixedHorzLine | goHorzLine | goRowSelect | goDrawFocusSelected},
  };
  for (const Case &c : cases) {
    grid->SetOptions(c.options);
    EXPECT_EQ(grid->FixedRows(), c.fixedRows) << c.options;
    EXPECT_EQ(grid->FixedCols(), c.fixedCols) << c.options;
    EXPECT_EQ(grid->ColCount(), c.colCount) << c.options;
    EXPECT_EQ(grid->RowCount(), c.rowCount) << c.options;
    EXPECT_EQ(grid->TStringGrid::Options(), c.gridOptions) << c.options;
    // The first record is in the first row under whatever fixed row there is.
    EXPECT_EQ(grid->RecordOfGridRow(c.fixedRows), 0) << c.options;
    EXPECT_EQ(grid->CellText(c.fixedCols, c.fixedRows), QStringLiteral("1")) << c.options;
  }
  EXPECT_TRUE(grid->ReadOnly());
}

TEST_F(DBGridTest, RowHeightFollowsTheFontUntilItIsSet) {
  const int normal = grid->DefaultRowHeight();
  EXPECT_GT(normal, 10);
  grid->Font()->SetSize(6);
  const int small = grid->DefaultRowHeight();
  EXPECT_LT(small, normal);
  grid->Font()->SetSize(14);
  EXPECT_GT(grid->DefaultRowHeight(), normal);
  grid->SetDefaultRowHeight(18);
  grid->Font()->SetSize(6);
  EXPECT_EQ(grid->DefaultRowHeight(), 18);
  EXPECT_EQ(grid->CellRect(1, 2).Height(), 18);

  // A form laid out at another pixel density scales a set row height and the defined widths; a width
  // made from the field follows the scaled font.
  grid->Columns()->Add()->SetFieldName(QStringLiteral("id"));
  TColumn *name = grid->Columns()->Add();
  name->SetFieldName(QStringLiteral("name"));
  name->SetWidth(100);
  const int idWidth = grid->Columns()->Items(0)->Width();
  grid->ChangeScale(3, 2);
  EXPECT_EQ(grid->DefaultRowHeight(), 27);
  EXPECT_EQ(name->Width(), 150);
  EXPECT_EQ(grid->ColWidths(2), 150);
  EXPECT_GT(grid->Columns()->Items(0)->Width(), idWidth);
}

TEST_F(DBGridTest, CurrentRecordIsFollowedBothWays) {
  form->Show();
  int scrolls = 0;
  ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
  EXPECT_EQ(grid->Row(), 1);
  // The dataset moves: the grid follows.
  ds.Last();
  EXPECT_EQ(grid->Row(), 3);
  ds.Prior();
  EXPECT_EQ(grid->Row(), 2);
  ds.Locate(QStringLiteral("name"), QStringLiteral("Ahrens"));
  EXPECT_EQ(grid->Row(), 1);
  scrolls = 0;

  // The user clicks a row: the dataset moves there, once.
  TPoint p = CellMiddle(*grid, 2, 3);
  Click(grid, p.X, p.Y);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_EQ(scrolls, 1);
  // Another column in the same row moves nothing; a click on the titles or the indicator neither.
  p = CellMiddle(*grid, 3, 3);
  Click(grid, p.X, p.Y);
  p = CellMiddle(*grid, 2, 0);
  Click(grid, p.X, p.Y);
  p = CellMiddle(*grid, 0, 1);
  Click(grid, p.X, p.Y);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(grid->Col(), 3);
  // Keys move the dataset as well.
  WORD key = VK_UP;
  grid->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(ds.RecNo(), 2);
  key = VK_HOME;
  grid->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(ds.RecNo(), 1);
  // So does the wheel, a row per notch.
  for (int delta : {-120, -120, 120}) {
    QWheelEvent e(QPointF(50, 50), QPointF(grid->Handle()->mapToGlobal(QPoint(50, 50))), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->Handle(), &e);
  }
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(grid->Row(), 2);
  ds.First();
  // The grid's own select handler can refuse a row: the dataset stays.
  grid->OnSelectCell = [](TObject *, int, int row, bool &can) { can = row != 2; };
  p = CellMiddle(*grid, 2, 2);
  Click(grid, p.X, p.Y);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DBGridTest, ARowStaysWhenTheDatasetCannotLeaveItsRecord) {
  form->Show();
  ds.BeforePost = [](TDataSet *) { throw EDatabaseError(QStringLiteral("Name required")); };
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QString());
  const TPoint p = CellMiddle(*grid, 2, 3);
  Click(grid, p.X, p.Y);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(errors, QStringList({QStringLiteral("Name required")}));
}

TEST_F(DBGridTest, ChangesAreRepaintedAndPaintingNeverMovesTheDataset) {
  form->Show();
  ds.SetRecNo(2);
  int scrolls = 0, changes = 0;
  ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
  QObject::connect(&ds, &TDataSet::DataChanged, [&] { ++changes; });
  const TRect cell = grid->CellRect(2, 2);
  const QImage before = grid->PaintToImage().copy(cell.ToQt());
  EXPECT_EQ(scrolls, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ds.RecNo(), 2);

  // The value being edited shows in its row at once; the other rows keep their stored values.
  ds.Edit();
  ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Wiedemann-Schulz"));
  EXPECT_EQ(grid->CellText(2, 2), QStringLiteral("Wiedemann-Schulz"));
  EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("Ahrens"));
  ds.Post();
  const QImage after = grid->PaintToImage().copy(cell.ToQt());
  EXPECT_NE(before, after);
  EXPECT_EQ(ds.RecNo(), 2);

  // Records added and removed change the rows.
  AddRow(4, QStringLiteral("Dietz"), QString());
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_EQ(grid->CellText(2, 4), QStringLiteral("Dietz"));
  ds.First();
  ds.Delete();
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->CellText(2, 1), QStringLiteral("Wiedemann-Schulz"));
  EXPECT_EQ(grid->Row(), ds.RecNo());
}

TEST_F(DBGridTest, ClosedDisabledOrMissingSourceShowsNoRecords) {
  form->Show();
  ds.Last();
  ds.Close();
  EXPECT_EQ(grid->ActiveDataSet(), nullptr);
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_EQ(grid->ColCount(), 2);  // the indicator and one empty column
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->CellText(1, 1), QString());
  EXPECT_FALSE(grid->PaintToImage().isNull());
  // A click on a closed dataset's grid does nothing and fails nothing.
  const TPoint p = CellMiddle(*grid, 1, 1);
  Click(grid, p.X, p.Y);
  ds.Open();
  EXPECT_EQ(grid->Columns()->Count(), 4);

  // A disabled source shows nothing from the next change on.
  source.SetEnabled(false);
  ds.Close();
  ds.Open();
  grid->Invalidate();
  EXPECT_EQ(grid->ActiveDataSet(), nullptr);
  EXPECT_EQ(grid->CellText(1, 1), QString());
  source.SetEnabled(true);
  EXPECT_EQ(grid->CellText(2, 1), QString());  // the reopened dataset is empty
  EXPECT_EQ(grid->Columns()->Count(), 4);

  // A source freed before the grid leaves the grid empty and working.
  auto *own = new TDataSource(nullptr);
  own->SetDataSet(&ds);
  grid->SetDataSource(own);
  delete own;
  EXPECT_EQ(grid->DataSource(), nullptr);
  EXPECT_EQ(grid->Columns()->Count(), 0);
  EXPECT_FALSE(grid->PaintToImage().isNull());
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(DBGridTest, TranslatorReachesTheColumnTitles) {
  TColumn *name = grid->Columns()->Add();
  name->SetFieldName(QStringLiteral("name"));
  name->Title()->SetCaption(QStringLiteral("Patient"));
  TColumn *when = grid->Columns()->Add();
  when->SetFieldName(QStringLiteral("when"));  // no caption of its own: the field name is translated
  QStringList asked;
  EXPECT_TRUE(TranslateColumnTitles(grid, [&](const QString &text) {
    asked << text;
    return QStringLiteral("<%1>").arg(text);
  }));
  EXPECT_EQ(asked, QStringList({QStringLiteral("Patient"), QStringLiteral("when")}));
  EXPECT_EQ(RowTexts(0), QStringList({QStringLiteral("<Patient>"), QStringLiteral("<when>")}));
  EXPECT_FALSE(TranslateColumnTitles(form.get(), [](const QString &text) { return text; }));
  EXPECT_FALSE(TranslateColumnTitles(nullptr, [](const QString &text) { return text; }));

  // The dotted path "Title.Caption" reaches a column's title through its published properties.
  QString path = QStringLiteral("Title.Caption");
  QObject *owner = GetPropertyObject(name, path);
  ASSERT_EQ(owner, name->Title());
  EXPECT_EQ(path, QStringLiteral("Caption"));
  SetPropertyValue(owner, path, QStringLiteral("Name"));
  EXPECT_EQ(grid->CellText(1, 0), QStringLiteral("Name"));
}

TEST_F(DBGridTest, ScreenshotOfASmallForm) {
  form->SetCaption(QStringLiteral("Report"));
  form->SetClientWidth(480);
  grid->Columns()->Add()->SetFieldName(QStringLiteral("id"));
  TColumn *name = grid->Columns()->Add();
  name->SetFieldName(QStringLiteral("name"));
  name->Title()->SetCaption(QStringLiteral("Patient"));
  TColumn *when = grid->Columns()->Add();
  when->SetFieldName(QStringLiteral("when"));
  when->Title()->SetCaption(QStringLiteral("Zeit"));
  when->SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn:ss"));
  TColumn *notes = grid->Columns()->Add();
  notes->SetFieldName(QStringLiteral("notes"));
  notes->Title()->SetCaption(QStringLiteral("Notiz"));
  grid->SetOptions(DefaultDBGridOptions | dgRowSelect | dgAlwaysShowSelection);
  ds.SetRecNo(2);
  form->Show();
  const QImage picture = grid->PaintToImage();
  ASSERT_FALSE(picture.isNull());
  // The current row is highlighted across the row, the title row is grey, the indicator marks the row.
  const TRect current = grid->CellRect(2, 2);
  auto at = [&](int x, int y) { return QColor(picture.pixel(x, y)); };
  EXPECT_EQ(at(current.Right - 2, current.Top + 2), ColorToQColor(clHighlight));
  const TRect title = grid->CellRect(2, 0);
  EXPECT_EQ(at(title.Right - 2, title.Top + 2), ColorToQColor(clBtnFace));
  const TRect indicator = grid->CellRect(0, 2);
  int ink = 0;
  for (int x = indicator.Left; x < indicator.Right; ++x)
    for (int y = indicator.Top; y < indicator.Bottom; ++y) ink += at(x, y) == QColor(Qt::black) ? 1 : 0;
  EXPECT_GT(ink, 5);
}

}  // namespace
