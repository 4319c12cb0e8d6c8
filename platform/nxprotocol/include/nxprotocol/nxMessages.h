// The messages of the ZeltDB wire protocol (docs/protocol.md) with their encoders and decoders, the
// result-set encoding with column types, and the discovery datagrams.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

#include "nxprotocol/nxProtocol.h"

namespace nx {

// Bodies of one value. Decoding checks the tag and that nothing follows.
QByteArray EncodeInt32Body(int32_t v);
int32_t DecodeInt32Body(const QByteArray &body);
QByteArray EncodeInt64Body(int64_t v);
int64_t DecodeInt64Body(const QByteArray &body);
QByteArray EncodeTextBody(const QString &v);
QString DecodeTextBody(const QByteArray &body);
QByteArray EncodeBytesBody(const QByteArray &v);
QByteArray DecodeBytesBody(const QByteArray &body);
// The same, handing over the body's own memory where nothing else shares it (a large reply is not copied).
QByteArray DecodeBytesBody(QByteArray &&body);
QByteArray EncodeDateTimeBody(double v);
double DecodeDateTimeBody(const QByteArray &body);
QByteArray EncodeGuidBody(const QUuid &v);
QUuid DecodeGuidBody(const QByteArray &body);
QByteArray EncodeStringListBody(const QStringList &v);
QStringList DecodeStringListBody(const QByteArray &body);

// The login reply: four raw bytes, the server's protocol version; anything else is malformed.
QByteArray EncodeLoginReply(uint32_t version);
uint32_t DecodeLoginReply(const QByteArray &body);

struct TLoginRequest {
  QString UserName;
  QString Password;
  int32_t ProtocolVersion = static_cast<int32_t>(kProtocolVersion);
  int32_t ClientFlags = 0;
  QByteArray Encode() const;
  static TLoginRequest Decode(const QByteArray &body);
};

enum class TColumnType : int32_t {
  Integer = 1,
  Float = 2,
  Text = 3,
  DateTime = 4,
  Boolean = 5,
  Blob = 6,
  Memo = 7,
};
bool IsValidColumnType(int32_t t);

constexpr int32_t kColumnRequired = 1;
constexpr int32_t kColumnPrimaryKey = 2;

struct TColumn {
  QString Name;
  TColumnType Type = TColumnType::Text;
  int32_t Size = 0;
  int32_t Flags = 0;
  bool operator==(const TColumn &) const = default;
};

using TRow = QList<TValue>;

// Rows of a result set: a count, then one value per column for each row.
void WriteRows(TBodyWriter &w, const QList<TRow> &rows);
QList<TRow> ReadRows(TBodyReader &r, int columnCount);

// Rows written one at a time in the layout of WriteRows, for a writer that reads each row straight into the
// body (a server's fetch) instead of holding the rows first. The count follows every row written.
class TRowsWriter {
 public:
  explicit TRowsWriter(TBodyWriter &w) : FW(w), FCountPlace(w.WriteInt32Later()) {}
  TBodyWriter &Body() { return FW; }
  int32_t Count() const { return FCount; }
  // After the values of one more row.
  void RowWritten() { FW.SetInt32At(FCountPlace, ++FCount); }

 private:
  TBodyWriter &FW;
  qsizetype FCountPlace;
  int32_t FCount = 0;
};

struct TCursorDescription {
  int32_t CursorId = 0;
  bool Live = false;
  int32_t RecordCount = 0;
  QList<TColumn> Columns;
  QList<TRow> Rows;  // the first rows, up to kDescriptionRows
  // When set, writes the first rows in place of Rows when the description is written (a server reads them
  // straight into the reply's body then).
  std::function<void(TBodyWriter &)> WriteFirstRows;
  void Write(TBodyWriter &w) const;
  static TCursorDescription Read(TBodyReader &r);
};

struct TSqlExecuteRequest {
  QString Alias;
  QString Sql;
  bool RequestLive = false;
  // Not empty: the batch ends in a query over one table, and the field of this column of each of its rows,
  // a blob of its final size (ZEROBLOB), gets its bytes from the BlobWrite pieces that follow (their Row
  // set). The batch's transaction stays open until the last byte is written, and commits then.
  QString FillColumn{};
  QByteArray Encode() const;
  static TSqlExecuteRequest Decode(const QByteArray &body);
};

// The body of a TSqlExecuteRequest whose text is written in pieces straight into it: a statement of megabytes
// is held once, as it goes on the wire, and the body's memory serves the next statement after it. Finish
// gives the body Encode gives for the same request.
class TSqlExecuteBody {
 public:
  // Begins the request of a new statement with room for `units` of text.
  void Start(const QString &alias, qsizetype units);
  void Append(QStringView text) { FWriter.AppendText(text); }
  // Bytes as lower-case hexadecimal digits, two per byte (as in an SQL blob literal).
  void AppendHex(QByteArrayView bytes) { FWriter.AppendHexText(bytes); }
  // The units of text written since Start.
  qsizetype TextSize() const { return FTextPlace < 0 ? 0 : (FWriter.Size() - FTextPlace - 5) / 2; }
  const QByteArray &Finish(bool requestLive = false, const QString &fillColumn = QString());

