// The messages of the ZeltDB wire protocol with their encoders and decoders.
#include "nxprotocol/nxMessages.h"

#include <QtEndian>
#include <concepts>
#include <cstring>
#include <type_traits>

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
QByteArray DecodeBytesBody(QByteArray &&body) {
  qsizetype length = 0;
  const qsizetype at = DecodeWhole(body, [&length](TBodyReader &r) { return r.SkipBytes(length); });
  // Cutting off the head of an array no one else holds only moves its start; its bytes stay in place.
  QByteArray bytes = std::move(body);
  bytes.remove(0, at);
  bytes.truncate(length);
  return bytes;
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

namespace {

// Each message declares its fields once, in a Fields function in the order they travel. A writer walks it
// to append the fields to a body; a reader walks it to fill them from a body and to check the rules a
// field's value must keep (Rule, which the writer passes over).
class TFieldWriter {
 public:
  explicit TFieldWriter(TBodyWriter &w) : FW(w) {}
  void Int32(int32_t v) { FW.WriteInt32(v); }
  void Int64(int64_t v) { FW.WriteInt64(v); }
  void Bool(bool v) { FW.WriteBool(v); }
  void Text(const QString &v) { FW.WriteText(v); }
  void Bytes(const QByteArray &v) { FW.WriteBytes(v); }
  void Guid(const QUuid &v) { FW.WriteGuid(v); }
  void ColumnType(TColumnType v) { FW.WriteInt32(static_cast<int32_t>(v)); }
  // Field names and their values, as two lists of the same length.
  void FieldValues(const QStringList &fields, const QList<TValue> &values) {
    FW.WriteStringList(fields);
    FW.WriteValueList(values);
  }
  void Rows(const TCursorDescription &d) {
    if (d.WriteFirstRows)
      d.WriteFirstRows(FW);
    else
      WriteRows(FW, d.Rows);
  }
  // Values without a count: as many as the reader is told to expect.
  void Values(const TRow &values, int /*count*/) {
    for (const TValue &v : values) FW.WriteValue(v);
  }
  // A count, then each item's fields.
  template <typename T, typename F>
  void List(const QList<T> &items, F fields) {
    FW.WriteInt32(static_cast<int32_t>(items.size()));
    for (const T &item : items) fields(item);
  }
  template <typename F>
  void Rule(bool /*kept*/, F /*what*/) {}

 private:
  TBodyWriter &FW;
};

class TFieldReader {
 public:
  explicit TFieldReader(TBodyReader &r) : FR(r) {}
  void Int32(int32_t &v) { v = FR.ReadInt32(); }
  void Int64(int64_t &v) { v = FR.ReadInt64(); }
  void Bool(bool &v) { v = FR.ReadBool(); }
  void Text(QString &v) { v = FR.ReadText(); }
  void Bytes(QByteArray &v) { v = FR.ReadBytes(); }
  void Guid(QUuid &v) { v = FR.ReadGuid(); }
  void ColumnType(TColumnType &v) {
    const int32_t type = FR.ReadInt32();
    CheckRange(IsValidColumnType(type), QStringLiteral("Unknown column type %1").arg(type));
    v = static_cast<TColumnType>(type);
  }
  void FieldValues(QStringList &fields, QList<TValue> &values) {
    fields = FR.ReadStringList();
    values = FR.ReadValueList();
    CheckRange(fields.size() == values.size(),
               QStringLiteral("%1 field names for %2 values").arg(fields.size()).arg(values.size()));
  }
  void Rows(TCursorDescription &d) { d.Rows = ReadRows(FR, static_cast<int>(d.Columns.size())); }
  void Values(TRow &values, int count) {
    for (int c = 0; c < count; ++c) values.append(FR.ReadValue());
  }
  template <typename T, typename F>
  void List(QList<T> &items, F fields) {
    const int32_t n = FR.ReadCount();
    for (int32_t i = 0; i < n; ++i) {
      T item;
      fields(item);
      items.append(item);
    }
  }
  template <typename F>
  void Rule(bool kept, F what) {
    if (!kept) throw EProtocolError(err::InvalidParameter, what());
  }

 private:
  TBodyReader &FR;
};

// M is the message T, const when it is written.
template <typename M, typename T>
concept MessageOf = std::same_as<std::remove_const_t<M>, T>;

template <typename IO, MessageOf<TLoginRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.UserName);
  io.Text(m.Password);
  io.Int32(m.ProtocolVersion);
  io.Int32(m.ClientFlags);
}

