// The client file rules and the comparison of the install folder with the server's client file table,
// against a real ZeltDBServer on loopback.
#include "ZeltClientSetup/ClientFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "nx/nxDB.h"
#include "zip/ZipForge.h"

using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// 2020-06-01 12:00:00 UTC: a fixed time stamp for files whose FileDate the tests predict.
const QDateTime kStamp = QDateTime::fromSecsSinceEpoch(1591012800, Qt::UTC);

void SetModified(const QString &path, const QDateTime &time) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
  ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

void MakeFile(const QString &path, const QByteArray &content, const QDateTime &time = kStamp) {
  WriteFileBytes(path, content);
  SetModified(path, time);
}

// The FileDate rule computed independently: seconds since 1601 in 2048/3600 units, less the offset, / 60.
int32_t ExpectedFileDate(const QDateTime &time) {
  const int64_t secondsSince1601 = time.toSecsSinceEpoch() + 11644473600LL;
  return static_cast<int32_t>((secondsSince1601 * 2048 / 3600 - 7000000000LL) / 60);
}

}  // namespace

TEST(ClientFileNames, RulesTable) {
  const struct {
    const char *name, *noTilde;
    bool fix;
    const char *noFix;
    bool branding;
  } cases[] = {
      {"X.~exe", "X.exe", false, "X.~exe", false},
      {"X.exe", "X.exe", false, "X.exe", false},
      {"a.b.~dll", "a.b.dll", false, "a.b.~dll", false},
      {"X.~", "X.", false, "X.~", false},
      {"~X.exe", "~X.exe", false, "~X.exe", false},
      {"noext", "noext", false, "noext", false},
      {"X.dll.FIX", "X.dll.FIX", true, "X.dll", false},
      {"x.dll.fix", "x.dll.fix", true, "x.dll", false},
      {"X.FIXED", "X.FIXED", false, "X.FIXED", false},
      {"ZELTBRANDING.DLL", "ZELTBRANDING.DLL", false, "ZELTBRANDING.DLL", true},
      {"ZeltBranding.dll.FIX", "ZeltBranding.dll.FIX", true, "ZeltBranding.dll", false},
  };
  for (const auto &c : cases) {
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(RemoveTildeFromExt(name), QString::fromLatin1(c.noTilde)) << c.name;
    EXPECT_EQ(IsFixFile(name), c.fix) << c.name;
    EXPECT_EQ(RemoveFixExt(name), QString::fromLatin1(c.noFix)) << c.name;
    EXPECT_EQ(IsBrandingDll(name), c.branding) << c.name;
  }
}

TEST(ClientFileNames, FileDateFollowsTheTimeStampRuleAndTheBrandingChecksum) {
  const QString folder = MakeTempFolder();
  MakeFile(folder + QStringLiteral("/a.dll"), "a");
  MakeFile(folder + QStringLiteral("/b.dll"), "b", kStamp.addSecs(3600));
  EXPECT_EQ(GetFileDateStamp(folder + QStringLiteral("/a.dll")), ExpectedFileDate(kStamp));
  // An hour later is 34 or 35 units later: the comparison's tolerance for a shifted clock.
  const int32_t hour = GetFileDateStamp(folder + QStringLiteral("/b.dll")) -
                       GetFileDateStamp(folder + QStringLiteral("/a.dll"));
  EXPECT_TRUE(hour == 34 || hour == 35) << hour;
  EXPECT_EQ(GetFileDateStamp(folder + QStringLiteral("/missing.dll")), -148);

  // The branding library is told by its content, not its time.
  MakeFile(folder + QStringLiteral("/ZeltBranding.dll"), "brand one");
  const int32_t one = GetFileDateStamp(folder + QStringLiteral("/ZeltBranding.dll"));
  MakeFile(folder + QStringLiteral("/ZeltBranding.dll"), "brand two", kStamp);
  const int32_t two = GetFileDateStamp(folder + QStringLiteral("/ZeltBranding.dll"));
  EXPECT_LE(one, 0);
  EXPECT_GT(one, -6543210);
  EXPECT_NE(one, two);
  SetModified(folder + QStringLiteral("/ZeltBranding.dll"), kStamp.addDays(400));
  EXPECT_EQ(GetFileDateStamp(folder + QStringLiteral("/ZeltBranding.dll")), two);
}

class ClientFileComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    session = &server.Login();
    BindClientImage(*session, table, query, source, install);
  }

  // Packs the given files of the source folder into the server's table.
  void Pack(const QStringList &plainNames) {
    table.Open();
    TZipForge zip;
    for (const QString &name : plainNames) PackClientFile(source, name, table, zip);
    table.Close();
  }

  // The table's current row has the FileDate, a FileSize that is its archive's, and an archive that
  // unpacks into the target folder as exactly the one file with the content.
  void ExpectRowUnpacksTo(const QString &target, int32_t fileDate, const QString &fileName,
                          const QByteArray &content) {
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(), fileDate);
    TMemoryStream archive;
    dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileSize"))->AsInteger(), archive.Size());
    TZipForge zip;
    zip.SetBaseDir(target);
    zip.OpenArchive(archive, false);
    EXPECT_EQ(zip.ExtractFiles(QStringLiteral("*.*")), 1);
    zip.CloseArchive();
    EXPECT_EQ(ReadFileBytes(target + QLatin1Char('/') + fileName), content);
  }

  void ShiftServerDate(const QString &fileName, int delta) {
    query.SetAliasName(QStringLiteral("SYS"));
    query.SetSQL(
        {QStringLiteral("UPDATE \"~client_install_image\" SET FileDate = FileDate + %1 WHERE FileName = '%2'")
             .arg(delta)
             .arg(fileName)});
    query.ExecSQL();
  }

  QStringList Selected() {
    QString names;
    if (!OpenClientFilesQuery(files, install, query, &names)) {
      EXPECT_FALSE(query.Active());
      return {};
    }
    EXPECT_TRUE(query.Active());
    QStringList list = names.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(list.size(), query.RecordCount());
    list.sort();
    return list;
  }

  testsupport::TTestServer server;
  TnxSession *session = nullptr;
  TnxTable table;
  TnxQuery query;
  TClientUpdateFiles files;
  QString source, install;
};

