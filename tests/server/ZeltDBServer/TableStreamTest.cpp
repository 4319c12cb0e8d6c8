// Named table streams at the wire: chunked staging, its refusals, and what other sessions see.
#include "TestClient.h"

namespace {

using nx::TTableStreamReadRequest;
using nx::TTableStreamWriteRequest;

const QString kSys = QStringLiteral("SYS");
const QString kSettings = QStringLiteral("Zelt_Settings");

QByteArray Chunk(const QString &stream, int64_t offset, const QByteArray &data, bool last) {
  return TTableStreamWriteRequest{kSys, kSettings, stream, offset, data, last}.Encode();
}

QStringList Streams(TTestClient &c, const QString &table = kSettings) {
  return nx::DecodeStringListBody(
      c.Call(nx::msg::TableStreamList, nx::TTableOpenRequest{kSys, table}.Encode()));
}

TEST_F(ServerFixture, TableStreamChunksAreStagedInOrderAndStoredByTheLastOne) {
  auto writer = Connect();
  auto reader = Connect();
  const QByteArray part(nx::kMaxBlobChunk, 'a');
  EXPECT_EQ(nx::DecodeInt64Body(writer->Call(nx::msg::TableStreamWrite, Chunk("Big", 0, part, false))),
            part.size());
  // Out of order, or a chunk of another stream in between: refused, and the staging goes on.
  ExpectRefused(*writer, {
                             {"gap", nx::msg::TableStreamWrite, Chunk("Big", part.size() + 1, "b", false),
                              nx::err::InvalidParameter},
                             {"other stream", nx::msg::TableStreamWrite,
                              Chunk("Other", part.size(), "b", false), nx::err::InvalidParameter},
                         });
  EXPECT_TRUE(Streams(*reader).isEmpty());  // nothing is stored before the last chunk
  EXPECT_EQ(
      nx::DecodeInt64Body(writer->Call(nx::msg::TableStreamWrite, Chunk("BIG", part.size(), "bc", true))),
      part.size() + 2);
  EXPECT_EQ(Streams(*reader), QStringList{QStringLiteral("BIG")});

  // Read piece by piece from another session: the size comes with every piece.
  const auto head = nx::TTableStreamReadReply::Decode(
      reader->Call(nx::msg::TableStreamRead, TTableStreamReadRequest{kSys, kSettings, "big", 0, 3}.Encode()));
  EXPECT_EQ(head.Size, part.size() + 2);
  EXPECT_EQ(head.Data, QByteArray("aaa"));
  const auto tail = nx::TTableStreamReadReply::Decode(
      reader->Call(nx::msg::TableStreamRead,
                   TTableStreamReadRequest{kSys, kSettings, "big", part.size() - 1, 10}.Encode()));
  EXPECT_EQ(tail.Data, QByteArray("abc"));
  const auto past = nx::TTableStreamReadReply::Decode(
      reader->Call(nx::msg::TableStreamRead,
                   TTableStreamReadRequest{kSys, kSettings, "big", part.size() + 5, 10}.Encode()));
  EXPECT_TRUE(past.Data.isEmpty());

  // The last chunk ended the staging: a further chunk has nothing to follow.
  ExpectRefused(*writer, {{"after the last chunk", nx::msg::TableStreamWrite,
                           Chunk("Big", part.size() + 2, "d", true), nx::err::InvalidParameter}});
}

TEST_F(ServerFixture, TableStreamRequestsOutsideRealTablesAndNamesAreRefused) {
  auto c = Connect();
  c->Sql(kSys, QStringLiteral("CREATE TABLE #mine (a INTEGER)"));
  const auto write = [](const QString &alias, const QString &table, const QString &stream) {
    return TTableStreamWriteRequest{alias, table, stream, 0, "x", true}.Encode();
  };
  ExpectRefused(
      *c,
      {
          {"missing stream", nx::msg::TableStreamRead,
           TTableStreamReadRequest{kSys, kSettings, "nope", 0, 10}.Encode(), nx::err::UnknownStream},
          {"missing table", nx::msg::TableStreamWrite, write(kSys, "Nope", "s"), nx::err::UnknownTable},
          {"session table", nx::msg::TableStreamWrite, write(kSys, "#mine", "s"), nx::err::UnknownTable},
          {"the store itself", nx::msg::TableStreamList,
           nx::TTableOpenRequest{kSys, QStringLiteral("\"$TableStreams\"")}.Encode(), nx::err::UnknownTable},
          {"no table name", nx::msg::TableStreamList, nx::TTableOpenRequest{kSys, "a; b"}.Encode(),
           nx::err::SqlError},
          {"missing alias", nx::msg::TableStreamList, nx::TTableOpenRequest{"Nope", kSettings}.Encode(),
           nx::err::UnknownAlias},
          {"blank stream name", nx::msg::TableStreamWrite, write(kSys, kSettings, "  "),
           nx::err::InvalidParameter},
          {"stream name too long", nx::msg::TableStreamWrite, write(kSys, kSettings, QString(256, 'n')),
           nx::err::InvalidParameter},
      });
  EXPECT_TRUE(Streams(*c).isEmpty());
}

TEST_F(ServerFixture, TableStreamsGoWithTheirTableWhenItIsRenamedOrDropped) {
  auto c = Connect();
  c->Sql(kSys, QStringLiteral("CREATE TABLE Layouts (a INTEGER); CREATE TABLE Other (a INTEGER)"));
  const auto write = [&](const QString &table, const QString &stream) {
    c->Call(nx::msg::TableStreamWrite, TTableStreamWriteRequest{kSys, table, stream, 0, "x", true}.Encode());
  };
  write(QStringLiteral("layouts"), QStringLiteral("A"));
  write(QStringLiteral("Other"), QStringLiteral("B"));
  c->Sql(kSys, QStringLiteral("ALTER TABLE layouts RENAME TO \"Layouts 2\""));
  EXPECT_EQ(Streams(*c, QStringLiteral("\"layouts 2\"")), QStringList{QStringLiteral("A")});
  // A rename back and a drop in one batch, then a new table of the old name: it starts without streams.
  c->Sql(kSys, QStringLiteral("ALTER TABLE \"Layouts 2\" RENAME TO Layouts; DROP TABLE Layouts; "
                              "CREATE TABLE Layouts (b TEXT)"));
  EXPECT_TRUE(Streams(*c, QStringLiteral("Layouts")).isEmpty());
  // A failed batch changes nothing: the drop is rolled back with the streams.
  EXPECT_EQ(
      c->Request(nx::msg::SqlExecute,
                 nx::TSqlExecuteRequest{kSys, QStringLiteral("DROP TABLE Other; SELECT * FROM Nope"), false}
                     .Encode())
          .Header.ErrorCode,
      nx::err::SqlError);
  EXPECT_EQ(Streams(*c, QStringLiteral("Other")), QStringList{QStringLiteral("B")});
}

}  // namespace