template <typename IO, MessageOf<TColumn> M>
void Fields(IO &io, M &c) {
  io.Text(c.Name);
  io.ColumnType(c.Type);
  io.Int32(c.Size);
  io.Int32(c.Flags);
}

template <typename IO, MessageOf<TCursorDescription> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Bool(m.Live);
  io.Int32(m.RecordCount);
  io.Rule(m.RecordCount >= 0, [] { return QStringLiteral("Negative record count"); });
  io.List(m.Columns, [&io](auto &c) { Fields(io, c); });
  io.Rows(m);
  io.Rule(m.Rows.size() <= m.RecordCount, [] { return QStringLiteral("More rows than the record count"); });
}

template <typename IO, MessageOf<TSqlExecuteRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.Alias);
  io.Text(m.Sql);
  io.Bool(m.RequestLive);
  io.Text(m.FillColumn);
}

template <typename IO, MessageOf<TSqlExecuteReply> M>
void Fields(IO &io, M &m) {
  io.Int64(m.RowsAffected);
  io.Bool(m.HasResult);
  if (m.HasResult) Fields(io, m.Cursor);
}

template <typename IO, MessageOf<TTableOpenRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.Alias);
  io.Text(m.TableName);
}

template <typename IO, MessageOf<TCursorFetchRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.FirstRow);
  io.Int32(m.Count);
  io.Rule(m.FirstRow >= 0 && m.Count >= 1 && m.Count <= kMaxFetchRows,
          [&m] { return QStringLiteral("Fetch of %1 rows from row %2").arg(m.Count).arg(m.FirstRow); });
}

template <typename IO, MessageOf<TCursorLocateRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.FromRow);
  io.Int32(m.Options);
  io.FieldValues(m.Fields, m.Values);
  io.Rule(m.FromRow >= 0, [] { return QStringLiteral("Negative row"); });
}

template <typename IO, MessageOf<TCursorPostRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.Mode);
  io.Int32(m.Row);
  io.FieldValues(m.Fields, m.Values);
  io.Rule(m.Mode == kPostInsert || m.Mode == kPostUpdate,
          [&m] { return QStringLiteral("Post mode %1").arg(m.Mode); });
}

// The row's values follow without a count: the cursor's columns give it.
template <typename IO, MessageOf<TCursorPostReply> M>
void Fields(IO &io, M &m, int columnCount) {
  io.Int32(m.Row);
  io.Values(m.Values, columnCount);
}

template <typename IO, MessageOf<TCursorDeleteRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.Row);
}

template <typename IO, MessageOf<TBlobReadRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.Row);
  io.Int32(m.Column);
  io.Int64(m.Offset);
  io.Int32(m.Length);
  io.Rule(m.Offset >= 0 && m.Length >= 1 && m.Length <= kMaxBlobChunk,
          [&m] { return QStringLiteral("Blob read of %1 bytes at %2").arg(m.Length).arg(m.Offset); });
}

template <typename IO, MessageOf<TBlobWriteRequest> M>
void Fields(IO &io, M &m) {
  io.Int32(m.CursorId);
  io.Int32(m.Column);
  io.Int64(m.Offset);
  io.Bytes(m.Data);
  io.Int32(m.Row);
  io.Rule(m.Offset >= 0 && m.Data.size() <= kMaxBlobChunk && m.Row >= -1,
          [&m] { return QStringLiteral("Blob write of %1 bytes at %2").arg(m.Data.size()).arg(m.Offset); });
}