TEST_F(ClientFileComparison, PackedRowsCarryThePlainNameTheDateAndTheArchive) {
  MakeFile(source + QStringLiteral("/Zelt3.~exe"), "#!/bin/sh\necho zelt\n");
  MakeFile(source + QStringLiteral("/Core.dll"), "plain core");
  MakeFile(source + QStringLiteral("/Core.dll.FIX"), "fixed core", kStamp.addDays(1));
  Pack({QStringLiteral("Zelt3.exe"), QStringLiteral("Core.dll")});

  table.Open();
  ASSERT_EQ(table.RecordCount(), 2);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("CORE.DLL")));
  EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(), ExpectedFileDate(kStamp.addDays(1)));
  auto *zipField = dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")));
  ASSERT_NE(zipField, nullptr);
  EXPECT_EQ(table.FieldByName(QStringLiteral("FileSize"))->AsInteger(), zipField->BlobSize());

  // The archive holds the ".FIX" content under the plain name.
  TMemoryStream archive;
  zipField->SaveToStream(archive);
  TZipForge zip;
  zip.SetBaseDir(install);
  zip.OpenArchive(archive, false);
  EXPECT_EQ(zip.ExtractFiles(QStringLiteral("*.*")), 1);
  zip.CloseArchive();
  EXPECT_EQ(ReadFileBytes(install + QStringLiteral("Core.dll")), QByteArray("fixed core"));

  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("ZELT3.EXE")));
  // Packing again replaces the row rather than failing on the key.
  table.Close();
  Pack({QStringLiteral("Zelt3.exe")});
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
}

// Packing many files with the table's names read once: a known row is replaced, an unknown name appended
// without asking the server, and a name the caller wrongly thinks new meets the table's key, which keeps
// its row.
TEST_F(ClientFileComparison, PackingWithTheTableNamesReadOnce) {
  MakeFile(source + QStringLiteral("/Core.dll"), "core 1");
  MakeFile(source + QStringLiteral("/Zelt3.exe"), "zelt 1");
  Pack({QStringLiteral("Core.dll"), QStringLiteral("Zelt3.exe")});
  QSet<QString> names = ClientImageNames(query);
  EXPECT_EQ(names, QSet<QString>({QStringLiteral("core.dll"), QStringLiteral("zelt3.exe")}));

  MakeFile(source + QStringLiteral("/Core.dll"), "core 2", kStamp.addDays(1));
  MakeFile(source + QStringLiteral("/New.dll"), "new");
  const TClientFolderNames folder(source);
  TZipForge zip;
  table.Open();
  EXPECT_EQ(PackClientFile(folder, QStringLiteral("core.DLL"), table, zip, &names),
            QStringLiteral("CORE.DLL"));
  EXPECT_EQ(PackClientFile(folder, QStringLiteral("New.dll"), table, zip, &names), QStringLiteral("NEW.DLL"));
  EXPECT_TRUE(names.contains(QStringLiteral("new.dll")));
  EXPECT_EQ(table.RecordCount(), 3);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("CORE.DLL")));
  EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(), ExpectedFileDate(kStamp.addDays(1)));

  names.remove(QStringLiteral("zelt3.exe"));
  MakeFile(source + QStringLiteral("/Zelt3.exe"), "zelt 2", kStamp.addDays(2));
  EXPECT_ANY_THROW(PackClientFile(folder, QStringLiteral("Zelt3.exe"), table, zip, &names));
  EXPECT_EQ(table.State(), dsBrowse);
  table.Close();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("ZELT3.EXE")));
  EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(), ExpectedFileDate(kStamp));
  table.Close();
}

// Packing many files with their archives made ahead on worker threads: the rows are stored and reported in
// the order asked for, whatever order the workers finish in, and each row holds its own file. The first run
// appends to an empty table, the second replaces every row with the files' new content.
TEST_F(ClientFileComparison, PackingAheadStoresTheRowsInTheOrderAsked) {
  const QString folder = MakeTempFolder(QStringLiteral("ahead"));
  QStringList plainNames, rows;
  QStringList onDisk;  // the form each file has in the folder
  for (int i = 0; i < 48; ++i) {
    const QString stem = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
    const bool executable = i % 5 == 0;
    plainNames << stem + (executable ? QStringLiteral(".exe") : QStringLiteral(".dll"));
    onDisk << (executable   ? stem + QStringLiteral(".~exe")
               : i % 7 == 0 ? stem + QStringLiteral(".dll.FIX")
                            : plainNames.last());
    rows << plainNames.last().toUpper();
  }
  // Not the folder's order: the rows follow the list, not the names.
  std::reverse(plainNames.begin(), plainNames.end());
  std::reverse(onDisk.begin(), onDisk.end());
  std::reverse(rows.begin(), rows.end());

  const struct {
    const char *label;
    int workers;
    bool knownNames;
  } runs[] = {{"one worker, appending", 1, true},
              {"three workers, replacing", 3, false},
              {"on the calling thread, replacing", 0, false}};
  for (const auto &run : runs) {
    SCOPED_TRACE(run.label);
    // Large files take a worker far longer than small ones, so later files are ready before earlier ones.
    QHash<QString, QByteArray> content;  // by row
    QRandomGenerator random(20261214u + uint(run.workers));
    for (int i = 0; i < plainNames.size(); ++i) {
      QByteArray bytes = QByteArray(run.label) + ' ' + onDisk[i].toUtf8();
      if (i % 4 == 0) {
        QList<quint32> noise(25000);
        random.fillRange(noise.data(), noise.size());
        bytes.append(reinterpret_cast<const char *>(noise.constData()),
                     noise.size() * qsizetype(sizeof(quint32)));
      }
      MakeFile(folder + QLatin1Char('/') + onDisk[i], bytes, kStamp.addDays(i));
      content[rows[i]] = bytes;
    }
    QSet<QString> names = ClientImageNames(query);
    QStringList reported;
    table.Open();
    PackClientFiles(
        TClientFolderNames(folder), plainNames, table, run.knownNames ? &names : nullptr,
        [&](const QString &row) { reported << row; }, run.workers);
    EXPECT_EQ(reported, rows);
    EXPECT_EQ(table.RecordCount(), rows.size());

    const QString target = MakeTempFolder(QStringLiteral("ahead-out"));
    for (int i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].toStdString());
      ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), rows[i]));
      ExpectRowUnpacksTo(target, ExpectedFileDate(kStamp.addDays(i)), plainNames[i], content[rows[i]]);
    }
    table.Close();
  }
}

