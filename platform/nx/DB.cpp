// Dataset base: field conversions, the record buffer with navigation and editing, Locate, data source.
#include "nx/DB.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const int64_t kBlobReadChunk = 1 << 20;

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftMemo || type == ftGuid;
}
bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftAutoInc;
}

// Days since 1899-12-30 with the time as fraction, to and from a calendar date and time (UTC clock,
// no time zone: the value is a wall-clock time as the server stores it).
QDateTime DateTimeToQ(TDateTime value) {
  static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  const qint64 ms = std::llround(value * 86400000.0);
  return origin.addMSecs(ms);
}

bool ParseDateTime(const QString &text, TDateTime &out) {
  static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
  const QString trimmed = text.trimmed();
  for (const char *format :
       {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"}) {
    QDateTime parsed = QDateTime::fromString(trimmed, QString::fromLatin1(format));
    if (parsed.isValid()) {
      parsed.setTimeSpec(Qt::UTC);
      out = static_cast<double>(origin.msecsTo(parsed)) / 86400000.0;
      return true;
    }
  }
  return false;
}

QString FormatDateTime(TDateTime value) {
  const QDateTime dt = DateTimeToQ(value);
  if (dt.time() == QTime(0, 0)) return dt.toString(QStringLiteral("yyyy-MM-dd"));
  return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet *dataSet, const TFieldDef &def, int index)
    : FDataSet(dataSet), FDef(def), FIndex(index) {}

QVariant TField::RawValue() const {
  return FDataSet->GetFieldValue(FIndex);
}

void TField::ConvertError(const QString &typeName) const {
  throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(AsString(), typeName));
}

bool TField::IsNull() const {
  return RawValue().isNull();
}

QVariant TField::Value() const {
  if (IsBlob() && !IsNull()) {
    const QByteArray bytes = static_cast<const TBlobField *>(this)->AsBytes();
    if (DataType() == ftMemo) return QString::fromUtf8(bytes);
    return bytes;
  }
  return RawValue();
}

QString TField::AsString() const {
  const QVariant value = RawValue();
  if (value.isNull()) return QString();
  switch (DataType()) {
    case ftBoolean:
      return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
      return QString::number(value.toDouble(), 'g', 15);
    case ftDateTime:
      return FormatDateTime(value.toDouble());
    case ftMemo:
    case ftBlob:
      return DataType() == ftMemo ? QString::fromUtf8(static_cast<const TBlobField *>(this)->AsBytes())
                                  : QString::fromLatin1(static_cast<const TBlobField *>(this)->AsBytes());
    default:
      return value.toString();
  }
}

int64_t TField::AsLargeInt() const {
  const QVariant value = RawValue();
  if (value.isNull()) return 0;
  if (IsIntegerType(DataType())) return value.toLongLong();
  if (DataType() == ftBoolean) return value.toBool() ? 1 : 0;
  if (DataType() == ftFloat || DataType() == ftDateTime) {
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) ConvertError(QStringLiteral("integer"));
    return std::llround(d);
  }
  bool ok = false;
  const qlonglong result = AsString().trimmed().toLongLong(&ok);
  if (!ok) ConvertError(QStringLiteral("integer"));
  return result;
}

int32_t TField::AsInteger() const {
  const int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    ConvertError(QStringLiteral("integer"));
  return static_cast<int32_t>(value);
}

double TField::AsFloat() const {
  const QVariant value = RawValue();
  if (value.isNull()) return 0;
  if (IsIntegerType(DataType())) return static_cast<double>(value.toLongLong());
  if (DataType() == ftFloat || DataType() == ftDateTime) return value.toDouble();
  if (DataType() == ftBoolean) return value.toBool() ? 1 : 0;
  bool ok = false;
  const double result = AsString().trimmed().toDouble(&ok);
  if (!ok) ConvertError(QStringLiteral("floating point"));
  return result;
}

TDateTime TField::AsDateTime() const {
  const QVariant value = RawValue();
  if (value.isNull()) return 0;
  if (DataType() == ftDateTime || DataType() == ftFloat) return value.toDouble();
  if (IsTextType(DataType())) {
    TDateTime result = 0;
    if (!ParseDateTime(AsString(), result)) ConvertError(QStringLiteral("date and time"));
    return result;
  }
  ConvertError(QStringLiteral("date and time"));
}

