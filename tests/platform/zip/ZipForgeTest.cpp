#include "zip/ZipForge.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include "RawZip.h"
#include "TestSupport.h"

using testsupport::Le;
using testsupport::MakeRawArchive;
using testsupport::MakeTempFolder;
using testsupport::MakeZip64Declaring;
using testsupport::PutLe;
using testsupport::ReadFileBytes;
using testsupport::SetWriteTime;
using testsupport::WriteFileBytes;

namespace {

// Every name below the folder with its content: what "nothing changed" is compared by.
QStringList Listing(const QString &folder) {
  QStringList result;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    result << path.mid(folder.size()) + QLatin1Char('=') +
                  (info.isSymLink() ? QStringLiteral("->") + info.symLinkTarget()
                   : info.isFile()  ? QString::fromLatin1(ReadFileBytes(path))
                                    : QStringLiteral("/"));
  }
  result.sort();
  return result;
}

// A memory stream holding the given bytes, positioned at its start.
struct TBytesIn : TMemoryStream {
  explicit TBytesIn(const QByteArray &bytes) {
    if (!bytes.isEmpty()) WriteBuffer(bytes.constData(), bytes.size());
    SetPosition(0);
  }
};

// A stream that is not in memory, as a file or a database field read piece by piece: it hands out at most
// 4 KiB per read and raises for the read that would hand out the byte at failAt (a lost connection).
class TPieceStream : public TStream {
 public:
  explicit TPieceStream(const QByteArray &bytes, int64_t failAt = -1) : FBytes(bytes), FFailAt(failAt) {}
  int64_t Read(void *buffer, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(std::min<int64_t>(count, 4096), 0, FBytes.size() - FPosition);
    if (FFailAt >= FPosition && FPosition + n > FFailAt)
      throw EReadError(QStringLiteral("The connection was lost."));
    std::memcpy(buffer, FBytes.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
  }
  int64_t Write(const void *, int64_t) override { throw EWriteError(QStringLiteral("read only")); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    FPosition = (origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FBytes.size()) + offset;
    return FPosition;
  }

 private:
  QByteArray FBytes;
  int64_t FFailAt;
  int64_t FPosition = 0;
};

// A stream that hands out its bytes as arrays of their own, as a database field's pieces come: each piece
// at most `pieceBytes`, every one a fresh array. It keeps the last piece it handed out; a byte-wise read is
// not part of it.
class TArrayPieceStream : public TStream {
 public:
  TArrayPieceStream(const QByteArray &bytes, int64_t pieceBytes) : FBytes(bytes), FPieceBytes(pieceBytes) {}
  QByteArray ReadPiece(int64_t count) override {
    const int64_t n = std::clamp<int64_t>(std::min(count, FPieceBytes), 0, FBytes.size() - FPosition);
    LastPiece = QByteArray(FBytes.constData() + FPosition, qsizetype(n));
    FPosition += n;
    return LastPiece;
  }
  int64_t Read(void *, int64_t) override { throw EReadError(QStringLiteral("read byte-wise")); }
  int64_t Write(const void *, int64_t) override { throw EWriteError(QStringLiteral("read only")); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    FPosition = (origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FBytes.size()) + offset;
    return FPosition;
  }
  QByteArray LastPiece;

 private:
  QByteArray FBytes;
  int64_t FPieceBytes;
  int64_t FPosition = 0;
};

}  // namespace

TEST(ZipForge, PackedFilesExtractWithContentTimeModeAndProgress) {
  const QString source = MakeTempFolder(QStringLiteral("src"));
  const QString target = MakeTempFolder(QStringLiteral("dst"));
  QByteArray big(300 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char((int64_t(i) * 7919) % 251);
  WriteFileBytes(source + QStringLiteral("/Zelt3.exe"), "#!/bin/sh\nexit 0\n");
  WriteFileBytes(source + QStringLiteral("/data.bin"), big);
  ASSERT_EQ(::chmod(QFile::encodeName(source + QStringLiteral("/Zelt3.exe")).constData(), 0755), 0);
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1262304000);  // 2010-01-01, on an even DOS second
  for (const char *name : {"Zelt3.exe", "data.bin"}) {
    QFile f(source + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }

  TMemoryStream archive;
  TZipForge packer;
  packer.SetBaseDir(source);
  packer.OpenArchive(archive, true);
  EXPECT_EQ(packer.AddFiles(QStringLiteral("*.*")), 2);
  packer.CloseArchive();
  ASSERT_GT(archive.Size(), 0);

  TZipForge unzip;
  unzip.SetBaseDir(target);
  QStringList confirmed;
  QList<double> percents;
  unzip.OnConfirmProcessFile = [&](TZipForge *, const QString &name, bool &confirm) {
    confirmed << name;
    EXPECT_TRUE(confirm);
  };
  unzip.OnOverallProgress = [&](TZipForge *, double percent) { percents << percent; };
  unzip.OpenArchive(archive, false);
  EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*"), faAnyFile), 2);
  unzip.CloseArchive();

  confirmed.sort();
  EXPECT_EQ(confirmed, (QStringList{QStringLiteral("Zelt3.exe"), QStringLiteral("data.bin")}));
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/data.bin")), big);
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/Zelt3.exe")), QByteArray("#!/bin/sh\nexit 0\n"));
  EXPECT_EQ(QFileInfo(target + QStringLiteral("/data.bin")).lastModified().toSecsSinceEpoch(),
            stamp.toSecsSinceEpoch());
  EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Zelt3.exe")).isExecutable());
  EXPECT_FALSE(QFileInfo(target + QStringLiteral("/data.bin")).isExecutable());
  ASSERT_FALSE(percents.isEmpty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_DOUBLE_EQ(percents.last(), 100.0);
  EXPECT_GT(percents.size(), 3);  // the read loop reports within the large entry, not only at its end
  EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary file left

  // A base folder that is not there yet is made, with the folders above it.
  const QString missing = target + QStringLiteral("/not/yet");
  unzip.SetBaseDir(missing);
  unzip.OpenArchive(archive, false);
  EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("data.bin"), faAnyFile), 1);
  unzip.CloseArchive();
  EXPECT_EQ(ReadFileBytes(missing + QStringLiteral("/data.bin")), big);
}