// A file that cannot be packed, or a row the table refuses, stops packing ahead there: the rows before it
// stay, none after it is stored though the workers may have made their archives, and the error is the one
// packing that file alone gives.
TEST_F(ClientFileComparison, PackingAheadStopsAtTheFirstFailure) {
  const struct {
    const char *label;
    int at;        // the file that fails
    bool refused;  // it lies there, but its row is wrongly thought new and meets the table's key
  } cases[] = {
      {"the first file vanished after the listing", 0, false},
      {"a file in the middle vanished after the listing", 6, false},
      {"the last file vanished after the listing", 11, false},
      {"the table refuses a row", 6, true},
  };
  for (const int workers : {3, 0})
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label + std::string(workers ? ", on workers" : ", on the calling thread"));
      query.SetAliasName(QStringLiteral("SYS"));
      query.SetSQL({QStringLiteral("DELETE FROM \"~client_install_image\"")});
      query.ExecSQL();
      const QString folder = MakeTempFolder(QStringLiteral("stop"));
      QStringList plainNames;
      for (int i = 0; i < 12; ++i) {
        plainNames << QStringLiteral("F%1.dll").arg(i, 2, 10, QLatin1Char('0'));
        MakeFile(folder + QLatin1Char('/') + plainNames.last(), QByteArray(20000, char('a' + i)));
      }
      const TClientFolderNames listing(folder);
      const QString failing = plainNames[c.at];
      if (c.refused) {
        table.Open();
        TZipForge zip;
        PackClientFile(listing, failing, table, zip);
        table.Close();
      } else {
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + failing));
      }

      QSet<QString> names;  // the table's names as read before the stored row was there
      QStringList reported;
      QString error, errorClass;
      table.Open();
      try {
        PackClientFiles(
            listing, plainNames, table, &names, [&](const QString &row) { reported << row; }, workers);
        ADD_FAILURE() << "the run did not stop";
      } catch (const Exception &e) {
        error = e.Message();
        errorClass = e.ClassName();
      }
      EXPECT_EQ(table.State(), dsBrowse);
      QStringList before;
      for (int i = 0; i < c.at; ++i) before << plainNames[i].toUpper();
      EXPECT_EQ(reported, before);
      QStringList expected = before;
      if (c.refused) expected << failing.toUpper();
      QStringList stored;
      for (table.First(); !table.Eof(); table.Next())
        stored << table.FieldByName(QStringLiteral("FileName"))->AsString();
      stored.sort();
      EXPECT_EQ(stored, expected);

      TZipForge zip;
      names.clear();
      try {
        PackClientFile(listing, failing, table, zip, &names);
        ADD_FAILURE() << "packing the file alone did not fail";
      } catch (const Exception &e) {
        EXPECT_EQ(error, e.Message());
        EXPECT_EQ(errorClass, e.ClassName());
      }
      table.Close();
    }
}

TEST_F(ClientFileComparison, SourceFilesAreFoundWithoutCase) {
  const struct {
    const char *label;
    QStringList files;  // each holds its own name
    const char *asked;
    const char *entry;   // nullptr: the name is refused
    const char *packed;  // the file whose content is in the archive
  } cases[] = {
      {"a lower-case .fix wins", {"Core.dll", "core.dll.fix"}, "CORE.DLL", "core.dll", "core.dll.fix"},
      {"an upper-case ~ form", {"ZELT3.~EXE"}, "Zelt3.exe", "ZELT3.EXE", "ZELT3.~EXE"},
      {"the exact spelling wins", {"A.dll", "a.DLL"}, "A.dll", "A.dll", "A.dll"},
      {"two other spellings are ambiguous", {"A.dll", "a.DLL"}, "a.dll", nullptr, nullptr},
      {"nothing outside the folder", {"x.dll"}, "../x.dll", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = MakeTempFolder(QStringLiteral("case"));
    for (const QString &file : c.files) MakeFile(folder + QLatin1Char('/') + file, file.toUtf8());
    MakeFile(MakeTempFolder(QStringLiteral("case")) + QStringLiteral("/x.dll"), "outside");
    table.Open();
    TZipForge zip;
    if (!c.entry) {
      EXPECT_THROW(PackClientFile(folder, QString::fromLatin1(c.asked), table, zip), EFOpenError);
      EXPECT_EQ(table.RecordCount(), 0);
      table.Close();
      continue;
    }
    const QString row = PackClientFile(folder, QString::fromLatin1(c.asked), table, zip);
    EXPECT_EQ(row, QString::fromLatin1(c.entry).toUpper());
    ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), row));
    TMemoryStream archive;
    dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
    table.Delete();
    table.Close();
    const QString target = MakeTempFolder(QStringLiteral("case"));
    zip.SetBaseDir(target);
    zip.OpenArchive(archive, false);
    EXPECT_EQ(zip.ExtractFiles(QStringLiteral("*.*")), 1);
    zip.CloseArchive();
    const QStringList unpacked = QDir(target).entryList(QDir::Files);
    ASSERT_EQ(unpacked.size(), 1);
    EXPECT_EQ(unpacked[0], QString::fromLatin1(c.entry));
    EXPECT_EQ(ReadFileBytes(target + QLatin1Char('/') + unpacked[0]), QByteArray(c.packed));
  }
}

TEST_F(ClientFileComparison, EmptyFolderSelectsEveryRowAndEmptyTableSelectsNone) {
  EXPECT_TRUE(Selected().isEmpty());  // nothing on the server yet
  MakeFile(source + QStringLiteral("/a.dll"), "a");
  MakeFile(source + QStringLiteral("/b.exe"), "b");
  Pack({QStringLiteral("a.dll"), QStringLiteral("b.exe")});
  EXPECT_EQ(Selected(), (QStringList{QStringLiteral("A.DLL"), QStringLiteral("B.EXE")}));
}

