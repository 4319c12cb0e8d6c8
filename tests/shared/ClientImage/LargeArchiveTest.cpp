#include <sqlite3.h>

#include <QFile>
#include <QRandomGenerator>
#include <memory>

#include <gtest/gtest.h>

#include "ClientImage/ClientImage.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "nx/nxDB.h"
#include "zip/ZipForge.h"

using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The server's database memory since the last call stays below half the archive's size.
constexpr sqlite3_int64 kBound = 6 << 20;
void ExpectPeakBelowBound(const char *step) {
  EXPECT_LT(sqlite3_memory_highwater(1), kBound) << step;
}

// The row's archive, read from the server piece by piece as it is unpacked, holds the file's content.
void ExpectUnpacks(TDataSet &rows, const QByteArray &content) {
  const QString target = MakeTempFolder(QStringLiteral("out"));
  const std::unique_ptr<TStream> archive =
      dynamic_cast<TBlobField &>(*rows.FieldByName(QStringLiteral("FileZip"))).CreateBlobStream();
  EXPECT_EQ(rows.FieldByName(QStringLiteral("FileSize"))->AsLargeInt(), archive->Size());
  TZipForge zip;
  zip.SetBaseDir(target);
  zip.OpenArchive(*archive, false);
  EXPECT_EQ(zip.ExtractFiles(QStringLiteral("*.*")), 1);
  zip.CloseArchive();
  EXPECT_TRUE(ReadFileBytes(target + QStringLiteral("/Large.dll")) == content);
}

}  // namespace

// A large archive moves through the server in pieces both ways, whatever its size: stored with a whole
// image (staged in the session, then moved into the table) or as the update dialog's row, and read back as
// it is unpacked, it never takes the server's database memory near its size.
TEST(LargeClientArchive, MovesThroughTheServerInPieces) {
  testsupport::TTestServer server;
  TnxSession &session = server.Login();
  const QString folder = MakeTempFolder(QStringLiteral("large"));
  const QByteArray content = testsupport::WriteLargeAndSmallClientFiles(folder);

  sqlite3_memory_highwater(1);
  ASSERT_EQ(StoreClientImage(session, ListClientImageSource(folder), [](const QString &) {}), 2);
  ExpectPeakBelowBound("storing the image");

  TnxQuery query;
  query.SetSession(&session);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("SELECT * FROM ") + kClientImageTable +
                QStringLiteral(" WHERE FileName = 'LARGE.DLL'")});
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  ExpectUnpacks(query, content);
  query.Close();
  ExpectPeakBelowBound("unpacking");

  // The update dialog's packing posts the row with the archive read from its temporary file.
  TnxTable table;
  table.SetSession(&session);
  table.SetAliasName(QStringLiteral("SYS"));
  table.SetTableName(kClientImageTable);
  table.Open();
  TZipForge zip;
  EXPECT_EQ(PackClientFile(folder, QStringLiteral("Large.dll"), table, zip), QStringLiteral("LARGE.DLL"));
  ExpectPeakBelowBound("packing a row");
  EXPECT_EQ(table.RecordCount(), 2);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("LARGE.DLL")));
  ExpectUnpacks(table, content);
  table.Close();
}
