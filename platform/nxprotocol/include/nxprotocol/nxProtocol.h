// Framing and typed values of the ZeltDB wire protocol (docs/protocol.md): the frame header, a frame
// reader that checks every length before it trusts it, and the typed body writer and reader.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <span>

#include "rtl/SysUtils.h"

namespace nx {

constexpr uint32_t kProtocolVersion = 47505;
constexpr int kFrameHeaderSize = 24;
constexpr uint32_t kDefaultMaxFrameBody = 16u * 1024 * 1024;
constexpr uint32_t kMinMaxFrameBody = 64u * 1024;
constexpr int kInlineBlobLimit = 64 * 1024;
constexpr int kMaxBlobChunk = 1024 * 1024;
constexpr int kMaxFetchRows = 1000;
constexpr int kDescriptionRows = 100;
// The cursor id of a query result the server keeps no cursor for (one without rows that is not live): a
// fetch or locate with it finds no row, and there is nothing to close.
constexpr int32_t kNoCursor = 0;
constexpr quint16 kDefaultPort = 16300;
inline const QString kServerNamePrefix = QStringLiteral("ZELTDB3-");

enum class TMessageKind : uint16_t { Request = 1, Reply = 2, Post = 3, Push = 4 };

namespace msg {
constexpr uint32_t Login = 0;
constexpr uint32_t Terminate = 1;
constexpr uint32_t Heartbeat = 2;
constexpr uint32_t ServerStats = 3;
constexpr uint32_t ServerDateTime = 4;
constexpr uint32_t GetAliasNames = 10;
constexpr uint32_t GetTableNames = 11;
constexpr uint32_t SqlExecute = 20;
constexpr uint32_t TableOpen = 30;
constexpr uint32_t CursorFetch = 31;
constexpr uint32_t CursorLocate = 32;
constexpr uint32_t CursorPost = 33;
constexpr uint32_t CursorDelete = 34;
constexpr uint32_t CursorClose = 35;
constexpr uint32_t BlobRead = 36;
constexpr uint32_t BlobWrite = 37;
constexpr uint32_t TableStreamList = 38;
constexpr uint32_t TableStreamRead = 39;
constexpr uint32_t TableStreamWrite = 40;
constexpr uint32_t RelayRegister = 50;
constexpr uint32_t RelayUnregister = 51;
constexpr uint32_t RelayListClients = 52;
constexpr uint32_t RelaySend = 53;
constexpr uint32_t RelayBroadcast = 54;
constexpr uint32_t RelayMessage = 60;
constexpr uint32_t ServerShutdown = 61;
constexpr uint32_t FirstTransportReserved = 0xFFFC;
}  // namespace msg

namespace err {
constexpr int32_t InvalidParameter = 9986;
constexpr int32_t UnknownUser = 10036;
constexpr int32_t ProtocolVersion = 10041;
constexpr int32_t NoSession = 11114;
constexpr int32_t CommunicationLost = 11276;
constexpr int32_t SqlError = 12001;
constexpr int32_t UnknownAlias = 12002;
constexpr int32_t UnknownTable = 12003;
constexpr int32_t KeyViolation = 12004;
constexpr int32_t UnknownRelayClient = 12005;
constexpr int32_t ServerBusy = 12006;
constexpr int32_t UnknownStream = 12007;
constexpr int32_t LoginsWaiting = 12008;
constexpr int32_t ComponentKeyRefused = 15520;
constexpr int32_t ComponentIncompatibleStream = 15498;
}  // namespace err

// The text of an error reply: the message followed by the decimal code in square brackets.
QString MakeErrorText(int32_t code, const QString &message);

// An error of the protocol: carries the code that goes into an error reply (9986 for malformed input).
class EProtocolError : public EDatabaseError {
 public:
  EProtocolError(int32_t code, const QString &message)
      : EDatabaseError(MakeErrorText(code, message)), FCode(code), FText(message) {}
  int32_t ErrorCode() const { return FCode; }
  // The message without the code.
  const QString &Text() const { return FText; }
  QString ClassName() const override { return QStringLiteral("EProtocolError"); }