// Counts the requests of one connection on their way out; every frame passes unchanged.
class TRequestCounter : public TnxFrameWrapper {
 public:
  bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override {
    (void)direct;
    inner.append(outer);
    return true;
  }
  nx::TFrame Wrap(const nx::TFrame &inner) override {
    if (inner.Header.Kind == nx::TMessageKind::Request) ++Requests;
    return inner;
  }
  std::atomic<int> Requests{0};
};

// The table is made anew by a request of its own, which the server runs while the folder is read; the rows
// and the comparison then go together in one more: two requests from an empty folder to one of some thousand
// files.
TEST_F(ClientFileComparison, AComparisonTakesTwoRequests) {
  auto counter = std::make_shared<TRequestCounter>();
  session->Transport()->InstallFrameWrapper(session->SessionId(), counter);
  int made = 0;
  for (const int count : {0, 3, 1500}) {
    for (; made < count; ++made) MakeFile(install + QStringLiteral("f%1.dll").arg(made), "x");
    counter->Requests = 0;
    EXPECT_TRUE(Selected().isEmpty()) << count;  // nothing on the server
    EXPECT_EQ(counter->Requests.load(), 2) << count << " files";
    query.SetAliasName(QStringLiteral("SYS"));
    query.SetSQL({QStringLiteral("SELECT COUNT(*) AS N FROM ##recent_client_files")});
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), count);
    query.Close();
  }
}

// An image of small files goes in one request per batch of rows: the stage table is made with the first
// batch and the rows take their places with the last. The rows are all there afterwards. A small image's
// batches are small (ClientImageRequestBytes).
TEST_F(ClientFileComparison, AnImageOfSmallFilesTakesOneRequestPerBatchOfRows) {
  auto counter = std::make_shared<TRequestCounter>();
  session->Transport()->InstallFrameWrapper(session->SessionId(), counter);
  QRandomGenerator random(20261216u);
  const struct {
    const char *label;
    int files;
    bool incompressible;  // 4 KiB of random bytes each, else a few bytes of text
    int requests;
  } cases[] = {
      {"an empty folder", 0, false, 1},
      {"three small files", 3, false, 1},
      // 90 archives of 4 KiB, 360 KiB, go in batches of 64 KiB: fifteen archives each.
      {"ninety files that do not compress", 90, true, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = MakeTempFolder(QStringLiteral("batches"));
    for (int i = 0; i < c.files; ++i) {
      QList<quint32> noise(1024);
      random.fillRange(noise.data(), noise.size());
      MakeFile(folder + QStringLiteral("/B%1.dll").arg(i),
               c.incompressible ? QByteArray(reinterpret_cast<const char *>(noise.constData()), 4096)
                                : QByteArray("client file"));
    }
    counter->Requests = 0;
    EXPECT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), c.files);
    EXPECT_EQ(counter->Requests.load(), c.requests);
    query.SetAliasName(QStringLiteral("SYS"));
    query.SetSQL({QStringLiteral("SELECT COUNT(*) AS N FROM ") + kClientImageTable +
                  QStringLiteral(" WHERE FileName LIKE 'B%'")});
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), c.files);
    query.Close();
  }
}

// The rows of an image are staged in requests of a quarter MiB of archives; a small image's, of a few MiB
// at most, in about sixteen requests, of no less than 64 KiB each.
TEST(ClientImagePacking, TheRequestsFollowTheImagesBytes) {
  constexpr int64_t KiB = 1024, MiB = 1024 * KiB;
  const struct {
    int64_t bytes;
    qsizetype request;
  } cases[] = {{0, 64 * KiB},        {360 * KiB, 64 * KiB}, {1 * MiB, 64 * KiB},    {2 * MiB, 128 * KiB},
               {3 * MiB, 192 * KiB}, {4 * MiB, 256 * KiB},  {1024 * MiB, 256 * KiB}};
  for (const auto &c : cases) EXPECT_EQ(ClientImageRequestBytes(c.bytes), c.request) << c.bytes << " bytes";
}

// The threads that pack an image are worth their start only where there is much to pack: by the bytes of
// the image, one per 4 MiB, one processor left for the sending thread, and at most four.
TEST(ClientImagePacking, TheWorkersFollowTheImagesBytesAndTheProcessors) {
  constexpr int64_t MiB = 1024 * 1024;
  const struct {
    int64_t bytes;
    int processors;
    int workers;
  } cases[] = {{0, 8, 0},          {MiB, 8, 0},        {4 * MiB - 1, 8, 0}, {4 * MiB, 8, 1},
               {11 * MiB, 8, 2},   {20 * MiB, 8, 4},   {1024 * MiB, 8, 4},  {1024 * MiB, 3, 2},
               {1024 * MiB, 2, 1}, {1024 * MiB, 1, 1}, {1024 * MiB, 0, 1},  {12 * MiB, 64, 3}};
  for (const auto &c : cases)
    EXPECT_EQ(ClientImageWorkers(c.bytes, c.processors), c.workers)
        << c.bytes << " bytes on " << c.processors << " processors";
}

