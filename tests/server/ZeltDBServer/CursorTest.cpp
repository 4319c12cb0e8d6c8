// Cursors: table and live query cursors (locate, append, edit, post, delete) and blob fields in chunks.
#include "TestClient.h"
#include "ZeltDBServer/ServerCursor.h"

using nx::TValue;

namespace {

nx::TCursorDescription OpenTable(TTestClient &c, const QString &table) {
  return nx::DecodeCursorDescriptionBody(
      c.Call(nx::msg::TableOpen, nx::TTableOpenRequest{QStringLiteral("SYS"), table}.Encode()));
}

int Locate(TTestClient &c, int cursor, const QString &field, const TValue &value, int options = 0) {
  return nx::DecodeInt32Body(
      c.Call(nx::msg::CursorLocate, nx::TCursorLocateRequest{cursor, 0, options, {field}, {value}}.Encode()));
}

nx::TCursorPostReply Post(TTestClient &c, const nx::TCursorDescription &cursor, int mode, int row,
                          const QStringList &fields, const QList<TValue> &values) {
  return nx::TCursorPostReply::Decode(
      c.Call(nx::msg::CursorPost,
             nx::TCursorPostRequest{cursor.CursorId, mode, row, fields, values}.Encode()),
      static_cast<int>(cursor.Columns.size()));
}

QByteArray Pattern(qsizetype size) {
  QByteArray b(size, '\0');
  for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + i / 997) & 0xff);
  return b;
}

// Bytes in which no run of eight at one offset is found at another: every eight bytes from a multiple of
// eight are a mix of their own index, so a piece taken from a wrong offset never matches.
QByteArray NonRepeating(qsizetype size) {
  QByteArray b(size, '\0');
  for (qsizetype block = 0; block * 8 < size; ++block) {
    uint64_t z = static_cast<uint64_t>(block) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    for (qsizetype i = 0; i < 8 && block * 8 + i < size; ++i)
      b[block * 8 + i] = static_cast<char>((z >> (8 * i)) & 0xff);
  }
  return b;
}

}  // namespace

