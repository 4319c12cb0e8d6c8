// The read-only data grid: shows the records of a data source's dataset in rows and their fields in
// columns under a title row, follows the dataset's current record, and moves it when the user picks a row.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "nx/DB.h"
#include "vcl/Grids.h"

class TDBGrid;
class TColumn;

using TDBGridOptions = unsigned;
// dgTitles: a title row; dgIndicator: a fixed column that marks the current record; dgColLines and
// dgRowLines: lines between columns and rows; dgRowSelect: the whole current row is highlighted;
// dgAlwaysShowSelection: the current row stays highlighted while the grid has no focus.
constexpr TDBGridOptions dgTitles = 0x1, dgIndicator = 0x2, dgColLines = 0x4, dgRowLines = 0x8,
                         dgRowSelect = 0x10, dgAlwaysShowSelection = 0x20;
constexpr TDBGridOptions DefaultDBGridOptions = dgTitles | dgIndicator | dgColLines | dgRowLines;

// A column's title. Without a caption of its own it shows the column's field name.
class TColumnTitle : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
 public:
  explicit TColumnTitle(TColumn *column) : FColumn(column) {}
  QString Caption() const;
  void SetCaption(const QString &value);
  bool IsCaptionStored() const { return FCaptionSet; }
  // Back to the field name.
  void RestoreDefaults();

 private:
  TColumn *FColumn;
  QString FCaption;
  bool FCaptionSet = false;
};

// One column of a data grid: the field it shows, its title, width, visibility and text alignment.
class TColumn : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(TColumnTitle *Title READ Title)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
 public:
  explicit TColumn(TDBGrid *grid);

  TDBGrid *Grid() const { return FGrid; }
  QString FieldName() const { return FFieldName; }
  void SetFieldName(const QString &value);
  // The column's field in the grid's open dataset; null when there is none by that name.
  TField *Field() const;
  TColumnTitle *Title() { return &FTitle; }
  const TColumnTitle *Title() const { return &FTitle; }
  // The width in pixels; without one of its own, a width that fits the field's usual text and the title.
  int Width() const;
  void SetWidth(int value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  // Numbers stand at the right, other values at the left, unless the column is told otherwise.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment value);
  // How a date and time field's values show (FormatDateTime letters, e.g. "dd.mm.yyyy hh:nn:ss"); empty:
  // the field's own text. Other fields ignore it.
  QString DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString &value);

 private:
  friend class TColumnTitle;
  friend class TDBGridColumns;
  friend class TDBGrid;
  void Changed();

  TDBGrid *FGrid;
  QString FFieldName;
  TColumnTitle FTitle;
  int FWidth = -1;
  bool FVisible = true;
  TAlignment FAlignment = taLeftJustify;
  bool FAlignmentSet = false;
  QString FDisplayFormat;
};

// csDefault: the grid made the columns from the dataset's fields and makes them again when the fields
// change; csCustomized: the columns were defined and stay as they are.
enum TDBGridColumnsState { csDefault, csCustomized };

// The columns of a data grid, in display order.
class TDBGridColumns {
 public:
  explicit TDBGridColumns(TDBGrid *grid) : FGrid(grid) {}
  TDBGridColumns(const TDBGridColumns &) = delete;
  TDBGridColumns &operator=(const TDBGridColumns &) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TColumn *Items(int index) const;
  TColumn *operator[](int index) const { return Items(index); }
  // A new column at the end. The first defined column replaces the columns made from the fields.
  TColumn *Add();
  // Removes every column; the grid then makes its columns from the fields again.
  void Clear();
  TDBGridColumnsState State() const { return FState; }
  // Setting csDefault drops the defined columns and makes them from the fields.
  void SetState(TDBGridColumnsState value);

 private:
  friend class TDBGrid;
  // Replaces the columns by one per field of the dataset (none without an open dataset).
  void MakeFromFields(const TDataSet *dataSet);

  TDBGrid *FGrid;
  std::vector<std::unique_ptr<TColumn>> FItems;
  TDBGridColumnsState FState = csDefault;
};

class TDBGrid : public TStringGrid {
  Q_OBJECT
 public:
  explicit TDBGrid(TComponent *AOwner);
  ~TDBGrid() override;

  TDataSource *DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource *value);
  TDBGridColumns *Columns() { return &FColumns; }
  const TDBGridColumns *Columns() const { return &FColumns; }
  TDBGridOptions Options() const { return FDBOptions; }
  void SetOptions(TDBGridOptions value);
  // The grid never edits its records.
  bool ReadOnly() const { return true; }
  // The row height follows the font until it is set.
  void SetDefaultRowHeight(int value);
  // Scales the defined column widths and a set row height with the rest of the control.
  void ChangeScale(int M, int D) override;
  // The open dataset the grid shows; null while the source is missing, disabled or its dataset closed.
  TDataSet *ActiveDataSet() const;

  // The grid column that shows the column with the index, -1 for a hidden one; and back (-1 for the
  // indicator and for a grid column without a column).
  int GridColOfColumn(int columnIndex) const;
  int ColumnOfGridCol(int col) const;
  // The grid row that shows the record with the 0-based index, and back (-1 for the title row and for
  // rows without a record).
  int GridRowOfRecord(int recordIndex) const;
  int RecordOfGridRow(int row) const;
  // The text the grid shows in a cell: a column's title in the title row, a field's value in the others.
  QString CellText(int col, int row) const;
  // The column the current cell is in, -1 without one.
  int SelectedIndex() const { return ColumnOfGridCol(Col()); }

 protected:
  void DrawCell(int col, int row, const TRect &rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  void FontChanged() override;

 private:
  friend class TColumn;
  friend class TDBGridColumns;
  int TitleRows() const { return (FDBOptions & dgTitles) ? 1 : 0; }
  int IndicatorCols() const { return (FDBOptions & dgIndicator) ? 1 : 0; }
  // The text of the column's field in the record with the 0-based index.
  QString FieldText(const TColumn *column, int recordIndex) const;
  // Rows, columns and widths from the columns and the dataset, then the current record.
  void LayoutChanged();
  // Makes the dataset's current record the current row without moving the dataset.
  void FollowCurrentRecord();
  void DataChanged();
  void ConnectSource();
  void DrawIndicator(const TRect &rect);

  TDBGridColumns FColumns;
  QPointer<TDataSource> FDataSource;
  QList<QMetaObject::Connection> FConnections;
  TDBGridOptions FDBOptions = DefaultDBGridOptions;
  QStringList FLayoutFields;  // the fields the default columns were made from
  // The open dataset and its record count the rows were laid out for.
  QPointer<TDataSet> FLayoutDataSet;
  int FLayoutRecords = 0;
  bool FFollowing = false;
  bool FRowHeightSet = false;
  bool FInLayout = false;
};

// When the component is a data grid: replaces each column title's caption by translate(caption), in
// column order, and answers true; otherwise false. The form translator's grid hook.
bool TranslateColumnTitles(TComponent *component, const std::function<QString(const QString &)> &translate);
