#include "Tools/StreamTools.h"

#include <QFile>

#include <gtest/gtest.h>

#include "LimitedStream.h"
#include "TestSupport.h"

using namespace StreamTools;
using testsupport::HexBytes;

TEST(StreamPrimitives, WriteLittleEndianBytesAndReadThemBack) {
  TMemoryStream stream;
  ASSERT_TRUE(WriteBool(stream, true));
  ASSERT_TRUE(WriteInt8(stream, -2));
  ASSERT_TRUE(WriteUInt8(stream, 0xAB));
  ASSERT_TRUE(WriteInt16(stream, -2));
  ASSERT_TRUE(WriteUInt16(stream, 0x1234));
  ASSERT_TRUE(WriteInt32(stream, -5));
  ASSERT_TRUE(WriteUInt32(stream, 0x01020304));
  ASSERT_TRUE(WriteInt64(stream, -2));
  ASSERT_TRUE(WriteUInt64(stream, 0x0102030405060708ull));
  ASSERT_TRUE(WriteFloat(stream, 1.5f));
  ASSERT_TRUE(WriteDouble(stream, -2.0));
  EXPECT_EQ(stream.Bytes(), HexBytes("01"
                                     "fe"
                                     "ab"
                                     "feff"
                                     "3412"
                                     "fbffffff"
                                     "04030201"
                                     "feffffffffffffff"
                                     "0807060504030201"
                                     "0000c03f"
                                     "00000000000000c0"));
  stream.SetPosition(0);
  bool b = false;
  int8_t i8 = 0;
  uint8_t u8 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  ASSERT_TRUE(ReadBool(stream, b) && ReadInt8(stream, i8) && ReadUInt8(stream, u8) &&
              ReadInt16(stream, i16) && ReadUInt16(stream, u16) && ReadInt32(stream, i32) &&
              ReadUInt32(stream, u32) && ReadInt64(stream, i64) && ReadUInt64(stream, u64) &&
              ReadFloat(stream, f) && ReadDouble(stream, d));
  EXPECT_TRUE(b);
  EXPECT_EQ(i8, -2);
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -5);
  EXPECT_EQ(u32, 0x01020304u);
  EXPECT_EQ(i64, -2);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -2.0);
  EXPECT_EQ(stream.Remaining(), 0);
}

TEST(StreamPrimitives, ShortReadsFailAndLeaveTheValue) {
  TBytesStream stream(HexBytes("010203"));
  int32_t i32 = 42;
  EXPECT_FALSE(ReadInt32(stream, i32));
  EXPECT_EQ(i32, 42);
  TBytesStream empty;
  bool b = true;
  double d = 1.0;
  QUuid guid = QUuid::createUuid();
  const QUuid before = guid;
  EXPECT_FALSE(ReadBool(empty, b));
  EXPECT_FALSE(ReadDouble(empty, d));
  EXPECT_FALSE(ReadGuid(empty, guid));
  EXPECT_TRUE(b);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(guid, before);
}

TEST(StreamPrimitives, AnyStoredNonZeroByteIsTrue) {
  TBytesStream stream(HexBytes("0002"));
  bool value = true;
  ASSERT_TRUE(ReadBool(stream, value));
  EXPECT_FALSE(value);
  ASSERT_TRUE(ReadBool(stream, value));
  EXPECT_TRUE(value);
}

TEST(StreamPrimitives, GuidKeepsItsMemoryLayout) {
  const QUuid guid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  TMemoryStream stream;
  ASSERT_TRUE(WriteGuid(stream, guid));
  ASSERT_TRUE(WriteGuidRef(stream, guid));
  EXPECT_EQ(stream.Bytes(), HexBytes("33221100"
                                     "5544"
                                     "7766"
                                     "8899aabbccddeeff")
                                .repeated(2));
  stream.SetPosition(0);
  QUuid read;
  ASSERT_TRUE(ReadGuid(stream, read));
  EXPECT_EQ(read, guid);
}

TEST(StreamPrimitives, FailedWritesAreReported) {
  TLimitedStream three(3);
  EXPECT_FALSE(WriteInt32(three, 1));
  TLimitedStream six(6);
  EXPECT_FALSE(WriteAnsiText(six, "abc")) << "the length fits, the body does not";
  TLimitedStream two(2);
  EXPECT_FALSE(WriteUtf8Text(two, QString()));
}

TEST(StreamTexts, LengthPrefixedTexts) {
  TMemoryStream stream;
  ASSERT_TRUE(WriteUtf8Text(stream, QString()));
  EXPECT_EQ(stream.Bytes(), HexBytes("00000000"));
  ASSERT_TRUE(WriteUtf8TextW(stream, QStringLiteral("\u00e4x")));
  ASSERT_TRUE(WriteAnsiText(stream, "ab"));
  EXPECT_EQ(stream.Bytes(), HexBytes("00000000"
                                     "03000000c3a478"
                                     "020000006162"));
  stream.SetPosition(0);
  QString text = QStringLiteral("old");
  ASSERT_TRUE(ReadUtf8Text(stream, text));
  EXPECT_EQ(text, QString());
  ASSERT_TRUE(ReadUtf8Text(stream, text));
  EXPECT_EQ(text, QStringLiteral("\u00e4x"));
  QByteArray ansi;
  ASSERT_TRUE(ReadAnsiText(stream, ansi));
  EXPECT_EQ(ansi, QByteArray("ab"));
}