template <typename IO, MessageOf<TTableStreamReadRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.Alias);
  io.Text(m.TableName);
  io.Text(m.StreamName);
  io.Int64(m.Offset);
  io.Int32(m.Length);
  io.Rule(m.Offset >= 0 && m.Length >= 1 && m.Length <= kMaxBlobChunk,
          [&m] { return QStringLiteral("Stream read of %1 bytes at %2").arg(m.Length).arg(m.Offset); });
}

template <typename IO, MessageOf<TTableStreamReadReply> M>
void Fields(IO &io, M &m) {
  io.Int64(m.Size);
  io.Bytes(m.Data);
  io.Rule(m.Size >= 0 && m.Data.size() <= m.Size,
          [&m] { return QStringLiteral("Stream piece of %1 bytes of %2").arg(m.Data.size()).arg(m.Size); });
}

template <typename IO, MessageOf<TTableStreamWriteRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.Alias);
  io.Text(m.TableName);
  io.Text(m.StreamName);
  io.Int64(m.Offset);
  io.Bytes(m.Data);
  io.Bool(m.Last);
  io.Rule(m.Offset >= 0 && m.Data.size() <= kMaxBlobChunk,
          [&m] { return QStringLiteral("Stream write of %1 bytes at %2").arg(m.Data.size()).arg(m.Offset); });
}

template <typename IO, MessageOf<TRelayRegisterRequest> M>
void Fields(IO &io, M &m) {
  io.Text(m.Description);
  io.Bool(m.Promiscuous);
}

template <typename IO, MessageOf<TRelayClientInfo> M>
void Fields(IO &io, M &m) {
  io.Guid(m.ClientId);
  io.Text(m.Description);
}

template <typename IO, MessageOf<TRelayMessage> M>
void Fields(IO &io, M &m) {
  io.Guid(m.From);
  io.Guid(m.To);
  io.Text(m.Text);
  io.Bytes(m.Data);
}

template <typename IO, MessageOf<TRelayBroadcastRequest> M>
void Fields(IO &io, M &m) {
  io.Guid(m.From);
  io.Text(m.Text);
  io.Bytes(m.Data);
}

// The relay's client list is a body of its own: a count, then each client.
template <typename IO, typename L>
void RelayClientListFields(IO &io, L &clients) {
  io.List(clients, [&io](auto &c) { Fields(io, c); });
}

template <typename M, typename... Extra>
QByteArray EncodeMessage(const M &m, Extra... extra) {
  TBodyWriter w;
  TFieldWriter io(w);
  Fields(io, m, extra...);
  return w.Bytes();
}

template <typename M, typename... Extra>
M DecodeMessage(const QByteArray &body, Extra... extra) {
  return DecodeWhole(body, [extra...](TBodyReader &r) {
    TFieldReader io(r);
    M m;
    Fields(io, m, extra...);
    return m;
  });
}

}  // namespace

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
  TFieldWriter io(w);
  Fields(io, *this);
}
TCursorDescription TCursorDescription::Read(TBodyReader &r) {
  TFieldReader io(r);
  TCursorDescription d;
  Fields(io, d);
  return d;
}
QByteArray EncodeCursorDescriptionBody(const TCursorDescription &d) {
  return EncodeMessage(d);
}
TCursorDescription DecodeCursorDescriptionBody(const QByteArray &body) {
  return DecodeMessage<TCursorDescription>(body);
}

QByteArray EncodeRowsBody(const QList<TRow> &rows) {
  TBodyWriter w;
  WriteRows(w, rows);
  return w.Bytes();
}
QList<TRow> DecodeRowsBody(const QByteArray &body, int columnCount) {
  return DecodeWhole(body, [columnCount](TBodyReader &r) { return ReadRows(r, columnCount); });
}

QByteArray TCursorPostReply::Encode() const {
  return EncodeMessage(*this, 0);
}
TCursorPostReply TCursorPostReply::Decode(const QByteArray &body, int columnCount) {
  return DecodeMessage<TCursorPostReply>(body, columnCount);
}

