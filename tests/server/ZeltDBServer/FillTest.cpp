// A batch whose values follow (TSqlExecuteRequest::FillColumn): its rows get their large fields' bytes
// piece by piece straight into the table, and appear with the last byte or not at all.
#include <QDir>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "TestClient.h"

using nx::TValue;

namespace {

// Two rows of the client file table with blobs of their final sizes, ending in the query of their names
// and fields: the batch the values of which follow.
const QString kFillBatch = QStringLiteral(
    "INSERT INTO ~client_install_image (FileName, FileSize, FileZip) VALUES ('A.DLL', 10, ZEROBLOB(10)), "
    "('B.DLL', %1, ZEROBLOB(%1));\n"
    "SELECT FileName, FileZip FROM ~client_install_image WHERE FileName IN ('A.DLL', 'B.DLL') ORDER BY "
    "FileName");
constexpr qsizetype kLargeBytes = 2 * nx::kMaxBlobChunk + 77;

QByteArray Bytes(qsizetype size, int seed) {
  QByteArray b(size, '\0');
  for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>((i * 131 + seed + i / 997) & 0xff);
  return b;
}

nx::TFrame StartFill(TTestClient &c, const QString &sql = kFillBatch.arg(kLargeBytes)) {
  nx::TSqlExecuteRequest request{QStringLiteral("SYS"), sql, false};
  request.FillColumn = QStringLiteral("FileZip");
  return c.Request(nx::msg::SqlExecute, request.Encode());
}

nx::TFrame Piece(TTestClient &c, int cursor, int row, int64_t offset, const QByteArray &data,
                 int column = 1) {
  nx::TBlobWriteRequest piece{cursor, column, offset, data};
  piece.Row = row;
  return c.Request(nx::msg::BlobWrite, piece.Encode());
}

QString RefusalText(const nx::TFrame &f) {
  return f.Header.ErrorCode == 0 ? QString() : nx::DecodeTextBody(f.Body);
}

int ImageRows(TTestClient &c) {
  return static_cast<int>(
      c.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT FileName FROM ~client_install_image")).size());
}

// The files the data folder holds besides the databases and their logs: a value is never staged in one.
QStringList LeftOverFiles(const QString &dataFolder) {
  QStringList files;
  for (const QString &name :
       QDir(dataFolder + QStringLiteral("/staging")).entryList(QDir::Files | QDir::Hidden))
    files << name;
  return files;
}

}  // namespace

TEST_F(ServerFixture, ValuesThatFollowABatchAppearWithTheirLastByte) {
  auto c = Connect();
  auto other = Connect();
  const nx::TFrame started = StartFill(*c);
  ASSERT_EQ(started.Header.ErrorCode, 0) << RefusalText(started).toStdString();
  const nx::TSqlExecuteReply reply = nx::TSqlExecuteReply::Decode(started.Body);
  ASSERT_TRUE(reply.HasResult);
  ASSERT_EQ(reply.Cursor.RecordCount, 2);
  EXPECT_EQ(reply.Cursor.Rows[1][1], TValue::FromBlobRef(kLargeBytes)) << "the size announced";

  const QByteArray small = Bytes(10, 1), large = Bytes(kLargeBytes, 2);
  const int cursor = reply.Cursor.CursorId;
  // The rows come with the last byte of the last value: before it, another session sees none of them.
  for (qsizetype at = 0; at < large.size(); at += nx::kMaxBlobChunk) {
    const nx::TFrame f = Piece(*c, cursor, 1, at, large.mid(at, nx::kMaxBlobChunk));
    ASSERT_EQ(f.Header.ErrorCode, 0) << RefusalText(f).toStdString();
    EXPECT_EQ(nx::DecodeInt64Body(f.Body), std::min<int64_t>(at + nx::kMaxBlobChunk, large.size()));
    EXPECT_EQ(ImageRows(*other), 0);
  }
  // Rows of the cursor are served meanwhile.
  const nx::TFrame fetched = c->Request(nx::msg::CursorFetch, nx::TCursorFetchRequest{cursor, 0, 2}.Encode());
  EXPECT_EQ(fetched.Header.ErrorCode, 0) << RefusalText(fetched).toStdString();
  const nx::TFrame last = Piece(*c, cursor, 0, 0, small);
  ASSERT_EQ(last.Header.ErrorCode, 0) << RefusalText(last).toStdString();

  const auto rows = other->Rows(QStringLiteral("SYS"),
                                QStringLiteral("SELECT FileName, FileZip FROM ~client_install_image WHERE "
                                               "LENGTH(FileZip) <= 10 ORDER BY FileName"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0][1], TValue::FromBytes(small));
  const auto same = other->Rows(
      QStringLiteral("SYS"),
      QStringLiteral(
          "SELECT COUNT(*) FROM ~client_install_image WHERE FileName = 'B.DLL' AND FileZip = X'%1'")
          .arg(QString::fromLatin1(large.toHex())));
  ASSERT_EQ(same.size(), 1);
  EXPECT_EQ(same[0][0].Int, 1) << "the large value as it was sent";
  EXPECT_EQ(LeftOverFiles(Server->Settings().DataFolder), QStringList());
  // The session goes on as any other.
  EXPECT_FALSE(c->Sql(QStringLiteral("SYS"), QStringLiteral("DELETE FROM ~client_install_image")).HasResult);
}

// A piece that does not continue the value where it stands, or any other request amid the values, is
// refused with its reason and undoes the batch; the next piece is refused too, and a new batch works.
TEST_F(ServerFixture, AWrongPieceUndoesTheBatchWhoseValuesFollow) {
  const QByteArray piece = Bytes(1000, 3);
  struct TCase {
    const char *name;
    std::function<nx::TFrame(TTestClient &, int cursor)> send;
    const char *reason;
  };
  const QList<TCase> cases = {
      {"a gap", [&](TTestClient &c, int cursor) { return Piece(c, cursor, 1, 5, piece); }, "at 5 of row 1"},
      {"a piece again",
       [&](TTestClient &c, int cursor) {
         EXPECT_EQ(Piece(c, cursor, 1, 0, piece).Header.ErrorCode, 0);
         return Piece(c, cursor, 1, 0, piece);
       },
       "at 0 of row 1, where 1000 bytes"},
      {"more than announced",
       [&](TTestClient &c, int cursor) { return Piece(c, cursor, 0, 0, Bytes(11, 4)); },
       "beyond the 10 bytes announced"},
      {"a row the cursor lacks", [&](TTestClient &c, int cursor) { return Piece(c, cursor, 2, 0, piece); },
       "row 2 of a cursor of 2 rows"},
      {"another column", [&](TTestClient &c, int cursor) { return Piece(c, cursor, 1, 0, piece, 0); },
       "column 0"},
      {"another cursor", [&](TTestClient &c, int cursor) { return Piece(c, cursor + 1, 1, 0, piece); },
       "awaited"},
      {"another request",
       [&](TTestClient &c, int) {
         return c.Request(
             nx::msg::SqlExecute,
             nx::TSqlExecuteRequest{QStringLiteral("SYS"), QStringLiteral("SELECT 1"), false}.Encode());
       },
       "not all written"},
      {"a piece to stage",
       [&](TTestClient &c, int cursor) {
         return c.Request(nx::msg::BlobWrite, nx::TBlobWriteRequest{cursor, 1, 0, piece}.Encode());
       },
       "not all written"},
  };
  auto c = Connect();
  auto other = Connect();
  for (const TCase &k : cases) {
    SCOPED_TRACE(k.name);
    const nx::TFrame started = StartFill(*c);
    ASSERT_EQ(started.Header.ErrorCode, 0) << RefusalText(started).toStdString();
    const int cursor = nx::TSqlExecuteReply::Decode(started.Body).Cursor.CursorId;
    const nx::TFrame refused = k.send(*c, cursor);
    EXPECT_EQ(refused.Header.ErrorCode, nx::err::InvalidParameter);
    EXPECT_TRUE(RefusalText(refused).contains(QLatin1String(k.reason))) << RefusalText(refused).toStdString();
    const nx::TFrame next = Piece(*c, cursor, 0, 0, Bytes(10, 1));
    EXPECT_EQ(next.Header.ErrorCode, nx::err::InvalidParameter);
    EXPECT_EQ(ImageRows(*other), 0);
    // The write lock went with the batch.
    EXPECT_FALSE(
        other->Sql(QStringLiteral("SYS"), QStringLiteral("INSERT INTO ServerHistory (Line) VALUES ('x')"))
            .HasResult);
  }
  // Batches that cannot have values follow are refused before anything is held.
  ExpectRefused(
      *c,
      {{"no query at the end", nx::msg::SqlExecute,
        [] {
          nx::TSqlExecuteRequest r{QStringLiteral("SYS"), QStringLiteral("DELETE FROM ServerHistory"), false};
          r.FillColumn = QStringLiteral("FileZip");
          return r.Encode();
        }(),
        nx::err::InvalidParameter},
       {"a column the query lacks", nx::msg::SqlExecute,
        [] {
          nx::TSqlExecuteRequest r{QStringLiteral("SYS"),
                                   QStringLiteral("SELECT FileName FROM ~client_install_image"), false};
          r.FillColumn = QStringLiteral("FileZip");
          return r.Encode();
        }(),
        nx::err::InvalidParameter}});
  // Rows without bytes to wait for are stored at once.
  const nx::TFrame empty =
      StartFill(*c, QStringLiteral("INSERT INTO ~client_install_image (FileName) VALUES ('E.DLL');\n"
                                   "SELECT FileName, FileZip FROM ~client_install_image"));
  ASSERT_EQ(empty.Header.ErrorCode, 0) << RefusalText(empty).toStdString();
  EXPECT_EQ(ImageRows(*other), 1);
  EXPECT_EQ(LeftOverFiles(Server->Settings().DataFolder), QStringList());
}

// A session that stops sending the values it announced loses its batch and the write lock after half the
// busy time-out, so another session's write waiting for the lock goes through; one whose connection ends
// loses them at once. Neither leaves a row or a file.
class QuietFillServer : public ServerFixture {
 protected:
  void Configure(TServerSettings &settings) override { settings.BusyTimeoutMs = 4000; }
};

TEST_F(QuietFillServer, ASessionThatStopsAmidItsValuesLetsOthersWrite) {
  auto writer = Connect();
  const QString write = QStringLiteral("INSERT INTO ServerHistory (Line) VALUES ('waited')");
  {
    auto quiet = Connect();
    const nx::TFrame started = StartFill(*quiet);
    ASSERT_EQ(started.Header.ErrorCode, 0) << RefusalText(started).toStdString();
    const int cursor = nx::TSqlExecuteReply::Decode(started.Body).Cursor.CursorId;
    ASSERT_EQ(Piece(*quiet, cursor, 1, 0, Bytes(1000, 5)).Header.ErrorCode, 0);
    // Waits for the lock, which the quiet session gives up within 2 s.
    QElapsedTimer waited;
    waited.start();
    const nx::TFrame f = writer->Request(
        nx::msg::SqlExecute, nx::TSqlExecuteRequest{QStringLiteral("SYS"), write, false}.Encode());
    EXPECT_EQ(f.Header.ErrorCode, 0) << RefusalText(f).toStdString();
    EXPECT_GE(waited.elapsed(), 1000) << "the lock was held while the values were awaited";
    const nx::TFrame late = Piece(*quiet, cursor, 1, 1000, Bytes(1000, 6));
    EXPECT_EQ(late.Header.ErrorCode, nx::err::InvalidParameter);
    EXPECT_TRUE(RefusalText(late).contains(QLatin1String("did not all come in time")))
        << RefusalText(late).toStdString();
  }
  {
    TTestClient gone;
    ASSERT_TRUE(gone.ConnectTcp(Server->TcpPort()));
    ASSERT_EQ(gone.Login(), 0);
    ASSERT_EQ(StartFill(gone).Header.ErrorCode, 0);
  }
  const nx::TFrame f = writer->Request(nx::msg::SqlExecute,
                                       nx::TSqlExecuteRequest{QStringLiteral("SYS"), write, false}.Encode());
  EXPECT_EQ(f.Header.ErrorCode, 0) << RefusalText(f).toStdString();
  EXPECT_EQ(ImageRows(*writer), 0);
  EXPECT_EQ(writer
                ->Rows(QStringLiteral("SYS"),
                       QStringLiteral("SELECT Line FROM ServerHistory WHERE Line = 'waited'"))
                .size(),
            2);
  EXPECT_EQ(LeftOverFiles(Server->Settings().DataFolder), QStringList());
}

// Pieces that trickle in, each within the wait for the next one, still end with the batch's time: the
// values have as long as a statement has.
class ShortStatementServer : public ServerFixture {
 protected:
  void Configure(TServerSettings &settings) override { settings.StatementTimeoutSeconds = 1; }
};

TEST_F(ShortStatementServer, ValuesThatTrickleInEndWithTheStatementTimeOut) {
  auto c = Connect();
  const nx::TFrame started = StartFill(*c);
  ASSERT_EQ(started.Header.ErrorCode, 0) << RefusalText(started).toStdString();
  const int cursor = nx::TSqlExecuteReply::Decode(started.Body).Cursor.CursorId;
  ASSERT_EQ(Piece(*c, cursor, 1, 0, Bytes(1000, 7)).Header.ErrorCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const nx::TFrame late = Piece(*c, cursor, 1, 1000, Bytes(1000, 8));
  EXPECT_EQ(late.Header.ErrorCode, nx::err::InvalidParameter);
  EXPECT_TRUE(RefusalText(late).contains(QLatin1String("time-out of 1 s")))
      << RefusalText(late).toStdString();
  EXPECT_EQ(ImageRows(*c), 0);
}
