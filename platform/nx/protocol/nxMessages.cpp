// The messages of the ZeltDB wire protocol with their encoders and decoders.
#include "nxMessages.h"

#include <QtEndian>
#include <cstring>

namespace nx {

namespace {

// Runs `read` over a body and checks that the body held exactly what was read.
template <typename F>
auto DecodeWhole(const QByteArray &body, F read) {
  TBodyReader r(body);
  auto v = read(r);
  r.ExpectEnd();
  return v;
}

void CheckRange(bool ok, const QString &what) {
  if (!ok) throw EProtocolError(err::InvalidParameter, what);
}

}  // namespace

namespace {

template <typename T>
QByteArray EncodeOne(void (TBodyWriter::*write)(T), T v) {
  TBodyWriter w;
  (w.*write)(v);
  return w.Bytes();
}

template <typename R>
R DecodeOne(const QByteArray &body, R (TBodyReader::*read)()) {
  return DecodeWhole(body, [read](TBodyReader &r) { return (r.*read)(); });
}

}  // namespace

QByteArray EncodeInt32Body(int32_t v) {
  return EncodeOne(&TBodyWriter::WriteInt32, v);
}
int32_t DecodeInt32Body(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadInt32);
}
QByteArray EncodeInt64Body(int64_t v) {
  return EncodeOne(&TBodyWriter::WriteInt64, v);
}
int64_t DecodeInt64Body(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadInt64);
}
QByteArray EncodeTextBody(const QString &v) {
  return EncodeOne<const QString &>(&TBodyWriter::WriteText, v);
}
QString DecodeTextBody(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadText);
}
QByteArray EncodeBytesBody(const QByteArray &v) {
  return EncodeOne<const QByteArray &>(&TBodyWriter::WriteBytes, v);
}
QByteArray DecodeBytesBody(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadBytes);
}
QByteArray EncodeDateTimeBody(double v) {
  return EncodeOne(&TBodyWriter::WriteDateTime, v);
}
double DecodeDateTimeBody(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadDateTime);
}
QByteArray EncodeGuidBody(const QUuid &v) {
  return EncodeOne<const QUuid &>(&TBodyWriter::WriteGuid, v);
}
QUuid DecodeGuidBody(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadGuid);
}
QByteArray EncodeStringListBody(const QStringList &v) {
  return EncodeOne<const QStringList &>(&TBodyWriter::WriteStringList, v);
}
QStringList DecodeStringListBody(const QByteArray &body) {
  return DecodeOne(body, &TBodyReader::ReadStringList);
}

QByteArray EncodeLoginReply(uint32_t version) {
  const uint32_t le = qToLittleEndian(version);
  return QByteArray(reinterpret_cast<const char *>(&le), sizeof le);
}

uint32_t DecodeLoginReply(const QByteArray &body) {
  CheckRange(body.size() == 4, QStringLiteral("Login reply of %1 bytes").arg(body.size()));
  uint32_t v;
  std::memcpy(&v, body.constData(), sizeof v);
  return qFromLittleEndian(v);
}

QByteArray TLoginRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(UserName);
  w.WriteText(Password);
  w.WriteInt32(ProtocolVersion);
  w.WriteInt32(ClientFlags);
  return w.Bytes();
}

TLoginRequest TLoginRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TLoginRequest m;
    m.UserName = r.ReadText();
    m.Password = r.ReadText();
    m.ProtocolVersion = r.ReadInt32();
    m.ClientFlags = r.ReadInt32();
    return m;
  });
}

bool IsValidColumnType(int32_t t) {
  return t >= 1 && t <= 7;
}

void WriteRows(TBodyWriter &w, const QList<TRow> &rows) {
  qsizetype size = 5;
  for (const TRow &row : rows)
    for (const TValue &v : row) size += TBodyWriter::MaxValueSize(v);
  w.Reserve(size);
  w.WriteInt32(static_cast<int32_t>(rows.size()));
  for (const TRow &row : rows)
    for (const TValue &v : row) w.WriteValue(v);
}

QList<TRow> ReadRows(TBodyReader &r, int columnCount) {
  const int32_t n = r.ReadCount();
  QList<TRow> rows;
  rows.reserve(columnCount > 0 ? n : 0);
  for (int32_t i = 0; i < n; ++i) {
    TRow row;
    row.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) row.append(r.ReadValue());
    rows.append(row);
  }
  return rows;
}

void TCursorDescription::Write(TBodyWriter &w) const {
  w.WriteInt32(CursorId);
  w.WriteBool(Live);
  w.WriteInt32(RecordCount);
  w.WriteInt32(static_cast<int32_t>(Columns.size()));
  for (const TColumn &c : Columns) {
    w.WriteText(c.Name);
    w.WriteInt32(static_cast<int32_t>(c.Type));
    w.WriteInt32(c.Size);
    w.WriteInt32(c.Flags);
  }
  WriteRows(w, Rows);
}

