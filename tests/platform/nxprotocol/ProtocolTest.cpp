// The wire codec: frames and typed values survive a round trip, and malformed input is refused.
#include <gtest/gtest.h>

#include <QtEndian>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <utility>

#include "nxprotocol/nxMessages.h"
#include "nxprotocol/nxProtocol.h"

using namespace nx;

namespace {

QByteArray Header(uint32_t length, uint32_t id, uint16_t kind) {
  TFrameHeader h;
  h.MessageId = id;
  h.Kind = static_cast<TMessageKind>(kind);
  QByteArray bytes = EncodeFrame(h, QByteArray());
  const uint32_t le = qToLittleEndian(length);
  std::memcpy(bytes.data(), &le, 4);
  const uint16_t k = qToLittleEndian(kind);
  std::memcpy(bytes.data() + 20, &k, 2);
  return bytes;
}

}  // namespace

TEST(FrameTest, RoundTripInPiecesAndInOneChunk) {
  TFrameHeader h{0, 20, 7, 42, -5, TMessageKind::Reply};
  const QByteArray one = EncodeFrame(h, QByteArray("abc"));
  const QByteArray two = EncodeFrame(TFrameHeader{0, 1, 7, 0, 0, TMessageKind::Post}, QByteArray());
  ASSERT_EQ(one.size(), kFrameHeaderSize + 3);
  EXPECT_EQ(one.left(4), QByteArray("\x03\x00\x00\x00", 4));  // little-endian body length first

  for (int chunk : {1, 5, 1000}) {
    TFrameReader reader;
    QList<TFrame> frames;
    const QByteArray all = one + two;
    for (qsizetype i = 0; i < all.size(); i += chunk) {
      reader.Feed(all.mid(i, chunk));
      TFrame f;
      while (reader.Next(f) == TFrameReader::TResult::Frame) frames.append(f);
    }
    ASSERT_EQ(frames.size(), 2) << "chunk " << chunk;
    EXPECT_EQ(frames[0].Header.MessageId, 20u);
    EXPECT_EQ(frames[0].Header.SessionId, 7u);
    EXPECT_EQ(frames[0].Header.RequestNo, 42u);
    EXPECT_EQ(frames[0].Header.ErrorCode, -5);
    EXPECT_EQ(frames[0].Header.Kind, TMessageKind::Reply);
    EXPECT_EQ(frames[0].Body, QByteArray("abc"));
    EXPECT_EQ(frames[1].Header.Kind, TMessageKind::Post);
    EXPECT_TRUE(frames[1].Body.isEmpty());
    EXPECT_EQ(reader.Buffered(), 0);
  }
}

TEST(FrameTest, MalformedHeadersAreRefusedBeforeAnyBodyArrives) {
  struct Case {
    const char *name;
    QByteArray bytes;
    TFrameReader::TResult expected;
  };
  const Case cases[] = {
      {"length beyond the maximum", Header(kMinMaxFrameBody + 1, 20, 1), TFrameReader::TResult::Error},
      {"length 0xFFFFFFFF", Header(0xFFFFFFFFu, 20, 1), TFrameReader::TResult::Error},
      {"kind 0", Header(0, 20, 0), TFrameReader::TResult::Error},
      {"kind 5", Header(0, 20, 5), TFrameReader::TResult::Error},
      {"length beyond the bytes present", Header(100, 20, 1) + QByteArray(99, 'x'),
       TFrameReader::TResult::NeedMore},
      {"half a header", Header(0, 20, 1).left(kFrameHeaderSize - 1), TFrameReader::TResult::NeedMore},
      {"largest allowed length, body missing", Header(kMinMaxFrameBody, 20, 1),
       TFrameReader::TResult::NeedMore},
  };
  for (const Case &c : cases) {
    TFrameReader reader(kMinMaxFrameBody);
    reader.Feed(c.bytes);
    TFrame f;
    EXPECT_EQ(reader.Next(f), c.expected) << c.name;
    if (c.expected == TFrameReader::TResult::Error) {
      EXPECT_FALSE(reader.ErrorText().isEmpty()) << c.name;
      // A failed stream stays failed: later good frames are not taken.
      reader.Feed(EncodeFrame(TFrameHeader{}, QByteArray()));
      EXPECT_EQ(reader.Next(f), TFrameReader::TResult::Error) << c.name;
    }
  }
}