 private:
  int32_t FCode;
  QString FText;
};

struct TFrameHeader {
  uint32_t BodyLength = 0;
  uint32_t MessageId = 0;
  uint32_t SessionId = 0;
  uint32_t RequestNo = 0;
  int32_t ErrorCode = 0;
  TMessageKind Kind = TMessageKind::Request;
};

struct TFrame {
  TFrameHeader Header;
  QByteArray Body;
};

// Builds the bytes of one frame; the header's BodyLength is taken from the body.
QByteArray EncodeFrame(const TFrameHeader &header, const QByteArray &body);
// The header of a frame whose body of bodyLength bytes follows it; its BodyLength is bodyLength.
QByteArray EncodeFrameHeader(const TFrameHeader &header, uint32_t bodyLength);
QByteArray EncodeFrame(const TFrame &frame);

// Collects stream bytes and cuts them into frames. A header is checked before anything is allocated for
// its body; once it reports an error the stream cannot be resynchronised and the reader stays failed.
// A large body that has not arrived whole with its header gets an array of its own, of the length the
// checked header gives: what follows goes straight into it (Feed, or a read into BodyRoom), and Next hands
// that array over as the frame's body without copying it.
class TFrameReader {
 public:
  enum class TResult { NeedMore, Frame, Error };
  // Bodies from this length on that are still missing bytes are collected in their own array.
  static constexpr qsizetype kOwnArrayFrom = 64 * 1024;

  explicit TFrameReader(uint32_t maxBody = kDefaultMaxFrameBody);
  void Feed(const char *data, qsizetype size);
  void Feed(const QByteArray &bytes) { Feed(bytes.constData(), bytes.size()); }
  TResult Next(TFrame &frame);
  // Where the missing bytes of a body being collected go: the next bytes of the stream belong there, up to
  // its size. Empty when no body is being collected (the next bytes go through Feed).
  std::span<char> BodyRoom();
  // `size` bytes (at most BodyRoom's size) were put at the start of BodyRoom.
  void BodyReceived(qsizetype size);
  const QString &ErrorText() const { return FError; }
  uint32_t MaxBody() const { return FMaxBody; }
  // The length (header and body) of the frame whose body is being collected, as its header gives it; 0 when
  // none is. Its array has that size already, though only Buffered() of it has come.
  qsizetype CollectingFrame() const { return FCollecting ? kFrameHeaderSize + FBody.size() : 0; }
  // The bytes received and not yet handed out in frames.
  qsizetype Buffered() const {
    return FBuffer.size() - FPos + (FCollecting ? kFrameHeaderSize + FBodyFilled : 0);
  }

 private:
  QByteArray FBuffer;
  qsizetype FPos = 0;
  uint32_t FMaxBody;
  QString FError;
  bool FCollecting = false;  // a body is being collected in FBody
  TFrameHeader FBodyHeader;
  QByteArray FBody;
  qsizetype FBodyFilled = 0;
};

// Typed values (the tag byte of each value).
enum class TValueType : uint8_t {
  Null = 0,
  Int32 = 1,
  Int64 = 2,
  Double = 3,
  Text16 = 4,
  Text8 = 5,
  Bytes = 6,
  Bool = 7,
  DateTime = 8,
  BlobRef = 9,
  Guid = 10,
};

// One typed value as it travels: the field values of rows, the locate and post values.
struct TValue {
  TValueType Type = TValueType::Null;
  int64_t Int = 0;   // Int32, Int64, Bool (0/1), BlobRef (size)
  double Float = 0;  // Double, DateTime
  QString Text;      // Text16, Text8
  QByteArray Bytes;  // Bytes
  QUuid Guid;        // Guid

  static TValue Null() { return {}; }
  static TValue FromInt32(int32_t v);
  static TValue FromInt64(int64_t v);
  static TValue FromDouble(double v);
  static TValue FromText(const QString &v);
  static TValue FromBytes(const QByteArray &v);
  static TValue FromBool(bool v);
  static TValue FromDateTime(double v);
  static TValue FromBlobRef(int64_t size);
  static TValue FromGuid(const QUuid &v);