QByteArray EncodeRelayClientList(const QList<TRelayClientInfo> &clients) {
  TBodyWriter w;
  TFieldWriter io(w);
  RelayClientListFields(io, clients);
  return w.Bytes();
}
QList<TRelayClientInfo> DecodeRelayClientList(const QByteArray &body) {
  return DecodeWhole(body, [](TBodyReader &r) {
    TFieldReader io(r);
    QList<TRelayClientInfo> clients;
    RelayClientListFields(io, clients);
    return clients;
  });
}

// The messages that are a body of their own, with an Encode and a Decode that walk their Fields.
#define NX_PLAIN_MESSAGES(X)  \
  X(TLoginRequest)            \
  X(TSqlExecuteRequest)       \
  X(TSqlExecuteReply)         \
  X(TTableOpenRequest)        \
  X(TCursorFetchRequest)      \
  X(TCursorLocateRequest)     \
  X(TCursorPostRequest)       \
  X(TCursorDeleteRequest)     \
  X(TBlobReadRequest)         \
  X(TBlobWriteRequest)        \
  X(TTableStreamReadRequest)  \
  X(TTableStreamReadReply)    \
  X(TTableStreamWriteRequest) \
  X(TRelayRegisterRequest)    \
  X(TRelayMessage)            \
  X(TRelayBroadcastRequest)

#define NX_MESSAGE_CODEC(M)             \
  QByteArray M::Encode() const {        \
    return EncodeMessage(*this);        \
  }                                     \
  M M::Decode(const QByteArray &body) { \
    return DecodeMessage<M>(body);      \
  }
NX_PLAIN_MESSAGES(NX_MESSAGE_CODEC)
#undef NX_MESSAGE_CODEC

// The fields of a TSqlExecuteRequest, the text's length set once it is written.
void TSqlExecuteBody::Start(const QString &alias, qsizetype units) {
  FWriter.Truncate(0);
  FWriter.Reserve(16 + 2 * (alias.size() + units));
  FWriter.WriteText(alias);
  FTextPlace = FWriter.BeginText();
}

const QByteArray &TSqlExecuteBody::Finish(bool requestLive, const QString &fillColumn) {
  FWriter.EndText(FTextPlace);
  FWriter.WriteBool(requestLive);
  FWriter.WriteText(fillColumn);
  FTextPlace = -1;
  return FWriter.Bytes();
}

namespace {

template <typename M>
void DecodeAndDrop(const QByteArray &body) {
  M::Decode(body);
}

}  // namespace

#define NX_DECODER(M) &DecodeAndDrop<M>,
const QList<TBodyDecoder> &BodyDecoders() {
  static const QList<TBodyDecoder> decoders = QList<TBodyDecoder>{NX_PLAIN_MESSAGES(NX_DECODER)} +
                                              QList<TBodyDecoder>{
                                                  [](const QByteArray &b) { DecodeLoginReply(b); },
                                                  [](const QByteArray &b) { DecodeCursorDescriptionBody(b); },
                                                  [](const QByteArray &b) { DecodeRowsBody(b, 3); },
                                                  [](const QByteArray &b) { TCursorPostReply::Decode(b, 2); },
                                                  [](const QByteArray &b) { DecodeRelayClientList(b); },
                                                  [](const QByteArray &b) { DecodeStringListBody(b); },
                                                  [](const QByteArray &b) { DecodeTextBody(b); },
                                                  [](const QByteArray &b) { DecodeInt32Body(b); },
                                                  [](const QByteArray &b) { DecodeInt64Body(b); },
                                                  [](const QByteArray &b) { DecodeBytesBody(b); },
                                                  [](const QByteArray &b) { DecodeDateTimeBody(b); },
                                                  [](const QByteArray &b) { DecodeGuidBody(b); },
                                                  [](const QByteArray &b) { DecodeBytesBody(QByteArray(b)); },
                                              };
  return decoders;
}
#undef NX_DECODER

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

#undef NX_PLAIN_MESSAGES

}  // namespace nx
