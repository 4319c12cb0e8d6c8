// The read-only data grid.
#include "vcldb/DBGrids.h"

#include <algorithm>

#include "rtl/DateUtils.h"

namespace {

// The width of the indicator column.
constexpr int IndicatorWidth = 11;
// Memo values are shown by their first line, read no further than this many bytes.
constexpr int64_t MemoDisplayBytes = 256;

bool IsNumericType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftFloat:
    case ftAutoInc:
      return true;
    default:
      return false;
  }
}

// How many characters a field's text usually takes.
int DisplayChars(const TField *field) {
  switch (field->DataType()) {
    case ftString:
    case ftGuid:
      return std::clamp(field->Size(), 4, 32);
    case ftSmallint:
      return 6;
    case ftInteger:
    case ftAutoInc:
      return 11;
    case ftLargeint:
    case ftFloat:
      return 16;
    case ftBoolean:
      return 5;
    case ftDateTime:
      return 20;
    default:
      return 16;
  }
}

// Lets the dataset's fields read one record while it lives, without moving the cursor.
class TDisplayRecordScope {
 public:
  TDisplayRecordScope(TDataSet *dataSet, int index)
      : FDataSet(dataSet), FOld(dataSet->SetDisplayRecord(index)) {}
  ~TDisplayRecordScope() { FDataSet->SetDisplayRecord(FOld); }
  TDisplayRecordScope(const TDisplayRecordScope &) = delete;
  TDisplayRecordScope &operator=(const TDisplayRecordScope &) = delete;

 private:
  TDataSet *FDataSet;
  int FOld;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TColumnTitle, TColumn

QString TColumnTitle::Caption() const {
  return FCaptionSet ? FCaption : FColumn->FieldName();
}

void TColumnTitle::SetCaption(const QString &value) {
  FCaption = value;
  FCaptionSet = true;
  FColumn->Changed();
}

void TColumnTitle::RestoreDefaults() {
  FCaption.clear();
  FCaptionSet = false;
  FColumn->Changed();
}

TColumn::TColumn(TDBGrid *grid) : FGrid(grid), FTitle(this) {}

void TColumn::SetFieldName(const QString &value) {
  FFieldName = value;
  Changed();
}

TField *TColumn::Field() const {
  const TDataSet *dataSet = FGrid->ActiveDataSet();
  return dataSet && !FFieldName.isEmpty() ? dataSet->FindField(FFieldName) : nullptr;
}

int TColumn::Width() const {
  if (FWidth >= 0) return FWidth;
  TCanvas canvas;
  canvas.Font()->Assign(*FGrid->Font());
  int width = canvas.TextWidth(FTitle.Caption());
  if (const TField *field = Field()) {
    const int chars = field->DataType() == ftDateTime && !FDisplayFormat.isEmpty()
                          ? static_cast<int>(FDisplayFormat.size())
                          : DisplayChars(field);
    width = std::max(width, chars * canvas.TextWidth(QStringLiteral("0")));
  }
  return std::max(width, 16) + 6;
}

void TColumn::SetWidth(int value) {
  FWidth = std::max(0, value);
  Changed();
}

void TColumn::SetVisible(bool value) {
  FVisible = value;
  Changed();
}

TAlignment TColumn::Alignment() const {
  if (FAlignmentSet) return FAlignment;
  const TField *field = Field();
  return field && IsNumericType(field->DataType()) ? taRightJustify : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment value) {
  FAlignment = value;
  FAlignmentSet = true;
  Changed();
}

void TColumn::SetDisplayFormat(const QString &value) {
  FDisplayFormat = value;
  Changed();
}

void TColumn::Changed() {
  FGrid->LayoutChanged();
}

// ---------------------------------------------------------------------------------------------------
// TDBGridColumns

TColumn *TDBGridColumns::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EInvalidOperation(QStringLiteral("Column index out of range: %1").arg(index));
  return FItems[static_cast<size_t>(index)].get();
}

TColumn *TDBGridColumns::Add() {
  if (FState == csDefault) {
    FItems.clear();
    FState = csCustomized;
  }
  FItems.push_back(std::make_unique<TColumn>(FGrid));
  FGrid->LayoutChanged();
  return FItems.back().get();
}

void TDBGridColumns::Clear() {
  FItems.clear();
  FState = csDefault;
  FGrid->FLayoutFields.clear();
  FGrid->LayoutChanged();
}

void TDBGridColumns::SetState(TDBGridColumnsState value) {
  if (value == csDefault) {
    Clear();
  } else {
    FState = csCustomized;
  }
}

void TDBGridColumns::MakeFromFields(const TDataSet *dataSet) {
  FItems.clear();
  if (!dataSet) return;
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    auto column = std::make_unique<TColumn>(FGrid);
    column->FFieldName = dataSet->Fields(i)->FieldName();
    FItems.push_back(std::move(column));
  }
}

// ---------------------------------------------------------------------------------------------------
// TDBGrid