TEST(ZipForge, ClearedConfirmSkipsTheEntryAndKeepsTheOldFile) {
  const QString target = MakeTempFolder();
  WriteFileBytes(target + QStringLiteral("/a.dll"), "old");
  TBytesIn stream(MakeRawArchive({{"a.dll", "new"}, {"b.dll", "bee"}}));
  TZipForge unzip;
  unzip.SetBaseDir(target);
  unzip.OnConfirmProcessFile = [](TZipForge *, const QString &name, bool &confirm) {
    confirm = name != QLatin1String("a.dll");
  };
  unzip.OpenArchive(stream, false);
  EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 1);
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.dll")), QByteArray("old"));
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/b.dll")), QByteArray("bee"));
}

TEST(ZipForge, HostileEntryNamesAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char *name;
  } cases[] = {{"../evil.txt"},           {"sub/../../evil.txt"}, {"/tmp/evil.txt"},
               {"C:\\evil.txt"},          {"c:evil.txt"},         {"..\\evil.txt"},
               {"sub\\..\\..\\evil.txt"}, {"./c:/evil.txt"},      {".\\c:evil.txt"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString outer = MakeTempFolder(QStringLiteral("outer"));
    const QString target = outer + QStringLiteral("/install");
    QDir().mkpath(target);
    // A harmless entry first: it must not be written either, because the archive is refused as a whole.
    // libzip writes a name only up to a NUL byte: such a name is put into the archive's bytes afterwards.
    const QByteArray written = QByteArray(c.name).replace('\0', '#');
    TBytesIn stream(MakeRawArchive({{"first.txt", "1"}, {written, "x"}}).replace(written, c.name));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.OpenArchive(stream, false);
    EXPECT_THROW(unzip.ExtractFiles(QStringLiteral("*.*")), EZipForgeError);
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(outer).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
  }
}

TEST(ZipForge, LinksOnTheWayStopTheEntryAndAreNamed) {
  const struct {
    const char *entry;
    const char *link;  // below the target folder
    const char *to;    // below the folder outside
  } cases[] = {
      {"sub/x.txt", "sub", ""},
      {"d1/sub/x.txt", "d1/sub", "a"},
      {"d1/d2/sub/deeper/x.txt", "d1/d2/sub", "a"},
      {"gone/x.txt", "gone", "nothing/there"},
      {"file/x.txt", "file", "a/victim"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    const QString outside = MakeTempFolder(QStringLiteral("outside"));
    const QString target = MakeTempFolder(QStringLiteral("install"));
    QDir().mkpath(outside + QStringLiteral("/a/deeper"));
    QDir().mkpath(target + QStringLiteral("/d1/d2"));
    WriteFileBytes(outside + QStringLiteral("/a/victim"), "keep");
    const QString link = target + QLatin1Char('/') + QLatin1String(c.link);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QLatin1Char('/') + QLatin1String(c.to)).constData(),
                        QFile::encodeName(link).constData()),
              0);
    const QStringList before = Listing(outside);
    TBytesIn stream(MakeRawArchive({{c.entry, "x"}}));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.OpenArchive(stream, false);
    try {
      unzip.ExtractFiles(QStringLiteral("*.*"));
      ADD_FAILURE() << "the entry was written";
    } catch (const EZipForgeError &e) {
      EXPECT_TRUE(e.Message().contains(link)) << e.Message().toStdString();
    }
    EXPECT_EQ(Listing(outside), before);
  }
}

TEST(ZipForge, SymbolicLinkAtTheTargetNameIsReplacedNotWrittenThrough) {
  for (const bool deferred : {false, true}) {  // the name taken at once, or by the thread finishing files
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    const QString outside = MakeTempFolder(QStringLiteral("outside"));
    const QString target = MakeTempFolder(QStringLiteral("install"));
    WriteFileBytes(outside + QStringLiteral("/victim"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(outside + QStringLiteral("/victim")).constData(),
                        QFile::encodeName(target + QStringLiteral("/a.txt")).constData()),
              0);
    TBytesIn stream(MakeRawArchive({{"a.txt", "new"}}));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.DeferFolderFlush = deferred;
    unzip.OpenArchive(stream, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 1);
    unzip.FlushFolders();
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/victim")), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(target + QStringLiteral("/a.txt")).isSymLink());
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("new"));
  }
}

TEST(ZipForge, AFileThatCannotTakeItsNameEndsTheRunAndLeavesNothingBeside) {
  // A folder stands at the first entry's name: the written file cannot be renamed over it.
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    const QString target = MakeTempFolder(QStringLiteral("blocked"));
    WriteFileBytes(target + QStringLiteral("/a.txt/keep"), "keep");
    TBytesIn stream(MakeRawArchive({{"a.txt", "new"}, {"b.txt", "bee"}}));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.DeferFolderFlush = deferred;
    QStringList errors;
    // Raised by the extraction itself or, when the name is taken later, by the flush that ends the run.
    for (const auto &step : std::initializer_list<std::function<void()>>{
             [&] {
               unzip.OpenArchive(stream, false);
               unzip.ExtractFiles(QStringLiteral("*.*"));
             },
             [&] { unzip.FlushFolders(); }, [&] { unzip.FlushFolders(); }}) {
      try {
        step();
      } catch (const EZipForgeError &e) {
        errors << e.Message();
      }
    }
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("\"a.txt\" cannot be replaced")))
        << errors[0].toStdString();
    EXPECT_EQ(Listing(target), QStringList({QStringLiteral("/a.txt/keep=keep"), QStringLiteral("/a.txt=/")}));
    // Once the failure is told, the next run's files are written again.
    TBytesIn next(MakeRawArchive({{"c.txt", "cee"}}));
    unzip.OpenArchive(next, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 1);
    unzip.FlushFolders();
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/c.txt")), QByteArray("cee"));
  }
}

