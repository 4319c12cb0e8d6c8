// Dataset base of the database client: fields, the record buffer, navigation, editing, Locate and the
// data source that binds a dataset to a data-aware control. Remote cursors derive from TDataSet and fill
// the record buffer; BLOB values may stay on the server and are then read in chunks on demand.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

using TDateTime = double;

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftDateTime,
  ftMemo,
  ftBlob,
  ftAutoInc,
  ftGuid
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

// A BLOB value that has not been read: the server's handle and the value's size in bytes.
struct TBlobHandle {
  int64_t Id = 0;
  int64_t Size = 0;
};
Q_DECLARE_METATYPE(TBlobHandle)

// Whether a stored value is a BLOB not read yet (a TBlobHandle) rather than the value itself.
inline bool IsBlobHandle(const QVariant &value) {
  return value.metaType() == QMetaType::fromType<TBlobHandle>();
}

// A BLOB value to be written from a stream when its record is posted: it is read from the stream's start in
// chunks as it is sent, never held in memory as a whole. The stream must not change until then.
struct TBlobSource {
  std::shared_ptr<TStream> Stream;
  int64_t Size = 0;
};
Q_DECLARE_METATYPE(TBlobSource)

inline bool IsBlobSource(const QVariant &value) {
  return value.metaType() == QMetaType::fromType<TBlobSource>();
}

class TDataSet;
class TDataSource;

struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
};

class TField {
 public:
  TField(TDataSet *dataSet, const TFieldDef &def, int index);
  virtual ~TField() = default;
  TField(const TField &) = delete;
  TField &operator=(const TField &) = delete;

  const QString &FieldName() const { return FDef.Name; }
  TFieldType DataType() const { return FDef.DataType; }
  int Size() const { return FDef.Size; }
  int Index() const { return FIndex; }
  TDataSet *DataSet() const { return FDataSet; }
  bool IsBlob() const { return FDef.DataType == ftBlob || FDef.DataType == ftMemo; }

  bool IsNull() const;
  QVariant Value() const;  // null QVariant for NULL; a BLOB gives its bytes
  QString AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  void SetValue(const QVariant &value);
  void SetAsString(const QString &value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsDateTime(TDateTime value);
  void SetAsBoolean(bool value);
  void Clear();

 protected:
  // The stored value of the current record, without conversion (may hold a TBlobHandle).
  QVariant RawValue() const;
  [[noreturn]] void ConvertError(const QString &typeName) const;

 private:
  TDataSet *FDataSet;
  TFieldDef FDef;
  int FIndex;
};

// A BLOB or memo field. Its value can stay on the server until it is read; ReadChunk reads a part of it
// without loading the rest, so a large value never has to sit in memory as a whole.
class TBlobField : public TField {
 public:
  using TField::TField;
  int64_t BlobSize() const;
  QByteArray AsBytes() const;
  QByteArray ReadChunk(int64_t offset, int64_t count) const;
  void SetAsBytes(const QByteArray &bytes);
  // Copies the value to the stream chunk by chunk.
  void SaveToStream(TStream &stream) const;
  // Takes the rest of the stream as the new value.
  void LoadFromStream(TStream &stream);
  // Takes the whole stream as the new value, read only as the record is posted (TBlobSource).
  void SetAsStream(std::shared_ptr<TStream> stream);
  // A read-only stream over the value that reads the chunks as they are asked for.
  std::unique_ptr<TStream> CreateBlobStream() const;
};

class TDataSet : public TComponent {
  Q_OBJECT
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet *)>;

  explicit TDataSet(TComponent *owner = nullptr);
  ~TDataSet() override;

