#include "ToolsGui/NavaTools.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "LimitedStream.h"
#include "TestSupport.h"
#include "Tools/StreamTools.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

using namespace NavaTools;
using testsupport::HexBytes;

namespace {

const QByteArray Header = HexBytes("4E415641 01000000");

QByteArray Written(const std::function<void(TNamedValueWriter &)> &write) {
  TMemoryStream stream;
  {
    TNamedValueWriter writer(&stream);
    write(writer);
  }
  return stream.Bytes();
}

}  // namespace

TEST(NavaWriter, WritesExactBytes) {
  struct Case {
    const char *Title;
    std::function<void(TNamedValueWriter &)> Write;
    QByteArray Expected;
  };
  const int32_t none[1] = {0};
  const Case cases[] = {
      {"header only", [](TNamedValueWriter &) {}, Header},
      {"group of two",
       [](TNamedValueWriter &w) {
         EXPECT_TRUE(w.BeginGroup("g"));
         EXPECT_TRUE(w.PutInt32("a", 5));
         EXPECT_TRUE(w.PutInt32("b", 6));
         EXPECT_TRUE(w.EndGroup());
       },
       Header + HexBytes("01 01000000 67 02000000  08 01000000 61 05000000  08 01000000 62 06000000")},
      {"nested groups count direct children",
       [](TNamedValueWriter &w) {
         w.BeginGroup("o");
         w.BeginGroup("i");
         w.PutBool("x", true);
         w.PutBool("y", false);
         w.EndGroup();
         w.EndGroup();
       },
       Header +
           HexBytes(
               "01 01000000 6F 01000000  01 01000000 69 02000000  03 01000000 78 01  03 01000000 79 00")},
      {"empty array", [&](TNamedValueWriter &w) { EXPECT_TRUE(w.PutInt32Array("e", 0, none)); },
       Header + HexBytes("02 01000000 65 08 00000000")},
      {"texts, name in UTF-8",
       [](TNamedValueWriter &w) {
         w.PutString(QString::fromUtf8("\xc3\xa4"), QString::fromUtf8("\xc3\xbc"));
         w.PutAnsiString("", "");
       },
       Header + HexBytes("10 02000000 C3A4 02000000 C3BC  0F 00000000 00000000")},
      {"colour by constant name and as number",
       [](TNamedValueWriter &w) {
         w.PutColor("c", clRed);
         w.PutColor("d", 0x123456);
       },
       Header + HexBytes("13 01000000 63 05000000") + "clRed" + HexBytes("13 01000000 64 09000000") +
           "$00123456"},
      {"date-time, mode clamped",
       [](TNamedValueWriter &w) { w.PutDateTime("t", EncodeDate(2024, 1, 31), 0); },
       Header + HexBytes("11 01000000 74 08000000") + "20240131"},
      {"point", [](TNamedValueWriter &w) { w.PutFloat2D("p", TFloat2D(1.0f, -2.0f)); },
       Header + HexBytes("19 01000000 70 0000803F 000000C0")},
  };
  for (const Case &c : cases) EXPECT_EQ(Written(c.Write).toHex(' '), c.Expected.toHex(' ')) << c.Title;
}

TEST(NavaWriter, EndGroupLeavesThePositionBehindTheLastValueAndRefusesTheRoot) {
  TMemoryStream stream;
  TNamedValueWriter writer(&stream);
  EXPECT_FALSE(writer.EndGroup());
  EXPECT_EQ(stream.Size(), 8);
  writer.BeginGroup("g");
  writer.PutInt32("a", 5);
  const int64_t end = stream.Position();
  EXPECT_TRUE(writer.EndGroup());
  EXPECT_EQ(stream.Position(), end);
  EXPECT_EQ(writer.Current, writer.Root);
}