TEST(ZipForge, AnArchiveSeesTheFilesOfEarlierArchivesInPlace) {
  // With deferred flushing, files take their names on a thread of their own; a later archive holding the
  // same name still finds the earlier file there when it is asked about and when it decides to skip it.
  const struct {
    const char *label;
    TZipOverwriteMode mode;
    bool flush;  // the run ends with FlushFolders, or the component is destroyed without it
    QByteArray expected;
  } cases[] = {
      {"always", omAlways, true, "second"},
      {"never", omNever, true, "first"},
      {"destroyed before the flush", omAlways, false, "second"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString target = MakeTempFolder(QStringLiteral("same"));
    QList<bool> inPlace;
    {
      TZipForge unzip;
      unzip.SetBaseDir(target);
      unzip.Options.OverwriteMode = c.mode;
      unzip.Options.DeferFolderFlush = true;
      unzip.OnConfirmProcessFile = [&](TZipForge *, const QString &, bool &) {
        inPlace << QFileInfo::exists(target + QStringLiteral("/same.txt"));
      };
      for (const char *content : {"first", "second"}) {
        TBytesIn stream(MakeRawArchive({{"same.txt", content}}));
        unzip.OpenArchive(stream, false);
        unzip.ExtractFiles(QStringLiteral("*.*"));
        unzip.CloseArchive();
      }
      if (c.flush) unzip.FlushFolders();
    }
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/same.txt")), c.expected);
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("same.txt")});
    EXPECT_EQ(inPlace, QList<bool>({false, true}));
  }
}

TEST(ZipForge, DamagedArchivesFailWithoutLeavingFiles) {
  QByteArray content(64 * 1024, 'A');
  for (int i = 0; i < content.size(); i += 3) content[i] = char('a' + i % 26);
  const QByteArray good = MakeRawArchive({{"a.bin", content}});
  // Flip a byte inside the compressed data (after the 30-byte local header and the 5-byte name).
  QByteArray corrupt = good;
  corrupt[30 + 5 + 40] = char(corrupt[30 + 5 + 40] ^ 0x55);

  const struct {
    const char *what;
    QByteArray bytes;
    bool failsOnOpen;
  } cases[] = {{"not an archive", QByteArray("this is not a zip file at all"), true},
               {"empty", QByteArray(), true},
               {"truncated", good.left(good.size() / 2), true},
               {"damaged data", corrupt, false}};
  for (const bool inMemory : {true, false}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (inMemory ? " in memory" : " read in pieces"));
      const QString target = MakeTempFolder();
      WriteFileBytes(target + QStringLiteral("/a.bin"), "old");
      TBytesIn memory(c.bytes);
      TPieceStream pieces(c.bytes);
      TStream &stream = inMemory ? static_cast<TStream &>(memory) : pieces;
      TZipForge unzip;
      unzip.SetBaseDir(target);
      if (c.failsOnOpen) {
        EXPECT_THROW(unzip.OpenArchive(stream, false), EZipForgeError);
      } else {
        unzip.OpenArchive(stream, false);
        EXPECT_THROW(unzip.ExtractFiles(QStringLiteral("*.*")), EZipForgeError);
      }
      EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.bin")), QByteArray("old"));
      EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
  }
}

// An archive in a stream that is not in memory is read as it is unpacked: entries larger than what is
// read at a time come out whole, and a stream that fails on the way raises its own error and leaves the
// old file as it was, with nothing half-written beside it.
TEST(ZipForge, ArchivesFromOtherStreamsAreReadAsTheyAreUnpacked) {
  QByteArray big(3 * 1024 * 1024 + 17, '\0');
  QRandomGenerator random(20261214);  // incompressible: the entry stays larger than a read
  for (char &c : big) c = char(random.generate());
  QByteArray text;
  while (text.size() < 2 * 1024 * 1024) text += "a line of text that compresses well\n";
  const QByteArray archive = MakeRawArchive({{"big.bin", big}, {"text.txt", text}, {"small.txt", "small"}});
  ASSERT_GT(archive.size(), 3 * 1024 * 1024);

  {
    const QString target = MakeTempFolder();
    TPieceStream stream(archive);
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.OpenArchive(stream, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 3);
    unzip.CloseArchive();
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/big.bin")), big);
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/text.txt")), text);
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/small.txt")), QByteArray("small"));
  }

  for (const int64_t failAt : {int64_t(10), int64_t(1536 * 1024), int64_t(archive.size() - 10)}) {
    SCOPED_TRACE(failAt);
    const QString target = MakeTempFolder();
    WriteFileBytes(target + QStringLiteral("/big.bin"), "old");
    TPieceStream stream(archive, failAt);
    TZipForge unzip;
    unzip.SetBaseDir(target);
    try {
      unzip.OpenArchive(stream, false);
      unzip.ExtractFiles(QStringLiteral("*.*"));
      ADD_FAILURE() << "the failing stream went unnoticed";
    } catch (const EZipForgeError &e) {
      ADD_FAILURE() << "the stream's failure came as a damaged archive: " << e.what();
    } catch (const EReadError &e) {
      EXPECT_STREQ(e.what(), "The connection was lost.");
    }
    unzip.CloseArchive();
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/big.bin")), QByteArray("old"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
  }
}

// An archive whose stream hands out its bytes as arrays is read from those arrays: a piece as large as
// the reader's window of 1 MiB is kept as it came (still shared with the stream's own copy at the end),
// smaller pieces are joined into the window.
TEST(ZipForge, AnArchiveHandedOutInArraysIsReadFromThem) {
  QByteArray big(3 * 1024 * 1024 + 17, '\0');
  QRandomGenerator random(20261216);
  for (char &c : big) c = char(random.generate());
  const QByteArray archive = MakeRawArchive({{"big.bin", big}, {"small.txt", "small"}});
  const struct {
    const char *name;
    int64_t pieceBytes;
    bool windowIsThePiece;
  } cases[] = {{"pieces of a window", 8 * 1024 * 1024, true}, {"a window in pieces", 300 * 1024, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = MakeTempFolder();
    TArrayPieceStream stream(archive, c.pieceBytes);
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.OpenArchive(stream, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 2);
    EXPECT_EQ(!stream.LastPiece.isDetached(), c.windowIsThePiece);
    unzip.CloseArchive();
    EXPECT_TRUE(ReadFileBytes(target + QStringLiteral("/big.bin")) == big);
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/small.txt")), QByteArray("small"));
  }
}

TEST(ZipForge, OemNamesAreReadAsCodePage437) {
  const QString target = MakeTempFolder();
  TBytesIn stream(MakeRawArchive({{"M\x84rz.txt", "x"}}));  // 0x84 is a-umlaut in CP437
  TZipForge unzip;
  unzip.SetBaseDir(target);
  unzip.OpenArchive(stream, false);
  EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 1);
  EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/M\u00e4rz.txt")));
}