namespace {

int ThreadsOfThisProcess() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

// The listing adds up the bytes of the files it lists (not those of a sub-folder's files). With no workers
// asked, the image is packed on the calling thread: no thread is started for it. With workers, they run
// while the rows are staged.
TEST_F(ClientFileComparison, AnImageWithoutWorkersIsPackedOnTheCallingThread) {
  const QString folder = MakeTempFolder(QStringLiteral("inline"));
  int64_t bytes = 0;
  for (int i = 0; i < 21; ++i) {
    QByteArray content(100 * i + 1, char('a' + i));
    if (i == 20) {
      // 8 MiB of random digits of 4 bits: deflating them takes a worker a while.
      QList<quint32> digits(2 * 1024 * 1024);
      QRandomGenerator(20261216u).fillRange(digits.data(), digits.size());
      for (quint32 &word : digits) word &= 0x0F0F0F0Fu;
      content.append(reinterpret_cast<const char *>(digits.constData()), digits.size() * 4);
    }
    MakeFile(folder + QStringLiteral("/T%1.dll").arg(i, 2, 10, QLatin1Char('0')), content);
    bytes += content.size();
  }
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Sub")));
  MakeFile(folder + QStringLiteral("/Sub/Other.dll"), QByteArray(5000, 'x'));
  const TClientImageSource listed = ListClientImageSource(folder);
  EXPECT_EQ(listed.Bytes, bytes);

  const struct {
    const char *label;
    int workers;
    bool threadsStarted;
  } cases[] = {{"no workers", 0, false}, {"two workers", 2, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const int before = ThreadsOfThisProcess();
    // The threads are counted all along on a thread of their own (which counts itself too), not only when a
    // row is handed on: a worker may have made its last archive and ended before the calling thread, slowed
    // by a busy machine, hands on the first row.
    std::atomic<bool> counting{true};
    std::atomic<int> most{0};
    std::thread counter([&] {
      while (counting.load()) {
        most.store(std::max(most.load(), ThreadsOfThisProcess() - 1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    QStringList packed;
    EXPECT_EQ(StoreClientImage(
                  *session, listed, [&](const QString &row) { packed << row; }, c.workers),
              21);
    counting.store(false);
    counter.join();
    EXPECT_EQ(packed.size(), 21);
    EXPECT_EQ(most.load() > before, c.threadsStarted)
        << before << " threads before, at most " << most.load() << " during";
  }
  table.Open();
  EXPECT_EQ(table.RecordCount(), 21);
  table.Close();
}

TEST_F(ClientFileComparison, DistanceToleranceTable) {
  const struct {
    int delta;
    bool selected;
  } cases[] = {{0, false},  {1, false},  {-1, false},  {2, true},  {-2, true}, {33, false},
               {34, false}, {35, false}, {-34, false}, {36, true}, {32, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.delta);
    const QString name = QStringLiteral("d%1.dll").arg(c.delta < 0 ? QStringLiteral("m%1").arg(-c.delta)
                                                                   : QString::number(c.delta));
    MakeFile(source + QLatin1Char('/') + name, "x");
    MakeFile(install + name, "x");
    Pack({name});
    ShiftServerDate(name.toUpper(), c.delta);
  }
  QStringList expected;
  for (const auto &c : cases)
    if (c.selected)
      expected << QStringLiteral("D%1.DLL").arg(c.delta < 0 ? QStringLiteral("M%1").arg(-c.delta)
                                                            : QString::number(c.delta));
  expected.sort();
  EXPECT_EQ(Selected(), expected);
}

TEST_F(ClientFileComparison, LocalNamesFollowTheFixTildeCaseAndSkipRules) {
  for (const char *name : {"X.dll", "Readme.txt", "Tool.exe", "Thumbs.db"})
    MakeFile(source + QLatin1Char('/') + QLatin1String(name), "s");
  Pack({QStringLiteral("X.dll"), QStringLiteral("Readme.txt"), QStringLiteral("Tool.exe"),
        QStringLiteral("Thumbs.db")});

  // X.dll lies there with an old time, but its ".FIX" form with the server's time stands for it.
  MakeFile(install + QStringLiteral("X.dll"), "old", kStamp.addDays(-30));
  MakeFile(install + QStringLiteral("X.dll.FIX"), "s");
  MakeFile(install + QStringLiteral("Readme.txt"), "s");
  MakeFile(install + QStringLiteral("Tool.~exe"), "s");
  MakeFile(install + QStringLiteral("Thumbs.db"), "s");  // on the skip list: always new to the server
  // A ".fix" in other letters stands for its file as well: one row, not two of the same name.
  MakeFile(install + QStringLiteral("Y.dll"), "old", kStamp.addDays(-30));
  MakeFile(install + QStringLiteral("y.dll.fix"), "s");
  // Names are data to the server, whatever characters they hold.
  MakeFile(install + QStringLiteral("It's;--a \"b\".dll"), "s");
  EXPECT_EQ(Selected(), QStringList{QStringLiteral("THUMBS.DB")});

  // The local table holds the names as the comparison saw them.
  query.Close();
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("SELECT FileName FROM ##recent_client_files ORDER BY FileName")});
  query.Open();
  QStringList local;
  for (query.First(); !query.Eof(); query.Next())
    local << query.FieldByName(QStringLiteral("FileName"))->AsString();
  query.Close();
  EXPECT_EQ(local,
            (QStringList{QStringLiteral("IT'S;--A \"B\".DLL"), QStringLiteral("README.TXT"),
                         QStringLiteral("TOOL.EXE"), QStringLiteral("X.DLL"), QStringLiteral("Y.DLL")}));
  EXPECT_EQ(files.TargetFolder, install);
}

// The local rows take each file's date from the folder's listing: a plain file's from its own time, a link's
// from the file it points to (not the link's own time), the branding library's from its content.
TEST_F(ClientFileComparison, LocalDatesAreThoseOfTheFilesAsTheyAreRead) {
  MakeFile(install + QStringLiteral("Plain.dll"), "p", kStamp.addDays(-3));
  const QString elsewhere = MakeTempFolder();
  MakeFile(elsewhere + QStringLiteral("/target.dll"), "t", kStamp.addDays(-30));
  ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/target.dll"), install + QStringLiteral("Linked.dll")));
  MakeFile(install + QStringLiteral("ZeltBranding.dll"), "brand", kStamp);
  const int32_t branding = GetFileDateStamp(install + QStringLiteral("ZeltBranding.dll"));
  ASSERT_LT(branding, 0);
  Selected();

  query.Close();
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("SELECT FileName, FileDate FROM ##recent_client_files")});
  query.Open();
  QHash<QString, int32_t> dates;
  for (query.First(); !query.Eof(); query.Next())
    dates.insert(query.FieldByName(QStringLiteral("FileName"))->AsString(),
                 query.FieldByName(QStringLiteral("FileDate"))->AsInteger());
  query.Close();
  const QHash<QString, int32_t> expected{
      {QStringLiteral("PLAIN.DLL"), ExpectedFileDate(kStamp.addDays(-3))},
      {QStringLiteral("LINKED.DLL"), ExpectedFileDate(kStamp.addDays(-30))},
      {QStringLiteral("ZELTBRANDING.DLL"), branding}};
  EXPECT_EQ(dates, expected);
}

// A folder of more files than one statement takes: every file has its row, and the server's rows it has are
// not selected.
TEST_F(ClientFileComparison, ALargeFolderEntersEveryFile) {
  constexpr int kFiles = 1234;
  for (int i = 0; i < kFiles; ++i) MakeFile(install + QStringLiteral("f%1.dll").arg(i), "x");
  MakeFile(source + QStringLiteral("/f1233.dll"), "x");
  MakeFile(source + QStringLiteral("/new.dll"), "n");
  Pack({QStringLiteral("f1233.dll"), QStringLiteral("new.dll")});
  EXPECT_EQ(Selected(), QStringList{QStringLiteral("NEW.DLL")});
  query.Close();
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral(
      "SELECT COUNT(*) AS N, MIN(FileDate) AS D1, MAX(FileDate) AS D2 FROM ##recent_client_files")});
  query.Open();
  EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), kFiles);
  EXPECT_EQ(query.FieldByName(QStringLiteral("D1"))->AsInteger(), ExpectedFileDate(kStamp));
  EXPECT_EQ(query.FieldByName(QStringLiteral("D2"))->AsInteger(), ExpectedFileDate(kStamp));
  query.Close();
}