TEST_F(ServerFixture, TableCursorLocatesAppendsEditsAndDeletes) {
  auto c = Connect();
  nx::TCursorDescription t = OpenTable(*c, QStringLiteral("Zelt_Settings"));
  ASSERT_EQ(t.RecordCount, 1);
  EXPECT_TRUE(t.Live);

  // Locate without options is exact and case-sensitive.
  EXPECT_EQ(Locate(*c, t.CursorId, QStringLiteral("computer_name"),
                   TValue::FromText(QStringLiteral("[Global_Default]"))),
            0);
  EXPECT_EQ(Locate(*c, t.CursorId, QStringLiteral("computer_name"),
                   TValue::FromText(QStringLiteral("[GLOBAL_DEFAULT]"))),
            -1);
  EXPECT_EQ(
      Locate(*c, t.CursorId, QStringLiteral("computer_name"), TValue::FromText(QStringLiteral("[Global")), 0),
      -1);
  EXPECT_EQ(
      Locate(*c, t.CursorId, QStringLiteral("computer_name"), TValue::FromText(QStringLiteral("[global")),
             nx::kLocateCaseInsensitive | nx::kLocatePartialKey),
      0);

  // Append and post a workstation row; the reply holds the row as stored.
  const nx::TCursorPostReply inserted =
      Post(*c, t, nx::kPostInsert, 0,
           {QStringLiteral("computer_name"), QStringLiteral("Create_DT"), QStringLiteral("Sync_Code")},
           {TValue::FromText(QStringLiteral("[WS1]")), TValue::FromDateTime(46000.25),
            TValue::FromText(QStringLiteral("ABC"))});
  EXPECT_EQ(inserted.Row, 1);
  EXPECT_EQ(inserted.Values[0].Text, QStringLiteral("[WS1]"));
  EXPECT_TRUE(inserted.Values[1].IsNull()) << "other_settings stays empty";
  EXPECT_EQ(inserted.Values[4], TValue::FromDateTime(46000.25));

  // Edit and post: named fields change, the others keep their values.
  const QString ini = QStringLiteral("[Log]\r\nLevel=3\r\n\u00e4");
  const nx::TCursorPostReply edited =
      Post(*c, t, nx::kPostUpdate, 1, {QStringLiteral("OTHER_SETTINGS")}, {TValue::FromText(ini)});
  EXPECT_EQ(edited.Values[1].Text, ini);
  EXPECT_EQ(edited.Values[6].Text, QStringLiteral("ABC"));

  // Another session sees the change when it opens the table.
  auto other = Connect();
  nx::TCursorDescription t2 = OpenTable(*other, QStringLiteral("Zelt_Settings"));
  ASSERT_EQ(t2.RecordCount, 2);
  const int row =
      Locate(*other, t2.CursorId, QStringLiteral("computer_name"), TValue::FromText(QStringLiteral("[WS1]")));
  ASSERT_GE(row, 0);
  EXPECT_EQ(t2.Rows[row][1].Text, ini);

  // A duplicate key is refused and changes nothing.
  const nx::TFrame dup =
      c->Request(nx::msg::CursorPost, nx::TCursorPostRequest{t.CursorId,
                                                             nx::kPostInsert,
                                                             0,
                                                             {QStringLiteral("computer_name")},
                                                             {TValue::FromText(QStringLiteral("[WS1]"))}}
                                          .Encode());
  EXPECT_EQ(dup.Header.ErrorCode, nx::err::KeyViolation);

  EXPECT_EQ(
      nx::DecodeInt32Body(c->Call(nx::msg::CursorDelete, nx::TCursorDeleteRequest{t.CursorId, 1}.Encode())),
      1);
  EXPECT_EQ(c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM Zelt_Settings")).size(), 1);

  const int32_t invalid = nx::err::InvalidParameter;
  ExpectRefused(
      *c,
      {
          {"unknown field", nx::msg::CursorPost,
           nx::TCursorPostRequest{t.CursorId, nx::kPostInsert, 0, {QStringLiteral("nope")}, {TValue::Null()}}
               .Encode(),
           invalid},
          {"row past the end", nx::msg::CursorPost,
           nx::TCursorPostRequest{
               t.CursorId, nx::kPostUpdate, 5, {QStringLiteral("Sync_Code")}, {TValue::Null()}}
               .Encode(),
           invalid},
          {"unknown cursor", nx::msg::CursorFetch, nx::TCursorFetchRequest{999, 0, 1}.Encode(), invalid},
          {"unknown table", nx::msg::TableOpen,
           nx::TTableOpenRequest{QStringLiteral("SYS"), QStringLiteral("Missing")}.Encode(),
           nx::err::UnknownTable},
          {"no table name", nx::msg::TableOpen,
           nx::TTableOpenRequest{QStringLiteral("SYS"), QStringLiteral("a; DROP TABLE x")}.Encode(),
           nx::err::SqlError},
      });
}

TEST_F(ServerFixture, LiveQueryTakesAppendedRowsAndReadOnlyResultsRefuseChanges) {
  auto c = Connect();
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral("CREATE TABLE ##recent_client_files (FileName VARCHAR(40) NOT NULL "
                        "PRIMARY KEY, FileDate INTEGER)"));
  const auto live =
      c->Sql(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM ##recent_client_files"), true);
  ASSERT_TRUE(live.Cursor.Live);
  for (int i = 0; i < 3; ++i)
    Post(*c, live.Cursor, nx::kPostInsert, 0, {QStringLiteral("FileName"), QStringLiteral("FileDate")},
         {TValue::FromText(QStringLiteral("F%1.DLL").arg(i)), TValue::FromInt32(-148 + i)});
  const auto rows =
      c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT FileDate FROM ##recent_client_files ORDER BY 1"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0][0].Int, -148);

  const auto joined =
      c->Sql(QStringLiteral("SYS"), QStringLiteral("SELECT COUNT(*) AS N FROM ##recent_client_files"), true);
  EXPECT_FALSE(joined.Cursor.Live);
  EXPECT_EQ(joined.Cursor.Rows[0][0].Int, 3);
  EXPECT_EQ(joined.Cursor.Columns[0].Type, nx::TColumnType::Integer);
  const nx::TFrame f = c->Request(
      nx::msg::CursorPost,
      nx::TCursorPostRequest{
          joined.Cursor.CursorId, nx::kPostInsert, 0, {QStringLiteral("N")}, {TValue::FromInt32(1)}}
          .Encode());
  EXPECT_EQ(f.Header.ErrorCode, nx::err::InvalidParameter);
}

// A result without rows that is not live has nothing to fetch or change: the server keeps no cursor for it
// (id 0), so a client that never closes such results does not run out of cursors. A live one, even empty,
// takes rows through its cursor, and one with rows is fetched through it.
TEST_F(ServerFixture, OnlyResultsWithRowsOrLiveOnesKeepACursor) {
  auto c = Connect();
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral("CREATE TABLE ##recent_client_files (FileName VARCHAR(40) NOT NULL "
                        "PRIMARY KEY, FileDate INTEGER)"));
  const QString empty = QStringLiteral("SELECT * FROM ##recent_client_files WHERE FileDate > 0");
  // More than a session may hold open at once, none of them closed.
  for (int i = 0; i < 1100; ++i) {
    const auto reply = c->Sql(QStringLiteral("SYS"), empty);
    ASSERT_TRUE(reply.HasResult);
    ASSERT_EQ(reply.Cursor.CursorId, 0) << "query " << i;
    ASSERT_EQ(reply.Cursor.RecordCount, 0);
    ASSERT_EQ(reply.Cursor.Columns.size(), 2) << "the columns of an empty result are described all the same";
  }
  // A client that fetches or locates in such a result all the same finds no rows, as it would in a cursor.
  EXPECT_TRUE(nx::DecodeRowsBody(c->Call(nx::msg::CursorFetch, nx::TCursorFetchRequest{0, 0, 1}.Encode()), 2)
                  .isEmpty());
  EXPECT_EQ(Locate(*c, 0, QStringLiteral("FileName"), TValue::FromText(QStringLiteral("A.DLL"))), -1);
  const nx::TFrame post = c->Request(
      nx::msg::CursorPost,
      nx::TCursorPostRequest{
          0, nx::kPostInsert, 0, {QStringLiteral("FileName")}, {TValue::FromText(QStringLiteral("B.DLL"))}}
          .Encode());
  EXPECT_EQ(post.Header.ErrorCode, nx::err::InvalidParameter) << "nothing is changed through it";

  const auto live = c->Sql(QStringLiteral("SYS"), empty, true);
  ASSERT_TRUE(live.Cursor.Live);
  ASSERT_NE(live.Cursor.CursorId, 0);
  Post(*c, live.Cursor, nx::kPostInsert, 0, {QStringLiteral("FileName"), QStringLiteral("FileDate")},
       {TValue::FromText(QStringLiteral("A.DLL")), TValue::FromInt32(7)});

  const auto rows = c->Sql(QStringLiteral("SYS"), empty);
  ASSERT_NE(rows.Cursor.CursorId, 0);
  ASSERT_EQ(rows.Cursor.RecordCount, 1);
  const QList<nx::TRow> fetched = nx::DecodeRowsBody(
      c->Call(nx::msg::CursorFetch, nx::TCursorFetchRequest{rows.Cursor.CursorId, 0, 1}.Encode()), 2);
  ASSERT_EQ(fetched.size(), 1);
  EXPECT_EQ(fetched[0][0].Text, QStringLiteral("A.DLL"));
}