TEST(ZipForge, NonAsciiNamesSurviveARoundTrip) {
  const QString source = MakeTempFolder(QStringLiteral("src"));
  const QString target = MakeTempFolder(QStringLiteral("dst"));
  WriteFileBytes(source + QStringLiteral("/R\u00f6ntgen \u0416.txt"), "x");
  TMemoryStream archive;
  TZipForge zip;
  zip.SetBaseDir(source);
  zip.OpenArchive(archive, true);
  zip.AddFiles(QStringLiteral("*.*"));
  zip.CloseArchive();
  zip.SetBaseDir(target);
  zip.OpenArchive(archive, false);
  EXPECT_EQ(zip.ExtractFiles(QStringLiteral("*.*")), 1);
  EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/R\u00f6ntgen \u0416.txt")));
}

TEST(ZipForge, StoreEventRenamesOrSkipsFiles) {
  const QString source = MakeTempFolder(QStringLiteral("src"));
  WriteFileBytes(source + QStringLiteral("/Zelt3.~exe"), "prog");
  WriteFileBytes(source + QStringLiteral("/skip.txt"), "no");
  // The whole folder by a mask, or its files one by one by their exact names.
  const std::function<void(TZipForge &)> ways[] = {
      [](TZipForge &zip) { EXPECT_EQ(zip.AddFiles(QStringLiteral("*.*")), 1); },
      [&source](TZipForge &zip) {
        WriteFileBytes(source + QStringLiteral("/Zelt3.~exe2"), "other");  // a mask would take it too
        EXPECT_EQ(zip.AddFileFromBaseDir(QStringLiteral("Zelt3.~exe")), QStringLiteral("Zelt3.exe"));
        EXPECT_EQ(zip.AddFileFromBaseDir(QStringLiteral("skip.txt")), QString());
        // Only a plain name of a file inside the folder.
        for (const char *bad : {"", "../skip.txt", "sub/x", ".", "..", "missing.dll"})
          EXPECT_THROW(zip.AddFileFromBaseDir(QString::fromLatin1(bad)), EZipForgeError) << bad;
      },
  };
  for (const auto &add : ways) {
    TMemoryStream archive;
    TZipForge zip;
    zip.SetBaseDir(source);
    zip.OnStoreFile = [](TZipForge *, QString &name, bool &accept) {
      if (name == QLatin1String("skip.txt")) accept = false;
      name.replace(QLatin1String(".~exe"), QLatin1String(".exe"));
    };
    zip.OpenArchive(archive, true);
    add(zip);
    zip.CloseArchive();
    zip.OpenArchive(archive, false);
    const QList<TZipEntryInfo> entries = zip.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].FileName, QStringLiteral("Zelt3.exe"));
    EXPECT_EQ(entries[0].UncompressedSize, 4);
  }
}

TEST(ZipForge, MasksFollowWindowsWildcards) {
  const struct {
    const char *name, *mask;
    bool match;
  } cases[] = {{"a.dll", "*.*", true},       {"README", "*.*", true},    {"A.DLL", "*.dll", true},
               {"a.dll", "*.exe", false},    {"ab.txt", "a?.txt", true}, {"abc.txt", "a?.txt", false},
               {"sub/x.txt", "*.txt", true}, {"a.dll", "", false}};
  for (const auto &c : cases)
    EXPECT_EQ(TZipForge::MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
        << c.name << " ~ " << c.mask;
}

TEST(ZipForge, OperationsWithoutAnOpenArchiveFail) {
  TZipForge zip;
  zip.SetBaseDir(MakeTempFolder());
  EXPECT_THROW(zip.ExtractFiles(QStringLiteral("*.*")), EZipForgeError);
  EXPECT_THROW(zip.AddFile(QStringLiteral("/nonexistent"), QStringLiteral("x")), EZipForgeError);
  EXPECT_NO_THROW(zip.CloseArchive());
}

// Only a regular file is packed, and never through a link: a link (here to a file outside the folder that
// only its owner may read), a pipe or a folder is refused with an error that names it, and what was added
// before it is packed as usual.
TEST(ZipForge, PackingTakesOnlyRegularFilesReachedWithoutALink) {
  const QString outside = MakeTempFolder(QStringLiteral("outside")) + QStringLiteral("/secret");
  WriteFileBytes(outside, "secret");
  ASSERT_TRUE(QFile::setPermissions(outside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  const struct {
    const char *label;
    const char *name;
    const char *said;
  } cases[] = {
      {"a link to a file", "link.dll", "symbolic link"},
      {"a pipe", "pipe.dll", "is a pipe, not a regular file"},
      {"a folder", "folder.dll", "is a folder, not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString source = MakeTempFolder(QStringLiteral("src"));
    WriteFileBytes(source + QStringLiteral("/first.dll"), "first");
    const QString path = source + QLatin1Char('/') + QLatin1String(c.name);
    if (QLatin1String(c.name) == QLatin1String("link.dll"))
      ASSERT_TRUE(QFile::link(outside, path));
    else if (QLatin1String(c.name) == QLatin1String("pipe.dll"))
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else
      ASSERT_TRUE(QDir().mkdir(path));
    TMemoryStream archive;
    TZipForge zip;
    zip.OpenArchive(archive, true);
    zip.AddFile(source + QStringLiteral("/first.dll"), QStringLiteral("first.dll"));
    try {
      zip.AddFile(path, QStringLiteral("second.dll"));
      ADD_FAILURE() << "it was added";
    } catch (const EZipForgeError &e) {
      EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.said))) << e.Message().toStdString();
    }
    zip.CloseArchive();
    zip.OpenArchive(archive, false);
    const QList<TZipEntryInfo> entries = zip.Entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].FileName, QStringLiteral("first.dll"));
    EXPECT_EQ(entries[0].UncompressedSize, 5);
  }
}