TEST_F(ClientFileComparison, ARunAfterUnpackingSelectsNothing) {
  MakeFile(source + QStringLiteral("/a.dll"), "alpha");
  MakeFile(source + QStringLiteral("/Zelt3.exe"), "#!/bin/sh\n");
  Pack({QStringLiteral("a.dll"), QStringLiteral("Zelt3.exe")});
  ASSERT_EQ(Selected().size(), 2);
  // Unpack what was selected, as the client update does, then compare again in the same session.
  TZipForge zip;
  zip.SetBaseDir(install);
  for (query.First(); !query.Eof(); query.Next()) {
    TMemoryStream archive;
    dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
    zip.OpenArchive(archive, false);
    zip.ExtractFiles(QStringLiteral("*.*"));
    zip.CloseArchive();
  }
  query.Close();
  EXPECT_EQ(ReadFileBytes(install + QStringLiteral("a.dll")), QByteArray("alpha"));
  EXPECT_TRUE(Selected().isEmpty());
}

// A whole image replaces the table's rows of its files together: a run that fails at any file, even after
// the archives of the files before it were staged, leaves the table exactly as it was and raises that
// file's own error; a run that succeeds replaces the rows of its names (those of the same spelling and
// those of another), keeps the others, and holds each file's content, large ones (sent in pieces) and
// small ones (sent several to a request) alike.
TEST_F(ClientFileComparison, AnImageIsStoredAllOrNothing) {
  MakeFile(source + QStringLiteral("/Old.dll"), "old only");
  MakeFile(source + QStringLiteral("/F03.dll"), "old F03");
  MakeFile(source + QStringLiteral("/F08.dll"), "old F08, small where the new one is large");
  Pack({QStringLiteral("Old.dll"), QStringLiteral("F03.dll"), QStringLiteral("F08.dll")});
  // Rows of the names in other spellings, a small file's and a large one's, as another program wrote them.
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("INSERT INTO ") + kClientImageTable +
                QStringLiteral(" (FileName, FileDate, FileSize, FileZip) VALUES ('f05.dll', 1, 2, X'0102'), "
                               "('F04.Dll', 3, 1, X'03')")});
  query.ExecSQL();
  auto snapshot = [&] {
    QStringList rows;
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      TMemoryStream archive;
      dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
      rows << table.FieldByName(QStringLiteral("FileName"))->AsString() + QLatin1Char('|') +
                  QString::number(table.FieldByName(QStringLiteral("FileDate"))->AsInteger()) +
                  QLatin1Char('|') + QString::fromLatin1(archive.Bytes().toHex());
    }
    table.Close();
    return rows;
  };
  const QStringList before = snapshot();

  const QString folder = MakeTempFolder(QStringLiteral("whole"));
  QHash<QString, QByteArray> content;  // by row
  QRandomGenerator random(20261215u);
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("F%1.dll").arg(i, 2, 10, QLatin1Char('0'));
    QByteArray bytes = name.toUtf8();
    // Every fourth file is too large to travel in the text of a statement.
    QList<quint32> noise(i % 4 == 0 ? 200000 : 100);
    random.fillRange(noise.data(), noise.size());
    bytes.append(reinterpret_cast<const char *>(noise.constData()),
                 noise.size() * qsizetype(sizeof(quint32)));
    MakeFile(folder + QLatin1Char('/') + name, bytes, kStamp.addDays(i));
    content[name.toUpper()] = bytes;
  }

  // What the listing found a regular file is opened without a look at its name first: whatever stands
  // there by then, a pipe or a folder, is refused once it is open.
  enum TChange { Removed, Pipe, Folder };
  const struct {
    const char *label;
    int changed;  // the file changed after the listing
    TChange change;
    const char *said;
  } failures[] = {{"the first file", 0, Removed, "No such file"},
                  {"a large file after others were staged", 8, Removed, "No such file"},
                  {"the last file", 11, Removed, "No such file"},
                  {"a pipe in a file's place", 5, Pipe, "is a pipe, not a regular file"},
                  {"a folder in a file's place", 6, Folder, "is a folder, not a regular file"}};
  for (const int workers : {3, 0})
    for (const auto &c : failures) {
      SCOPED_TRACE(c.label + std::string(workers ? ", on workers" : ", on the calling thread"));
      const QString name = QStringLiteral("F%1.dll").arg(c.changed, 2, 10, QLatin1Char('0'));
      const QString path = folder + QLatin1Char('/') + name;
      const TClientImageSource listed = ListClientImageSource(folder);
      const QByteArray kept = ReadFileBytes(path);
      ASSERT_TRUE(QFile::remove(path));
      if (c.change == Pipe) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
      } else if (c.change == Folder) {
        ASSERT_TRUE(QDir().mkdir(path));
      }
      QStringList packed;
      try {
        StoreClientImage(
            *session, listed, [&](const QString &row) { packed << row; }, workers);
        ADD_FAILURE() << "the run did not fail";
      } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.said))) << e.Message().toStdString();
      }
      EXPECT_EQ(packed.size(), c.changed);
      EXPECT_EQ(snapshot(), before);
      if (c.change == Folder) {
        ASSERT_TRUE(QDir().rmdir(path));
      } else if (c.change == Pipe) {
        ASSERT_TRUE(QFile::remove(path));
      }
      MakeFile(path, kept, kStamp.addDays(c.changed));
    }

  QStringList packed;
  EXPECT_EQ(
      StoreClientImage(*session, ListClientImageSource(folder), [&](const QString &row) { packed << row; }),
      12);
  QStringList sortedRows = content.keys();
  sortedRows.sort();
  EXPECT_EQ(packed, sortedRows);
  QStringList stored;
  for (const QString &row : snapshot()) stored << row.section(QLatin1Char('|'), 0, 0);
  stored.sort();
  EXPECT_EQ(stored, sortedRows + QStringList{QStringLiteral("OLD.DLL")});
  table.Open();
  EXPECT_EQ(table.RecordCount(), 13);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("OLD.DLL")));
  const QString target = MakeTempFolder(QStringLiteral("whole-out"));
  for (int i = 0; i < 12; ++i) {
    const QString row = sortedRows[i];
    SCOPED_TRACE(row.toStdString());
    ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), row));
    ExpectRowUnpacksTo(target, ExpectedFileDate(kStamp.addDays(i)),
                       QStringLiteral("F%1.dll").arg(i, 2, 10, QLatin1Char('0')), content[row]);
  }
  table.Close();
}