// A field read in pieces is read through one handle from piece to piece; reading another row between two
// pieces, or anything else the session does, must not make a piece come from the wrong row or from the
// field as it was before the session changed it.
TEST_F(ServerFixture, PiecesOfAFieldComeFromItsRowAsItStands) {
  auto c = Connect();
  // Larger than a fetch carries with the row, so they are read in pieces.
  const qsizetype over = TServerCursor::kFetchInlineBlobLimit;
  const QByteArray first = Pattern(over + 300 * 1024), second = Pattern(over + 200 * 1024).toUpper(),
                   changed = Pattern(over + 250 * 1024).toLower();
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral("INSERT INTO ~client_install_image (FileName, FileZip) VALUES ('A.DLL', x'%1'), "
                        "('B.DLL', x'%2')")
             .arg(QString::fromLatin1(first.toHex()), QString::fromLatin1(second.toHex())));
  const auto reply =
      c->Sql(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(reply.Cursor.RecordCount, 2);
  ASSERT_EQ(reply.Cursor.Rows[0][3].Type, nx::TValueType::BlobRef);
  auto piece = [&](int row, int64_t at, int length) {
    return nx::DecodeBytesBody(
        c->Call(nx::msg::BlobRead, nx::TBlobReadRequest{reply.Cursor.CursorId, row, 3, at, length}.Encode()));
  };
  EXPECT_EQ(piece(0, 0, 1000), first.mid(0, 1000));
  EXPECT_EQ(piece(1, 0, 1000), second.mid(0, 1000));
  EXPECT_EQ(piece(0, 1000, 1000), first.mid(1000, 1000));
  EXPECT_EQ(piece(0, 150 * 1024, 1000), first.mid(150 * 1024, 1000));
  EXPECT_EQ(piece(0, 10, 5), first.mid(10, 5)) << "a piece before the last one";

  c->Sql(QStringLiteral("SYS"), QStringLiteral("UPDATE ~client_install_image SET FileZip = x'%1' WHERE "
                                               "FileName = 'A.DLL'")
                                    .arg(QString::fromLatin1(changed.toHex())));
  EXPECT_EQ(piece(0, 2000, 1000), changed.mid(2000, 1000));
  EXPECT_EQ(piece(0, changed.size() - 100, 1000), changed.right(100)) << "the field's end";
  EXPECT_EQ(piece(0, 0, 1000), changed.mid(0, 1000)) << "a field read to its end is opened again";
}