 private:
  TBodyWriter FWriter;
  qsizetype FTextPlace = -1;
};

struct TSqlExecuteReply {
  int64_t RowsAffected = 0;
  bool HasResult = false;
  TCursorDescription Cursor;
  QByteArray Encode() const;
  static TSqlExecuteReply Decode(const QByteArray &body);
};

struct TTableOpenRequest {
  QString Alias;
  QString TableName;
  QByteArray Encode() const;
  static TTableOpenRequest Decode(const QByteArray &body);
};

QByteArray EncodeCursorDescriptionBody(const TCursorDescription &d);
TCursorDescription DecodeCursorDescriptionBody(const QByteArray &body);

struct TCursorFetchRequest {
  int32_t CursorId = 0;
  int32_t FirstRow = 0;
  int32_t Count = 0;
  QByteArray Encode() const;
  static TCursorFetchRequest Decode(const QByteArray &body);
};

QByteArray EncodeRowsBody(const QList<TRow> &rows);
QList<TRow> DecodeRowsBody(const QByteArray &body, int columnCount);

constexpr int32_t kLocateCaseInsensitive = 1;
constexpr int32_t kLocatePartialKey = 2;

struct TCursorLocateRequest {
  int32_t CursorId = 0;
  int32_t FromRow = 0;
  int32_t Options = 0;
  QStringList Fields;
  QList<TValue> Values;
  QByteArray Encode() const;
  static TCursorLocateRequest Decode(const QByteArray &body);
};

constexpr int32_t kPostInsert = 1;
constexpr int32_t kPostUpdate = 2;

struct TCursorPostRequest {
  int32_t CursorId = 0;
  int32_t Mode = kPostInsert;
  int32_t Row = 0;
  QStringList Fields;
  QList<TValue> Values;
  QByteArray Encode() const;
  static TCursorPostRequest Decode(const QByteArray &body);
};

struct TCursorPostReply {
  int32_t Row = 0;
  TRow Values;
  QByteArray Encode() const;
  static TCursorPostReply Decode(const QByteArray &body, int columnCount);
};

struct TCursorDeleteRequest {
  int32_t CursorId = 0;
  int32_t Row = 0;
  QByteArray Encode() const;
  static TCursorDeleteRequest Decode(const QByteArray &body);
};

struct TBlobReadRequest {
  int32_t CursorId = 0;
  int32_t Row = 0;
  int32_t Column = 0;
  int64_t Offset = 0;
  int32_t Length = 0;
  QByteArray Encode() const;
  static TBlobReadRequest Decode(const QByteArray &body);
};

struct TBlobWriteRequest {
  int32_t CursorId = 0;
  int32_t Column = 0;
  int64_t Offset = 0;
  QByteArray Data;
  // -1: staged for the cursor's next post. A row of the cursor of a batch whose values follow
  // (TSqlExecuteRequest::FillColumn): written into that row's field, piece after piece from its start.
  int32_t Row = -1;
  QByteArray Encode() const;
  static TBlobWriteRequest Decode(const QByteArray &body);
};

// Named streams kept with a table (the list request is a TTableOpenRequest).
struct TTableStreamReadRequest {
  QString Alias;
  QString TableName;
  QString StreamName;
  int64_t Offset = 0;
  int32_t Length = 0;
  QByteArray Encode() const;
  static TTableStreamReadRequest Decode(const QByteArray &body);
};

struct TTableStreamReadReply {
  int64_t Size = 0;  // of the whole stream
  QByteArray Data;
  QByteArray Encode() const;
  static TTableStreamReadReply Decode(const QByteArray &body);
};

struct TTableStreamWriteRequest {
  QString Alias;
  QString TableName;
  QString StreamName;
  int64_t Offset = 0;
  QByteArray Data;
  bool Last = false;  // the staged bytes replace the stream
  QByteArray Encode() const;
  static TTableStreamWriteRequest Decode(const QByteArray &body);
};

struct TRelayRegisterRequest {
  QString Description;
  bool Promiscuous = false;
  QByteArray Encode() const;
  static TRelayRegisterRequest Decode(const QByteArray &body);
};

struct TRelayClientInfo {
  QUuid ClientId;
  QString Description;
  bool operator==(const TRelayClientInfo &) const = default;
};
QByteArray EncodeRelayClientList(const QList<TRelayClientInfo> &clients);
QList<TRelayClientInfo> DecodeRelayClientList(const QByteArray &body);

// RelaySend (To set) and RelayMessage pushes (To null for a broadcast) share one layout.
struct TRelayMessage {
  QUuid From;
  QUuid To;
  QString Text;
  QByteArray Data;
  QByteArray Encode() const;
  static TRelayMessage Decode(const QByteArray &body);
};

struct TRelayBroadcastRequest {
  QUuid From;
  QString Text;
  QByteArray Data;
  QByteArray Encode() const;
  static TRelayBroadcastRequest Decode(const QByteArray &body);
};

// Discovery datagrams (UDP).
struct TDiscoveryQuery {
  uint32_t Nonce = 0;
  QByteArray Encode() const;
  static std::optional<TDiscoveryQuery> Decode(const QByteArray &datagram);
};

struct TDiscoveryAnswer {
  uint32_t Nonce = 0;
  quint16 Port = 0;
  QString ServerName;  // "ZELTDB3-<name>"
  QByteArray Encode() const;
  static std::optional<TDiscoveryAnswer> Decode(const QByteArray &datagram);
};

constexpr int kMaxServerNameBytes = 255;

// Every decoder of a message body, so that a tool can feed one body to all of them (the fuzzer does); the
// decoders of rows are given a fixed column count. A malformed body throws EProtocolError.
using TBodyDecoder = void (*)(const QByteArray &body);
const QList<TBodyDecoder> &BodyDecoders();

}  // namespace nx