bool TField::AsBoolean() const {
  const QVariant value = RawValue();
  if (value.isNull()) return false;
  if (DataType() == ftBoolean) return value.toBool();
  if (IsIntegerType(DataType())) return value.toLongLong() != 0;
  const QString text = AsString().trimmed();
  if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return false;
  ConvertError(QStringLiteral("boolean"));
}

void TField::SetValue(const QVariant &value) {
  if (!value.isValid() || value.isNull()) {
    FDataSet->SetFieldValue(FIndex, QVariant());
    return;
  }
  QVariant stored;
  bool ok = true;
  switch (DataType()) {
    case ftString:
    case ftGuid:
      stored = value.toString();
      break;
    case ftMemo:
      stored = value.metaType() == QMetaType::fromType<QByteArray>() ? value.toByteArray()
                                                                     : value.toString().toUtf8();
      break;
    case ftBlob:
      stored = value.metaType() == QMetaType::fromType<QString>() ? value.toString().toLatin1()
                                                                  : value.toByteArray();
      break;
    case ftBoolean:
      if (value.metaType() == QMetaType::fromType<QString>()) {
        const QString text = value.toString().trimmed();
        ok = text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ||
             text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0;
        stored = text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
      } else {
        stored = value.toBool();
      }
      break;
    case ftFloat:
      stored = value.toDouble(&ok);
      break;
    case ftDateTime:
      if (value.metaType() == QMetaType::fromType<QString>()) {
        TDateTime parsed = 0;
        ok = ParseDateTime(value.toString(), parsed);
        stored = parsed;
      } else {
        stored = value.toDouble(&ok);
      }
      break;
    default:
      if (IsIntegerType(DataType())) {
        if (value.metaType() == QMetaType::fromType<double>()) {
          stored = std::llround(value.toDouble());
        } else {
          stored = value.metaType() == QMetaType::fromType<QString>()
                       ? value.toString().trimmed().toLongLong(&ok)
                       : value.toLongLong(&ok);
        }
      } else {
        stored = value;
      }
  }
  if (!ok)
    throw EConvertError(
        QStringLiteral("'%1' is not a valid value for field '%2'").arg(value.toString(), FieldName()));
  FDataSet->SetFieldValue(FIndex, stored);
}

void TField::SetAsString(const QString &value) {
  SetValue(value);
}
void TField::SetAsInteger(int32_t value) {
  SetValue(static_cast<qlonglong>(value));
}
void TField::SetAsLargeInt(int64_t value) {
  SetValue(static_cast<qlonglong>(value));
}
void TField::SetAsFloat(double value) {
  SetValue(value);
}
void TField::SetAsDateTime(TDateTime value) {
  SetValue(value);
}
void TField::SetAsBoolean(bool value) {
  SetValue(value);
}
void TField::Clear() {
  SetValue(QVariant());
}

// ---------------------------------------------------------------------------------------------------
// TBlobField

int64_t TBlobField::BlobSize() const {
  const QVariant value = RawValue();
  if (value.isNull()) return 0;
  if (IsBlobHandle(value)) return value.value<TBlobHandle>().Size;
  if (IsBlobSource(value)) return value.value<TBlobSource>().Size;
  return value.toByteArray().size();
}

QByteArray TBlobField::ReadChunk(int64_t offset, int64_t count) const {
  const QVariant value = RawValue();
  const int64_t size = BlobSize();
  if (offset < 0 || count < 0) throw EArgumentException(QStringLiteral("Invalid BLOB range"));
  if (offset >= size || count == 0) return QByteArray();
  count = std::min(count, size - offset);
  if (IsBlobSource(value)) {
    TStream &stream = *value.value<TBlobSource>().Stream;
    stream.SetPosition(offset);
    return stream.ReadBytes(count);
  }
  if (!IsBlobHandle(value)) return value.toByteArray().mid(offset, count);
  QByteArray chunk = DataSet()->ReadBlob(value.value<TBlobHandle>(), offset, count);
  if (chunk.size() > count) chunk.truncate(count);
  return chunk;
}

QByteArray TBlobField::AsBytes() const {
  const QVariant value = RawValue();
  if (value.isNull()) return QByteArray();
  if (!IsBlobHandle(value) && !IsBlobSource(value)) return value.toByteArray();
  const int64_t size = BlobSize();
  QByteArray result;
  result.reserve(size);
  while (result.size() < size) {
    const QByteArray chunk = ReadChunk(result.size(), kBlobReadChunk);
    if (chunk.isEmpty())
      throw EReadError(QStringLiteral("BLOB value of field '%1' ended early").arg(FieldName()));
    result.append(chunk);
  }
  return result;
}