TEST(NavaWriter, AFailedBeginGroupNeverPatchesForeignBytes) {
  // Room for the header and two bytes: the group's header cannot be written in full.
  TLimitedStream stream(10);
  TNamedValueWriter writer(&stream);
  EXPECT_FALSE(writer.BeginGroup("group"));
  EXPECT_NE(writer.Current, writer.Root);
  EXPECT_FALSE(writer.PutInt32("a", 1));
  EXPECT_FALSE(writer.EndGroup());
  EXPECT_EQ(writer.Current, writer.Root);
  EXPECT_EQ(stream.Bytes().left(8), Header);
  EXPECT_FALSE(writer.EndGroup());
}

TEST(NavaWriter, BlobWritesExactlyTheLengthItDeclares) {
  TBytesStream source(QByteArray("abcdef"));
  EXPECT_EQ(Written([&](TNamedValueWriter &w) { EXPECT_TRUE(w.PutBlob("b", source)); }).toHex(' '),
            (Header + HexBytes("12 01000000 62 06000000") + "abcdef").toHex(' '));
  // A source that is not at its start cannot give the bytes its size declares.
  source.SetPosition(2);
  const QByteArray bytes = Written([&](TNamedValueWriter &w) { EXPECT_FALSE(w.PutBlob("b", source)); });
  EXPECT_EQ(bytes.toHex(' '), (Header + HexBytes("12 01000000 62")).toHex(' '));
}

TEST(NavaWriter, RefusesArraysItCannotDescribe) {
  const QByteArray bytes = Written([](TNamedValueWriter &w) {
    EXPECT_FALSE(w.PutInt32Array("n", -1, nullptr));
    EXPECT_FALSE(w.PutInt32Array("m", 2, nullptr));
    EXPECT_EQ(w.Root->Count(), 0);
  });
  EXPECT_EQ(bytes, Header);
}