TCursorDescription TCursorDescription::Read(TBodyReader &r) {
  TCursorDescription d;
  d.CursorId = r.ReadInt32();
  d.Live = r.ReadBool();
  d.RecordCount = r.ReadInt32();
  CheckRange(d.RecordCount >= 0, QStringLiteral("Negative record count"));
  const int32_t columns = r.ReadCount();
  for (int32_t i = 0; i < columns; ++i) {
    TColumn c;
    c.Name = r.ReadText();
    const int32_t type = r.ReadInt32();
    CheckRange(IsValidColumnType(type), QStringLiteral("Unknown column type %1").arg(type));
    c.Type = static_cast<TColumnType>(type);
    c.Size = r.ReadInt32();
    c.Flags = r.ReadInt32();
    d.Columns.append(c);
  }
  d.Rows = ReadRows(r, columns);
  CheckRange(d.Rows.size() <= d.RecordCount, QStringLiteral("More rows than the record count"));
  return d;
}

QByteArray TSqlExecuteRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(Alias);
  w.WriteText(Sql);
  w.WriteBool(RequestLive);
  return w.Bytes();
}

TSqlExecuteRequest TSqlExecuteRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TSqlExecuteRequest m;
    m.Alias = r.ReadText();
    m.Sql = r.ReadText();
    m.RequestLive = r.ReadBool();
    return m;
  });
}

QByteArray TSqlExecuteReply::Encode() const {
  TBodyWriter w;
  w.WriteInt64(RowsAffected);
  w.WriteBool(HasResult);
  if (HasResult) Cursor.Write(w);
  return w.Bytes();
}

TSqlExecuteReply TSqlExecuteReply::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TSqlExecuteReply m;
    m.RowsAffected = r.ReadInt64();
    m.HasResult = r.ReadBool();
    if (m.HasResult) m.Cursor = TCursorDescription::Read(r);
    return m;
  });
}

QByteArray TTableOpenRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(Alias);
  w.WriteText(TableName);
  return w.Bytes();
}

TTableOpenRequest TTableOpenRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TTableOpenRequest m;
    m.Alias = r.ReadText();
    m.TableName = r.ReadText();
    return m;
  });
}

QByteArray EncodeCursorDescriptionBody(const TCursorDescription &d) {
  TBodyWriter w;
  d.Write(w);
  return w.Bytes();
}

TCursorDescription DecodeCursorDescriptionBody(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) { return TCursorDescription::Read(r); });
}

QByteArray TCursorFetchRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(FirstRow);
  w.WriteInt32(Count);
  return w.Bytes();
}

TCursorFetchRequest TCursorFetchRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TCursorFetchRequest m;
    m.CursorId = r.ReadInt32();
    m.FirstRow = r.ReadInt32();
    m.Count = r.ReadInt32();
    CheckRange(m.FirstRow >= 0 && m.Count >= 1 && m.Count <= kMaxFetchRows,
               QStringLiteral("Fetch of %1 rows from row %2").arg(m.Count).arg(m.FirstRow));
    return m;
  });
}

QByteArray EncodeRowsBody(const QList<TRow> &rows) {
  TBodyWriter w;
  WriteRows(w, rows);
  return w.Bytes();
}

QList<TRow> DecodeRowsBody(const QByteArray &body, int columnCount) {
  return DecodeWhole(body, [columnCount](TBodyReader &r) { return ReadRows(r, columnCount); });
}

namespace {

void WriteFieldValues(TBodyWriter &w, const QStringList &fields, const QList<TValue> &values) {
  w.WriteStringList(fields);
  w.WriteValueList(values);
}

void ReadFieldValues(TBodyReader &r, QStringList &fields, QList<TValue> &values) {
  fields = r.ReadStringList();
  values = r.ReadValueList();
  CheckRange(fields.size() == values.size(),
             QStringLiteral("%1 field names for %2 values").arg(fields.size()).arg(values.size()));
}

}  // namespace

QByteArray TCursorLocateRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(FromRow);
  w.WriteInt32(Options);
  WriteFieldValues(w, Fields, Values);
  return w.Bytes();
}

TCursorLocateRequest TCursorLocateRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TCursorLocateRequest m;
    m.CursorId = r.ReadInt32();
    m.FromRow = r.ReadInt32();
    m.Options = r.ReadInt32();
    ReadFieldValues(r, m.Fields, m.Values);
    CheckRange(m.FromRow >= 0, QStringLiteral("Negative row"));
    return m;
  });
}