// The archive of a packed file holds the bytes that libzip's own file source writes for the same file,
// with the same compression, time and attributes: packing reads the file from its descriptor with the
// status read when it was opened, and the workstations must find the archives they always found.
TEST(ZipForge, PackedFilesAreArchivedAsLibzipsFileSourceArchivesThem) {
  const QString source = MakeTempFolder(QStringLiteral("src"));
  QByteArray incompressible(4096, '\0');
  QRandomGenerator random(4096);
  for (char &c : incompressible) c = char(random.bounded(256));
  QByteArray large(600 * 1024, '\0');
  for (int i = 0; i < large.size(); ++i) large[i] = char(i % 3 == 0 ? random.bounded(256) : i % 16);
  // Bytes that deflating would not shrink are stored at any level, as zip stores them; a few bytes of
  // them in a text still shrink.
  QByteArray mostlyText = QByteArray("client file\n").repeated(300);
  mostlyText.replace(0, 512, incompressible.left(512));
  // A file too large to be read whole is judged by pieces taken across it: stored when every one shows
  // that deflating would not shrink it, deflated when one piece would shrink.
  QByteArray largeIncompressible(3 * 1024 * 1024, '\0');
  for (char &c : largeIncompressible) c = char(random.bounded(256));
  QByteArray largePartlyText = largeIncompressible;
  largePartlyText.replace(largePartlyText.size() / 2, 256 * 1024,
                          QByteArray("client file\n").repeated(256 * 1024 / 12 + 1).left(256 * 1024));
  const struct {
    const char *label;
    QByteArray content;
    bool executable;
    TZipCompressionLevel level;
    bool stored;  // whether the entry is stored rather than deflated
  } cases[] = {
      {"an empty file", QByteArray(), false, TZipCompressionLevel::clFastest, false},
      {"a small text", QByteArray("client file\n"), false, TZipCompressionLevel::clFastest, false},
      {"incompressible bytes", incompressible, false, TZipCompressionLevel::clFastest, true},
      {"incompressible bytes at the normal level", incompressible, false, TZipCompressionLevel::clNormal,
       true},
      {"a text with incompressible bytes in it", mostlyText, false, TZipCompressionLevel::clFastest, false},
      {"a program larger than a read", large, true, TZipCompressionLevel::clFastest, false},
      {"incompressible bytes too many to read whole", largeIncompressible, false,
       TZipCompressionLevel::clFastest, true},
      {"incompressible bytes with a text in their middle", largePartlyText, false,
       TZipCompressionLevel::clFastest, false},
      {"at the normal level", large, false, TZipCompressionLevel::clNormal, false},
      {"stored", incompressible, true, TZipCompressionLevel::clNone, true},
      {"a text stored", QByteArray("client file\n"), false, TZipCompressionLevel::clNone, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = source + QStringLiteral("/Part.dll");
    QFile::remove(path);
    WriteFileBytes(path, c.content);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.executable ? 0755 : 0644), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);

    TMemoryStream packed;
    TZipForge zip;
    zip.CompressionLevel = c.level;
    zip.OpenArchive(packed, true);
    zip.AddFile(path, QStringLiteral("Part.dll"));
    zip.CloseArchive();

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    ASSERT_NE(target, nullptr);
    zip_source_keep(target);
    zip_t *za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    ASSERT_NE(file, nullptr);
    const zip_int64_t index =
        zip_file_add(za, "Part.dll", zip_source_filep(za, file, 0, -1), ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    ASSERT_GE(index, 0);
    const bool stored = c.stored;
    zip_set_file_compression(za, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             stored                                       ? 0
                             : c.level == TZipCompressionLevel::clFastest ? 1
                                                                          : 6);
    zip_file_set_mtime(za, zip_uint64_t(index), st.st_mtime, 0);
    zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                     zip_uint32_t(c.executable ? 0100755 : 0100644) << 16);
    ASSERT_EQ(zip_close(za), 0);
    ASSERT_EQ(zip_source_open(target), 0);
    QByteArray expected;
    char buffer[4096];
    zip_int64_t n;
    while ((n = zip_source_read(target, buffer, sizeof buffer)) > 0) expected.append(buffer, qsizetype(n));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);

    EXPECT_EQ(packed.Bytes(), expected);
    // The entry's method, in its local header.
    ASSERT_GT(packed.Size(), 10);
    EXPECT_EQ(uint8_t(packed.Bytes()[8]) | uint8_t(packed.Bytes()[9]) << 8, stored ? 0 : 8);
  }
}