TEST(NavaRoundTrip, EveryKindReadsBackAsWritten) {
  const QUuid guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  const int16_t shorts[] = {-1, 2, 300};
  const TFloat2D points[] = {{1, 2}, {3.5f, -4}};
  const TFloat3D triples[] = {{1, 2, 3}};
  const QUuid guids[] = {guid, QUuid()};
  TMemoryStream blob;
  blob.WriteBytes(QByteArray("\x00\x01\x02", 3));
  blob.SetPosition(0);
  GenericTools::TGenericValueList<int32_t> ints;
  ints.AddValue(7);
  ints.AddValue(-8);
  GenericTools::TGenericValueList<bool> flags;
  flags.AddValue(true);
  flags.AddValue(false);
  const TDateTime when = EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 58, 123);

  TMemoryStream stream;
  {
    TNamedValueWriter w(&stream);
    w.PutInt32("version", 1);
    w.BeginGroup("values", 20);
    EXPECT_TRUE(w.PutBool("bool", true));
    EXPECT_TRUE(w.PutInt8("i8", -100));
    EXPECT_TRUE(w.PutUInt8("u8", 200));
    EXPECT_TRUE(w.PutInt16("i16", -30000));
    EXPECT_TRUE(w.PutUInt16("u16", 60000));
    EXPECT_TRUE(w.PutUInt32("u32", 4000000000u));
    EXPECT_TRUE(w.PutInt64("i64", -5000000000LL));
    EXPECT_TRUE(w.PutUInt64("u64", 18000000000000000000ULL));
    EXPECT_TRUE(w.PutFloat("f", 1.25f));
    EXPECT_TRUE(w.PutDouble("d", -2.5e100));
    EXPECT_TRUE(w.PutGuid("guid", guid));
    EXPECT_TRUE(w.PutAnsiString("ansi", "\xE4x"));
    EXPECT_TRUE(w.PutString("text", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac")));
    EXPECT_TRUE(w.PutDateTime("when", when, 5));
    EXPECT_TRUE(w.PutBlob("blob", blob));
    EXPECT_TRUE(w.PutColor("color", clBtnFace));
    EXPECT_TRUE(w.PutFloat3D("p3", TFloat3D(1, 2, 3)));
    EXPECT_TRUE(w.EndGroup());
    EXPECT_TRUE(w.BeginGroup("arrays"));
    EXPECT_TRUE(w.PutInt16Array("shorts", 3, shorts));
    EXPECT_TRUE(w.PutFloat2DArray("points", 2, points));
    EXPECT_TRUE(w.PutFloat3DArray("triples", 1, triples));
    EXPECT_TRUE(w.PutGuidArray("guids", 2, guids));
    EXPECT_TRUE(w.PutInt32List("ints", ints));
    EXPECT_TRUE(w.PutBoolList("flags", flags));
    EXPECT_TRUE(w.EndGroup());
  }
  stream.SetPosition(0);
  TNamedValueReader r(&stream);
  ASSERT_TRUE(r.IsOK());
  EXPECT_NO_THROW(r.RaiseError());
  EXPECT_EQ(r.Version, 1);
  EXPECT_EQ(r.GetInt32("VERSION", 0), 1);
  ASSERT_TRUE(r.OpenGroup("values"));
  EXPECT_EQ(r.GetBool("bool", false), true);
  EXPECT_EQ(r.GetInt8("i8", 0), -100);
  EXPECT_EQ(r.GetUInt8("u8", 0), 200);
  EXPECT_EQ(r.GetInt16("i16", 0), -30000);
  EXPECT_EQ(r.GetUInt16("u16", 0), 60000);
  EXPECT_EQ(r.GetUInt32("u32", 0), 4000000000u);
  EXPECT_EQ(r.GetInt64("i64", 0), -5000000000LL);
  EXPECT_EQ(r.GetUInt64("u64", 0), 18000000000000000000ULL);
  EXPECT_EQ(r.GetFloat("f", 0), 1.25f);
  EXPECT_EQ(r.GetDouble("d", 0), -2.5e100);
  EXPECT_EQ(r.GetGuid("guid", QUuid()), guid);
  EXPECT_EQ(r.GetAnsiString("ansi", ""), QByteArray("\xE4x"));
  EXPECT_EQ(r.GetString("text", ""), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac"));
  int mode = 0;
  EXPECT_NEAR(r.GetDateTime("when", 0, &mode), when, 1e-8);
  EXPECT_EQ(mode, 5);
  TMemoryStream copy;
  EXPECT_TRUE(r.GetBlob("blob", copy));
  EXPECT_EQ(copy.Bytes(), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(r.GetColor("color", clNone), clBtnFace);
  TFloat3D p3;
  EXPECT_TRUE(r.GetFloat3D("p3", p3));
  EXPECT_EQ(p3, TFloat3D(1, 2, 3));
  EXPECT_TRUE(r.CloseGroup());
  ASSERT_TRUE(r.OpenGroup("arrays"));
  int32_t count = -1;
  std::unique_ptr<int16_t[]> shortsRead;
  ASSERT_TRUE(r.GetInt16Array("shorts", count, shortsRead));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(shortsRead[2], 300);
  std::unique_ptr<TFloat2D[]> pointsRead;
  ASSERT_TRUE(r.GetFloat2DArray("points", count, pointsRead));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(pointsRead[1], TFloat2D(3.5f, -4));
  GenericTools::TGenericValueList<TFloat3D> triplesRead;
  ASSERT_TRUE(r.GetFloat3DList("triples", triplesRead, true));
  ASSERT_EQ(triplesRead.GetCount(), 1);
  EXPECT_EQ(triplesRead.GetValues(0), TFloat3D(1, 2, 3));
  std::unique_ptr<QUuid[]> guidsRead;
  ASSERT_TRUE(r.GetGuidArray("guids", count, guidsRead));
  EXPECT_EQ(guidsRead[0], guid);
  GenericTools::TGenericValueList<int32_t> intsRead;
  intsRead.AddValue(99);
  ASSERT_TRUE(r.GetInt32List("ints", intsRead, false));
  ASSERT_EQ(intsRead.GetCount(), 3);
  EXPECT_EQ(intsRead.GetValues(2), -8);
  std::unique_ptr<bool[]> flagsRead;
  ASSERT_TRUE(r.GetBoolArray("flags", count, flagsRead));
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(flagsRead[0]);
  EXPECT_FALSE(flagsRead[1]);
  EXPECT_TRUE(r.CloseGroup());
  EXPECT_FALSE(r.CloseGroup());
}

TEST(NavaReader, GettersFallBackToTheDefault) {
  TMemoryStream stream;
  {
    TNamedValueWriter w(&stream);
    w.PutUInt32("width", 7);
    w.PutInt32("height", 3);
    w.PutAnsiString("day", "20240131");
    w.PutAnsiString("odd", "2024013");
    w.PutInt32Array("ints", 1, std::array<int32_t, 1>{1}.data());
  }
  stream.SetPosition(0);
  TNamedValueReader r(&stream);
  ASSERT_TRUE(r.IsOK());
  // Another tag of the same width, a missing name, a leaf opened as a group.
  EXPECT_EQ(r.GetInt32("width", -1), -1);
  EXPECT_EQ(r.GetUInt32("WIDTH", 0), 7u);
  EXPECT_EQ(r.GetInt32("missing", -1), -1);
  EXPECT_FALSE(r.OpenGroup("height"));
  EXPECT_FALSE(r.OpenGroup(-1));
  EXPECT_FALSE(r.OpenGroup(r.Root->Count()));
  EXPECT_EQ(r.Current, r.Root);
  // A typed array read of another element kind fails and leaves nothing behind.
  int32_t count = 5;
  std::unique_ptr<float[]> floats(new float[1]);
  EXPECT_FALSE(r.GetFloatArray("ints", count, floats));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(floats, nullptr);
  TFloat2D point(9, 9);
  EXPECT_FALSE(r.GetFloat2D("height", point));
  EXPECT_EQ(point, TFloat2D(9, 9));
}

TEST(NavaReader, DateTimesByTheLengthOfTheirDigits) {
  struct Case {
    QByteArray Digits;
    TDateTime Expected;
    int Mode;
  };
  const TDateTime fallback = 12345.5;
  const Case cases[] = {
      {"20240131", EncodeDate(2024, 1, 31), 1},
      {"235959123", EncodeTime(23, 59, 59, 123), 4},
      {"20240131120000", EncodeDate(2024, 1, 31) + 0.5, 3},
      {" 120000 ", 0.5, 2},
      {"2024013", fallback, -1},
  };
  for (const Case &c : cases) {
    TMemoryStream stream;
    {
      TNamedValueWriter w(&stream);
      // The digits are stored as written, so that any length can be tried.
      TNamedValue *node = w.Current->AddDateTime("t");
      ASSERT_TRUE(node->WriteHeader(stream));
      ASSERT_TRUE(StreamTools::WriteAnsiText(stream, c.Digits));
    }
    stream.SetPosition(0);
    TNamedValueReader r(&stream);
    int mode = -1;
    EXPECT_NEAR(r.GetDateTime("t", fallback, &mode), c.Expected, 1e-8) << c.Digits.constData();
    EXPECT_EQ(mode, c.Mode) << c.Digits.constData();
  }
}

TEST(NavaReader, ColoursByNameOrNumber) {
  EXPECT_EQ(StringToColor("CLWINDOW"), clWindow);
  EXPECT_EQ(StringToColor("$000080FF"), 0x0080FF);
  EXPECT_EQ(ColorToString(clGray), "clGray");
  EXPECT_EQ(ColorToString(TColor(0xFF00001E)), "clMenuBar");
  EXPECT_EQ(ColorToString(0x0080FF), "$000080FF");
  EXPECT_THROW(StringToColor("purple-ish"), EConvertError);
  // A system colour without a constant name goes through its number both ways.
  EXPECT_EQ(ColorToString(TColor(0xFF000019)), "$FF000019");
  EXPECT_EQ(StringToColor("$FF000019"), TColor(0xFF000019));
}

TEST(NavaReader, AnEndPositionStopsTheTopLevel) {
  TMemoryStream stream;
  {
    TNamedValueWriter w(&stream);
    w.BeginGroup("g");
    w.PutInt8("a", 1);
    w.EndGroup();
    w.PutInt8("b", 2);
  }
  stream.SetPosition(0);
  TNamedValueReader headerOnly(&stream, 8);
  EXPECT_TRUE(headerOnly.IsOK());
  EXPECT_EQ(headerOnly.Root->Count(), 0);
  // An end inside a group: the group is still read by its count.
  stream.SetPosition(0);
  TNamedValueReader firstGroup(&stream, 12);
  EXPECT_TRUE(firstGroup.IsOK());
  ASSERT_EQ(firstGroup.Root->Count(), 1);
  EXPECT_EQ(static_cast<TNamedValueGroup *>(firstGroup.Root->Child(0))->Count(), 1);
}

TEST(NavaReader, MalformedStreamsGiveTheirErrorAndKeepWhatWasRead) {
  struct Case {
    const char *Title;
    QByteArray Bytes;
    int32_t Error;
    int32_t RootCount;
  };
  const QByteArray leaf = HexBytes("04 01000000 61 7F");
  const Case cases[] = {
      {"empty", QByteArray(), 1, 0},
      {"short magic", HexBytes("4E4156"), 1, 0},
      {"bad magic", HexBytes("4E415642 01000000"), 1, 0},
      {"no version", HexBytes("4E415641"), 2, 0},
      {"version 2", HexBytes("4E415641 02000000") + leaf, 2, 0},
      {"version 0 is accepted", HexBytes("4E415641 00000000") + leaf, 0, 1},
      {"negative version is accepted", HexBytes("4E415641 FFFFFFFF"), 0, 0},
      {"tag 0", Header + leaf + HexBytes("00 00000000"), 3, 1},
      {"tag 27", Header + HexBytes("1B 00000000 00"), 3, 0},
      {"truncated name length", Header + HexBytes("04 0100"), 3, 0},
      {"negative name length", Header + HexBytes("04 FFFFFFFF 7F"), 3, 0},
      {"name beyond the end", Header + HexBytes("04 FFFFFF7F 7F"), 3, 0},
      {"negative child count", Header + HexBytes("01 00000000 FFFFFFFF") + leaf, 3, 0},
      {"child count beyond the bytes", Header + HexBytes("01 00000000 FFFFFF7F") + leaf, 3, 1},
      {"group short of one child", Header + HexBytes("01 00000000 03000000") + leaf + leaf, 3, 1},
      {"negative text length", Header + HexBytes("0F 00000000 FEFFFFFF") + leaf, 3, 1},
      {"text beyond the end", Header + HexBytes("10 00000000 05000000 6162"), 3, 1},
      {"negative array length", Header + HexBytes("02 00000000 08 F0FFFFFF") + leaf, 3, 1},
      {"array beyond the end", Header + HexBytes("02 00000000 08 00010000 0102"), 3, 1},
      {"truncated value", Header + HexBytes("0A 00000000 01020304"), 3, 1},
  };
  for (const Case &c : cases) {
    TBytesStream stream(c.Bytes);
    TNamedValueReader reader(&stream);
    EXPECT_EQ(reader.ErrorCode, c.Error) << c.Title;
    EXPECT_EQ(reader.Root->Count(), c.RootCount) << c.Title;
    EXPECT_EQ(reader.Current, reader.Root) << c.Title;
  }
}

TEST(NavaReader, AGroupShortOfChildrenKeepsThoseThatArrived) {
  TBytesStream stream(Header + HexBytes("01 01000000 67 03000000  04 01000000 61 05  04 01000000 62 06"));
  TNamedValueReader reader(&stream);
  EXPECT_EQ(reader.ErrorCode, 3);
  ASSERT_TRUE(reader.OpenGroup("g"));
  EXPECT_EQ(reader.GetInt8("a", 0), 5);
  EXPECT_EQ(reader.GetInt8("b", 0), 6);
  try {
    reader.RaiseError();
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "TNamedValueReader: Parsing failed. (Error Code 3)");
  }
  TBytesStream bad(HexBytes("00000000"));
  TNamedValueReader badReader(&bad);
  EXPECT_THROW(badReader.RaiseError(), Exception);
}

TEST(NavaReader, DeepNestingNeitherRecursesNorFails) {
  // 100,000 nested groups, each holding the next: far deeper than a call stack could follow.
  const int depth = 100000;
  QByteArray bytes = Header;
  for (int i = 0; i < depth; ++i) bytes += HexBytes("01 00000000 01000000");
  bytes += HexBytes("03 00000000 01");
  TBytesStream stream(bytes);
  TNamedValueReader reader(&stream);
  EXPECT_TRUE(reader.IsOK());
  int levels = 0;
  while (reader.OpenGroup(0)) ++levels;
  EXPECT_EQ(levels, depth);
  EXPECT_TRUE(reader.GetBool("", false));
}

TEST(NavaReader, ArrayByteLengthsAreCountedInWholeElements) {
  TBytesStream stream(Header + HexBytes("02 01000000 70 19 19000000") + QByteArray(25, '\0') +
                      HexBytes("02 01000000 65 19 00000000"));
  TNamedValueReader reader(&stream);
  ASSERT_TRUE(reader.IsOK());
  int32_t count = 0;
  std::unique_ptr<TFloat2D[]> points;
  EXPECT_TRUE(reader.GetFloat2DArray("p", count, points));
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(reader.GetFloat2DArray("e", count, points));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(points, nullptr);
}

TEST(NavaTree, FindWalksOnFromTheLastHit) {
  TNamedValueGroup group(nullptr, "root", 0);
  EXPECT_EQ(group.Find("a"), nullptr);
  TNamedValue *a = group.AddInt32("a");
  group.AddInt32("b");
  TNamedValue *c = group.AddInt32("c");
  EXPECT_EQ(group.Find("C"), c);
  EXPECT_EQ(group.Find("a"), a);
  EXPECT_EQ(group.NextIndex, 1);
  EXPECT_EQ(group.Child(-1), nullptr);
  EXPECT_EQ(group.Child(group.Count()), nullptr);
  EXPECT_EQ(a->Parent, &group);

  TNamedValueGroup icons(nullptr, "icons", 3);
  TNamedValue *first = icons.AddGroup("icon", 0);
  TNamedValue *second = icons.AddGroup("icon", -1);
  TNamedValue *third = icons.AddGroup("icon", 2);
  EXPECT_EQ(icons.Find("icon"), first);
  EXPECT_EQ(icons.Find("icon"), second);
  EXPECT_EQ(icons.Find("ICON"), third);
  EXPECT_EQ(icons.Find("icon"), first);
  icons.Clear();
  EXPECT_EQ(icons.Count(), 0);
}

TEST(NavaTree, StreamerNeedsAStreamAndLeavesItOpen) {
  try {
    TNamedValueReader reader(nullptr);
    FAIL() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "TNamedValueStreamer: Stream is NULL.");
  }
  TMemoryStream stream;
  { TNamedValueWriter(&stream).PutInt8("x", 1); }
  EXPECT_TRUE(StreamTools::WriteInt8(stream, 2));
  EXPECT_EQ(stream.Size(), 8 + 7 + 1);
}