// BLOB_PIECE reads a piece of a blob field by its row, as BlobRead reads one of a cursor's field: the same
// bytes SUBSTR gives, without the field being read whole. A session table comes before a shared one.
TEST_F(ServerFixture, ABlobPieceIsReadByItsRow) {
  auto c = Connect();
  const QByteArray large = Pattern(3 * nx::kMaxBlobChunk + 777), small = Pattern(500).toUpper();
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral(
             "INSERT INTO ~client_install_image (FileName, FileSize, FileZip) VALUES ('L.DLL', 1, x'%1'), "
             "('S.DLL', 2, x'%2'), ('N.DLL', 3, NULL), ('I.DLL', 4, 42), ('T.DLL', 5, 'text')")
             .arg(QString::fromLatin1(large.toHex()), QString::fromLatin1(small.toHex())));
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral("CREATE TABLE #own (FileZip BLOB); INSERT INTO #own (rowid, FileZip) "
                        "VALUES (1, x'0102030405')"));
  const auto piece = [&](const QString &name, const QString &offset, const QString &length) {
    const QList<nx::TRow> rows =
        c->Rows(QStringLiteral("SYS"),
                QStringLiteral("SELECT BLOB_PIECE('~client_install_image', 'FileZip', rowid, %1, %2) FROM "
                               "~client_install_image WHERE FileName = '%3'")
                    .arg(offset, length, name));
    return rows.size() == 1 ? rows[0][0] : TValue::FromText(QStringLiteral("no row"));
  };
  const struct {
    const char *name, *offset, *length;
    TValue expected;
  } cases[] = {
      {"L.DLL", "0", "287", TValue::FromBytes(large.left(287))},
      {"L.DLL", "2097152", "1000", TValue::FromBytes(large.mid(2097152, 1000))},
      {"L.DLL", "3146500", "1048576", TValue::FromBytes(large.mid(3146500))},  // up to the field's end
      {"L.DLL", "99999999", "10", TValue::FromBytes(QByteArray())},
      {"S.DLL", "0", "287", TValue::FromBytes(small.left(287))},
      {"S.DLL", "10", "0", TValue::FromBytes(QByteArray())},
      {"N.DLL", "0", "287", TValue::Null()},
      {"I.DLL", "0", "287", TValue::Null()},
      {"T.DLL", "1", "2", TValue::FromBytes("ex")},
  };
  for (const auto &p : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(p.name, p.offset, p.length).toStdString());
    EXPECT_EQ(
        piece(QString::fromLatin1(p.name), QString::fromLatin1(p.offset), QString::fromLatin1(p.length)),
        p.expected);
  }
  // Every row of one statement through one handle; a row that is not there gives NULL.
  const QList<nx::TRow> all =
      c->Rows(QStringLiteral("SYS"),
              QStringLiteral("SELECT FileName, BLOB_PIECE('~client_install_image', 'FileZip', rowid, "
                             "0, 3) FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(all.size(), 5);
  EXPECT_EQ(all[0][1], TValue::Null());                    // I.DLL
  EXPECT_EQ(all[1][1], TValue::FromBytes(large.left(3)));  // L.DLL
  EXPECT_EQ(all[3][1], TValue::FromBytes(small.left(3)));  // S.DLL
  EXPECT_EQ(
      c->Rows(QStringLiteral("SYS"),
              QStringLiteral("SELECT BLOB_PIECE('~client_install_image', 'FileZip', 999999, 0, 3)"))[0][0],
      TValue::Null());
  EXPECT_EQ(
      c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT BLOB_PIECE('#own', 'FileZip', 1, 1, 2)"))[0][0],
      TValue::FromBytes("\x02\x03"));

  ExpectRefused(
      *c, {
              {"a length over 1 MiB", nx::msg::SqlExecute,
               nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                                      QStringLiteral("SELECT BLOB_PIECE('~client_install_image', "
                                                     "'FileZip', 1, 0, 1048577)")}
                   .Encode(),
               nx::err::SqlError},
              {"a negative offset", nx::msg::SqlExecute,
               nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                                      QStringLiteral("SELECT BLOB_PIECE('~client_install_image', "
                                                     "'FileZip', 1, -1, 10)")}
                   .Encode(),
               nx::err::SqlError},
              {"no such column", nx::msg::SqlExecute,
               nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                                      QStringLiteral("SELECT BLOB_PIECE('~client_install_image', "
                                                     "'Nope', 1, 0, 10)")}
                   .Encode(),
               nx::err::SqlError},
              {"SQLite's own table", nx::msg::SqlExecute,
               nx::TSqlExecuteRequest{QStringLiteral("SYS"),
                                      QStringLiteral("SELECT BLOB_PIECE('SQLITE_SCHEMA', 'sql', 1, 0, 10)")}
                   .Encode(),
               nx::err::SqlError},
          });
}