// A file that is not what the listing found once it is packed, or whose archive grows past the largest
// value the server holds, stops the image with its name: nothing of the run is stored, on workers or on
// the calling thread, however small the archive that is left (a large file cut short keeps its archive in a
// temporary file, where a small file's is in memory).
TEST_F(ClientFileComparison, AFileChangedSinceItWasListedOrTooLargeStopsTheImage) {
  const QString folder = MakeTempFolder(QStringLiteral("changed"));
  MakeFile(folder + QStringLiteral("/A.dll"), "a file before");
  MakeFile(folder + QStringLiteral("/Z.dll"), "a file after");
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL(
      {QStringLiteral("INSERT INTO ") + kClientImageTable +
       QStringLiteral(" (FileName, FileDate, FileSize, FileZip) VALUES ('BIG.DLL', 1, 2, X'0102')")});
  query.ExecSQL();
  auto rows = [&] {
    query.SetSQL({QStringLiteral("SELECT FileName || '|' || FileDate || '|' || FileSize || '|' || "
                                 "HEX(FileZip) AS R FROM ") +
                  kClientImageTable + QStringLiteral(" ORDER BY FileName")});
    query.Open();
    QStringList all;
    for (query.First(); !query.Eof(); query.Next()) all << query.FieldByName(QStringLiteral("R"))->AsString();
    query.Close();
    return all;
  };
  const QStringList before = rows();
  const QString big = folder + QStringLiteral("/Big.dll");
  const QByteArray bigContent = testsupport::RandomBytes(5 << 20, 20261217u);
  const struct {
    const char *label;
    std::function<void()> change;  // after the listing
    int64_t largest;
    QString said;
  } cases[] = {
      {"a large file cut short", [&] { ASSERT_EQ(::truncate(QFile::encodeName(big), 1000), 0); },
       kLargestClientArchiveBytes, QStringLiteral("changed while it was packed")},
      {"a file grown", [&] { ASSERT_EQ(::truncate(QFile::encodeName(big), (5 << 20) + 1), 0); },
       kLargestClientArchiveBytes, QStringLiteral("changed while it was packed")},
      {"an archive past the largest value", [] {}, 1 << 20, QStringLiteral("1048576 bytes")},
  };
  for (const int workers : {2, 0})
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label + std::string(workers ? ", on workers" : ", on the calling thread"));
      WriteFileBytes(big, bigContent);
      const TClientImageSource listed = ListClientImageSource(folder);
      c.change();
      QStringList packed;
      try {
        StoreClientImage(
            *session, listed, [&](const QString &row) { packed << row; }, workers, c.largest);
        ADD_FAILURE() << "the run did not fail";
      } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(big)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(c.said)) << e.Message().toStdString();
      }
      EXPECT_EQ(packed, QStringList{QStringLiteral("A.DLL")});
      EXPECT_EQ(rows(), before);
    }

  // A large file whose archive is small (it packs to a few KiB) is stored whole all the same, though its
  // archive was written to a temporary file.
  const QByteArray zeros(5 << 20, '\0');
  MakeFile(big, zeros);
  ASSERT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), 3);
  table.Open();
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("BIG.DLL")));
  EXPECT_LT(table.FieldByName(QStringLiteral("FileSize"))->AsInteger(), 64 * 1024);
  ExpectRowUnpacksTo(MakeTempFolder(QStringLiteral("changed-out")), ExpectedFileDate(kStamp),
                     QStringLiteral("Big.dll"), zeros);
  table.Close();
}

// The rows of one request are written while the request before them is on its way to the server. When the
// server refuses that request and a file after its rows then fails to pack, the server's refusal is the
// error raised (its rows come first), and the table is as it was; a file that fails on its own is named.
TEST_F(ClientFileComparison, AFailureWhileABatchIsOnItsWayRaisesTheFirstError) {
  MakeFile(source + QStringLiteral("/Old.dll"), "old only");
  Pack({QStringLiteral("Old.dll")});
  const QString folder = MakeTempFolder(QStringLiteral("on-its-way"));
  QRandomGenerator random(20261218u);
  for (int i = 0; i < 90; ++i) {
    // Random bytes do not compress: the first request is sent after fifteen of them (a small image's
    // batches are of 64 KiB), and the file that vanishes is in the second.
    QList<quint32> noise(1024);
    random.fillRange(noise.data(), noise.size());
    MakeFile(folder + QStringLiteral("/W%1.dll").arg(i, 2, 10, QLatin1Char('0')),
             QByteArray(reinterpret_cast<const char *>(noise.constData()), 4096));
  }
  const struct {
    const char *label;
    bool refusedFirstBatch;  // a row of the first request comes twice, which the stage table refuses
    const char *said;
  } cases[] = {{"the server refuses the batch on its way", true, "UNIQUE"},
               {"only the file fails", false, "No such file"}};
  for (const int workers : {2, 0})
    for (const auto &c : cases) {
      SCOPED_TRACE(c.label + std::string(workers ? ", on workers" : ", on the calling thread"));
      TClientImageSource listed = ListClientImageSource(folder);
      if (c.refusedFirstBatch) listed.PlainNames.insert(10, listed.PlainNames[3]);
      const QString vanished = folder + QStringLiteral("/W20.dll");
      const QByteArray kept = ReadFileBytes(vanished);
      ASSERT_TRUE(QFile::remove(vanished));
      try {
        StoreClientImage(
            *session, listed, [](const QString &) {}, workers);
        ADD_FAILURE() << "the run did not fail";
      } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String(c.said))) << e.Message().toStdString();
      }
      MakeFile(vanished, kept);
      table.Open();
      EXPECT_EQ(table.RecordCount(), 1);
      EXPECT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("OLD.DLL")));
      table.Close();
    }
  EXPECT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), 90);
}

