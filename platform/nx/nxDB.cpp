// Database components of the client: engine, session, database and the cursor datasets.
#include "nx/nxDB.h"

#include <algorithm>

namespace {

const int kBlobHandleColumnBits = 20;

TBlobHandle MakeBlobHandle(int row, int column, int64_t size) {
  return TBlobHandle{(static_cast<int64_t>(row) << kBlobHandleColumnBits) | column, size};
}
int BlobHandleRow(const TBlobHandle &handle) {
  return static_cast<int>(handle.Id >> kBlobHandleColumnBits);
}
int BlobHandleColumn(const TBlobHandle &handle) {
  return static_cast<int>(handle.Id & ((int64_t(1) << kBlobHandleColumnBits) - 1));
}

TFieldType FieldTypeOf(nx::TColumnType type) {
  switch (type) {
    case nx::TColumnType::Integer:
      return ftInteger;
    case nx::TColumnType::Float:
      return ftFloat;
    case nx::TColumnType::DateTime:
      return ftDateTime;
    case nx::TColumnType::Boolean:
      return ftBoolean;
    case nx::TColumnType::Blob:
      return ftBlob;
    case nx::TColumnType::Memo:
      return ftMemo;
    case nx::TColumnType::Text:
      break;
  }
  return ftString;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Dependents

void TnxDependents::Attach(QObject *dependent, std::function<void()> close) {
  Detach(dependent);
  FEntries.append({dependent, std::move(close)});
}

void TnxDependents::Detach(QObject *dependent) {
  FEntries.removeIf([dependent](const TEntry &e) { return !e.Dependent || e.Dependent.data() == dependent; });
}

void TnxDependents::CloseAll() {
  const QList<TEntry> entries = FEntries;
  FEntries.clear();
  for (const TEntry &entry : entries) {
    if (!entry.Dependent) continue;
    try {
      entry.Close();
    } catch (const Exception &) {
      // A handler of the closing component failed; the others close all the same.
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Engine

void TnxRemoteServerEngine::Open() {
  if (!FTransport) throw EnxBaseException(nx::err::CommunicationLost, QStringLiteral("No transport [11276]"));
  if (FTransport->State() != nxsStarted) FTransport->Open();
  FActive = true;
}

TnxState TnxRemoteServerEngine::State() const {
  if (!FActive || !FTransport) return nxsInactive;
  return FTransport->State();
}

// ---------------------------------------------------------------------------------------------------
// Session

TnxSession::~TnxSession() {
  try {
    OnStateChanged = nullptr;
    Close();
  } catch (...) {
  }
}

TnxBaseTransport *TnxSession::Transport() const {
  return FServerEngine ? FServerEngine->Transport() : nullptr;
}

void TnxSession::SetState(TnxState state) {
  if (FState == state) return;
  FState = state;
  if (OnStateChanged) OnStateChanged(this);
}

void TnxSession::Open() {
  if (FState == nxsStarted) return;
  if (!FEnabled) throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not enabled [11114]"));
  if (!FServerEngine)
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session has no server engine [11114]"));
  FServerEngine->Open();
  TnxBaseTransport *transport = FServerEngine->Transport();
  uint32_t serverVersion = 0;
  uint32_t sessionId = 0;
  const int32_t code =
      transport->EstablishConnection(0, FUserName, FPassword, FTimeout,
                                     static_cast<int32_t>(nx::kProtocolVersion), serverVersion, sessionId);
  if (code != 0) RaiseNxError(code, transport->LastErrorText());
  FSessionId = sessionId;
  SetState(nxsStarted);
}

void TnxSession::Close() {
  if (FState != nxsStarted) return;
  FDependents.CloseAll();
  if (TnxBaseTransport *transport = Transport()) transport->TerminateConnection(FSessionId, FTimeout);
  FSessionId = 0;
  SetState(nxsStopped);
  SetState(nxsInactive);
}

QByteArray TnxSession::Request(uint32_t messageId, const QByteArray &body) {
  TnxBaseTransport *transport = Transport();
  if (FState != nxsStarted || !transport)
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not started [11114]"));
  ++FRequestsSent;
  return transport->Request(FSessionId, messageId, body, FTimeout);
}

std::unique_ptr<TnxPendingReply> TnxSession::BeginRequest(uint32_t messageId, const QByteArray &body) {
  TnxBaseTransport *transport = Transport();
  if (FState != nxsStarted || !transport)
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not started [11114]"));
  return transport->BeginRequest(FSessionId, messageId, body);
}

std::unique_ptr<TnxPendingReply> TnxSession::BeginChangingRequest(uint32_t messageId,
                                                                  const QByteArray &body) {
  std::unique_ptr<TnxPendingReply> pending = BeginRequest(messageId, body);
  ++FRequestsSent;
  return pending;
}

void TnxSession::Post(uint32_t messageId, const QByteArray &body) {
  TnxBaseTransport *transport = Transport();
  if (FState != nxsStarted || !transport)
    throw EnxBaseException(nx::err::NoSession, QStringLiteral("Session is not started [11114]"));
  ++FRequestsSent;
  transport->Post(FSessionId, messageId, body);
}

void TnxSession::GetAliasNames(QStringList &names) {
  names = nx::DecodeStringListBody(Request(nx::msg::GetAliasNames, QByteArray()));
}

void TnxSession::GetTableNames(const QString &alias, QStringList &names) {
  names = nx::DecodeStringListBody(Request(nx::msg::GetTableNames, nx::EncodeTextBody(alias)));
}

void TnxSession::PasswordAdd(const QString &password) {
  if (!FPasswords.contains(password)) FPasswords.append(password);
}

// ---------------------------------------------------------------------------------------------------
// Database

void TnxDatabase::SetAliasName(const QString &value) {
  if (FActive) throw EDatabaseError(QStringLiteral("Cannot change the alias of an open database"));
  FAliasName = value;
}

void TnxDatabase::Open() {
  if (FActive) return;
  if (!FSession) throw EDatabaseError(QStringLiteral("Database has no session"));
  FSession->Open();
  QStringList aliases;
  FSession->GetAliasNames(aliases);
  if (!aliases.contains(FAliasName, Qt::CaseInsensitive))
    RaiseNxError(nx::err::UnknownAlias, QStringLiteral("Alias '%1' not found").arg(FAliasName));
  FActive = true;
  FSession->Dependents().Attach(this, [this] { Close(); });
}

void TnxDatabase::Close() {
  if (!FActive) return;
  FDependents.CloseAll();
  FActive = false;
  if (FSession) FSession->Dependents().Detach(this);
}

// ---------------------------------------------------------------------------------------------------
// Cursor datasets

TnxDataSet::~TnxDataSet() {
  try {
    ReleaseCursor();
  } catch (...) {
  }
}

TnxSession *TnxDataSet::Session() const {
  if (FDatabase && FDatabase->Session()) return FDatabase->Session();
  return FSession;
}

QString TnxDataSet::ResolvedAlias() const {
  return FDatabase ? FDatabase->AliasName() : FAliasName;
}

TnxSession &TnxDataSet::CheckedSession() const {
  TnxSession *session = Session();
  if (!session) DatabaseError(QStringLiteral("No session"));
  return *session;
}

TDataSet::TRecord TnxDataSet::RowToRecord(const nx::TRow &row, int rowIndex) const {
  TRecord record(FieldDefs().size());
  for (int column = 0; column < record.size() && column < row.size(); ++column) {
    const nx::TValue &value = row[column];
    const TFieldType type = FieldDefs()[column].DataType;
    switch (value.Type) {
      case nx::TValueType::Null:
        break;
      case nx::TValueType::Int32:
      case nx::TValueType::Int64:
        record[column] = static_cast<qlonglong>(value.Int);
        break;
      case nx::TValueType::Bool:
        record[column] = value.Int != 0;
        break;
      case nx::TValueType::Double:
      case nx::TValueType::DateTime:
        record[column] = value.Float;
        break;
      case nx::TValueType::Text16:
      case nx::TValueType::Text8:
        record[column] = type == ftMemo ? QVariant(value.Text.toUtf8()) : QVariant(value.Text);
        break;
      case nx::TValueType::Bytes:
        record[column] = value.Bytes;
        break;
      case nx::TValueType::BlobRef:
        record[column] = QVariant::fromValue(MakeBlobHandle(rowIndex, column, value.Int));
        break;
      case nx::TValueType::Guid:
        record[column] = value.Guid.toString(QUuid::WithBraces).toUpper();
        break;
    }
  }
  return record;
}

void TnxDataSet::LoadCursor(const nx::TCursorDescription &cursor) {
  DropBlobPieces();
  FRowsAhead.reset();
  FCursorId = cursor.CursorId;
  FHasCursor = true;
  FLive = cursor.Live;
  QVector<TFieldDef> defs;
  for (const nx::TColumn &column : cursor.Columns)
    defs.append({column.Name, FieldTypeOf(column.Type), column.Size});
  FieldDefs() = defs;
  // Only the rows that came with the description are loaded; the others are fetched as the cursor
  // reaches them (LoadRecord), so a large result never sits in memory as a whole.
  const int total = std::max(cursor.RecordCount, 0);
  QVector<TRecord> records(total);
  FLoaded.clear();
  for (const nx::TRow &row : cursor.Rows) {
    const int index = static_cast<int>(FLoaded.size());
    if (index >= total) break;
    records[index] = RowToRecord(row, index);
    FLoaded.push_back(index);
  }
  FWalkNext = static_cast<int>(FLoaded.size());
  SetRecords(std::move(records));
}

void TnxDataSet::LoadRecord(int index) {
  TnxSession &session = CheckedSession();
  QVector<TRecord> &records = Records();
  const int columns = static_cast<int>(FieldDefs().size());
  // Moving backwards (the next record is loaded), a batch ends at the record; otherwise it starts there.
  int first = index;
  if (index + 1 < records.size() && !records[index + 1].isEmpty())
    first = std::max(0, index - FFetchRows + 1);
  const auto fetchFrom = [&](int from) {
    nx::TCursorFetchRequest fetch;
    fetch.CursorId = FCursorId;
    fetch.FirstRow = from;
    fetch.Count = std::min<int32_t>(FFetchRows, static_cast<int32_t>(records.size()) - from);
    return fetch;
  };
  nx::TCursorFetchRequest fetch = fetchFrom(first);
  // Rows asked for ahead serve this load when they are the batch it asks for; otherwise their reply, still
  // on the way or not, is dropped.
  const std::optional<TRowsAhead> ahead = std::exchange(FRowsAhead, std::nullopt);
  QList<nx::TRow> rows =
      ahead && ahead->First == fetch.FirstRow && ahead->Count == fetch.Count &&
              ahead->SentAfter == session.RequestsSent()
          ? nx::DecodeRowsBody(ahead->Reply->Wait(session.Timeout()), columns)
          : nx::DecodeRowsBody(session.Request(nx::msg::CursorFetch, fetch.Encode()), columns);
  if (first != index && first + rows.size() <= index) {
    // The server sends fewer rows than asked when they are large; the batch then starts at the record.
    fetch = fetchFrom(first = index);
    rows = nx::DecodeRowsBody(session.Request(nx::msg::CursorFetch, fetch.Encode()), columns);
  }
  // The batch loaded before gives way to this one: only one batch (the server bounds its bytes) is held.
  for (int loaded : FLoaded)
    if (loaded >= 0 && loaded < records.size()) records[loaded] = TRecord();
  FLoaded.clear();
  for (int i = 0; i < rows.size() && first + i < records.size(); ++i) {
    records[first + i] = RowToRecord(rows[i], first + i);
    FLoaded.push_back(first + i);
  }
  // A load where the rows loaded before end goes on with a walk: the batch after it is asked for now. A
  // caller that fetches one record at a time goes to chosen records: nothing it passes over travels.
  const bool walking = first == index && index == FWalkNext;
  FWalkNext = first + static_cast<int>(rows.size());
  if (walking && !FLive && FFetchRows > 1 && !rows.isEmpty() && FWalkNext < records.size()) {
    const nx::TCursorFetchRequest next = fetchFrom(FWalkNext);
    TRowsAhead more;
    more.First = next.FirstRow;
    more.Count = next.Count;
    more.SentAfter = session.RequestsSent();
    more.Reply = session.BeginRequest(nx::msg::CursorFetch, next.Encode());
    FRowsAhead = std::move(more);
  }
}

int TnxDataSet::InternalLocate(const QVector<TField *> &fields, const QVariantList &values,
                               TLocateOptions options) {
  // Text keys are compared by the server, which reads only the key fields; other key types are compared
  // here by their type's rules.
  for (const TField *field : fields)
    if (field->DataType() != ftString) return kLocateHere;
  if (FCursorId == nx::kNoCursor) return -1;
  nx::TCursorLocateRequest request;
  request.CursorId = FCursorId;
  request.FromRow = 0;
  request.Options = ((options & loCaseInsensitive) ? nx::kLocateCaseInsensitive : 0) |
                    ((options & loPartialKey) ? nx::kLocatePartialKey : 0);
  for (int k = 0; k < fields.size(); ++k) {
    request.Fields.append(fields[k]->FieldName());
    request.Values.append(values[k].isNull() ? nx::TValue::Null()
                                             : nx::TValue::FromText(values[k].toString()));
  }
  return nx::DecodeInt32Body(CheckedSession().Request(nx::msg::CursorLocate, request.Encode()));
}

void TnxDataSet::InternalOpen() {
  if (FDatabase && !FDatabase->Active()) FDatabase->Open();
  try {
    LoadCursor(OpenCursor());
    CheckedSession().Dependents().Attach(this, [this] { Close(); });
    if (FDatabase) FDatabase->Dependents().Attach(this, [this] { Close(); });
  } catch (...) {
    ReleaseCursor();
    throw;
  }
}

void TnxDataSet::ReleaseCursor() {
  DropBlobPieces();
  FRowsAhead.reset();
  if (!FHasCursor) return;
  FHasCursor = false;
  TnxSession *session = Session();
  if (session) session->Dependents().Detach(this);
  if (FDatabase) FDatabase->Dependents().Detach(this);
  if (!session || !session->Active() || FCursorId == nx::kNoCursor) return;
  try {
    session->Post(nx::msg::CursorClose, nx::EncodeInt32Body(FCursorId));
  } catch (const Exception &) {
    // A cursor of a lost connection is gone with its session.
  }
}

void TnxDataSet::InternalClose() {
  ReleaseCursor();
}

nx::TValue TnxDataSet::FieldToValue(int column, const QVariant &value) {
  if (value.isNull()) return nx::TValue::Null();
  switch (FieldDefs()[column].DataType) {
    case ftBoolean:
      return nx::TValue::FromBool(value.toBool());
    case ftFloat:
      return nx::TValue::FromDouble(value.toDouble());
    case ftDateTime:
      return nx::TValue::FromDateTime(value.toDouble());
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc:
      return nx::TValue::FromInt64(value.toLongLong());
    case ftMemo:
    case ftBlob: {
      if (IsBlobSource(value)) {
        // Staged from the stream chunk by chunk; a small value travels inline all the same.
        const TBlobSource source = value.value<TBlobSource>();
        source.Stream->SetPosition(0);
        if (source.Size > nx::kInlineBlobLimit) {
          for (int64_t offset = 0; offset < source.Size; offset += nx::kMaxBlobChunk) {
            nx::TBlobWriteRequest chunk;
            chunk.CursorId = FCursorId;
            chunk.Column = column;
            chunk.Offset = offset;
            chunk.Data = source.Stream->ReadBytes(std::min<int64_t>(nx::kMaxBlobChunk, source.Size - offset));
            CheckedSession().Request(nx::msg::BlobWrite, chunk.Encode());
          }
          return nx::TValue::FromBlobRef(source.Size);
        }
        return FieldToValue(column, source.Stream->ReadBytes(source.Size));
      }
      const QByteArray bytes = value.toByteArray();
      if (bytes.size() <= nx::kInlineBlobLimit)
        return FieldDefs()[column].DataType == ftMemo ? nx::TValue::FromText(QString::fromUtf8(bytes))
                                                      : nx::TValue::FromBytes(bytes);
      // Too large to travel inline: staged on the server in chunks, then named by a reference.
      for (qsizetype offset = 0; offset < bytes.size(); offset += nx::kMaxBlobChunk) {
        nx::TBlobWriteRequest chunk;
        chunk.CursorId = FCursorId;
        chunk.Column = column;
        chunk.Offset = offset;
        chunk.Data = bytes.mid(offset, nx::kMaxBlobChunk);
        CheckedSession().Request(nx::msg::BlobWrite, chunk.Encode());
      }
      return nx::TValue::FromBlobRef(bytes.size());
    }
    default:
      return nx::TValue::FromText(value.toString());
  }
}

int TnxDataSet::InternalPost(TRecord &record, int index) {
  if (!FLive) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  nx::TCursorPostRequest post;
  post.CursorId = FCursorId;
  post.Mode = index < 0 ? nx::kPostInsert : nx::kPostUpdate;
  post.Row = std::max(index, 0);
  for (int column = 0; column < record.size(); ++column) {
    const QVariant &value = record[column];
    if (IsBlobHandle(value)) continue;  // unchanged value still on the server
    if (index >= 0 && !Records()[index].isEmpty()) {
      const QVariant &old = Records()[index][column];
      if (!IsBlobHandle(old) && old.isNull() == value.isNull() && old == value) continue;
    } else if (value.isNull()) {
      continue;
    }
    post.Fields.append(FieldDefs()[column].Name);
    post.Values.append(FieldToValue(column, value));
  }
  if (index >= 0 && post.Fields.isEmpty()) return index;
  const nx::TCursorPostReply reply = nx::TCursorPostReply::Decode(
      CheckedSession().Request(nx::msg::CursorPost, post.Encode()), static_cast<int>(FieldDefs().size()));
  record = RowToRecord(reply.Values, reply.Row);
  FLoaded.push_back(reply.Row);
  return reply.Row;
}

void TnxDataSet::InternalDelete(int index) {
  if (!FLive) DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
  nx::TCursorDeleteRequest request;
  request.CursorId = FCursorId;
  request.Row = index;
  CheckedSession().Request(nx::msg::CursorDelete, request.Encode());
  // The rows after the deleted one move up on the server; their BLOB references follow.
  QVector<TRecord> &records = Records();
  std::erase(FLoaded, index);
  for (int &loaded : FLoaded)
    if (loaded > index) --loaded;
  for (int row = index + 1; row < records.size(); ++row)
    for (QVariant &value : records[row])
      if (IsBlobHandle(value)) {
        const TBlobHandle handle = value.value<TBlobHandle>();
        value = QVariant::fromValue(MakeBlobHandle(row - 1, BlobHandleColumn(handle), handle.Size));
      }
}

namespace {

// Pieces of a large BLOB value asked for beyond the one read now: a value read from start to end comes
// while the one before is unpacked or written, rather than one round trip after the other. Each holds one
// reply's bytes on the client when it has come.
constexpr size_t kBlobPiecesAhead = 3;

}  // namespace

void TnxDataSet::DropBlobPieces() {
  FBlobPieces.clear();
  FBlobTail.reset();
}

TnxDataSet::TBlobPiece TnxDataSet::AskBlobPiece(TnxSession &session, const TBlobHandle &handle,
                                                int64_t offset, int64_t end) {
  TBlobPiece piece;
  piece.Row = BlobHandleRow(handle);
  piece.Column = BlobHandleColumn(handle);
  piece.Offset = offset;
  piece.Length = std::min<int64_t>(nx::kMaxBlobChunk, end - offset);
  piece.SentAfter = session.RequestsSent();
  nx::TBlobReadRequest request;
  request.CursorId = FCursorId;
  request.Row = piece.Row;
  request.Column = piece.Column;
  request.Offset = offset;
  request.Length = static_cast<int32_t>(piece.Length);
  piece.Reply = session.BeginRequest(nx::msg::BlobRead, request.Encode());
  return piece;
}

QByteArray TnxDataSet::TakeFromPiece(TnxSession &session, TBlobPiece &piece, int64_t offset, int64_t count) {
  if (piece.Reply) {
    piece.Data = nx::DecodeBytesBody(piece.Reply->Wait(session.Timeout()));
    piece.Reply.reset();
  }
  const int64_t at = offset - piece.Offset;
  if (at >= piece.Data.size()) return QByteArray();
  return piece.Data.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(count));
}

QByteArray TnxDataSet::ReadBlob(const TBlobHandle &handle, int64_t offset, int64_t count) {
  TnxSession &session = CheckedSession();
  const int row = BlobHandleRow(handle), column = BlobHandleColumn(handle);
  const auto ofThisValue = [&](const TBlobPiece &piece) {
    // A piece asked for ahead serves a read while nothing else went to the server after it (a change made
    // since would not be in it).
    return piece.Row == row && piece.Column == column && piece.SentAfter == session.RequestsSent();
  };
  if (FBlobTail && !ofThisValue(*FBlobTail)) FBlobTail.reset();
  if (!FBlobPieces.empty() && !ofThisValue(FBlobPieces.back())) FBlobPieces.clear();
  const auto readAlone = [&] {
    nx::TBlobReadRequest request;
    request.CursorId = FCursorId;
    request.Row = row;
    request.Column = column;
    request.Offset = offset;
    request.Length = static_cast<int32_t>(std::clamp<int64_t>(count, 1, nx::kMaxBlobChunk));
    return nx::DecodeBytesBody(session.Request(nx::msg::BlobRead, request.Encode()));
  };
  try {
    // A read of the value's last piece before its start is read keeps that piece (see FBlobTail).
    if (!FBlobTail && FBlobPieces.empty() && offset > 0 && count >= nx::kMaxBlobChunk &&
        offset + nx::kMaxBlobChunk >= handle.Size && offset < handle.Size)
      FBlobTail = AskBlobPiece(session, handle, offset, handle.Size);
    if (FBlobTail && FBlobTail->Offset <= offset && offset < FBlobTail->Offset + FBlobTail->Length) {
      QByteArray bytes = TakeFromPiece(session, *FBlobTail, offset, count);
      if (!bytes.isEmpty()) return bytes;
      DropBlobPieces();  // the value is shorter than it was when the row came
      return readAlone();
    }
    // The pieces before the read are done with; none reaches into the kept last piece.
    const int64_t end = FBlobTail && FBlobTail->Offset > offset ? FBlobTail->Offset : handle.Size;
    while (!FBlobPieces.empty()) {
      const TBlobPiece &piece = FBlobPieces.front();
      if (piece.Offset <= offset && offset < piece.Offset + piece.Length) break;
      FBlobPieces.pop_front();  // its reply, still on the way or not, is dropped
    }
    if (FBlobPieces.empty()) {
      // A read of a few bytes (an archive's head) is asked for alone.
      if (count < nx::kMaxBlobChunk || offset >= end) return readAlone();
      FBlobPieces.push_back(AskBlobPiece(session, handle, offset, end));
    }
    while (FBlobPieces.size() <= kBlobPiecesAhead) {
      const TBlobPiece &last = FBlobPieces.back();
      if (last.Offset + last.Length >= end) break;
      FBlobPieces.push_back(AskBlobPiece(session, handle, last.Offset + last.Length, end));
    }
    QByteArray bytes = TakeFromPiece(session, FBlobPieces.front(), offset, count);
    if (!bytes.isEmpty()) return bytes;
  } catch (...) {
    DropBlobPieces();
    throw;
  }
  // The value is shorter than it was when the row came: read as a read of its own would find it.
  DropBlobPieces();
  return readAlone();
}

// ---------------------------------------------------------------------------------------------------
// Query and table

nx::TSqlExecuteRequest TnxQuery::ExecuteRequest() const {
  nx::TSqlExecuteRequest request;
  request.Alias = ResolvedAlias();
  // A single line is sent as it is held: a statement may be megabytes of text.
  request.Sql = FSQL.size() == 1 ? FSQL.first() : FSQL.join(QStringLiteral("\r\n"));
  request.RequestLive = FRequestLive;
  return request;
}

nx::TSqlExecuteReply TnxQuery::Execute() {
  nx::TSqlExecuteReply reply =
      nx::TSqlExecuteReply::Decode(CheckedSession().Request(nx::msg::SqlExecute, ExecuteRequest().Encode()));
  FRowsAffected = reply.RowsAffected;
  return reply;
}

// The end of an execution without a result set: a cursor the statements opened all the same is let go.
void TnxQuery::Executed(const nx::TSqlExecuteReply &reply) {
  FRowsAffected = reply.RowsAffected;
  if (reply.HasResult)
    CheckedSession().Post(nx::msg::CursorClose, nx::EncodeInt32Body(reply.Cursor.CursorId));
}

void TnxQuery::ExecSQL() {
  Executed(Execute());
}

std::unique_ptr<TnxPendingReply> TnxQuery::StartExecSQL() {
  TnxSession &session = CheckedSession();
  return session.BeginChangingRequest(nx::msg::SqlExecute, ExecuteRequest().Encode());
}

void TnxQuery::FinishExecSQL(TnxPendingReply &pending) {
  Executed(nx::TSqlExecuteReply::Decode(pending.Wait(CheckedSession().Timeout())));
}

nx::TCursorDescription TnxQuery::OpenCursor() {
  const nx::TSqlExecuteReply reply = Execute();
  if (!reply.HasResult) DatabaseError(QStringLiteral("The statements gave no result set"));
  return reply.Cursor;
}

void TnxTable::SetTableName(const QString &value) {
  if (Active()) DatabaseError(QStringLiteral("Cannot change the table name of an open table"));
  FTableName = value;
}

nx::TCursorDescription TnxTable::OpenCursor() {
  if (!FIndexName.isEmpty() || !FIndexFieldNames.isEmpty())
    DatabaseError(QStringLiteral("Index orders are not supported: %1").arg(FIndexName + FIndexFieldNames));
  nx::TTableOpenRequest request;
  request.Alias = ResolvedAlias();
  request.TableName = FTableName;
  return nx::DecodeCursorDescriptionBody(CheckedSession().Request(nx::msg::TableOpen, request.Encode()));
}

namespace {
void CheckStreamAccess(const TnxTable &table) {
  if (!table.Active()) throw EDatabaseError(QStringLiteral("Table '%1' is not open").arg(table.TableName()));
}
}  // namespace

void TnxTable::GetStreamList(QStringList &names) {
  CheckStreamAccess(*this);
  nx::TTableOpenRequest request;
  request.Alias = ResolvedAlias();
  request.TableName = FTableName;
  names = nx::DecodeStringListBody(CheckedSession().Request(nx::msg::TableStreamList, request.Encode()));
}

void TnxTable::ReadStream(const QString &name, TStream &target) {
  CheckStreamAccess(*this);
  nx::TTableStreamReadRequest request;
  request.Alias = ResolvedAlias();
  request.TableName = FTableName;
  request.StreamName = name;
  request.Length = nx::kMaxBlobChunk;
  int64_t size = -1;
  do {
    const auto piece = nx::TTableStreamReadReply::Decode(
        CheckedSession().Request(nx::msg::TableStreamRead, request.Encode()));
    // Another session may replace the stream between two pieces; a mix of both is never handed out.
    if (size >= 0 && piece.Size != size)
      throw EReadError(QStringLiteral("Stream '%1' changed while it was read").arg(name));
    size = piece.Size;
    if (piece.Data.isEmpty() && request.Offset < size)
      throw EReadError(
          QStringLiteral("Stream '%1' ended after %2 of %3 bytes").arg(name).arg(request.Offset).arg(size));
    target.WriteBytes(piece.Data);
    request.Offset += piece.Data.size();
  } while (request.Offset < size);
}

void TnxTable::WriteStream(const QString &name, TStream &source) {
  CheckStreamAccess(*this);
  nx::TTableStreamWriteRequest request;
  request.Alias = ResolvedAlias();
  request.TableName = FTableName;
  request.StreamName = name;
  const int64_t size = source.Size();
  source.SetPosition(0);
  do {
    request.Data = source.ReadBytes(std::min<int64_t>(nx::kMaxBlobChunk, size - request.Offset));
    request.Last = request.Offset + request.Data.size() >= size;
    CheckedSession().Request(nx::msg::TableStreamWrite, request.Encode());
    request.Offset += request.Data.size();
  } while (!request.Last);
}