TEST(StreamTexts, BadLengthsFailWithoutTouchingTheText) {
  // A negative length reads as the empty text, having consumed only the length.
  TBytesStream negative(
      HexBytes("fbffffff"
               "41"));
  QByteArray text = "keep";
  ASSERT_TRUE(ReadAnsiText(negative, text));
  EXPECT_EQ(text, QByteArray());
  EXPECT_EQ(negative.Position(), 4);

  const char *cases[] = {
      "0a000000"
      "41424344",  // 10 announced, 4 follow
      "ffffff7f"
      "41",      // a length no stream here holds: refused before allocating
      "020000",  // not even the length
  };
  for (const char *bytes : cases) {
    TBytesStream stream(HexBytes(bytes));
    QByteArray ansi = "keep";
    EXPECT_FALSE(ReadAnsiText(stream, ansi)) << bytes;
    EXPECT_EQ(ansi, QByteArray("keep")) << bytes;
    stream.SetPosition(0);
    QString utf8 = QStringLiteral("keep");
    EXPECT_FALSE(ReadUtf8Text(stream, utf8)) << bytes;
    EXPECT_EQ(utf8, QStringLiteral("keep")) << bytes;
  }
}

TEST(StreamBlobs, BlobsCopyBetweenStreams) {
  TBytesStream source(QByteArray("payload"));
  TMemoryStream stream;
  ASSERT_TRUE(WriteBlob(stream, source));
  TBytesStream empty;
  ASSERT_TRUE(WriteBlob(stream, empty));
  EXPECT_EQ(stream.Bytes(), HexBytes("07000000") + "payload" + HexBytes("00000000"));

  stream.SetPosition(0);
  TMemoryStream target;
  target.WriteBytes("<<");
  ASSERT_TRUE(ReadBlob(stream, target));
  ASSERT_TRUE(ReadBlob(stream, target));
  EXPECT_EQ(target.Bytes(), QByteArray("<<payload"));
}

TEST(StreamBlobs, ShortBlobsFailBeforeAnythingMoves) {
  TBytesStream announcedTooMuch(HexBytes("10000000") + "abc");
  TMemoryStream target;
  EXPECT_FALSE(ReadBlob(announcedTooMuch, target));
  EXPECT_EQ(target.Size(), 0);
  TBytesStream noLength(HexBytes("01"));
  EXPECT_FALSE(ReadBlob(noLength, target));

  // A source not at its start cannot give its whole size: nothing is written.
  TBytesStream source(QByteArray("payload"));
  source.SetPosition(3);
  TMemoryStream stream;
  EXPECT_FALSE(WriteBlob(stream, source));
  EXPECT_EQ(stream.Size(), 0);
}

TEST(StreamErrors, ResultTexts) {
  EXPECT_EQ(HResultToText(E_FAIL), QStringLiteral("Unspecified failure. (-2147467259)"));
  EXPECT_EQ(HResultToText(S_OK), QStringLiteral("Operation successful. (0)"));
  EXPECT_EQ(HResultToText(1), QStringLiteral(" (1)"));
  EXPECT_EQ(HResultFromWin32(5), E_ACCESSDENIED);
  EXPECT_EQ(HResultFromWin32(0), S_OK);
}

TEST(StreamWrappers, FileStreamOpensOrRaisesWithTheReason) {
  const QString folder = testsupport::MakeTempFolder();
  const QString file = folder + QStringLiteral("/data.bin");
  testsupport::WriteFileBytes(file, "abc");
  {
    TIFileStream stream(file, STGM_READ | STGM_SHARE_DENY_WRITE);
    EXPECT_EQ(GetLastStreamError(), S_OK);
    QByteArray bytes(3, '\0');
    EXPECT_EQ(stream.Read(bytes.data(), 3), 3);
    EXPECT_EQ(bytes, QByteArray("abc"));
    EXPECT_EQ(stream.Size(), 3);
  }
  const QString missing = folder + QStringLiteral("/missing.bin");
  try {
    TIFileStream stream(missing, STGM_READ);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError &e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("File ") + missing + QStringLiteral(" can not be opened.\r\n (-2147024894)"));
  }
  EXPECT_EQ(GetLastStreamError(), HResultFromWin32(2));
  std::unique_ptr<TStream> opened;
  ASSERT_TRUE(OpenFileIStream(file, opened, STGM_READWRITE));
  EXPECT_TRUE(ReleaseIStream(opened));
  EXPECT_EQ(opened, nullptr);
}