// The rows a whole image stores hold exactly the archives the packing makes, byte for byte: the small ones
// that travel as hexadecimal text, many to a request and over several requests, and the large one sent in
// pieces alike. Every byte value occurs in the files, so every digit of the text is used.
TEST_F(ClientFileComparison, AnImageStoresEachArchiveAsItIsMade) {
  const QString folder = MakeTempFolder(QStringLiteral("exact"));
  QRandomGenerator random(20261216u);
  QStringList names;
  for (int i = 0; i < 90; ++i) {
    names << QStringLiteral("S%1.dll").arg(i, 2, 10, QLatin1Char('0'));
    // Random bytes do not compress: 90 archives of 4 KiB need more than one request.
    QList<quint32> noise(1024);
    random.fillRange(noise.data(), noise.size());
    QByteArray bytes(reinterpret_cast<const char *>(noise.constData()), 4096);
    if (i == 0)
      for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    MakeFile(folder + QLatin1Char('/') + names.last(), bytes, kStamp.addDays(i));
  }
  QList<quint32> noise(100000);
  random.fillRange(noise.data(), noise.size());
  names << QStringLiteral("Large.dll");
  MakeFile(folder + QStringLiteral("/Large.dll"),
           QByteArray(reinterpret_cast<const char *>(noise.constData()), 400000));

  const TClientImageSource listed = ListClientImageSource(folder);
  EXPECT_EQ(StoreClientImage(*session, listed, [](const QString &) {}), names.size());
  TZipForge zip;
  table.Open();
  EXPECT_EQ(table.RecordCount(), names.size());
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    const TClientFileArchive made = MakeClientFileArchive(listed.Files, name, zip);
    ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), made.FileName));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(), made.FileDate);
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileSize"))->AsInteger(), made.Zip.size());
    EXPECT_TRUE(dynamic_cast<TBlobField &>(*table.FieldByName(QStringLiteral("FileZip"))).AsBytes() ==
                made.Zip);
  }
  table.Close();
}

// An image built again from the same files changes nothing in the table's file: the rows keep their places,
// and the server writes none of the archives' pages once more (the log of the table's file, emptied
// before, stays all but empty). A file that changed is stored as it is now.
TEST_F(ClientFileComparison, AnImageBuiltAgainWritesOnlyWhatChanged) {
  const QString folder = MakeTempFolder(QStringLiteral("again"));
  QRandomGenerator random(20261217u);
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    QList<quint32> noise(1024);
    random.fillRange(noise.data(), noise.size());
    MakeFile(folder + QStringLiteral("/A%1.dll").arg(i, 2, 10, QLatin1Char('0')),
             QByteArray(reinterpret_cast<const char *>(noise.constData()), 4096));
  }
  ASSERT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), kFiles);
  const QString database = server.Settings().DataFolder + QStringLiteral("/SYS.db");
  const auto emptyLog = [&] {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    // The connection finds the file in WAL mode once it has read it.
    EXPECT_EQ(sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
    int logFrames = -1, moved = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &moved),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  const auto logPages = [&] { return QFileInfo(database + QStringLiteral("-wal")).size() / 4096; };
  emptyLog();
  ASSERT_EQ(logPages(), 0);

  ASSERT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), kFiles);
  // Each archive fills two pages of its own; the rows' own pages are a handful.
  EXPECT_LT(logPages(), kFiles / 4);

  emptyLog();
  const QByteArray changed(4096, 'c');
  MakeFile(folder + QStringLiteral("/A07.dll"), changed, kStamp.addDays(3));
  ASSERT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), kFiles);
  EXPECT_LT(logPages(), kFiles / 4);
  table.Open();
  EXPECT_EQ(table.RecordCount(), kFiles);
  ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QStringLiteral("A07.DLL")));
  ExpectRowUnpacksTo(MakeTempFolder(QStringLiteral("again-out")), ExpectedFileDate(kStamp.addDays(3)),
                     QStringLiteral("A07.dll"), changed);
  table.Close();
}

// The heads the set-up weighs come from each archive as a piece of it: the server never reads an archive
// whole for them, neither a large one nor one small enough to travel with its row.
TEST_F(ClientFileComparison, TheHeadsOfArchivesAreReadInPieces) {
  const struct {
    const char *name;
    qsizetype size;  // the size of Large.dll (random, so its archive is as large)
  } cases[] = {{"large", 12 << 20}, {"within a reply", 900 << 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = MakeTempFolder(QString::fromLatin1(c.name));
    testsupport::WriteLargeAndSmallClientFiles(folder);
    const QByteArray content = testsupport::RandomBytes(c.size, 20261218u);
    testsupport::WriteFileBytes(folder + QStringLiteral("/Large.dll"), content);
    ASSERT_EQ(StoreClientImage(*session, ListClientImageSource(folder), [](const QString &) {}), 2);

    // What SQLite holds grows by far less than the archive while the heads are read.
    const int64_t held = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
    const QList<TClientImageFile> heads = ReadClientImageFiles(query);
    EXPECT_LT(sqlite3_memory_highwater(1) - held, content.size() / 2);
    // The entry names come from the heads (the rows' names are in capitals), and so does the large file's
    // size.
    ASSERT_EQ(heads.size(), 2);
    QStringList names;
    for (const TClientImageFile &head : heads) {
      names << head.Name;
      EXPECT_GE(head.UnpackedSize, head.Name == QLatin1String("Large.dll") ? content.size() : 5);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Large.dll"), QStringLiteral("Small.dll")}));
  }
}