  // Field definitions; an in-memory dataset sets them before Open, a remote cursor fills them itself.
  QVector<TFieldDef> &FieldDefs() { return FFieldDefs; }
  const QVector<TFieldDef> &FieldDefs() const { return FFieldDefs; }

  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool value) { value ? Open() : Close(); }
  TDataSetState State() const { return FState; }

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField *Fields(int index) const;
  TField *FindField(const QString &name) const;
  TField *FieldByName(const QString &name) const;

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return FRecords.isEmpty(); }
  int RecordCount() const;
  int RecNo() const { return FCurrent + 1; }  // 1-based; 0 without a current record
  // Makes the record with the 1-based number current; a number outside 1..RecordCount changes nothing.
  void SetRecNo(int value);
  // Lets the fields read the record with the 0-based index instead of the current one, without moving
  // the cursor and without telling anyone: controls that show several records read them so while they
  // paint. The record being edited reads its edit buffer; -1 (or an index outside the records) reads the
  // current record again. Returns the previous setting.
  int SetDisplayRecord(int index);

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  // Finds the first record whose key fields (separated by ";") match the values and makes it current;
  // a single key takes one value, several keys take a QVariantList. Without a match the position stays.
  bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforePost, AfterPost, BeforeInsert,
      AfterInsert, BeforeEdit, AfterEdit, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, AfterScroll,
      OnNewRecord;

  // Record filters by expression are not evaluated by this dataset: a dataset that is asked to filter
  // by a non-empty expression refuses to open (or to switch filtering on) instead of showing every row.
  QString Filter() const { return FFilter; }
  void SetFilter(const QString &value);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);

 Q_SIGNALS:
  // The current record, the records or the state changed; data sources pass this on to their controls.
  void DataChanged();
  void StateChanged();

 protected:
  friend class TField;
  friend class TBlobField;
  friend class TDataSource;

  using TRecord = QVector<QVariant>;

  // Hooks of a concrete dataset. InternalOpen fills the field definitions (when it has its own) and the
  // records; InternalPost stores the edited record (index -1 for a new one) and may change it (values
  // given by the server); InternalDelete removes the current record from the store.
  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  // Returns where the record stands now; for a new record -1 keeps the place chosen by Append/Insert.
  virtual int InternalPost(TRecord &record, int index) {
    (void)record;
    return index;
  }
  virtual void InternalDelete(int index) { (void)index; }
  // Reads part of a BLOB value that is still on the server.
  virtual QByteArray ReadBlob(const TBlobHandle &handle, int64_t offset, int64_t count);
  // A remote cursor may leave records empty (not loaded) and load them when they are first read; the
  // record with the index must hold its values afterwards. Other records may be emptied meanwhile.
  virtual void LoadRecord(int index) { (void)index; }
  // Locate through the store: the index of the first matching record, -1 for none, or kLocateHere when the
  // dataset compares its records itself.
  static constexpr int kLocateHere = -2;
  virtual int InternalLocate(const QVector<TField *> &fields, const QVariantList &values,
                             TLocateOptions options) {
    (void)fields;
    (void)values;
    (void)options;
    return kLocateHere;
  }

  // Replaces the record store (for InternalOpen of remote cursors); empty records are loaded when read.
  void SetRecords(QVector<TRecord> records) { FRecords = std::move(records); }
  QVector<TRecord> &Records() { return FRecords; }
  void CheckActive() const;
  void CheckBrowseMode();
  void CheckFilter() const;
  [[noreturn]] void DatabaseError(const QString &message) const;

 private:
  const TRecord *CurrentRecord() const;
  // The record with the index, loaded first when it is not.
  const TRecord &RecordAt(int index) const;
  QVariant GetFieldValue(int index) const;
  void SetFieldValue(int index, const QVariant &value);
  void SetState(TDataSetState state);
  // Makes a record current; Bof and Eof are set only at an end reached on purpose (or when empty).
  void MoveTo(int index, bool atStart = false, bool atEnd = false);
  void BeginAppend(bool atEnd);
  static void Fire(const TDataSetNotifyEvent &event, TDataSet *self) {
    if (event) event(self);
  }

  QVector<TFieldDef> FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  QVector<TRecord> FRecords;
  TRecord FEditBuffer;
  int FCurrent = -1;
  int FInsertAt = -1;       // where a new record goes while in dsInsert
  int FSavedCurrent = -1;   // position before Insert/Append, restored by Cancel
  int FDisplayRecord = -1;  // the record the fields read instead of the current one (SetDisplayRecord)
  bool FEof = true;
  bool FBof = true;
  TDataSetState FState = dsInactive;
  QString FFilter;
  bool FFiltered = false;
};

// A dataset whose records live only in memory: set FieldDefs, Open, then append and post rows.
class TMemDataSet : public TDataSet {
  Q_OBJECT
 public:
  using TDataSet::TDataSet;

 protected:
  void InternalClose() override { Records().clear(); }
};

// Binds a dataset to data-aware controls: it passes the dataset's change notices on while it is enabled.
class TDataSource : public TComponent {
  Q_OBJECT
 public:
  explicit TDataSource(TComponent *owner = nullptr) : TComponent(owner) {}

  TDataSet *DataSet() const { return FDataSet; }
  // Tells the controls (DataChanged) when enabled.
  void SetDataSet(TDataSet *dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TDataSetState State() const { return FDataSet ? FDataSet->State() : dsInactive; }

 Q_SIGNALS:
  void DataChanged();
  void StateChanged();

 private:
  QPointer<TDataSet> FDataSet;
  QList<QMetaObject::Connection> FConnections;
  bool FEnabled = true;
};