QByteArray TCursorPostRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(Mode);
  w.WriteInt32(Row);
  WriteFieldValues(w, Fields, Values);
  return w.Bytes();
}

TCursorPostRequest TCursorPostRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TCursorPostRequest m;
    m.CursorId = r.ReadInt32();
    m.Mode = r.ReadInt32();
    m.Row = r.ReadInt32();
    ReadFieldValues(r, m.Fields, m.Values);
    CheckRange(m.Mode == kPostInsert || m.Mode == kPostUpdate, QStringLiteral("Post mode %1").arg(m.Mode));
    return m;
  });
}

QByteArray TCursorPostReply::Encode() const {
  TBodyWriter w;
  w.WriteInt32(Row);
  for (const TValue &v : Values) w.WriteValue(v);
  return w.Bytes();
}

TCursorPostReply TCursorPostReply::Decode(const QByteArray &body, int columnCount) {
  return DecodeWhole(body, [columnCount](TBodyReader &r) {
    TCursorPostReply m;
    m.Row = r.ReadInt32();
    for (int c = 0; c < columnCount; ++c) m.Values.append(r.ReadValue());
    return m;
  });
}

QByteArray TCursorDeleteRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(Row);
  return w.Bytes();
}

TCursorDeleteRequest TCursorDeleteRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TCursorDeleteRequest m;
    m.CursorId = r.ReadInt32();
    m.Row = r.ReadInt32();
    return m;
  });
}

QByteArray TBlobReadRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(Row);
  w.WriteInt32(Column);
  w.WriteInt64(Offset);
  w.WriteInt32(Length);
  return w.Bytes();
}

TBlobReadRequest TBlobReadRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TBlobReadRequest m;
    m.CursorId = r.ReadInt32();
    m.Row = r.ReadInt32();
    m.Column = r.ReadInt32();
    m.Offset = r.ReadInt64();
    m.Length = r.ReadInt32();
    CheckRange(m.Offset >= 0 && m.Length >= 1 && m.Length <= kMaxBlobChunk,
               QStringLiteral("Blob read of %1 bytes at %2").arg(m.Length).arg(m.Offset));
    return m;
  });
}

QByteArray TBlobWriteRequest::Encode() const {
  TBodyWriter w;
  w.WriteInt32(CursorId);
  w.WriteInt32(Column);
  w.WriteInt64(Offset);
  w.WriteBytes(Data);
  return w.Bytes();
}

TBlobWriteRequest TBlobWriteRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TBlobWriteRequest m;
    m.CursorId = r.ReadInt32();
    m.Column = r.ReadInt32();
    m.Offset = r.ReadInt64();
    m.Data = r.ReadBytes();
    CheckRange(m.Offset >= 0 && m.Data.size() <= kMaxBlobChunk,
               QStringLiteral("Blob write of %1 bytes at %2").arg(m.Data.size()).arg(m.Offset));
    return m;
  });
}

QByteArray TTableStreamReadRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(Alias);
  w.WriteText(TableName);
  w.WriteText(StreamName);
  w.WriteInt64(Offset);
  w.WriteInt32(Length);
  return w.Bytes();
}

TTableStreamReadRequest TTableStreamReadRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TTableStreamReadRequest m;
    m.Alias = r.ReadText();
    m.TableName = r.ReadText();
    m.StreamName = r.ReadText();
    m.Offset = r.ReadInt64();
    m.Length = r.ReadInt32();
    CheckRange(m.Offset >= 0 && m.Length >= 1 && m.Length <= kMaxBlobChunk,
               QStringLiteral("Stream read of %1 bytes at %2").arg(m.Length).arg(m.Offset));
    return m;
  });
}

QByteArray TTableStreamReadReply::Encode() const {
  TBodyWriter w;
  w.WriteInt64(Size);
  w.WriteBytes(Data);
  return w.Bytes();
}

TTableStreamReadReply TTableStreamReadReply::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TTableStreamReadReply m;
    m.Size = r.ReadInt64();
    m.Data = r.ReadBytes();
    CheckRange(m.Size >= 0 && m.Data.size() <= m.Size,
               QStringLiteral("Stream piece of %1 bytes of %2").arg(m.Data.size()).arg(m.Size));
    return m;
  });
}

QByteArray TTableStreamWriteRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(Alias);
  w.WriteText(TableName);
  w.WriteText(StreamName);
  w.WriteInt64(Offset);
  w.WriteBytes(Data);
  w.WriteBool(Last);
  return w.Bytes();
}