void TBlobField::SetAsBytes(const QByteArray &bytes) {
  SetValue(bytes);
}

void TBlobField::SaveToStream(TStream &stream) const {
  const int64_t size = BlobSize();
  for (int64_t offset = 0; offset < size;) {
    const QByteArray chunk = ReadChunk(offset, kBlobReadChunk);
    if (chunk.isEmpty())
      throw EReadError(QStringLiteral("BLOB value of field '%1' ended early").arg(FieldName()));
    stream.WriteBuffer(chunk.constData(), chunk.size());
    offset += chunk.size();
  }
}

void TBlobField::LoadFromStream(TStream &stream) {
  SetAsBytes(stream.ReadBytes(stream.Remaining()));
}

void TBlobField::SetAsStream(std::shared_ptr<TStream> stream) {
  if (!stream)
    throw EArgumentException(QStringLiteral("No stream for the BLOB value of '%1'").arg(FieldName()));
  const int64_t size = stream->Size();
  DataSet()->SetFieldValue(Index(), QVariant::fromValue(TBlobSource{std::move(stream), size}));
}

namespace {

// Reads a BLOB field's value through its chunks; the field must stay on its record while it is used.
class TBlobReadStream : public TStream {
 public:
  explicit TBlobReadStream(const TBlobField &field) : FField(field), FSize(field.BlobSize()) {}
  int64_t Read(void *buffer, int64_t count) override {
    // Fills the buffer from as many chunks as it takes; stops early only at the end of the value.
    int64_t done = 0;
    while (done < count && FPosition < FSize) {
      const QByteArray chunk = FField.ReadChunk(FPosition, std::min(count - done, kBlobReadChunk));
      if (chunk.isEmpty()) break;
      std::memcpy(static_cast<char *>(buffer) + done, chunk.constData(), static_cast<size_t>(chunk.size()));
      FPosition += chunk.size();
      done += chunk.size();
    }
    return done;
  }
  // One piece as it came from the server, not copied.
  QByteArray ReadPiece(int64_t count) override {
    if (count < 0) throw EReadError(QStringLiteral("Stream read error"));
    if (count == 0 || FPosition >= FSize) return QByteArray();
    QByteArray chunk = FField.ReadChunk(FPosition, std::min(count, kBlobReadChunk));
    FPosition += chunk.size();
    return chunk;
  }
  int64_t Write(const void *, int64_t) override { throw EWriteError(QStringLiteral("Stream write error")); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    if (base + offset < 0) throw EStreamError(QStringLiteral("Invalid stream position"));
    FPosition = base + offset;
    return FPosition;
  }
  int64_t Size() override { return FSize; }

 private:
  const TBlobField &FField;
  int64_t FSize;
  int64_t FPosition = 0;
};

}  // namespace

std::unique_ptr<TStream> TBlobField::CreateBlobStream() const {
  return std::make_unique<TBlobReadStream>(*this);
}

// ---------------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(TComponent *owner) : TComponent(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::DatabaseError(const QString &message) const {
  if (Name().isEmpty()) throw EDatabaseError(message);
  throw EDatabaseError(Name() + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive)
    DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
}

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  Q_EMIT StateChanged();
}

void TDataSet::CheckFilter() const {
  if (FFiltered && !FFilter.trimmed().isEmpty())
    DatabaseError(QStringLiteral("Filter expressions are not supported: %1").arg(FFilter));
}

void TDataSet::SetFilter(const QString &value) {
  const QString old = FFilter;
  FFilter = value;
  if (!Active()) return;
  try {
    CheckFilter();
  } catch (...) {
    FFilter = old;
    throw;
  }
}

void TDataSet::SetFiltered(bool value) {
  const bool old = FFiltered;
  FFiltered = value;
  if (!Active()) return;
  try {
    CheckFilter();
  } catch (...) {
    FFiltered = old;
    throw;
  }
}

void TDataSet::Open() {
  if (Active()) return;
  CheckFilter();
  Fire(BeforeOpen, this);
  FRecords.clear();
  try {
    InternalOpen();
  } catch (...) {
    FRecords.clear();
    InternalClose();
    throw;
  }
  FFields.clear();
  for (int i = 0; i < FFieldDefs.size(); ++i) {
    const TFieldDef &def = FFieldDefs[i];
    if (def.DataType == ftBlob || def.DataType == ftMemo)
      FFields.push_back(std::make_unique<TBlobField>(this, def, i));
    else
      FFields.push_back(std::make_unique<TField>(this, def, i));
  }
  for (TRecord &record : FRecords)
    if (!record.isEmpty()) record.resize(FFieldDefs.size());
  SetState(dsBrowse);
  MoveTo(FRecords.isEmpty() ? -1 : 0, true, false);
  Fire(AfterOpen, this);
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose, this);
  FEditBuffer.clear();
  InternalClose();
  FRecords.clear();
  FFields.clear();
  FCurrent = -1;
  FDisplayRecord = -1;
  FEof = FBof = true;
  SetState(dsInactive);
  Q_EMIT DataChanged();
  Fire(AfterClose, this);
}