TEST_F(ServerFixture, BlobFieldsTravelInChunks) {
  auto c = Connect();
  const nx::TCursorDescription image = OpenTable(*c, QStringLiteral("~client_install_image"));
  const QByteArray big = Pattern(3 * nx::kMaxBlobChunk + 12345);
  const QByteArray small = Pattern(1000);

  // Upload in chunks; a chunk at the wrong offset is refused and leaves the staged data as it was.
  int64_t staged = 0;
  for (qsizetype at = 0; at < big.size(); at += nx::kMaxBlobChunk) {
    staged = nx::DecodeInt64Body(
        c->Call(nx::msg::BlobWrite,
                nx::TBlobWriteRequest{image.CursorId, 3, at, big.mid(at, nx::kMaxBlobChunk)}.Encode()));
    if (at == nx::kMaxBlobChunk) {
      const nx::TFrame gap = c->Request(
          nx::msg::BlobWrite, nx::TBlobWriteRequest{image.CursorId, 3, at + 5, QByteArray("x")}.Encode());
      EXPECT_EQ(gap.Header.ErrorCode, nx::err::InvalidParameter);
    }
  }
  ASSERT_EQ(staged, big.size());
  const auto posted =
      Post(*c, image, nx::kPostInsert, 0,
           {QStringLiteral("FileName"), QStringLiteral("FileSize"), QStringLiteral("FileZip")},
           {TValue::FromText(QStringLiteral("BIG.DLL")), TValue::FromInt64(big.size()),
            TValue::FromBlobRef(big.size())});
  EXPECT_EQ(posted.Values[3], TValue::FromBlobRef(big.size()));
  Post(*c, image, nx::kPostInsert, 0, {QStringLiteral("FileName"), QStringLiteral("FileZip")},
       {TValue::FromText(QStringLiteral("SMALL.DLL")), TValue::FromBytes(small)});

  // Read back through a query: the large field comes as its size and is read piece by piece.
  auto other = Connect();
  const auto reply = other->Sql(QStringLiteral("SYS"),
                                QStringLiteral("SELECT * FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(reply.Cursor.RecordCount, 2);
  EXPECT_EQ(reply.Cursor.Rows[1][3], TValue::FromBytes(small)) << "small fields travel inline";
  ASSERT_EQ(reply.Cursor.Rows[0][3].Type, nx::TValueType::BlobRef);
  ASSERT_EQ(reply.Cursor.Rows[0][3].Int, big.size());
  QByteArray read;
  const int chunk = 700 * 1024;
  for (int64_t at = 0;; at += chunk) {
    const QByteArray piece = nx::DecodeBytesBody(other->Call(
        nx::msg::BlobRead, nx::TBlobReadRequest{reply.Cursor.CursorId, 0, 3, at, chunk}.Encode()));
    if (piece.isEmpty()) break;
    EXPECT_LE(piece.size(), chunk);
    read += piece;
  }
  EXPECT_EQ(read, big);
  const nx::TFrame notBlob =
      other->Request(nx::msg::BlobRead, nx::TBlobReadRequest{reply.Cursor.CursorId, 0, 0, 0, 10}.Encode());
  EXPECT_EQ(notBlob.Header.ErrorCode, nx::err::InvalidParameter);
  // A post that claims staged data that is not there is refused.
  const nx::TFrame noData =
      c->Request(nx::msg::CursorPost,
                 nx::TCursorPostRequest{image.CursorId,
                                        nx::kPostInsert,
                                        0,
                                        {QStringLiteral("FileName"), QStringLiteral("FileZip")},
                                        {TValue::FromText(QStringLiteral("X")), TValue::FromBlobRef(10)}}
                     .Encode());
  EXPECT_EQ(noData.Header.ErrorCode, nx::err::InvalidParameter);
}

// A fetch carries blobs up to its inline limit with their rows, as long as the reply keeps within its
// budget: a reader of many small archives needs no request per archive. The same rows from a cursor over
// the table and from a result held in memory (a join).
TEST_F(ServerFixture, BlobsUpToTheFetchLimitTravelWithTheirRowsWithinTheReplyBudget) {
  const qsizetype limit = TServerCursor::kFetchInlineBlobLimit;
  ASSERT_GT(limit, nx::kInlineBlobLimit);
  ASSERT_LE(limit, TServerCursor::kFetchBudget);
  struct TCase {
    const char *Name;
    qsizetype Size;
    bool Inline;
  };
  // In file name order. A and B fill most of the budget, so C (at the limit) starts the next reply alone;
  // D is one byte beyond the limit and stays on the server, E is small and follows it.
  const TCase cases[] = {{"A.DLL", nx::kInlineBlobLimit + 1, true},
                         {"B.DLL", TServerCursor::kFetchBudget - nx::kInlineBlobLimit - 4096, true},
                         {"C.DLL", limit, true},
                         {"D.DLL", limit + 1, false},
                         {"E.DLL", 1000, true}};
  auto c = Connect();
  QList<QByteArray> zips;
  for (const TCase &k : cases) {
    zips.append(Pattern(k.Size));
    c->Sql(QStringLiteral("SYS"),
           QStringLiteral("INSERT INTO ~client_install_image (FileName, FileZip) VALUES ('%1', x'%2')")
               .arg(QLatin1String(k.Name), QString::fromLatin1(zips.last().toHex())));
  }
  // A post's reply keeps to the protocol's inline limit: an uploaded archive is not sent back.
  const nx::TCursorDescription image = OpenTable(*c, QStringLiteral("~client_install_image"));
  const auto posted =
      Post(*c, image, nx::kPostUpdate, 0, {QStringLiteral("FileSize")}, {TValue::FromInt32(7)});
  EXPECT_EQ(posted.Values[3], TValue::FromBlobRef(cases[0].Size));

  const struct {
    const char *What;
    const char *Sql;
    int Column;
  } sources[] = {{"table", "SELECT * FROM ~client_install_image ORDER BY FileName", 3},
                 {"held in memory",
                  "SELECT a.FileName, b.FileZip FROM ~client_install_image a JOIN ~client_install_image b "
                  "ON a.FileName = b.FileName ORDER BY a.FileName",
                  1}};
  for (const auto &source : sources) {
    SCOPED_TRACE(source.What);
    const auto reply = c->Sql(QStringLiteral("SYS"), QString::fromLatin1(source.Sql));
    ASSERT_EQ(reply.Cursor.RecordCount, 5);
    // Each reply: where it ends, and what it carries.
    QList<int> replySizes{static_cast<int>(reply.Cursor.Rows.size())};
    QList<nx::TRow> rows = reply.Cursor.Rows;
    while (rows.size() < reply.Cursor.RecordCount) {
      const auto more = nx::DecodeRowsBody(
          c->Call(nx::msg::CursorFetch,
                  nx::TCursorFetchRequest{reply.Cursor.CursorId, static_cast<int32_t>(rows.size()), 1000}
                      .Encode()),
          static_cast<int>(reply.Cursor.Columns.size()));
      ASSERT_FALSE(more.isEmpty());
      replySizes.append(static_cast<int>(more.size()));
      rows += more;
    }
    EXPECT_EQ(replySizes, (QList<int>{2, 1, 2})) << "A+B, C alone, D+E";
    for (int i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(cases[i].Name);
      const TValue &zip = rows[i][source.Column];
      if (cases[i].Inline) {
        EXPECT_EQ(zip, TValue::FromBytes(zips[i]));
      } else {
        EXPECT_EQ(zip, TValue::FromBlobRef(cases[i].Size));
        // It is read apart, piece by piece, as before.
        EXPECT_EQ(
            nx::DecodeBytesBody(c->Call(
                nx::msg::BlobRead,
                nx::TBlobReadRequest{reply.Cursor.CursorId, i, source.Column, limit - 2, 100}.Encode())),
            zips[i].right(3));
      }
    }
  }
}

// The statements a cursor keeps for reading its rows and their blobs are let go after every fetch: one left
// on its row would hold the session's read snapshot, and the session would no longer see what others write.
TEST_F(ServerFixture, AFetchWithItsBlobsHoldsNoReadSnapshot) {
  auto reader = Connect();
  auto writer = Connect();
  const QByteArray zip = Pattern(64 * 1024);
  writer->Sql(QStringLiteral("SYS"),
              QStringLiteral("INSERT INTO ~client_install_image (FileName, FileSize, FileZip) VALUES "
                             "('A.DLL', 1, x'%1'), ('B.DLL', 2, x'%1')")
                  .arg(QString::fromLatin1(zip.toHex())));
  const auto cursor = reader->Sql(QStringLiteral("SYS"),
                                  QStringLiteral("SELECT * FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(cursor.Cursor.RecordCount, 2);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const auto rows = nx::DecodeRowsBody(
        reader->Call(nx::msg::CursorFetch, nx::TCursorFetchRequest{cursor.Cursor.CursorId, 0, 2}.Encode()),
        static_cast<int>(cursor.Cursor.Columns.size()));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][3], TValue::FromBytes(zip)) << "the blob goes with its row";
    writer->Sql(QStringLiteral("SYS"),
                QStringLiteral("UPDATE ~client_install_image SET FileSize = %1 WHERE FileName = 'B.DLL'")
                    .arg(100 + round));
    const auto seen = reader->Sql(QStringLiteral("SYS"), QStringLiteral("SELECT FileSize FROM "
                                                                        "~client_install_image WHERE "
                                                                        "FileName = 'B.DLL'"));
    ASSERT_EQ(seen.Cursor.Rows.size(), 1);
    EXPECT_EQ(seen.Cursor.Rows[0][0].ToText(), QString::number(100 + round));
  }
}

