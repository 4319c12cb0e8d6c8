// Framing and typed values of the ZeltDB wire protocol.
#include "nxprotocol/nxProtocol.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace nx {

QString MakeErrorText(int32_t code, const QString &message) {
  return QStringLiteral("%1 [%2]").arg(message).arg(code);
}

namespace {

template <typename T>
void AppendLE(QByteArray &out, T v) {
  T le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

template <typename T>
T LoadLE(const char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return qFromLittleEndian(v);
}

void AppendHeader(QByteArray &out, const TFrameHeader &header, uint32_t bodyLength) {
  AppendLE<uint32_t>(out, bodyLength);
  AppendLE<uint32_t>(out, header.MessageId);
  AppendLE<uint32_t>(out, header.SessionId);
  AppendLE<uint32_t>(out, header.RequestNo);
  AppendLE<int32_t>(out, header.ErrorCode);
  AppendLE<uint16_t>(out, static_cast<uint16_t>(header.Kind));
  AppendLE<uint16_t>(out, 0);
}

}  // namespace

QByteArray EncodeFrameHeader(const TFrameHeader &header, uint32_t bodyLength) {
  QByteArray out;
  out.reserve(kFrameHeaderSize);
  AppendHeader(out, header, bodyLength);
  return out;
}

QByteArray EncodeFrame(const TFrameHeader &header, const QByteArray &body) {
  QByteArray out;
  out.reserve(kFrameHeaderSize + body.size());
  AppendHeader(out, header, static_cast<uint32_t>(body.size()));
  out.append(body);
  return out;
}

QByteArray EncodeFrame(const TFrame &frame) {
  return EncodeFrame(frame.Header, frame.Body);
}

TFrameReader::TFrameReader(uint32_t maxBody) : FMaxBody(std::max(maxBody, kMinMaxFrameBody)) {}

void TFrameReader::Feed(const char *data, qsizetype size) {
  if (!FError.isEmpty() || size <= 0) return;
  if (FCollecting) {
    const qsizetype taken = std::min(size, FBody.size() - FBodyFilled);
    std::memcpy(FBody.data() + FBodyFilled, data, static_cast<size_t>(taken));
    FBodyFilled += taken;
    data += taken;
    size -= taken;
    if (size == 0) return;
  }
  if (FPos > 0 && FPos >= FBuffer.size() / 2) {
    FBuffer.remove(0, FPos);
    FPos = 0;
  }
  FBuffer.append(data, size);
}

std::span<char> TFrameReader::BodyRoom() {
  if (!FCollecting || !FError.isEmpty()) return {};
  return {FBody.data() + FBodyFilled, static_cast<size_t>(FBody.size() - FBodyFilled)};
}

void TFrameReader::BodyReceived(qsizetype size) {
  if (FCollecting) FBodyFilled += std::clamp<qsizetype>(size, 0, FBody.size() - FBodyFilled);
}

TFrameReader::TResult TFrameReader::Next(TFrame &frame) {
  if (!FError.isEmpty()) return TResult::Error;
  if (FCollecting) {
    // Bytes behind the body (Feed keeps them in the buffer) wait until the body is handed out.
    if (FBodyFilled < FBody.size()) return TResult::NeedMore;
    frame.Header = FBodyHeader;
    frame.Body = std::move(FBody);
    FBody = QByteArray();
    FBodyFilled = 0;
    FCollecting = false;
    return TResult::Frame;
  }
  if (Buffered() < kFrameHeaderSize) return TResult::NeedMore;
  const char *p = FBuffer.constData() + FPos;
  const uint32_t length = LoadLE<uint32_t>(p);
  const uint16_t kind = LoadLE<uint16_t>(p + 20);
  if (length > FMaxBody) {
    FError = QStringLiteral("Frame body of %1 bytes exceeds the maximum of %2").arg(length).arg(FMaxBody);
    return TResult::Error;
  }
  if (kind < 1 || kind > 4) {
    FError = QStringLiteral("Frame of unknown kind %1").arg(kind);
    return TResult::Error;
  }
  const qsizetype present = Buffered() - kFrameHeaderSize;
  if (present < static_cast<qsizetype>(length) && length < kOwnArrayFrom) return TResult::NeedMore;
  TFrameHeader header;
  header.BodyLength = length;
  header.MessageId = LoadLE<uint32_t>(p + 4);
  header.SessionId = LoadLE<uint32_t>(p + 8);
  header.RequestNo = LoadLE<uint32_t>(p + 12);
  header.ErrorCode = LoadLE<int32_t>(p + 16);
  header.Kind = static_cast<TMessageKind>(kind);
  if (present < static_cast<qsizetype>(length)) {
    // The rest of a large body goes straight into an array of its own, which the frame takes over.
    FBodyHeader = header;
    FBody = QByteArray(length, Qt::Uninitialized);
    std::memcpy(FBody.data(), p + kFrameHeaderSize, static_cast<size_t>(present));
    FBodyFilled = present;
    FCollecting = true;
    FBuffer.truncate(0);
    FPos = 0;
    return TResult::NeedMore;
  }
  frame.Header = header;
  frame.Body = QByteArray(p + kFrameHeaderSize, length);
  FPos += kFrameHeaderSize + length;
  return TResult::Frame;
}

namespace {

TValue MakeValue(TValueType type, int64_t i = 0, double f = 0) {
  TValue r;
  r.Type = type;
  r.Int = i;
  r.Float = f;
  return r;
}

}  // namespace

TValue TValue::FromInt32(int32_t v) {
  return MakeValue(TValueType::Int32, v);
}
TValue TValue::FromInt64(int64_t v) {
  return MakeValue(TValueType::Int64, v);
}
TValue TValue::FromDouble(double v) {
  return MakeValue(TValueType::Double, 0, v);
}
TValue TValue::FromBool(bool v) {
  return MakeValue(TValueType::Bool, v ? 1 : 0);
}
TValue TValue::FromDateTime(double v) {
  return MakeValue(TValueType::DateTime, 0, v);
}
TValue TValue::FromBlobRef(int64_t size) {
  return MakeValue(TValueType::BlobRef, size);
}
TValue TValue::FromText(const QString &v) {
  TValue r = MakeValue(TValueType::Text16);
  r.Text = v;
  return r;
}
TValue TValue::FromBytes(const QByteArray &v) {
  TValue r = MakeValue(TValueType::Bytes);
  r.Bytes = v;
  return r;
}
TValue TValue::FromGuid(const QUuid &v) {
  TValue r = MakeValue(TValueType::Guid);
  r.Guid = v;
  return r;
}

QString TValue::ToText() const {
  switch (Type) {
    case TValueType::Null:
      return QString();
    case TValueType::Int32:
    case TValueType::Int64:
      return QString::number(Int);
    case TValueType::Bool:
      return Int ? QStringLiteral("True") : QStringLiteral("False");
    case TValueType::Double:
    case TValueType::DateTime:
      return QString::number(Float, 'g', 15);
    case TValueType::Text16:
    case TValueType::Text8:
      return Text;
    case TValueType::Bytes:
      return QString::fromUtf8(Bytes);
    case TValueType::BlobRef:
      return QString();
    case TValueType::Guid:
      return Guid.toString(QUuid::WithBraces).toUpper();
  }
  return QString();
}

bool TValue::operator==(const TValue &o) const {
  auto isText = [](TValueType t) { return t == TValueType::Text16 || t == TValueType::Text8; };
  if (isText(Type) && isText(o.Type)) return Text == o.Text;
  if (Type != o.Type) return false;
  switch (Type) {
    case TValueType::Null:
      return true;
    case TValueType::Double:
    case TValueType::DateTime:
      return Float == o.Float || (std::isnan(Float) && std::isnan(o.Float));
    case TValueType::Bytes:
      return Bytes == o.Bytes;
    case TValueType::Guid:
      return Guid == o.Guid;
    default:
      return Int == o.Int;
  }
}

void TBodyWriter::WriteNull() {
  Tag(TValueType::Null);
}
void TBodyWriter::WriteInt32(int32_t v) {
  Tag(TValueType::Int32);
  AppendLE<int32_t>(FBytes, v);
}
void TBodyWriter::WriteInt64(int64_t v) {
  Tag(TValueType::Int64);
  AppendLE<int64_t>(FBytes, v);
}
void TBodyWriter::WriteDouble(double v) {
  Tag(TValueType::Double);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  AppendLE<uint64_t>(FBytes, bits);
}
void TBodyWriter::WriteText(const QString &v) {
  Tag(TValueType::Text16);
  AppendLE<uint32_t>(FBytes, static_cast<uint32_t>(v.size()));
  // A statement that carries a client file is megabytes of text: it is copied whole, not unit by unit.
  const qsizetype at = FBytes.size();
  FBytes.resize(at + v.size() * 2);
  qToLittleEndian<uint16_t>(v.utf16(), v.size(), FBytes.data() + at);
}
qsizetype TBodyWriter::BeginText() {
  const qsizetype place = FBytes.size();
  Tag(TValueType::Text16);
  AppendLE<uint32_t>(FBytes, 0);
  return place;
}
void TBodyWriter::AppendText(QStringView v) {
  const qsizetype at = FBytes.size();
  FBytes.resize(at + v.size() * 2);
  qToLittleEndian<uint16_t>(v.utf16(), v.size(), FBytes.data() + at);
}
void TBodyWriter::AppendHexText(QByteArrayView v) {
  // Each byte's two units as they lie in the body, looked up in one step.
  static const auto kUnits = [] {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<std::array<char, 4>, 256> units{};
    for (size_t b = 0; b < units.size(); ++b) units[b] = {kDigits[b >> 4], 0, kDigits[b & 0xF], 0};
    return units;
  }();
  const qsizetype at = FBytes.size();
  FBytes.resize(at + v.size() * 4);
  char *out = FBytes.data() + at;
  for (const char c : v) {
    std::memcpy(out, kUnits[static_cast<unsigned char>(c)].data(), 4);
    out += 4;
  }
}
void TBodyWriter::EndText(qsizetype place) {
  const qsizetype units = (FBytes.size() - place - 5) / 2;
  qToLittleEndian<uint32_t>(static_cast<uint32_t>(units), FBytes.data() + place + 1);
}
void TBodyWriter::WriteText8(const QString &v) {
  Tag(TValueType::Text8);
  const QByteArray u = v.toUtf8();
  AppendLE<uint32_t>(FBytes, static_cast<uint32_t>(u.size()));
  FBytes.append(u);
}
void TBodyWriter::WriteBytes(const QByteArray &v) {
  Tag(TValueType::Bytes);
  AppendLE<uint32_t>(FBytes, static_cast<uint32_t>(v.size()));
  FBytes.append(v);
}
char *TBodyWriter::WriteBytesInPlace(qsizetype size) {
  Tag(TValueType::Bytes);
  AppendLE<uint32_t>(FBytes, static_cast<uint32_t>(size));
  const qsizetype at = FBytes.size();
  FBytes.resize(at + size);
  return FBytes.data() + at;
}
void TBodyWriter::Reserve(qsizetype bytes) {
  const qsizetype needed = FBytes.size() + bytes;
  if (needed > FBytes.capacity()) FBytes.reserve(std::max(needed, 2 * FBytes.capacity()));
}
qsizetype TBodyWriter::WriteInt32Later() {
  const qsizetype place = FBytes.size();
  WriteInt32(0);
  return place;
}
void TBodyWriter::SetInt32At(qsizetype place, int32_t v) {
  qToLittleEndian<int32_t>(v, FBytes.data() + place + 1);
}
void TBodyWriter::WriteBool(bool v) {
  Tag(TValueType::Bool);
  FBytes.append(v ? '\1' : '\0');
}
void TBodyWriter::WriteDateTime(double v) {
  Tag(TValueType::DateTime);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  AppendLE<uint64_t>(FBytes, bits);
}
void TBodyWriter::WriteBlobRef(int64_t size) {
  Tag(TValueType::BlobRef);
  AppendLE<int64_t>(FBytes, size);
}
void TBodyWriter::WriteGuid(const QUuid &v) {
  Tag(TValueType::Guid);
  AppendLE<uint32_t>(FBytes, v.data1);
  AppendLE<uint16_t>(FBytes, v.data2);
  AppendLE<uint16_t>(FBytes, v.data3);
  Raw(v.data4, 8);
}
void TBodyWriter::WriteValue(const TValue &v) {
  switch (v.Type) {
    case TValueType::Null:
      return WriteNull();
    case TValueType::Int32:
      return WriteInt32(static_cast<int32_t>(v.Int));
    case TValueType::Int64:
      return WriteInt64(v.Int);
    case TValueType::Double:
      return WriteDouble(v.Float);
    case TValueType::Text16:
      return WriteText(v.Text);
    case TValueType::Text8:
      return WriteText8(v.Text);
    case TValueType::Bytes:
      return WriteBytes(v.Bytes);
    case TValueType::Bool:
      return WriteBool(v.Int != 0);
    case TValueType::DateTime:
      return WriteDateTime(v.Float);
    case TValueType::BlobRef:
      return WriteBlobRef(v.Int);
    case TValueType::Guid:
      return WriteGuid(v.Guid);
  }
}
qsizetype TBodyWriter::MaxValueSize(const TValue &v) {
  switch (v.Type) {
    case TValueType::Text16:
      return 5 + 2 * v.Text.size();
    case TValueType::Text8:
      return 5 + 3 * v.Text.size();  // UTF-8 takes at most three bytes per UTF-16 unit
    case TValueType::Bytes:
      return 5 + v.Bytes.size();
    case TValueType::Guid:
      return 17;
    default:
      return 9;  // tag and at most eight bytes
  }
}

void TBodyWriter::WriteStringList(const QStringList &v) {
  WriteInt32(static_cast<int32_t>(v.size()));
  for (const QString &s : v) WriteText(s);
}
void TBodyWriter::WriteValueList(const QList<TValue> &v) {
  WriteInt32(static_cast<int32_t>(v.size()));
  for (const TValue &x : v) WriteValue(x);
}

void TBodyReader::Need(qsizetype n) const {
  if (n < 0 || FBody.size() - FPos < n)
    throw EProtocolError(err::InvalidParameter, QStringLiteral("Message body ends inside a field"));
}

template <typename T>
T TBodyReader::RawRead() {
  Need(sizeof(T));
  T v = LoadLE<T>(FBody.constData() + FPos);
  FPos += static_cast<qsizetype>(sizeof(T));
  return v;
}

TValueType TBodyReader::PeekTag() const {
  Need(1);
  const auto t = static_cast<uint8_t>(FBody.at(FPos));
  if (t > static_cast<uint8_t>(TValueType::Guid))
    throw EProtocolError(err::InvalidParameter, QStringLiteral("Unknown value tag %1").arg(t));
  return static_cast<TValueType>(t);
}

void TBodyReader::ExpectTag(TValueType t) {
  const TValueType got = PeekTag();
  if (got != t)
    throw EProtocolError(err::InvalidParameter, QStringLiteral("Field of type %1 where type %2 was expected")
                                                    .arg(static_cast<int>(got))
                                                    .arg(static_cast<int>(t)));
  ++FPos;
}

int32_t TBodyReader::ReadInt32() {
  ExpectTag(TValueType::Int32);
  return RawRead<int32_t>();
}

int64_t TBodyReader::ReadInt64() {
  if (PeekTag() == TValueType::Int32) return ReadInt32();
  ExpectTag(TValueType::Int64);
  return RawRead<int64_t>();
}

double TBodyReader::ReadDouble() {
  ExpectTag(TValueType::Double);
  const uint64_t bits = RawRead<uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double TBodyReader::ReadDateTime() {
  ExpectTag(TValueType::DateTime);
  const uint64_t bits = RawRead<uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

QString TBodyReader::ReadText() {
  const TValueType t = PeekTag();
  if (t == TValueType::Text8) {
    ++FPos;
    const uint32_t n = RawRead<uint32_t>();
    Need(n);
    QString s = QString::fromUtf8(FBody.constData() + FPos, n);
    FPos += n;
    return s;
  }
  ExpectTag(TValueType::Text16);
  const uint32_t n = RawRead<uint32_t>();
  if (n > static_cast<uint32_t>((FBody.size() - FPos) / 2)) Need(FBody.size() + 1);
  QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
  qFromLittleEndian<uint16_t>(FBody.constData() + FPos, n, s.data());
  FPos += static_cast<qsizetype>(n) * 2;
  return s;
}

QByteArray TBodyReader::ReadBytes() {
  qsizetype n = 0;
  const qsizetype at = SkipBytes(n);
  return QByteArray(FBody.constData() + at, n);
}

qsizetype TBodyReader::SkipBytes(qsizetype &length) {
  ExpectTag(TValueType::Bytes);
  const uint32_t n = RawRead<uint32_t>();
  Need(n);
  const qsizetype at = FPos;
  FPos += n;
  length = n;
  return at;
}

bool TBodyReader::ReadBool() {
  ExpectTag(TValueType::Bool);
  const auto b = RawRead<uint8_t>();
  if (b > 1) throw EProtocolError(err::InvalidParameter, QStringLiteral("Boolean value %1").arg(b));
  return b == 1;
}

QUuid TBodyReader::ReadGuid() {
  ExpectTag(TValueType::Guid);
  const uint32_t d1 = RawRead<uint32_t>();
  const uint16_t d2 = RawRead<uint16_t>();
  const uint16_t d3 = RawRead<uint16_t>();
  Need(8);
  const auto *d4 = reinterpret_cast<const uchar *>(FBody.constData() + FPos);
  FPos += 8;
  return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

TValue TBodyReader::ReadValue() {
  switch (PeekTag()) {
    case TValueType::Null:
      ++FPos;
      return TValue::Null();
    case TValueType::Int32:
      return TValue::FromInt32(ReadInt32());
    case TValueType::Int64:
      return TValue::FromInt64(ReadInt64());
    case TValueType::Double:
      return TValue::FromDouble(ReadDouble());
    case TValueType::Text16:
      return TValue::FromText(ReadText());
    case TValueType::Text8: {
      TValue v = TValue::FromText(ReadText());
      v.Type = TValueType::Text8;
      return v;
    }
    case TValueType::Bytes:
      return TValue::FromBytes(ReadBytes());
    case TValueType::Bool:
      return TValue::FromBool(ReadBool());
    case TValueType::DateTime:
      return TValue::FromDateTime(ReadDateTime());
    case TValueType::BlobRef: {
      ++FPos;
      const int64_t size = RawRead<int64_t>();
      if (size < 0) throw EProtocolError(err::InvalidParameter, QStringLiteral("Negative blob size"));
      return TValue::FromBlobRef(size);
    }
    case TValueType::Guid:
      return TValue::FromGuid(ReadGuid());
  }
  throw EProtocolError(err::InvalidParameter, QStringLiteral("Unknown value"));
}

int32_t TBodyReader::ReadCount() {
  const int32_t n = ReadInt32();
  if (n < 0 || n > FBody.size() - FPos)
    throw EProtocolError(err::InvalidParameter,
                         QStringLiteral("List count %1 does not fit the message").arg(n));
  return n;
}

QStringList TBodyReader::ReadStringList() {
  const int32_t n = ReadCount();
  QStringList list;
  list.reserve(n);
  for (int32_t i = 0; i < n; ++i) list.append(ReadText());
  return list;
}

QList<TValue> TBodyReader::ReadValueList() {
  const int32_t n = ReadCount();
  QList<TValue> list;
  list.reserve(n);
  for (int32_t i = 0; i < n; ++i) list.append(ReadValue());
  return list;
}

void TBodyReader::ExpectEnd() const {
  if (FPos != FBody.size())
    throw EProtocolError(err::InvalidParameter,
                         QStringLiteral("%1 bytes left over after the message").arg(FBody.size() - FPos));
}

QString LocalSocketFolder() {
  QString root = qEnvironmentVariable("BRAMLIND_ROOT");
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + QStringLiteral("/run/zeltdb3");
}

}  // namespace nx