TDBGrid::TDBGrid(TComponent *AOwner) : TStringGrid(AOwner), FColumns(this) {
  TStringGrid::SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine);
  FontChanged();
  LayoutChanged();
}

TDBGrid::~TDBGrid() {
  for (const auto &connection : FConnections) disconnect(connection);
}

TDataSet *TDBGrid::ActiveDataSet() const {
  if (!FDataSource || !FDataSource->Enabled()) return nullptr;
  TDataSet *dataSet = FDataSource->DataSet();
  return dataSet && dataSet->Active() ? dataSet : nullptr;
}

void TDBGrid::SetDataSource(TDataSource *value) {
  if (FDataSource == value) return;
  FDataSource = value;
  ConnectSource();
  LayoutChanged();
}

void TDBGrid::ConnectSource() {
  for (const auto &connection : FConnections) disconnect(connection);
  FConnections.clear();
  if (!FDataSource) return;
  FConnections.append(connect(FDataSource, &TDataSource::DataChanged, this, [this] { DataChanged(); }));
  FConnections.append(connect(FDataSource, &TDataSource::StateChanged, this, [this] { DataChanged(); }));
  // A source freed before the grid leaves it empty.
  FConnections.append(connect(FDataSource, &QObject::destroyed, this, [this] {
    for (const auto &connection : FConnections) disconnect(connection);
    FConnections.clear();
    FDataSource = nullptr;
    LayoutChanged();
  }));
}

void TDBGrid::SetOptions(TDBGridOptions value) {
  FDBOptions = value;
  TGridOptions grid = 0;
  if (value & dgColLines) grid |= goVertLine | goFixedVertLine;
  if (value & dgRowLines) grid |= goHorzLine | goFixedHorzLine;
  if (value & dgRowSelect) grid |= goRowSelect;
  if (value & dgAlwaysShowSelection) grid |= goDrawFocusSelected;
  TStringGrid::SetOptions(grid);
  LayoutChanged();
}

void TDBGrid::SetDefaultRowHeight(int value) {
  FRowHeightSet = true;
  TStringGrid::SetDefaultRowHeight(value);
}

void TDBGrid::ChangeScale(int M, int D) {
  TStringGrid::ChangeScale(M, D);
  if (M == D || D == 0) return;
  for (const auto &column : FColumns.FItems)
    if (column->FWidth >= 0) column->FWidth = MulDiv(column->FWidth, M, D);
  if (FRowHeightSet) TStringGrid::SetDefaultRowHeight(MulDiv(DefaultRowHeight(), M, D));
  LayoutChanged();
}

void TDBGrid::FontChanged() {
  TStringGrid::FontChanged();
  if (FRowHeightSet) return;
  TCanvas canvas;
  canvas.Font()->Assign(*Font());
  TStringGrid::SetDefaultRowHeight(canvas.TextHeight(QStringLiteral("Wg")) + 4);
  LayoutChanged();
}

void TDBGrid::DataChanged() {
  // Moving and editing keep the shape: only the current row and the painted values change.
  const TDataSet *dataSet = ActiveDataSet();
  if (dataSet != FLayoutDataSet || (dataSet && dataSet->RecordCount() != FLayoutRecords)) {
    LayoutChanged();
  } else {
    FollowCurrentRecord();
    Invalidate();
  }
}

void TDBGrid::LayoutChanged() {
  if (FInLayout) return;
  FInLayout = true;
  TDataSet *dataSet = ActiveDataSet();
  if (FColumns.State() == csDefault) {
    QStringList fields;
    if (dataSet)
      for (int i = 0; i < dataSet->FieldCount(); ++i) fields << dataSet->Fields(i)->FieldName();
    if (fields != FLayoutFields || FColumns.Count() != fields.size()) {
      FColumns.MakeFromFields(dataSet);
      FLayoutFields = fields;
    }
  }
  const int indicator = IndicatorCols(), titles = TitleRows();
  int visible = 0;
  for (int i = 0; i < FColumns.Count(); ++i) visible += FColumns[i]->Visible() ? 1 : 0;
  const int records = dataSet ? dataSet->RecordCount() : 0;
  FLayoutDataSet = dataSet;
  FLayoutRecords = records;
  SetColCount(indicator + std::max(1, visible));
  SetRowCount(titles + std::max(1, records));
  SetFixedCols(indicator);
  SetFixedRows(titles);
  if (indicator) SetColWidths(0, IndicatorWidth);
  for (int i = 0, col = indicator; i < FColumns.Count(); ++i) {
    if (FColumns[i]->Visible()) SetColWidths(col++, FColumns[i]->Width());
  }
  if (visible == 0) SetColWidths(indicator, DefaultColWidth());
  FInLayout = false;
  FollowCurrentRecord();
  Invalidate();
}

void TDBGrid::FollowCurrentRecord() {
  const TDataSet *dataSet = ActiveDataSet();
  const int target = dataSet && dataSet->RecNo() > 0 ? GridRowOfRecord(dataSet->RecNo() - 1) : TitleRows();
  if (target < 0 || target == Row()) return;
  FFollowing = true;
  FocusCell(Col(), target);
  FFollowing = false;
}