// A row larger than the whole reply budget (two blobs within the inline limit) goes alone, whole, in the
// description's first rows as in a fetch; the rows after it follow in replies of their own.
TEST_F(ServerFixture, ARowLargerThanTheReplyBudgetGoesAloneAndWhole) {
  const qsizetype half = TServerCursor::kFetchBudget * 7 / 10;
  ASSERT_LE(half, TServerCursor::kFetchInlineBlobLimit);
  const QList<QList<QByteArray>> blobs{{Pattern(half), Pattern(half + 1).right(half)},
                                       {Pattern(1000), QByteArray()},
                                       {Pattern(half - 5), Pattern(half + 3)}};
  auto c = Connect();
  c->Sql(QStringLiteral("SYS"),
         QStringLiteral("CREATE TABLE TwoBlobs (Name TEXT PRIMARY KEY, A BLOB, B BLOB)"));
  for (int i = 0; i < blobs.size(); ++i)
    c->Sql(QStringLiteral("SYS"),
           QStringLiteral("INSERT INTO TwoBlobs VALUES ('%1', x'%2', x'%3')")
               .arg(i)
               .arg(QString::fromLatin1(blobs[i][0].toHex()), QString::fromLatin1(blobs[i][1].toHex())));
  const auto reply = c->Sql(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM TwoBlobs ORDER BY Name"));
  ASSERT_EQ(reply.Cursor.RecordCount, 3);
  QList<int> replySizes{static_cast<int>(reply.Cursor.Rows.size())};
  QList<nx::TRow> rows = reply.Cursor.Rows;
  while (rows.size() < reply.Cursor.RecordCount) {
    const auto more = nx::DecodeRowsBody(
        c->Call(
            nx::msg::CursorFetch,
            nx::TCursorFetchRequest{reply.Cursor.CursorId, static_cast<int32_t>(rows.size()), 100}.Encode()),
        3);
    ASSERT_FALSE(more.isEmpty());
    replySizes.append(static_cast<int>(more.size()));
    rows += more;
  }
  EXPECT_EQ(replySizes, (QList<int>{1, 1, 1})) << "the first row, then each row past a larger one, alone";
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i][1], TValue::FromBytes(blobs[i][0]));
    EXPECT_EQ(rows[i][2], TValue::FromBytes(blobs[i][1]));
  }
}