TEST(ZipForge, WritingAnArchiveReportsProgressAndEndsOnce) {
  const QString source = MakeTempFolder(QStringLiteral("src"));
  QByteArray big(600 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = char((int64_t(i) * 7919) % 251);
  WriteFileBytes(source + QStringLiteral("/a.bin"), big);
  WriteFileBytes(source + QStringLiteral("/b.bin"), big);

  TMemoryStream archive;
  TZipForge zip;
  QList<double> percents;
  zip.OnOverallProgress = [&](TZipForge *, double percent) {
    percents << percent;
    // The end is reported when the archive already stands in its stream.
    if (percent >= 100) {
      EXPECT_GT(archive.Size(), 0);
    }
  };
  zip.OpenArchive(archive, true);
  zip.AddFile(source + QStringLiteral("/a.bin"), QStringLiteral("a.bin"));
  zip.AddFile(source + QStringLiteral("/b.bin"), QStringLiteral("b.bin"));
  EXPECT_TRUE(percents.isEmpty());  // adding only opens the files; the work is done when writing
  zip.CloseArchive();
  ASSERT_GT(percents.size(), 2);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_DOUBLE_EQ(percents.last(), 100.0);
  EXPECT_EQ(percents.count(100.0), 1);

  // A progress handler that fails stops the writing: the exception reaches the caller, the stream stays
  // as it was and the component can open the next archive.
  TMemoryStream second;
  zip.OnOverallProgress = [](TZipForge *, double percent) {
    if (percent < 100) throw Exception(QStringLiteral("stop"));
  };
  zip.OpenArchive(second, true);
  zip.AddFile(source + QStringLiteral("/a.bin"), QStringLiteral("a.bin"));
  EXPECT_THROW(zip.CloseArchive(), Exception);
  EXPECT_EQ(second.Size(), 0);
  EXPECT_FALSE(zip.Active());
  zip.OnOverallProgress = nullptr;
  zip.OpenArchive(second, true);
  zip.AddFile(source + QStringLiteral("/a.bin"), QStringLiteral("a.bin"));
  zip.CloseArchive();
  EXPECT_GT(second.Size(), 0);
}

TEST(ZipForge, ControlCharactersInNamesAreRefusedAndShownEscaped) {
  // Without the UTF-8 flag a name is read as code page 437, where the other control bytes stand for
  // printable signs; with the flag, libzip itself refuses them as not UTF-8.
  const struct {
    QByteArray name;
    const char *shown;
  } cases[] = {
      {"del\x7f.dll", "del\\x7F.dll"},
      {"sub/new\nline.dll", "sub/new\\x0Aline.dll"},
      {"tab\there.dll", "tab\\x09here.dll"},
      {"carriage\rreturn.dll", "carriage\\x0Dreturn.dll"},
      // libzip hands a NUL byte out as a blank: the name is refused as it stands in the archive.
      {QByteArray("nul\0byte.dll", 12), "nul\\x00byte.dll"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shown);
    const QString target = MakeTempFolder(QStringLiteral("ctl"));
    // A harmless entry first: the archive is refused as a whole.
    // libzip writes a name only up to a NUL byte: such a name is put into the archive's bytes afterwards.
    const QByteArray written = QByteArray(c.name).replace('\0', '#');
    TBytesIn stream(MakeRawArchive({{"first.txt", "1"}, {written, "x"}}).replace(written, c.name));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    try {
      unzip.OpenArchive(stream, false);
      unzip.ExtractFiles(QStringLiteral("*.*"));
      ADD_FAILURE() << "the archive was extracted";
    } catch (const EZipForgeError &e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.shown))) << e.Message().toStdString();
    }
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  }
  // The packing side refuses such names as well; printable characters beyond ASCII pass.
  EXPECT_THROW(TZipForge::CheckEntryName(QStringLiteral("a\u0001b")), EZipForgeError);
  EXPECT_EQ(TZipForge::CheckEntryName(QStringLiteral("sub/M\u00e4rz \u263a.txt")),
            QStringLiteral("sub/M\u00e4rz \u263a.txt"));
}

TEST(ZipForge, DataPastTheDeclaredSizeIsStoppedWhereItPassesIt) {
  QByteArray content(300 * 1024, '\0');
  for (int i = 0; i < content.size(); ++i) content[i] = char((int64_t(i) * 7919) % 251);
  constexpr uint32_t kDeclared = 100000;  // more than one read, far less than the data
  const QByteArray lying =
      testsupport::WithDeclaredEntrySize(MakeRawArchive({{"big.bin", content}}), kDeclared);
  const QString target = MakeTempFolder(QStringLiteral("lie"));
  WriteFileBytes(target + QStringLiteral("/big.bin"), "old");
  TBytesIn stream(lying);
  TZipForge unzip;
  unzip.SetBaseDir(target);
  // The largest file the extraction had on disk, looked at whenever it reports progress.
  int64_t largest = 0;
  unzip.OnOverallProgress = [&](TZipForge *, double) {
    for (const QFileInfo &info : QDir(target).entryInfoList(QDir::Files | QDir::Hidden))
      largest = std::max<int64_t>(largest, info.size());
  };
  unzip.OpenArchive(stream, false);
  ASSERT_EQ(unzip.Entries().value(0).UncompressedSize, kDeclared);
  try {
    unzip.ExtractFiles(QStringLiteral("*.*"));
    ADD_FAILURE() << "the entry was written";
  } catch (const EZipForgeError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("declared size"))) << e.Message().toStdString();
  }
  EXPECT_GT(largest, 0);
  EXPECT_LE(largest, int64_t(kDeclared));
  // The old file stays (the confirm event was not set to delete it) and no part of the new one is left.
  EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/big.bin")), QByteArray("old"));
}

TEST(ZipForge, AnEntryLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsTouched) {
  const QString target = MakeTempFolder(QStringLiteral("full"));
  WriteFileBytes(target + QStringLiteral("/huge.bin"), "old");
  // A petabyte: more than any file system of a test machine has free.
  TBytesIn stream(MakeZip64Declaring("huge.bin", "tiny", uint64_t(1) << 50));
  TZipForge unzip;
  unzip.SetBaseDir(target);
  int confirms = 0;
  unzip.OnConfirmProcessFile = [&](TZipForge *, const QString &, bool &) { ++confirms; };
  unzip.OpenArchive(stream, false);
  ASSERT_EQ(unzip.Entries().value(0).UncompressedSize, int64_t(1) << 50);
  try {
    unzip.ExtractFiles(QStringLiteral("*.*"));
    ADD_FAILURE() << "the entry was written";
  } catch (const EZipForgeError &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("free"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("huge.bin"))) << e.Message().toStdString();
  }
  EXPECT_EQ(confirms, 0);  // the old file was not even offered for deletion
  EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("huge.bin")});
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/huge.bin")), QByteArray("old"));
}