TTableStreamWriteRequest TTableStreamWriteRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TTableStreamWriteRequest m;
    m.Alias = r.ReadText();
    m.TableName = r.ReadText();
    m.StreamName = r.ReadText();
    m.Offset = r.ReadInt64();
    m.Data = r.ReadBytes();
    m.Last = r.ReadBool();
    CheckRange(m.Offset >= 0 && m.Data.size() <= kMaxBlobChunk,
               QStringLiteral("Stream write of %1 bytes at %2").arg(m.Data.size()).arg(m.Offset));
    return m;
  });
}

QByteArray TRelayRegisterRequest::Encode() const {
  TBodyWriter w;
  w.WriteText(Description);
  w.WriteBool(Promiscuous);
  return w.Bytes();
}

TRelayRegisterRequest TRelayRegisterRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TRelayRegisterRequest m;
    m.Description = r.ReadText();
    m.Promiscuous = r.ReadBool();
    return m;
  });
}

QByteArray EncodeRelayClientList(const QList<TRelayClientInfo> &clients) {
  TBodyWriter w;
  w.WriteInt32(static_cast<int32_t>(clients.size()));
  for (const TRelayClientInfo &c : clients) {
    w.WriteGuid(c.ClientId);
    w.WriteText(c.Description);
  }
  return w.Bytes();
}

QList<TRelayClientInfo> DecodeRelayClientList(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    QList<TRelayClientInfo> list;
    const int32_t n = r.ReadCount();
    for (int32_t i = 0; i < n; ++i) {
      TRelayClientInfo c;
      c.ClientId = r.ReadGuid();
      c.Description = r.ReadText();
      list.append(c);
    }
    return list;
  });
}

QByteArray TRelayMessage::Encode() const {
  TBodyWriter w;
  w.WriteGuid(From);
  w.WriteGuid(To);
  w.WriteText(Text);
  w.WriteBytes(Data);
  return w.Bytes();
}

TRelayMessage TRelayMessage::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TRelayMessage m;
    m.From = r.ReadGuid();
    m.To = r.ReadGuid();
    m.Text = r.ReadText();
    m.Data = r.ReadBytes();
    return m;
  });
}

QByteArray TRelayBroadcastRequest::Encode() const {
  TBodyWriter w;
  w.WriteGuid(From);
  w.WriteText(Text);
  w.WriteBytes(Data);
  return w.Bytes();
}

TRelayBroadcastRequest TRelayBroadcastRequest::Decode(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TRelayBroadcastRequest m;
    m.From = r.ReadGuid();
    m.Text = r.ReadText();
    m.Data = r.ReadBytes();
    return m;
  });
}

namespace {

constexpr uint32_t kDiscoveryVersion = 1;

void PutU32(QByteArray &out, uint32_t v) {
  const uint32_t le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

void PutU16(QByteArray &out, uint16_t v) {
  const uint16_t le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

template <typename T>
T GetLE(const QByteArray &b, qsizetype at) {
  T v;
  std::memcpy(&v, b.constData() + at, sizeof v);
  return qFromLittleEndian(v);
}

}  // namespace

QByteArray TDiscoveryQuery::Encode() const {
  QByteArray out("ZDBQ");
  PutU32(out, kDiscoveryVersion);
  PutU32(out, Nonce);
  return out;
}

std::optional<TDiscoveryQuery> TDiscoveryQuery::Decode(const QByteArray &d) {
  if (d.size() != 12 || !d.startsWith("ZDBQ") || GetLE<uint32_t>(d, 4) != kDiscoveryVersion)
    return std::nullopt;
  return TDiscoveryQuery{GetLE<uint32_t>(d, 8)};
}

QByteArray TDiscoveryAnswer::Encode() const {
  QByteArray out("ZDBA");
  PutU32(out, kDiscoveryVersion);
  PutU32(out, Nonce);
  PutU16(out, Port);
  QByteArray name = ServerName.toUtf8().left(kMaxServerNameBytes);
  PutU16(out, static_cast<uint16_t>(name.size()));
  out.append(name);
  return out;
}

std::optional<TDiscoveryAnswer> TDiscoveryAnswer::Decode(const QByteArray &d) {
  if (d.size() < 16 || !d.startsWith("ZDBA") || GetLE<uint32_t>(d, 4) != kDiscoveryVersion)
    return std::nullopt;
  const uint16_t n = GetLE<uint16_t>(d, 14);
  if (n > kMaxServerNameBytes || d.size() != 16 + n) return std::nullopt;
  TDiscoveryAnswer a;
  a.Nonce = GetLE<uint32_t>(d, 8);
  a.Port = GetLE<uint16_t>(d, 12);
  a.ServerName = QString::fromUtf8(d.constData() + 16, n);
  return a;
}

}  // namespace nx