// A fetch that meets a row deleted since the cursor was made, after rows it has already read, answers with
// the error alone: nothing of the rows before it goes out. The rows around the gap are still fetched whole.
TEST_F(ServerFixture, AFetchThatMeetsADeletedRowAnswersWithTheErrorAlone) {
  auto reader = Connect();
  auto writer = Connect();
  const QList<QByteArray> zips{Pattern(70 * 1024), Pattern(90 * 1024), Pattern(110 * 1024).right(100 * 1024)};
  for (int i = 0; i < zips.size(); ++i)
    writer->Sql(
        QStringLiteral("SYS"),
        QStringLiteral("INSERT INTO ~client_install_image (FileName, FileZip) VALUES ('%1.DLL', x'%2')")
            .arg(QChar(u'A' + i))
            .arg(QString::fromLatin1(zips[i].toHex())));
  const auto cursor = reader->Sql(QStringLiteral("SYS"),
                                  QStringLiteral("SELECT * FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(cursor.Cursor.RecordCount, 3);
  writer->Sql(QStringLiteral("SYS"),
              QStringLiteral("DELETE FROM ~client_install_image WHERE FileName = 'B.DLL'"));
  const auto fetch = [&](int first, int count) {
    return reader->Request(nx::msg::CursorFetch,
                           nx::TCursorFetchRequest{cursor.Cursor.CursorId, first, count}.Encode());
  };
  const nx::TFrame failed = fetch(0, 3);
  EXPECT_EQ(failed.Header.ErrorCode, nx::err::InvalidParameter);
  EXPECT_TRUE(nx::DecodeTextBody(failed.Body).contains(QLatin1String("Row 1 no longer exists")))
      << "the body is the error's text and nothing else";
  const int columns = static_cast<int>(cursor.Cursor.Columns.size());
  for (const int row : {0, 2}) {
    SCOPED_TRACE(row);
    const nx::TFrame reply = fetch(row, 1);
    ASSERT_EQ(reply.Header.ErrorCode, 0);
    const auto rows = nx::DecodeRowsBody(reply.Body, columns);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][3], TValue::FromBytes(zips[row]));
  }
}

// A blob column may hold any value: each row's field comes as it is stored, whatever the rows before it
// held, and a blob after one that is not comes as fast as ever.
TEST_F(ServerFixture, AFetchGivesEachFieldOfABlobColumnAsStored) {
  const QByteArray large = Pattern(64 * 1024);
  const struct {
    const char *Name;
    QString Sql;  // the stored value
    TValue Expected;
  } cases[] = {
      {"A.DLL", QStringLiteral("x'0102'"), TValue::FromBytes(QByteArray("\x01\x02", 2))},
      {"B.DLL", QStringLiteral("12345"), TValue::FromBytes("12345")},
      {"C.DLL", QStringLiteral("x'%1'").arg(QString::fromLatin1(large.toHex())), TValue::FromBytes(large)},
      {"D.DLL", QStringLiteral("'Gr\u00fc\u00dfe'"),
       TValue::FromBytes(QStringLiteral("Gr\u00fc\u00dfe").toUtf8())},
      {"E.DLL", QStringLiteral("x'%1'").arg(QString::fromLatin1(large.left(5000).toHex())),
       TValue::FromBytes(large.left(5000))},
      {"F.DLL", QStringLiteral("NULL"), TValue::Null()},
      {"G.DLL", QStringLiteral("x''"), TValue::FromBytes(QByteArray())},
      {"H.DLL", QStringLiteral("x'%1'").arg(QString::fromLatin1(large.right(7000).toHex())),
       TValue::FromBytes(large.right(7000))},
  };
  auto c = Connect();
  for (const auto &k : cases)
    c->Sql(QStringLiteral("SYS"),
           QStringLiteral("INSERT INTO ~client_install_image (FileName, FileZip) VALUES ('%1', %2)")
               .arg(QLatin1String(k.Name), k.Sql));
  const auto reply =
      c->Sql(QStringLiteral("SYS"),
             QStringLiteral("SELECT FileName, FileZip FROM ~client_install_image ORDER BY FileName"));
  ASSERT_EQ(reply.Cursor.RecordCount, int(std::size(cases)));
  const auto rows = nx::DecodeRowsBody(
      c->Call(nx::msg::CursorFetch, nx::TCursorFetchRequest{reply.Cursor.CursorId, 0, 100}.Encode()), 2);
  ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
  for (int i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(rows[i][1], cases[i].Expected);
  }
}