TField *TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) DatabaseError(QStringLiteral("Field index out of range"));
  return FFields[static_cast<size_t>(index)].get();
}

TField *TDataSet::FindField(const QString &name) const {
  for (const auto &field : FFields)
    if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) return field.get();
  return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const {
  TField *field = FindField(name);
  if (!field) DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return field;
}

int TDataSet::RecordCount() const {
  return Active() ? static_cast<int>(FRecords.size()) : 0;
}

const TDataSet::TRecord &TDataSet::RecordAt(int index) const {
  if (FRecords[index].isEmpty() && !FFieldDefs.isEmpty()) {
    const_cast<TDataSet *>(this)->LoadRecord(index);
    if (FRecords[index].size() != FFieldDefs.size())
      DatabaseError(QStringLiteral("Record %1 could not be read").arg(index + 1));
  }
  return FRecords[index];
}

const TDataSet::TRecord *TDataSet::CurrentRecord() const {
  if (FDisplayRecord >= 0 && FDisplayRecord < FRecords.size() &&
      !(FState == dsEdit && FDisplayRecord == FCurrent))
    return &RecordAt(FDisplayRecord);
  if (FState == dsEdit || FState == dsInsert) return &FEditBuffer;
  if (FCurrent < 0 || FCurrent >= FRecords.size()) return nullptr;
  return &RecordAt(FCurrent);
}

QVariant TDataSet::GetFieldValue(int index) const {
  CheckActive();
  const TRecord *record = CurrentRecord();
  if (!record || index >= record->size()) return QVariant();
  return (*record)[index];
}

void TDataSet::SetFieldValue(int index, const QVariant &value) {
  if (FState != dsEdit && FState != dsInsert)
    DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
  FEditBuffer[index] = value;
  Q_EMIT DataChanged();
}

void TDataSet::MoveTo(int index, bool atStart, bool atEnd) {
  FCurrent = index;
  FBof = FRecords.isEmpty() || atStart;
  FEof = FRecords.isEmpty() || atEnd;
  Q_EMIT DataChanged();
  Fire(AfterScroll, this);
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value < 1 || value > FRecords.size() || value == FCurrent + 1) return;
  MoveTo(value - 1);
}

int TDataSet::SetDisplayRecord(int index) {
  const int old = FDisplayRecord;
  FDisplayRecord = index;
  return old;
}

void TDataSet::First() {
  CheckBrowseMode();
  MoveTo(FRecords.isEmpty() ? -1 : 0, true, false);
}

void TDataSet::Last() {
  CheckBrowseMode();
  // As at the other end: the last record is current and the dataset stands at its end.
  MoveTo(static_cast<int>(FRecords.size()) - 1, false, true);
}

void TDataSet::Next() {
  CheckBrowseMode();
  if (FCurrent + 1 < FRecords.size()) {
    MoveTo(FCurrent + 1);
  } else {
    FEof = true;
  }
}

void TDataSet::Prior() {
  CheckBrowseMode();
  if (FCurrent > 0) {
    MoveTo(FCurrent - 1);
  } else {
    FBof = true;
  }
}

void TDataSet::BeginAppend(bool atEnd) {
  CheckBrowseMode();
  Fire(BeforeInsert, this);
  FSavedCurrent = FCurrent;
  FInsertAt = atEnd || FCurrent < 0 ? static_cast<int>(FRecords.size()) : FCurrent;
  FEditBuffer = TRecord(FFieldDefs.size());
  SetState(dsInsert);
  Fire(OnNewRecord, this);
  Q_EMIT DataChanged();
  Fire(AfterInsert, this);
}

void TDataSet::Append() {
  BeginAppend(true);
}
void TDataSet::Insert() {
  BeginAppend(false);
}

void TDataSet::Edit() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) return;
  if (FRecords.isEmpty()) {
    Insert();
    return;
  }
  Fire(BeforeEdit, this);
  FEditBuffer = RecordAt(FCurrent);
  SetState(dsEdit);
  Fire(AfterEdit, this);
}