  bool IsNull() const { return Type == TValueType::Null; }
  // The value as text, as a dataset field's AsString gives it.
  QString ToText() const;
  bool operator==(const TValue &other) const;
};

// Appends typed values to a body.
class TBodyWriter {
 public:
  void WriteNull();
  void WriteInt32(int32_t v);
  void WriteInt64(int64_t v);
  void WriteDouble(double v);
  void WriteText(const QString &v);  // Text16
  void WriteText8(const QString &v);
  void WriteBytes(const QByteArray &v);
  void WriteBool(bool v);
  void WriteDateTime(double v);
  void WriteBlobRef(int64_t size);
  void WriteGuid(const QUuid &v);
  void WriteValue(const TValue &v);
  void WriteStringList(const QStringList &v);
  void WriteValueList(const QList<TValue> &v);
  const QByteArray &Bytes() const { return FBytes; }
  qsizetype Size() const { return FBytes.size(); }
  // Room for `bytes` more, so that a large body is built in one piece of memory instead of growing (and being
  // copied) step by step. Where the room is short, the body at least doubles its room.
  void Reserve(qsizetype bytes);
  // A Bytes value of `size` bytes whose bytes the caller writes at the address returned, before anything
  // else is written: a large field is read straight into the body, not into a buffer of its own first.
  char *WriteBytesInPlace(qsizetype size);
  // An Int32 whose value is set later, once known (a count of what follows it): its place in the body.
  qsizetype WriteInt32Later();
  void SetInt32At(qsizetype place, int32_t v);
  // A Text16 value written in pieces: BeginText writes its head and gives its place, the Append calls write
  // its units, and EndText sets its length from the units written since. Nothing else is written between.
  qsizetype BeginText();
  void AppendText(QStringView v);
  // Bytes as lower-case hexadecimal digits, two units per byte.
  void AppendHexText(QByteArrayView v);
  void EndText(qsizetype place);
  // Drops everything written after the first `size` bytes; the memory stays for what is written next.
  void Truncate(qsizetype size) { FBytes.truncate(size); }
  // The most bytes WriteValue writes for `v`.
  static qsizetype MaxValueSize(const TValue &v);

 private:
  void Tag(TValueType t) { FBytes.append(static_cast<char>(t)); }
  void Raw(const void *p, qsizetype n) { FBytes.append(static_cast<const char *>(p), n); }
  QByteArray FBytes;
};

// Reads typed values from a body. Every read checks the tag and every count against the bytes left and
// throws EProtocolError(9986) on anything malformed.
class TBodyReader {
 public:
  explicit TBodyReader(const QByteArray &body) : FBody(body) {}
  int32_t ReadInt32();
  int64_t ReadInt64();  // also accepts an Int32
  double ReadDouble();
  QString ReadText();  // Text16 or Text8
  QByteArray ReadBytes();
  // A bytes field without copying it: where its bytes start in the body; `length` is their count.
  qsizetype SkipBytes(qsizetype &length);
  bool ReadBool();
  double ReadDateTime();
  QUuid ReadGuid();
  TValue ReadValue();
  QStringList ReadStringList();
  QList<TValue> ReadValueList();
  // A list count: not negative and not more than the bytes left (each element takes at least one byte).
  int32_t ReadCount();
  bool AtEnd() const { return FPos >= FBody.size(); }
  // Throws when bytes are left over: a body must hold exactly the fields of its message.
  void ExpectEnd() const;

 private:
  TValueType PeekTag() const;
  void ExpectTag(TValueType t);
  void Need(qsizetype n) const;
  template <typename T>
  T RawRead();
  const QByteArray &FBody;
  qsizetype FPos = 0;
};

// The folder of the servers' local sockets: <BRAMLIND_ROOT>/run/zeltdb3.
QString LocalSocketFolder();

}  // namespace nx