TEST_F(ServerFixture, ChangingAnIntegerKeyKeepsTheCursorOnTheRow) {
  auto c = Connect();
  const nx::TCursorDescription clients = OpenTable(*c, QStringLiteral("###Client"));
  ASSERT_EQ(clients.RecordCount, 1);
  const auto moved =
      Post(*c, clients, nx::kPostUpdate, 0, {QStringLiteral("Client_No")}, {TValue::FromInt32(5)});
  EXPECT_EQ(moved.Values[0].Int, 5);
  EXPECT_EQ(moved.Values[1].Text, QStringLiteral("Meine Praxis"));
  const auto renamed = Post(*c, clients, nx::kPostUpdate, 0, {QStringLiteral("Client_Name")},
                            {TValue::FromText(QStringLiteral("B"))});
  EXPECT_EQ(renamed.Values[0].Int, 5);
  EXPECT_EQ(c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM \"###Client\" WHERE Client_No = 5"))
                .size(),
            1);
}

// A large value moved from a session table into a shared one (COPY_SESSION_BLOB, in pieces of the largest
// chunk) and read back in pieces (BlobRead of a cursor, BLOB_PIECE of a query), none of which starts or ends
// where the others do, is the value byte for byte.
TEST_F(ServerFixture, ALargeValueMovedAndReadInPiecesIsExactAcrossEveryPieceBoundary) {
  auto c = Connect();
  const qsizetype size = 2 * nx::kMaxBlobChunk + 12347;
  const QByteArray value = NonRepeating(size);
  c->Sql(
      QStringLiteral("SYS"),
      QStringLiteral("CREATE TABLE #stage (FileName TEXT, FileZip BLOB); INSERT INTO #stage VALUES ('A.DLL', "
                     "x'%1'); INSERT INTO ~client_install_image (FileName, FileZip) VALUES ('A.DLL', "
                     "ZEROBLOB(%2))")
          .arg(QString::fromLatin1(value.toHex()))
          .arg(size));
  const QList<nx::TRow> moved = c->Rows(
      QStringLiteral("SYS"), QStringLiteral("SELECT COPY_SESSION_BLOB('#stage', 'FileZip', S.rowid, "
                                            "'~client_install_image', 'FileZip', I.rowid) FROM #stage S, "
                                            "~client_install_image I WHERE I.FileName = S.FileName"));
  ASSERT_EQ(moved.size(), 1);
  const auto reply = c->Sql(QStringLiteral("SYS"),
                            QStringLiteral("SELECT FileZip FROM ~client_install_image WHERE FileName = "
                                           "'A.DLL'"));
  ASSERT_EQ(reply.Cursor.RecordCount, 1);
  for (const int piece : {65521, nx::kMaxBlobChunk - 3, nx::kMaxBlobChunk}) {
    SCOPED_TRACE(piece);
    QByteArray read, pieces;
    for (qsizetype at = 0; at < size; at += piece) {
      read += nx::DecodeBytesBody(
          c->Call(nx::msg::BlobRead, nx::TBlobReadRequest{reply.Cursor.CursorId, 0, 0, at, piece}.Encode()));
      const QList<nx::TRow> rows =
          c->Rows(QStringLiteral("SYS"),
                  QStringLiteral("SELECT BLOB_PIECE('~client_install_image', 'FileZip', rowid, %1, %2) FROM "
                                 "~client_install_image WHERE FileName = 'A.DLL'")
                      .arg(at)
                      .arg(piece));
      ASSERT_EQ(rows.size(), 1);
      pieces += rows[0][0].Bytes;
    }
    EXPECT_EQ(read.size(), size);
    EXPECT_TRUE(read == value) << "BlobRead";
    EXPECT_EQ(pieces.size(), size);
    EXPECT_TRUE(pieces == value) << "BLOB_PIECE";
  }
}