TEST(StreamWrappers, ResourceStreamReadsACopyAndRefusesWrites) {
  TIResourceStream stream(0, QStringLiteral("STREAM_RESOURCE"), QStringLiteral("RCDATA"));
  QByteArray bytes(4, '\0');
  EXPECT_EQ(stream.Read(bytes.data(), 4), 4);
  EXPECT_EQ(bytes, QByteArray("NAVA"));
  EXPECT_EQ(stream.Size(), 20);
  EXPECT_THROW(stream.Write("x", 1), EStreamError);
  EXPECT_THROW(stream.SetSize(0), EStreamError);
  EXPECT_THROW(WriteInt8(stream, 1), EStreamError);

  struct Case {
    const char *Name, *Message;
  } cases[] = {
      {"NO_SUCH_RESOURCE", "Resource NO_SUCH_RESOURCE can not be found."},
      {"EMPTY_RESOURCE", "Size of resource EMPTY_RESOURCE can not be determined."},
  };
  for (const Case &c : cases) {
    try {
      TIResourceStream missing(0, QString::fromLatin1(c.Name), QStringLiteral("RCDATA"));
      ADD_FAILURE() << c.Name;
    } catch (const EResNotFound &e) {
      EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
    }
  }
}

TEST(StreamWrappers, AWrapperPassesEverythingToTheStreamItWasGiven) {
  TMemoryStream inner;
  {
    TIStream wrapper(&inner);
    ASSERT_TRUE(WriteUtf8Text(wrapper, QStringLiteral("through")));
    EXPECT_EQ(wrapper.Position(), 11);
  }
  EXPECT_EQ(inner.Size(), 11) << "the given stream outlives its wrapper";
  TIStream none;
  EXPECT_THROW(none.Size(), EStreamError);
}

TEST(StreamPrimitives, FloatPairsAndTriples) {
  TMemoryStream stream;
  ASSERT_TRUE(WriteFloat2D(stream, GenericTools::TFloat2D(1.5f, -2.0f)));
  EXPECT_EQ(stream.Bytes(), HexBytes("0000c03f000000c0"));
  ASSERT_TRUE(WriteFloat3D(stream, GenericTools::TFloat3D(1.0f, 0.5f, -1.5f)));
  stream.SetPosition(0);
  GenericTools::TFloat2D pair;
  GenericTools::TFloat3D triple;
  ASSERT_TRUE(ReadFloat2D(stream, pair));
  ASSERT_TRUE(ReadFloat3D(stream, triple));
  EXPECT_EQ(pair, GenericTools::TFloat2D(1.5f, -2.0f));
  EXPECT_EQ(triple.x, 1.0f);
  EXPECT_EQ(triple.y, 0.5f);
  EXPECT_EQ(triple.z, -1.5f);

  // Only x follows: the pair stays as it was.
  TBytesStream half(HexBytes("0000803f"));
  GenericTools::TFloat2D kept(7.0f, 8.0f);
  EXPECT_FALSE(ReadFloat2D(half, kept));
  EXPECT_EQ(kept, GenericTools::TFloat2D(7.0f, 8.0f));
  TLimitedStream eight(8);
  EXPECT_FALSE(WriteFloat3D(eight, triple));
}

TEST(StreamTexts, DigitDateTimes) {
  const TDateTime moment = EncodeDate(2024, 11, 28) + EncodeTime(10, 58, 11, 123);
  TMemoryStream stream;
  ASSERT_TRUE(WriteDigitDateTime(stream, moment, 5));
  ASSERT_TRUE(WriteDigitDateTimeW(stream, moment, 1));
  EXPECT_EQ(stream.Bytes(), HexBytes("11000000") + "20241128105811123" + HexBytes("08000000") + "20241128");
  stream.SetPosition(0);
  TDateTime read = 0;
  int mode = 0;
  ASSERT_TRUE(ReadDigitDateTime(stream, read, &mode));
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), read),
            QStringLiteral("2024-11-28 10:58:11.123"));
  ASSERT_TRUE(ReadDigitDateTime(stream, read, &mode));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(read, EncodeDate(2024, 11, 28));

  // A text of no known length keeps the previous value; digits that are no date raise.
  TBytesStream odd(HexBytes("03000000") + "123");
  ASSERT_TRUE(ReadDigitDateTime(odd, read, &mode));
  EXPECT_EQ(read, EncodeDate(2024, 11, 28));
  TBytesStream invalid(HexBytes("08000000") + "20241332");
  EXPECT_THROW(ReadDigitDateTime(invalid, read), EConvertError);
  TBytesStream truncated(HexBytes("08000000") + "2024");
  EXPECT_FALSE(ReadDigitDateTime(truncated, read));
  EXPECT_EQ(read, EncodeDate(2024, 11, 28));
}