// Files are flushed several at a time, but take their names in the order they were written: a file that
// cannot take its name stops every file after it (removed, never in place) and none before it.
TEST(ZipForge, AFileThatCannotTakeItsNameStopsTheFilesAfterItInTheirOrder) {
  QList<testsupport::RawEntry> entries;
  for (int i = 0; i < 60; ++i)
    entries.append(
        {QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')).toLatin1(), QByteArray(i + 1, 'x')});
  const QByteArray bytes = MakeRawArchive(entries);
  for (const int blocked : {0, 17, 59}) {
    SCOPED_TRACE(blocked);
    const QString target = MakeTempFolder(QStringLiteral("ordered"));
    // A folder with a file in it stands where the entry's file belongs: the rename onto it fails.
    const QString blocker = target + QStringLiteral("/f%1.txt").arg(blocked, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(QDir().mkpath(blocker));
    WriteFileBytes(blocker + QStringLiteral("/inside"), "x");
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.OverwriteMode = omAlways;
    unzip.Options.DeferFolderFlush = true;
    TBytesIn stream(bytes);
    unzip.OpenArchive(stream, false);
    bool failed = false;
    try {
      unzip.ExtractFiles(QStringLiteral("*.*"));
      unzip.FlushFolders();
    } catch (const EZipForgeError &e) {
      failed = true;
      EXPECT_TRUE(e.Message().contains(QFileInfo(blocker).fileName())) << e.Message().toStdString();
    }
    unzip.CloseArchive();
    EXPECT_TRUE(failed);
    QStringList expected;
    for (int i = 0; i <= blocked; ++i) expected << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(
        QDir(target).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    for (int i = 0; i < blocked; ++i)
      EXPECT_EQ(ReadFileBytes(target + QLatin1Char('/') + expected[i]).size(), i + 1)
          << expected[i].toStdString();
  }
}

TEST(ZipForge, FoldersAreMadeDurableOnceEachPerArchiveOrPerRun) {
  const QByteArray first = MakeRawArchive({{"a.txt", "a"}, {"sub/b.txt", "b"}, {"sub/c.txt", "c"}});
  const QByteArray second = MakeRawArchive({{"d.txt", "d"}, {"sub/deeper/e.txt", "e"}});
  const struct {
    const char *label;
    bool flushBuffers, deferred;
    int pendingAfterRun;
  } cases[] = {
      {"per archive", true, false, 0},
      {"per run", true, true, 3},  // the base, sub and sub/deeper, each once
      {"no flushing", false, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString target = MakeTempFolder(QStringLiteral("durable"));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.FlushBuffers = c.flushBuffers;
    unzip.Options.DeferFolderFlush = c.deferred;
    for (const QByteArray *bytes : {&first, &second}) {
      TBytesIn stream(*bytes);
      unzip.OpenArchive(stream, false);
      unzip.ExtractFiles(QStringLiteral("*.*"));
      unzip.CloseArchive();
    }
    EXPECT_EQ(unzip.FlushFolders(), c.pendingAfterRun);
    EXPECT_EQ(unzip.FlushFolders(), 0);
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/sub/deeper/e.txt")), QByteArray("e"));
  }
}

// A written file's temporary name is the component's own, short whatever the entry's name: an entry of the
// longest name the file system takes is written, at once or finished on the thread.
TEST(ZipForge, TheLongestNameTheFileSystemTakesIsWritten) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    const QString target = MakeTempFolder(QStringLiteral("long-name"));
    const QByteArray longest = QByteArray(251, 'n') + ".dll";
    ASSERT_EQ(longest.size(), 255);
    TBytesIn stream(MakeRawArchive({{longest, "new"}}));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.DeferFolderFlush = deferred;
    unzip.OpenArchive(stream, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 1);
    unzip.FlushFolders();
    EXPECT_EQ(Listing(target),
              QStringList({QLatin1Char('/') + QString::fromLatin1(longest) + QStringLiteral("=new")}));
    EXPECT_LE(TZipForge::NewTemporaryName().toUtf8().size(), 24);
    EXPECT_NE(TZipForge::NewTemporaryName(), TZipForge::NewTemporaryName());
  }
}

// Staged files keep their temporary names beside their places until the caller moves them; discarded, they
// leave the folder as it was.
TEST(ZipForge, StagedFilesWaitBesideTheirPlacesOrGoWithoutATrace) {
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at once");
    const QString target = MakeTempFolder(QStringLiteral("staged"));
    WriteFileBytes(target + QStringLiteral("/a.txt"), "old");
    const QStringList before = Listing(target);
    TBytesIn stream(MakeRawArchive({{"a.txt", "new"}, {"sub/b.txt", "bee"}}));
    TZipForge unzip;
    unzip.SetBaseDir(target);
    unzip.Options.DeferFolderFlush = deferred;
    unzip.Options.StageFiles = true;
    unzip.OpenArchive(stream, false);
    EXPECT_EQ(unzip.ExtractFiles(QStringLiteral("*.*")), 2);
    unzip.FlushFolders();
    const QList<TZipStagedFile> staged = unzip.StagedFiles();
    ASSERT_EQ(staged.size(), 2);
    EXPECT_EQ(staged[0].FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(staged[1].FileName, QStringLiteral("sub/b.txt"));
    EXPECT_TRUE(staged[1].TempName.startsWith(QStringLiteral("sub/") + TZipForge::TemporaryPrefix()));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("old"));
    EXPECT_EQ(ReadFileBytes(target + QLatin1Char('/') + staged[0].TempName), QByteArray("new"));
    EXPECT_EQ(ReadFileBytes(target + QLatin1Char('/') + staged[1].TempName), QByteArray("bee"));
    unzip.DiscardStaged();
    EXPECT_TRUE(unzip.StagedFiles().isEmpty());
    EXPECT_EQ(Listing(target), before + QStringList{QStringLiteral("/sub=/")});
  }
}

namespace {

// A second of the files' modification times that the tests set (2021-01-01 00:00:00 UTC).
constexpr time_t kPackedSecond = 1609459200;

// Writes other bytes over the file's first 4 KiB: its size stays.
void RewriteStart(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
}

}  // namespace

TEST(ZipForge, AFileChangedWhileItIsPackedIsRefused) {
  // The file is changed once its reading has begun (the first progress report): whatever the change, the
  // archive is not written and the error names the file.
  const struct {
    const char *name;
    std::function<void(const QString &path)> change;
  } cases[] = {
      {"truncated to nothing",
       [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path), 0), 0); }},
      {"truncated half-way",
       [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path), 548864), 0); }},
      {"grown", [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path), 5 << 20), 0); }},
      {"rewritten in place at its size",
       [](const QString &path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_EQ(file.write(QByteArray(4096, 'x')), 4096);
       }},
      // Within the second of its time before, and with that time put back: only the nanoseconds of the
      // modification time, and then only the change time, tell.
      {"rewritten at its size within the same second",
       [](const QString &path) {
         RewriteStart(path);
         SetWriteTime(path, kPackedSecond, 200);
       }},
      {"rewritten at its size, its time put back",
       [](const QString &path) {
         RewriteStart(path);
         SetWriteTime(path, kPackedSecond, 100);
       }},
      {"its mode changed", [](const QString &path) { ASSERT_EQ(::chmod(QFile::encodeName(path), 0600), 0); }},
      {"replaced under its name",
       [](const QString &path) {
         WriteFileBytes(path + QStringLiteral(".new"), "new");
         ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")), QFile::encodeName(path)), 0);
       }},
  };
  const QString source = MakeTempFolder(QStringLiteral("src"));
  const QByteArray content = testsupport::RandomBytes(4 << 20, 42);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = source + QStringLiteral("/Large.dll");
    WriteFileBytes(path, content);
    SetWriteTime(path, kPackedSecond, 100);
    TMemoryStream archive;
    TZipForge zip;
    bool changed = false;
    zip.OnOverallProgress = [&](TZipForge *, double percent) {
      if (!changed && percent > 0 && percent < 100) {
        changed = true;
        c.change(path);
      }
    };
    zip.OpenArchive(archive, true);
    zip.AddFile(path, QStringLiteral("Large.dll"));
    try {
      zip.CloseArchive();
      ADD_FAILURE() << "the changed file was packed";
    } catch (const EZipForgeError &e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("changed while it was packed")))
          << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(archive.Size(), 0);
    EXPECT_FALSE(zip.Active());
  }

  // Untouched, the same file packs whole.
  const QString path = source + QStringLiteral("/Large.dll");
  WriteFileBytes(path, content);
  TMemoryStream archive;
  TZipForge zip;
  zip.OpenArchive(archive, true);
  zip.AddFile(path, QStringLiteral("Large.dll"));
  zip.CloseArchive();
  TZipForge unzip;
  const QString target = MakeTempFolder(QStringLiteral("dst"));
  unzip.SetBaseDir(target);
  unzip.OpenArchive(archive, false);
  unzip.ExtractFiles(QStringLiteral("*.*"), faAnyFile, QString());
  unzip.CloseArchive();
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/Large.dll")), content);
}