// A large body that has not come whole with its header is collected in an array of its own: through Feed
// or read straight into BodyRoom, in any pieces, with the next frames right behind it. Read into its room,
// it is handed on in the array it was read into. While it is collected, Buffered counts what came of it.
TEST(FrameTest, ALargeBodyIsCollectedInTheArrayTheFrameHandsOn) {
  QByteArray large(TFrameReader::kOwnArrayFrom + 12345, Qt::Uninitialized);
  for (qsizetype i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
  constexpr uint32_t kMaxBody = 2 * kMinMaxFrameBody;
  const QByteArray largest(kMaxBody, 'L');
  const QList<TFrame> sent = {
      {TFrameHeader{0, 36, 9, 1, 0, TMessageKind::Reply}, large},
      {TFrameHeader{0, 60, 9, 0, 0, TMessageKind::Push}, QByteArray("small")},
      {TFrameHeader{0, 36, 9, 2, -7, TMessageKind::Reply}, largest},
      {TFrameHeader{0, 2, 9, 3, 0, TMessageKind::Reply}, QByteArray()},
  };
  QByteArray stream;
  for (const TFrame &f : sent) stream += EncodeFrame(f);
  struct Case {
    const char *name;
    qsizetype piece;  // bytes per step
    bool intoRoom;    // a body being collected is read into its room, the rest fed
  };
  const Case cases[] = {
      {"fed one byte at a time", 1, false},
      {"fed in pieces of 1000", 1000, false},
      {"fed in pieces of 64 KiB", 65536, false},
      {"read into the room 4096 at a time", 4096, true},
      {"read into the room 1 byte at a time", 1, true},
      {"read into the room 30000 at a time", 30000, true},
  };
  for (const Case &c : cases) {
    TFrameReader reader(kMaxBody);
    QList<TFrame> frames;
    std::map<qsizetype, const char *> starts;  // by frame: where the array its body was read into begins
    qsizetype at = 0;
    for (;;) {
      TFrame f;
      while (reader.Next(f) == TFrameReader::TResult::Frame) frames.append(std::exchange(f, TFrame()));
      if (at == stream.size()) break;
      const std::span<char> room = reader.BodyRoom();
      const qsizetype n = std::min(c.piece, stream.size() - at);
      if (c.intoRoom && !room.empty()) {
        const qsizetype taken = std::min<qsizetype>(n, static_cast<qsizetype>(room.size()));
        const qsizetype before = reader.Buffered();
        starts.try_emplace(frames.size(), room.data() - (before - kFrameHeaderSize));
        std::memcpy(room.data(), stream.constData() + at, static_cast<size_t>(taken));
        reader.BodyReceived(taken);
        EXPECT_EQ(reader.Buffered(), before + taken) << c.name;
        at += taken;
      } else {
        reader.Feed(stream.constData() + at, n);
        at += n;
      }
      ASSERT_LE(reader.Buffered(), at) << c.name;
    }
    ASSERT_EQ(frames.size(), sent.size()) << c.name;
    for (qsizetype i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(frames[i].Header.MessageId, sent[i].Header.MessageId) << c.name << " frame " << i;
      EXPECT_EQ(frames[i].Header.RequestNo, sent[i].Header.RequestNo) << c.name << " frame " << i;
      EXPECT_EQ(frames[i].Header.ErrorCode, sent[i].Header.ErrorCode) << c.name << " frame " << i;
      EXPECT_EQ(frames[i].Header.Kind, sent[i].Header.Kind) << c.name << " frame " << i;
      EXPECT_EQ(frames[i].Header.BodyLength, static_cast<uint32_t>(sent[i].Body.size())) << c.name;
      EXPECT_TRUE(frames[i].Body == sent[i].Body) << c.name << " frame " << i;
    }
    EXPECT_EQ(reader.Buffered(), 0) << c.name;
    EXPECT_TRUE(reader.BodyRoom().empty()) << c.name;
    // Both large bodies were read into their rooms, and handed on in those arrays.
    EXPECT_EQ(starts.size(), c.intoRoom ? 2u : 0u) << c.name;
    for (const auto &[index, start] : starts)
      EXPECT_EQ(frames.value(index).Body.constData(), start) << c.name << " frame " << index;
  }
}

TEST(ValueTest, EveryTypeRoundTrips) {
  const QList<TValue> values = {
      TValue::Null(),
      TValue::FromInt32(-2147483647 - 1),
      TValue::FromInt64(-5000000000LL),
      TValue::FromDouble(3.25),
      TValue::FromText(QStringLiteral("\u00c4rger \U0001F600")),
      TValue::FromText(QString()),
      TValue::FromBytes(QByteArray("\0\1\2", 3)),
      TValue::FromBool(true),
      TValue::FromDateTime(45000.5),
      TValue::FromBlobRef(200LL * 1024 * 1024),
      TValue::FromGuid(QUuid::fromString(QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"))),
  };
  TBodyWriter w;
  w.WriteValueList(values);
  w.WriteText8(QStringLiteral("\u00fc8"));
  TBodyReader r(w.Bytes());
  EXPECT_EQ(r.ReadValueList(), values);
  EXPECT_EQ(r.ReadText(), QStringLiteral("\u00fc8"));
  EXPECT_NO_THROW(r.ExpectEnd());
}

// A text travels as its UTF-16 code units, each little-endian, after its tag and its unit count.
TEST(ValueTest, TextTravelsAsLittleEndianCodeUnits) {
  const QByteArray wire("\x04\x03\x00\x00\x00\xc4\x00\x3d\xd8\x00\xde", 11);
  EXPECT_EQ(EncodeTextBody(QStringLiteral("\u00c4\U0001F600")), wire);
  EXPECT_EQ(DecodeTextBody(wire), QStringLiteral("\u00c4\U0001F600"));
}

TEST(ValueTest, GuidTravelsInWindowsMemoryOrder) {
  const QUuid g = QUuid::fromString(QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
  const QByteArray body = EncodeGuidBody(g);
  EXPECT_EQ(body, QByteArray("\x0a\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 17));
  EXPECT_EQ(DecodeGuidBody(body), g);
}

TEST(ValueTest, MalformedBodiesThrowInvalidParameter) {
  struct Case {
    const char *name;
    QByteArray body;
  };
  const Case cases[] = {
      {"empty", QByteArray()},
      {"unknown tag", QByteArray("\x63", 1)},
      {"wrong tag", EncodeTextBody(QStringLiteral("x"))},
      {"int cut short", QByteArray("\x01\x01\x02", 3)},
      {"trailing byte", EncodeInt32Body(1) + QByteArray(1, '\0')},
  };
  for (const Case &c : cases) {
    try {
      DecodeInt32Body(c.body);
      ADD_FAILURE() << c.name;
    } catch (const EProtocolError &e) {
      EXPECT_EQ(e.ErrorCode(), err::InvalidParameter) << c.name;
      EXPECT_TRUE(e.Message().contains(QLatin1String("9986"))) << c.name;
    }
  }
  // Counts that claim more than the body holds.
  QByteArray hugeText("\x04\xff\xff\xff\x7f", 5);
  EXPECT_THROW(DecodeTextBody(hugeText), EProtocolError);
  QByteArray hugeBytes("\x06\x10\x00\x00\x00xy", 7);
  EXPECT_THROW(DecodeBytesBody(hugeBytes), EProtocolError);
  TBodyWriter list;
  list.WriteInt32(1000000);
  EXPECT_THROW(DecodeStringListBody(list.Bytes()), EProtocolError);
  TBodyWriter negative;
  negative.WriteInt32(-1);
  EXPECT_THROW(DecodeStringListBody(negative.Bytes()), EProtocolError);
  EXPECT_THROW(DecodeInt32Body(QByteArray("\x07\x02", 2)), EProtocolError);  // a Bool of 2
}

// A bytes reply taken over whole hands on its own memory: a large piece of a value is not copied out of
// the reply. Both forms refuse what does not hold exactly one bytes field.
TEST(ValueTest, ABytesBodyTakenOverKeepsItsMemory) {
  const QByteArray data = QByteArray(300 * 1024, 'x') + "end";
  QByteArray body = EncodeBytesBody(data);
  const char *const start = body.constData();
  const QByteArray decoded = DecodeBytesBody(std::move(body));
  EXPECT_EQ(decoded, data);
  EXPECT_EQ(decoded.constData(), start + 5);  // the tag and the length are cut off in place
  EXPECT_EQ(DecodeBytesBody(EncodeBytesBody(QByteArray())), QByteArray());

  // A body someone else still holds is copied, and the holder's bytes stay as they are.
  const QByteArray held = EncodeBytesBody("abc");
  QByteArray shared = held;
  EXPECT_EQ(DecodeBytesBody(std::move(shared)), QByteArray("abc"));
  EXPECT_EQ(held, EncodeBytesBody("abc"));

  const struct {
    const char *name;
    QByteArray body;
  } refused[] = {
      {"empty", QByteArray()},
      {"wrong tag", EncodeInt32Body(3)},
      {"length past the end", QByteArray("\x06\x10\x00\x00\x00xy", 7)},
      {"length cut short", QByteArray("\x06\x01\x00", 3)},
      {"trailing byte", EncodeBytesBody("ab") + QByteArray(1, '\0')},
  };
  for (const auto &c : refused) {
    EXPECT_THROW(DecodeBytesBody(c.body), EProtocolError) << c.name;
    EXPECT_THROW(DecodeBytesBody(QByteArray(c.body)), EProtocolError) << c.name;
  }
}

TEST(MessageTest, RequestsAndRepliesRoundTrip) {
  TLoginRequest login{QStringLiteral("u"), QStringLiteral("p\u00e4"), 47505, 0};
  const TLoginRequest l2 = TLoginRequest::Decode(login.Encode());
  EXPECT_EQ(l2.UserName, login.UserName);
  EXPECT_EQ(l2.Password, login.Password);
  EXPECT_EQ(l2.ProtocolVersion, 47505);
  EXPECT_EQ(EncodeLoginReply(kProtocolVersion), QByteArray("\x91\xb9\x00\x00", 4));
  EXPECT_EQ(DecodeLoginReply(EncodeLoginReply(kProtocolVersion)), kProtocolVersion);
  EXPECT_THROW(DecodeLoginReply(QByteArray(5, '\0')), EProtocolError);

  TSqlExecuteReply reply;
  reply.RowsAffected = 3;
  reply.HasResult = true;
  reply.Cursor.CursorId = 4;
  reply.Cursor.Live = true;
  reply.Cursor.RecordCount = 5;
  reply.Cursor.Columns = {
      {QStringLiteral("FileName"), TColumnType::Text, 40, kColumnRequired | kColumnPrimaryKey},
      {QStringLiteral("FileZip"), TColumnType::Blob, 0, 0}};
  reply.Cursor.Rows = {{TValue::FromText(QStringLiteral("A.DLL")), TValue::FromBlobRef(1 << 20)},
                       {TValue::FromText(QStringLiteral("B.DLL")), TValue::Null()}};
  const TSqlExecuteReply r2 = TSqlExecuteReply::Decode(reply.Encode());
  EXPECT_EQ(r2.RowsAffected, 3);
  EXPECT_EQ(r2.Cursor.Columns, reply.Cursor.Columns);
  EXPECT_EQ(r2.Cursor.Rows, reply.Cursor.Rows);
  EXPECT_EQ(r2.Cursor.RecordCount, 5);
  EXPECT_TRUE(r2.Cursor.Live);

  TCursorPostRequest post{4, kPostUpdate, 1, {QStringLiteral("a")}, {TValue::FromInt32(1)}};
  const TCursorPostRequest p2 = TCursorPostRequest::Decode(post.Encode());
  EXPECT_EQ(p2.Fields, post.Fields);
  EXPECT_EQ(p2.Values, post.Values);
  EXPECT_EQ(p2.Row, 1);

  TRelayMessage m{QUuid::createUuid(), QUuid(), QStringLiteral("-@HistoryLine@x"), QByteArray(1, '\4')};
  const TRelayMessage m2 = TRelayMessage::Decode(m.Encode());
  EXPECT_EQ(m2.From, m.From);
  EXPECT_TRUE(m2.To.isNull());
  EXPECT_EQ(m2.Text, m.Text);
  EXPECT_EQ(m2.Data, m.Data);

  TTableStreamWriteRequest w{QStringLiteral("SYS"),    QStringLiteral("Zelt_Settings"),
                             QStringLiteral("Layout"), 7,
                             QByteArray("\0ab", 3),    true};
  const TTableStreamWriteRequest w2 = TTableStreamWriteRequest::Decode(w.Encode());
  EXPECT_EQ(w2.StreamName, w.StreamName);
  EXPECT_EQ(w2.Offset, 7);
  EXPECT_EQ(w2.Data, w.Data);
  EXPECT_TRUE(w2.Last);
  const TTableStreamReadReply piece = TTableStreamReadReply::Decode(TTableStreamReadReply{9, "abc"}.Encode());
  EXPECT_EQ(piece.Size, 9);
  EXPECT_EQ(piece.Data, QByteArray("abc"));
}

TEST(MessageTest, FieldRulesOfRequestsAreChecked) {
  struct Case {
    const char *name;
    QByteArray body;
    QByteArray (*decode)(const QByteArray &);
  };
  auto fetch = [](const QByteArray &b) { return TCursorFetchRequest::Decode(b).Encode(); };
  auto blob = [](const QByteArray &b) { return TBlobReadRequest::Decode(b).Encode(); };
  auto post = [](const QByteArray &b) { return TCursorPostRequest::Decode(b).Encode(); };
  auto desc = [](const QByteArray &b) { return EncodeCursorDescriptionBody(DecodeCursorDescriptionBody(b)); };
  auto streamRead = [](const QByteArray &b) { return TTableStreamReadRequest::Decode(b).Encode(); };
  auto streamPiece = [](const QByteArray &b) { return TTableStreamReadReply::Decode(b).Encode(); };
  auto streamWrite = [](const QByteArray &b) { return TTableStreamWriteRequest::Decode(b).Encode(); };
  const QString t = QStringLiteral("T");
  TCursorDescription badType;
  badType.Columns = {{QStringLiteral("x"), static_cast<TColumnType>(9), 0, 0}};
  TCursorDescription moreRows;
  moreRows.Columns = {{QStringLiteral("x"), TColumnType::Integer, 0, 0}};
  moreRows.Rows = {{TValue::FromInt64(1)}};
  const Case cases[] = {
      {"fetch of 0 rows", TCursorFetchRequest{1, 0, 0}.Encode(), fetch},
      {"fetch of too many rows", TCursorFetchRequest{1, 0, kMaxFetchRows + 1}.Encode(), fetch},
      {"fetch from a negative row", TCursorFetchRequest{1, -1, 1}.Encode(), fetch},
      {"blob chunk too large", TBlobReadRequest{1, 0, 0, 0, kMaxBlobChunk + 1}.Encode(), blob},
      {"blob at a negative offset", TBlobReadRequest{1, 0, 0, -1, 10}.Encode(), blob},
      {"post mode 3", TCursorPostRequest{1, 3, 0, {}, {}}.Encode(), post},
      {"post with more names than values",
       TCursorPostRequest{1, kPostInsert, 0, {QStringLiteral("a")}, {}}.Encode(), post},
      {"unknown column type", EncodeCursorDescriptionBody(badType), desc},
      {"more rows than the record count", EncodeCursorDescriptionBody(moreRows), desc},
      {"stream read of 0 bytes", TTableStreamReadRequest{t, t, t, 0, 0}.Encode(), streamRead},
      {"stream read too large", TTableStreamReadRequest{t, t, t, 0, kMaxBlobChunk + 1}.Encode(), streamRead},
      {"stream read at a negative offset", TTableStreamReadRequest{t, t, t, -1, 1}.Encode(), streamRead},
      {"stream piece larger than the stream", TTableStreamReadReply{2, "abc"}.Encode(), streamPiece},
      {"stream write too large",
       TTableStreamWriteRequest{t, t, t, 0, QByteArray(kMaxBlobChunk + 1, 'x'), false}.Encode(), streamWrite},
      {"stream write at a negative offset", TTableStreamWriteRequest{t, t, t, -1, "x", true}.Encode(),
       streamWrite},
  };
  for (const Case &c : cases) EXPECT_THROW(c.decode(c.body), EProtocolError) << c.name;
}

TEST(DiscoveryTest, DatagramsRoundTripAndForeignOnesAreIgnored) {
  const TDiscoveryAnswer a{77, 16300, QStringLiteral("ZELTDB3-PRAXIS")};
  const auto a2 = TDiscoveryAnswer::Decode(a.Encode());
  ASSERT_TRUE(a2.has_value());
  EXPECT_EQ(a2->Nonce, 77u);
  EXPECT_EQ(a2->Port, 16300);
  EXPECT_EQ(a2->ServerName, a.ServerName);
  ASSERT_TRUE(TDiscoveryQuery::Decode(TDiscoveryQuery{9}.Encode()).has_value());
  EXPECT_EQ(TDiscoveryQuery::Decode(TDiscoveryQuery{9}.Encode())->Nonce, 9u);

  QByteArray longer = a.Encode();
  longer.append('x');
  QByteArray wrongMagic = a.Encode();
  wrongMagic[0] = 'X';
  for (const QByteArray &bad : {longer, a.Encode().chopped(1), wrongMagic, QByteArray("ZDBA")})
    EXPECT_FALSE(TDiscoveryAnswer::Decode(bad).has_value());
  EXPECT_FALSE(TDiscoveryQuery::Decode(QByteArray("ZDBQ\2\0\0\0\0\0\0\0", 12)).has_value());
}

// Every message's body byte for byte, as clients and servers already in use send it, and decoding that body
// gives back a message that encodes to the same bytes. Each field has its own value, so that two fields
// written in the wrong order or one left out change the bytes.
TEST(MessageTest, EveryMessageKeepsItsBytes) {
  const QUuid g1 = QUuid::fromString(QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
  const QUuid g2 = QUuid::fromString(QStringLiteral("{A1A2A3A4-B1B2-C1C2-D1D2-E1E2E3E4E5E6}"));
  const QString a = QStringLiteral("A"), b = QStringLiteral("b\u00e4"), c = QStringLiteral("C");
  TCursorDescription cursor;
  cursor.CursorId = 3;
  cursor.Live = true;
  cursor.RecordCount = 9;
  cursor.Columns = {{a, TColumnType::Text, 40, kColumnRequired | kColumnPrimaryKey},
                    {b, TColumnType::Blob, 0, 0}};
  cursor.Rows = {{TValue::FromText(c), TValue::FromBlobRef(70000)}, {TValue::Null(), TValue::FromInt32(-2)}};
  TSqlExecuteReply withCursor{-7, true, cursor};
  TSqlExecuteReply withoutCursor{12, false, {}};
  const QList<TRow> rows = {{TValue::FromInt64(5), TValue::FromBool(true), TValue::FromDateTime(45000.5)}};

  struct Case {
    const char *name;
    QByteArray body;
    const char *hex;
    std::function<QByteArray(const QByteArray &)> again;  // decodes the body and encodes it again
  };
  const Case cases[] = {
      {"login", TLoginRequest{a, b, 47505, 6}.Encode(),
       "0401000000410004020000006200e4000191b900000106000000",
       [](const QByteArray &x) { return TLoginRequest::Decode(x).Encode(); }},
      {"sql execute", TSqlExecuteRequest{a, b, true, c}.Encode(),
       "0401000000410004020000006200e400070104010000004300",
       [](const QByteArray &x) { return TSqlExecuteRequest::Decode(x).Encode(); }},
      {"sql reply with a cursor", withCursor.Encode(),
       "02f9ffffffffffffff0701010300000007010109000000010200000004010000004100010300000001280000"
       "00010300000004020000006200e4000106000000010000000001000000000102000000040100000043000970"
       "110100000000000001feffffff",
       [](const QByteArray &x) { return TSqlExecuteReply::Decode(x).Encode(); }},
      {"sql reply without a cursor", withoutCursor.Encode(), "020c000000000000000700",
       [](const QByteArray &x) { return TSqlExecuteReply::Decode(x).Encode(); }},
      {"table open", TTableOpenRequest{a, b}.Encode(), "0401000000410004020000006200e400",
       [](const QByteArray &x) { return TTableOpenRequest::Decode(x).Encode(); }},
      {"cursor description", EncodeCursorDescriptionBody(cursor),
       "0103000000070101090000000102000000040100000041000103000000012800000001030000000402000000"
       "6200e4000106000000010000000001000000000102000000040100000043000970110100000000000001feff"
       "ffff",
       [](const QByteArray &x) { return EncodeCursorDescriptionBody(DecodeCursorDescriptionBody(x)); }},
      {"cursor fetch", TCursorFetchRequest{3, 4, 5}.Encode(), "010300000001040000000105000000",
       [](const QByteArray &x) { return TCursorFetchRequest::Decode(x).Encode(); }},
      {"rows", EncodeRowsBody(rows), "01010000000205000000000000000701080000000010f9e540",
       [](const QByteArray &x) { return EncodeRowsBody(DecodeRowsBody(x, 3)); }},
      {"cursor locate",
       TCursorLocateRequest{3, 4, kLocatePartialKey, {a, b}, {TValue::FromText(c), TValue::FromInt32(8)}}
           .Encode(),
       "01030000000104000000010200000001020000000401000000410004020000006200e4000102000000040100"
       "000043000108000000",
       [](const QByteArray &x) { return TCursorLocateRequest::Decode(x).Encode(); }},
      {"cursor post", TCursorPostRequest{3, kPostUpdate, 4, {a}, {TValue::FromDouble(2.5)}}.Encode(),
       "0103000000010200000001040000000101000000040100000041000101000000030000000000000440",
       [](const QByteArray &x) { return TCursorPostRequest::Decode(x).Encode(); }},
      {"cursor post reply", TCursorPostReply{4, {TValue::FromInt32(1), TValue::FromText(a)}}.Encode(),
       "0104000000010100000004010000004100",
       [](const QByteArray &x) { return TCursorPostReply::Decode(x, 2).Encode(); }},
      {"cursor delete", TCursorDeleteRequest{3, 4}.Encode(), "01030000000104000000",
       [](const QByteArray &x) { return TCursorDeleteRequest::Decode(x).Encode(); }},
      {"blob read", TBlobReadRequest{3, 4, 5, 5000000000LL, 7}.Encode(),
       "0103000000010400000001050000000200f2052a010000000107000000",
       [](const QByteArray &x) { return TBlobReadRequest::Decode(x).Encode(); }},
      {"blob write", TBlobWriteRequest{3, 5, 6, QByteArray("\0\1", 2), 7}.Encode(),
       "01030000000105000000020600000000000000060200000000010107000000",
       [](const QByteArray &x) { return TBlobWriteRequest::Decode(x).Encode(); }},
      {"table stream read", TTableStreamReadRequest{a, b, c, 6, 7}.Encode(),
       "0401000000410004020000006200e400040100000043000206000000000000000107000000",
       [](const QByteArray &x) { return TTableStreamReadRequest::Decode(x).Encode(); }},
      {"table stream read reply", TTableStreamReadReply{9, "xy"}.Encode(), "02090000000000000006020000007879",
       [](const QByteArray &x) { return TTableStreamReadReply::Decode(x).Encode(); }},
      {"table stream write", TTableStreamWriteRequest{a, b, c, 6, "xy", true}.Encode(),
       "0401000000410004020000006200e40004010000004300020600000000000000060200000078790701",
       [](const QByteArray &x) { return TTableStreamWriteRequest::Decode(x).Encode(); }},
      {"relay register", TRelayRegisterRequest{a, true}.Encode(), "040100000041000701",
       [](const QByteArray &x) { return TRelayRegisterRequest::Decode(x).Encode(); }},
      {"relay client list", EncodeRelayClientList({{g1, a}, {g2, b}}),
       "01020000000a0403020106050807090a0b0c0d0e0f10040100000041000aa4a3a2a1b2b1c2c1d1d2e1e2e3e4"
       "e5e604020000006200e400",
       [](const QByteArray &x) { return EncodeRelayClientList(DecodeRelayClientList(x)); }},
      {"relay message", TRelayMessage{g1, g2, a, "z"}.Encode(),
       "0a0403020106050807090a0b0c0d0e0f100aa4a3a2a1b2b1c2c1d1d2e1e2e3e4e5e604010000004100060100"
       "00007a",
       [](const QByteArray &x) { return TRelayMessage::Decode(x).Encode(); }},
      {"relay broadcast", TRelayBroadcastRequest{g2, b, "z"}.Encode(),
       "0aa4a3a2a1b2b1c2c1d1d2e1e2e3e4e5e604020000006200e40006010000007a",
       [](const QByteArray &x) { return TRelayBroadcastRequest::Decode(x).Encode(); }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.body.toHex(), QByteArray(k.hex));
    EXPECT_EQ(k.again(QByteArray::fromHex(k.hex)).toHex(), QByteArray(k.hex));
  }
}

// A statement written in pieces into its body travels as the request with the whole text does, and the
// body's memory, kept for the next statement, holds nothing of the one before: the statements are a long one
// with every byte value as hexadecimal digits and text beyond Latin-1, then a short one, then an empty one.
TEST(MessageTest, AStatementWrittenInPiecesIsTheRequestWithItsWholeText) {
  QByteArray everyByte;
  for (int b = 0; b < 256; ++b) everyByte.append(static_cast<char>(b));
  QString hex;
  for (const char c : everyByte)
    hex += QStringLiteral("%1").arg(static_cast<uchar>(c), 2, 16, QLatin1Char('0'));
  const struct {
    const char *label;
    QString alias;
    bool live;
    QStringList pieces;  // written as text, except that a piece "#" stands for every byte value in hex
    QString text;        // the whole statement
    QString fill;        // the column whose values follow
  } cases[] = {
      {"long",
       QStringLiteral("SYS"),
       false,
       {QStringLiteral("INSERT INTO t VALUES ('\u00e4\U0001F600',X'"), QStringLiteral("#"),
        QStringLiteral("');\r\nDROP TABLE t")},
       QStringLiteral("INSERT INTO t VALUES ('\u00e4\U0001F600',X'") + hex +
           QStringLiteral("');\r\nDROP TABLE t"),
       {}},
      {"short", QStringLiteral("Zelt"), true, {QStringLiteral("SELECT 1")}, QStringLiteral("SELECT 1"), {}},
      {"empty", QString(), false, {}, QString(), {}},
      {"values that follow",
       QStringLiteral("SYS"),
       false,
       {QStringLiteral("SELECT FileName, FileZip FROM t")},
       QStringLiteral("SELECT FileName, FileZip FROM t"),
       QStringLiteral("FileZip")},
  };
  TSqlExecuteBody body;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    body.Start(c.alias, 16);
    for (const QString &piece : c.pieces) {
      if (piece == QLatin1String("#"))
        body.AppendHex(everyByte);
      else
        body.Append(piece);
    }
    EXPECT_EQ(body.TextSize(), c.text.size());
    const QByteArray bytes = body.Finish(c.live, c.fill);
    EXPECT_EQ(bytes.toHex(), (TSqlExecuteRequest{c.alias, c.text, c.live, c.fill}.Encode().toHex()));
    const TSqlExecuteRequest decoded = TSqlExecuteRequest::Decode(bytes);
    EXPECT_EQ(decoded.Sql, c.text);
    EXPECT_EQ(decoded.RequestLive, c.live);
    EXPECT_EQ(decoded.FillColumn, c.fill);
  }
}

// The decoder list the fuzz target feeds every body to holds a decoder of every kind of body: each body an
// encoder writes is taken whole by at least one decoder of the list.
TEST(MessageTest, TheDecoderListTakesEveryKindOfBody) {
  const QUuid guid = QUuid::fromString(QStringLiteral("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
  const struct {
    const char *name;
    QByteArray body;
  } bodies[] = {
      {"int32", EncodeInt32Body(-5)},
      {"int64", EncodeInt64Body(5000000000LL)},
      {"text", EncodeTextBody(QStringLiteral("Zelt"))},
      {"bytes", EncodeBytesBody(QByteArray("\0\1", 2))},
      {"date and time", EncodeDateTimeBody(45000.5)},
      {"guid", EncodeGuidBody(guid)},
      {"string list", EncodeStringListBody({QStringLiteral("a"), QStringLiteral("b")})},
      {"login reply", EncodeLoginReply(kProtocolVersion)},
      {"login", TLoginRequest{QStringLiteral("a"), QStringLiteral("b"), 47505, 6}.Encode()},
      {"relay client list", EncodeRelayClientList({{guid, QStringLiteral("a")}})},
      {"cursor post reply",
       TCursorPostReply{4, {TValue::FromInt32(1), TValue::FromText(QStringLiteral("a"))}}.Encode()},
  };
  for (const auto &b : bodies) {
    int taken = 0;
    for (const TBodyDecoder decode : BodyDecoders()) {
      try {
        decode(b.body);
        ++taken;
      } catch (const EProtocolError &) {
      }
    }
    EXPECT_GE(taken, 1) << b.name << ": no decoder of the list takes " << b.body.toHex().toStdString();
  }
}