void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(BeforePost, this);
  for (int i = 0; i < FFieldDefs.size(); ++i)
    if (FFieldDefs[i].Required && FEditBuffer[i].isNull())
      DatabaseError(QStringLiteral("Field '%1' must have a value").arg(FFieldDefs[i].Name));
  if (FState == dsInsert) {
    int at = InternalPost(FEditBuffer, -1);
    if (at < 0 || at > FRecords.size()) at = FInsertAt;
    FRecords.insert(at, FEditBuffer);
    FCurrent = at;
  } else {
    InternalPost(FEditBuffer, FCurrent);
    FRecords[FCurrent] = FEditBuffer;
  }
  FEditBuffer.clear();
  SetState(dsBrowse);
  MoveTo(FCurrent);
  Fire(AfterPost, this);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  Fire(BeforeCancel, this);
  if (FState == dsInsert) FCurrent = FSavedCurrent;
  FEditBuffer.clear();
  SetState(dsBrowse);
  MoveTo(FCurrent);
  Fire(AfterCancel, this);
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FRecords.isEmpty()) DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
  Fire(BeforeDelete, this);
  if (FState == dsEdit) Cancel();
  InternalDelete(FCurrent);
  FRecords.removeAt(FCurrent);
  MoveTo(std::min(FCurrent, static_cast<int>(FRecords.size()) - 1));
  Fire(AfterDelete, this);
}

QByteArray TDataSet::ReadBlob(const TBlobHandle &handle, int64_t offset, int64_t count) {
  (void)handle;
  (void)offset;
  (void)count;
  DatabaseError(QStringLiteral("BLOB value is not available"));
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  QVariantList values;
  if (names.size() == 1) {
    values.append(keyValues);
  } else {
    values = keyValues.toList();
    if (values.size() != names.size())
      DatabaseError(QStringLiteral("Locate: key fields and values differ in count"));
  }
  QVector<TField *> fields;
  for (const QString &name : names) fields.append(FieldByName(name.trimmed()));
  if (fields.isEmpty()) return false;

  // Compares one stored value with one key value by the field's type.
  auto matches = [options](const TField *field, const QVariant &stored, const QVariant &key) {
    if (key.isNull() || stored.isNull()) return key.isNull() && stored.isNull();
    if (IsTextType(field->DataType())) {
      const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
      const QString text =
          field->DataType() == ftMemo ? QString::fromUtf8(stored.toByteArray()) : stored.toString();
      if (options & loPartialKey) return text.startsWith(key.toString(), cs);
      return text.compare(key.toString(), cs) == 0;
    }
    if (IsIntegerType(field->DataType())) {
      bool ok = false;
      const qlonglong k = key.toLongLong(&ok);
      return ok && k == stored.toLongLong();
    }
    if (field->DataType() == ftFloat || field->DataType() == ftDateTime) {
      bool ok = false;
      const double k = key.toDouble(&ok);
      return ok && k == stored.toDouble();
    }
    if (field->DataType() == ftBoolean) return key.toBool() == stored.toBool();
    return stored == key;
  };

  const int found = InternalLocate(fields, values, options);
  if (found != kLocateHere) {
    if (found < 0 || found >= FRecords.size()) return false;
    MoveTo(found);
    return true;
  }
  for (int row = 0; row < FRecords.size(); ++row) {
    bool all = true;
    const TRecord &record = RecordAt(row);
    for (int k = 0; k < fields.size() && all; ++k) {
      const QVariant &stored = record[fields[k]->Index()];
      if (IsBlobHandle(stored)) {
        all = false;  // a value still on the server is never a key
        break;
      }
      all = matches(fields[k], stored, values[k]);
    }
    if (all) {
      MoveTo(row);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// TDataSource

void TDataSource::SetDataSet(TDataSet *dataSet) {
  for (const auto &connection : FConnections) disconnect(connection);
  FConnections.clear();
  FDataSet = dataSet;
  // The controls show the new dataset (or none) at once.
  if (FEnabled) Q_EMIT DataChanged();
  if (!dataSet) return;
  FConnections.append(connect(dataSet, &TDataSet::DataChanged, this, [this] {
    if (FEnabled) Q_EMIT DataChanged();
  }));
  FConnections.append(connect(dataSet, &TDataSet::StateChanged, this, [this] {
    if (FEnabled) Q_EMIT StateChanged();
  }));
}

void TDataSource::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  if (FEnabled) Q_EMIT DataChanged();
}