// An archive that may take only so many bytes stops being written the moment it grows past them: the rest
// of the file is not read, nothing of the archive is left, and the error names the limit. One within the
// limit is written whole.
TEST(ZipForge, AnArchivePastItsLimitStopsAtOnce) {
  const QString path = MakeTempFolder(QStringLiteral("limit")) + QStringLiteral("/Random.bin");
  WriteFileBytes(path, testsupport::RandomBytes(8 << 20, 7));
  const struct {
    int64_t limit;
    bool fits;
  } cases[] = {{1 << 20, false}, {9 << 20, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    TMemoryStream archive;
    TZipForge zip;
    zip.MaxArchiveBytes = c.limit;
    double reached = 0;
    zip.OnOverallProgress = [&](TZipForge *, double percent) { reached = std::max(reached, percent); };
    zip.OpenArchive(archive, true);
    zip.AddFile(path, QStringLiteral("Random.bin"));
    if (c.fits) {
      zip.CloseArchive();
      EXPECT_GT(archive.Size(), 8 << 20);
      EXPECT_LE(archive.Size(), c.limit);
      continue;
    }
    try {
      zip.CloseArchive();
      ADD_FAILURE() << "the archive past its limit was written";
    } catch (const EZipForgeError &e) {
      EXPECT_TRUE(e.Message().contains(QString::number(c.limit))) << e.Message().toStdString();
    }
    EXPECT_EQ(archive.Size(), 0);
    EXPECT_FALSE(zip.Active());
    // An eighth of the file makes the archive pass its limit: the reading stops close after that.
    EXPECT_LT(reached, 25.0);
  }
}

// A file that is flushed before it takes its name is handed on to the disk while it is written: when the
// last of its 24 MiB is written, its first 16 MiB no longer wait in memory as dirty pages. The kernel tells
// through cachestat (Linux 6.5 and later); a memory file system never sends anything to a disk.
TEST(ZipForge, AFlushedFileGoesToTheDiskWhileItIsWritten) {
  QByteArray content(24 << 20, Qt::Uninitialized);
  QRandomGenerator(44).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
  const QString target = MakeTempFolder(QStringLiteral("behind"));
  struct statfs fs {};
  ASSERT_EQ(::statfs(QFile::encodeName(target).constData(), &fs), 0);
  if (fs.f_type == TMPFS_MAGIC) GTEST_SKIP() << "the test folder is in memory";
  TBytesIn stream(MakeRawArchive({{"large.bin", content}}));
  TZipForge unzip;
  unzip.SetBaseDir(target);
  unzip.Options.FlushBuffers = true;
  struct TCacheRange {
    uint64_t Offset, Length;
  };
  struct TCacheState {
    uint64_t Cached, Dirty, Writeback, Evicted, RecentlyEvicted;
  };
  constexpr long kCachestat = 451;
  constexpr uint64_t kLooked = 16 << 20;
  int looked = 0;  // 1: seen, -1: the kernel cannot tell
  TCacheState state{};
  unzip.OnOverallProgress = [&](TZipForge *, double percent) {
    if (looked != 0 || percent < 95) return;
    for (const QString &name : QDir(target).entryList({TZipForge::TemporaryPrefix() + QLatin1Char('*')},
                                                      QDir::Files | QDir::Hidden)) {
      const int fd = ::open(QFile::encodeName(target + QLatin1Char('/') + name).constData(), O_RDONLY);
      ASSERT_GE(fd, 0);
      TCacheRange range{0, kLooked};
      looked = ::syscall(kCachestat, fd, &range, &state, 0) == 0 ? 1 : -1;
      ::close(fd);
    }
  };
  unzip.OpenArchive(stream, false);
  unzip.ExtractFiles(QStringLiteral("*.*"));
  EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/large.bin")), content);
  if (looked < 0) GTEST_SKIP() << "the kernel does not tell the state of a file's pages";
  ASSERT_EQ(looked, 1);
  EXPECT_LT(state.Dirty, kLooked / 4096 / 4)
      << state.Cached << " pages cached, " << state.Writeback << " being written";
}