bool TDBGrid::SelectCell(int col, int row) {
  if (FFollowing) return true;
  if (!TStringGrid::SelectCell(col, row)) return false;
  TDataSet *dataSet = ActiveDataSet();
  const int record = RecordOfGridRow(row);
  if (!dataSet || record < 0 || record + 1 == dataSet->RecNo()) return true;
  // The dataset moves first; when it refuses (a pending edit that cannot be posted) the row stays.
  bool moved = false;
  SafeCall([&] {
    dataSet->SetRecNo(record + 1);
    moved = dataSet->RecNo() == record + 1;
  });
  return moved;
}

int TDBGrid::GridColOfColumn(int columnIndex) const {
  if (columnIndex < 0 || columnIndex >= FColumns.Count() || !FColumns[columnIndex]->Visible()) return -1;
  int col = IndicatorCols();
  for (int i = 0; i < columnIndex; ++i) col += FColumns[i]->Visible() ? 1 : 0;
  return col;
}

int TDBGrid::ColumnOfGridCol(int col) const {
  int at = IndicatorCols();
  if (col < at) return -1;
  for (int i = 0; i < FColumns.Count(); ++i) {
    if (!FColumns[i]->Visible()) continue;
    if (at == col) return i;
    ++at;
  }
  return -1;
}

int TDBGrid::GridRowOfRecord(int recordIndex) const {
  const TDataSet *dataSet = ActiveDataSet();
  if (!dataSet || recordIndex < 0 || recordIndex >= dataSet->RecordCount()) return -1;
  return TitleRows() + recordIndex;
}

int TDBGrid::RecordOfGridRow(int row) const {
  const TDataSet *dataSet = ActiveDataSet();
  const int record = row - TitleRows();
  if (!dataSet || record < 0 || record >= dataSet->RecordCount()) return -1;
  return record;
}

QString TDBGrid::FieldText(const TColumn *column, int recordIndex) const {
  TDataSet *dataSet = ActiveDataSet();
  const TField *field = column->Field();
  if (!dataSet || !field) return QString();
  TDisplayRecordScope scope(dataSet, recordIndex);
  // A value that cannot be read (a BLOB on a server that went away) shows as empty; painting goes on.
  try {
    if (field->IsNull()) return QString();
    switch (field->DataType()) {
      case ftBlob:
        return QString();  // binary data has no text to show
      case ftMemo: {
        const QString text =
            QString::fromUtf8(static_cast<const TBlobField *>(field)->ReadChunk(0, MemoDisplayBytes));
        return text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
      }
      case ftDateTime:
        return column->DisplayFormat().isEmpty()
                   ? field->AsString()
                   : FormatDateTime(column->DisplayFormat(), field->AsDateTime());
      default:
        return field->AsString();
    }
  } catch (const std::exception &) {
    return QString();
  }
}

QString TDBGrid::CellText(int col, int row) const {
  const int index = ColumnOfGridCol(col);
  if (index < 0) return QString();
  const TColumn *column = FColumns[index];
  if (row < TitleRows()) return column->Title()->Caption();
  const int record = RecordOfGridRow(row);
  return record < 0 ? QString() : FieldText(column, record);
}

void TDBGrid::DrawIndicator(const TRect &rect) {
  // A small black triangle pointing at the current record.
  TCanvas *c = Canvas();
  const int midY = (rect.Top + rect.Bottom) / 2, left = rect.Left + 3;
  c->Brush()->SetColor(clBlack);
  c->Pen()->SetColor(clBlack);
  c->Polygon({TPoint(left, midY - 4), TPoint(left + 4, midY), TPoint(left, midY + 4)});
}

void TDBGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state) {
  if (DefaultDrawing()) {
    TCanvas *c = Canvas();
    const int index = ColumnOfGridCol(col);
    if (index >= 0) {
      const QString text = CellText(col, row);
      const TAlignment alignment = row < TitleRows() ? taLeftJustify : FColumns[index]->Alignment();
      int x = rect.Left + 2;
      if (alignment == taRightJustify) x = rect.Right - 3 - c->TextWidth(text);
      if (alignment == taCenter) x = (rect.Left + rect.Right - c->TextWidth(text)) / 2;
      c->TextRect(rect, x, rect.Top + 2, text);
    } else if (col < IndicatorCols() && row >= TitleRows()) {
      const TDataSet *dataSet = ActiveDataSet();
      const int record = RecordOfGridRow(row);
      if (dataSet && record >= 0 && record + 1 == dataSet->RecNo()) DrawIndicator(rect);
    }
  }
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

// ---------------------------------------------------------------------------------------------------

bool TranslateColumnTitles(TComponent *component, const std::function<QString(const QString &)> &translate) {
  auto *grid = dynamic_cast<TDBGrid *>(component);
  if (!grid) return false;
  for (int i = 0; i < grid->Columns()->Count(); ++i) {
    TColumnTitle *title = grid->Columns()->Items(i)->Title();
    title->SetCaption(translate(title->Caption()));
  }
  return true;
}
