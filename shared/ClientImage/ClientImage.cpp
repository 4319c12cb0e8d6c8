#include "ClientImage/ClientImage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CryptHandler/CryptHandler.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"
#include "rtl/LineText.h"
#include "rtl/SysUtils.h"
#include "zip/ZipForge.h"

namespace {

constexpr int32_t kBrandingChecksumModulus = 6543210;
constexpr int64_t kBrandingChecksumBytes = 1048576;

// The texts are equal with ASCII letters compared without case. Without a text of its own for either: the
// name rules ask it of every file of a folder.
bool SameAsciiText(QStringView a, QLatin1StringView b) {
  if (a.size() != b.size()) return false;
  const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (upper(a[i].unicode()) != upper(char16_t(uchar(b[i].toLatin1())))) return false;
  return true;
}

QStringView ExtensionOf(QStringView fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QStringView() : fileName.mid(dot);
}

}  // namespace

void UseSysAlias(TnxQuery &query) {
  query.SetDatabase(nullptr);
  query.SetAliasName(QStringLiteral("SYS"));
}

QString SqlText(const QString &text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

TClientFolderNames::TClientFolderNames(const QString &folder, const QStringList &names) : FFolder(folder) {
  for (const QString &name : names) FByName[UpperCase(name)].append(name);
}

TClientFolderNames::TClientFolderNames(const QString &folder)
    : TClientFolderNames(folder, QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {}

bool TClientFolderNames::Contains(const QString &name) const {
  return FByName.contains(UpperCase(name));
}

QString TClientFolderNames::Find(const QString &name) const {
  const auto it = FByName.constFind(UpperCase(name));
  if (it == FByName.cend()) return QString();
  if (it->contains(name)) return name;
  if (it->size() > 1)
    throw EFOpenError(QStringLiteral("The client file \"%1\" is ambiguous in \"%2\": %3.")
                          .arg(name, FFolder, it->join(QStringLiteral(", "))));
  return it->first();
}

bool IsExecutableName(const QString &fileName) {
  return SameAsciiText(ExtensionOf(fileName), QLatin1StringView(".EXE"));
}

QString RemoveTildeFromExt(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || fileName.size() - dot < 2 || fileName[dot + 1] != QLatin1Char('~')) return fileName;
  return fileName.left(dot + 1) + fileName.mid(dot + 2);
}

bool IsFixFile(const QString &fileName) {
  return SameAsciiText(ExtensionOf(fileName), QLatin1StringView(".FIX"));
}

QString RemoveFixExt(const QString &fileName) {
  return IsFixFile(fileName) ? fileName.left(fileName.size() - 4) : fileName;
}

bool IsBrandingDll(const QString &fileName) {
  return SameAsciiText(fileName, QLatin1StringView("ZeltBranding.dll"));
}

namespace {

int32_t FileDateStampOf(double timeStamp) {
  return static_cast<int32_t>(std::trunc(timeStamp / 60.0));
}
int32_t FileDateStampOf(const KTTools::FILETIME &writeTime) {
  return FileDateStampOf(KTTools::FileTimeStampOf(writeTime));
}

}  // namespace

int32_t GetFileDateStamp(const QString &path) {
  if (IsBrandingDll(ExtractFileName(path)))
    return -CryptHandler::GetFileChecksum(path, kBrandingChecksumModulus, kBrandingChecksumBytes, false);
  return FileDateStampOf(KTTools::GetFileTimeStamp(path));
}

int32_t ListedFileDateStamp(const QString &path, const TFileEntryInfo &info) {
  if (info.IsLink || IsBrandingDll(info.Name)) return GetFileDateStamp(path);
  return FileDateStampOf(KTTools::FileWriteTimeOf(info, FileSystemTypeNameOfDevice(info.Device, path)));
}

namespace {

// An archive written to a temporary file of its own (in the temporary folder), removed when the stream goes.
// A packing worker makes it and the thread that stores the archive removes it, often after the worker has
// ended. So the file (a Qt object, which takes no events) belongs to no thread: kept as the worker's, it
// would hold on to that thread's Qt data past the worker's end, to be torn down by the removing thread.
class TTemporaryArchive : public TStream {
 public:
  TTemporaryArchive() : FFile(QDir::tempPath() + QStringLiteral("/client-archive-XXXXXX")) {
    FFile.moveToThread(nullptr);
    if (!FFile.open())
      throw EFCreateError(QStringLiteral("A temporary file for an archive cannot be made in %1: %2")
                              .arg(QDir::tempPath(), FFile.errorString()));
  }
  int64_t Read(void *buffer, int64_t count) override {
    const qint64 n = FFile.read(static_cast<char *>(buffer), count);
    if (n < 0)
      throw EReadError(QStringLiteral("The temporary archive %1 cannot be read: %2")
                           .arg(FFile.fileName(), FFile.errorString()));
    return n;
  }
  int64_t Write(const void *buffer, int64_t count) override {
    if (FFile.write(static_cast<const char *>(buffer), count) != count)
      throw EWriteError(QStringLiteral("The temporary archive %1 cannot be written: %2")
                            .arg(FFile.fileName(), FFile.errorString()));
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FFile.pos() : FFile.size();
    if (base + offset < 0 || !FFile.seek(base + offset))
      throw EStreamError(QStringLiteral("Invalid stream position"));
    return FFile.pos();
  }
  int64_t Size() override { return FFile.size(); }
  void SetSize(int64_t size) override {
    if (!FFile.resize(size))
      throw EWriteError(QStringLiteral("The temporary archive %1 cannot be resized: %2")
                            .arg(FFile.fileName(), FFile.errorString()));
  }

 private:
  QTemporaryFile FFile;
};

}  // namespace

int64_t TClientFileArchive::Size() const {
  return File ? File->Size() : Zip.size();
}

QString ClientFileStoreName(const QString &fileName) {
  return RemoveFixExt(RemoveTildeFromExt(fileName));
}

QString PackClientFile(const QString &sourceFolder, const QString &plainName, TnxTable &imageTable,
                       TZipForge &zip) {
  return PackClientFile(TClientFolderNames(IncludeTrailingPathDelimiter(sourceFolder)), plainName, imageTable,
                        zip);
}

QString PackClientFile(const TClientFolderNames &source, const QString &plainName, TnxTable &imageTable,
                       TZipForge &zip, QSet<QString> *tableNames) {
  return StoreClientFileArchive(MakeClientFileArchive(source, plainName, zip), imageTable, tableNames);
}

QString ArchiveSourceName(const TClientFolderNames &source, const QString &plainName) {
  QString packed = source.Find(plainName + QStringLiteral(".FIX"));
  const qsizetype dot = plainName.lastIndexOf(QLatin1Char('.'));
  if (packed.isEmpty() && IsExecutableName(plainName))
    packed = source.Find(plainName.left(dot + 1) + QLatin1Char('~') + plainName.mid(dot + 1));
  if (packed.isEmpty()) packed = source.Find(plainName);
  if (packed.isEmpty())
    throw EFOpenError(QStringLiteral("The client file \"%1\" cannot be found.")
                          .arg(IncludeTrailingPathDelimiter(source.Folder()) + plainName));
  return packed;
}

namespace {

// The scratch memory a packing thread keeps for the next archive; more is given back after the archive.
constexpr qsizetype kKeptScratchBytes = 1024 * 1024;

// The most the archive of a file of this size takes: deflate never grows data by more than a few bytes per
// 16 KiB block, and the archive adds its headers.
int64_t ArchiveBound(int64_t size) {
  size = std::max<int64_t>(size, 0);
  return size + size / 1024 + 4096;
}

}  // namespace

TClientFileArchive MakeClientFileArchive(const TClientFolderNames &source, const QString &plainName,
                                         TZipForge &zip, TClientSourceFolder *opened, int64_t largest) {
  const QString folder = IncludeTrailingPathDelimiter(source.Folder());
  const QString packed = ArchiveSourceName(source, plainName);
  TClientSourceFolder own;
  if (!opened) opened = &own;
  if (!zip.OnStoreFile && !opened->Handle.IsOpen()) {
    if (!opened->Handle.Open(source.Folder())) throw EZipForgeError(opened->Handle.ErrorText());
    opened->FileSystem = KTTools::GetVolumeFileSystem(source.Folder());
  }
  TFileEntryInfo info;

  // The archive holds the file under its plain name, whatever form it has in the source folder. A packing
  // component with a store handler of its own names the entry through it; the name must come out plain.
  const QString entryName = ClientFileStoreName(packed);
  // A large file's archive goes to a temporary file, a small one's stays in memory.
  const int64_t listedSize = source.SizeOf(packed);
  const int64_t sourceSize = listedSize >= 0 ? listedSize : QFileInfo(folder + packed).size();
  std::shared_ptr<TStream> file;
  if (sourceSize > kInMemoryArchiveBytes) file = std::make_shared<TTemporaryArchive>();
  TMemoryStream &memory = opened->Scratch;
  memory.SetSize(0);
  // The archive is written in pieces: room for the most it can take spares growing the memory piece by piece.
  if (!file) memory.SetCapacity(ArchiveBound(sourceSize));
  TStream &archive = file ? *file : static_cast<TStream &>(memory);
  zip.SetBaseDir(folder);
  zip.MaxArchiveBytes = largest;
  zip.OpenArchive(archive, true);
  try {
    QString stored = entryName;
    if (zip.OnStoreFile)
      stored = zip.AddFileFromBaseDir(packed);
    else
      zip.AddFile(opened->Handle, packed, entryName, &info, source.ListedRegular(packed));
    if (stored != entryName)
      throw EZipForgeError(QStringLiteral("The client file \"%1\" was stored as \"%2\" instead of \"%3\".")
                               .arg(packed, stored, entryName));
    // The run was planned with the listed size (the archive's place, the bytes in flight): a file of
    // another size now has changed since it was listed, and what it holds is no longer what was listed.
    if (!zip.OnStoreFile && listedSize >= 0 && info.Size != listedSize)
      throw EZipForgeError(
          QStringLiteral("The file \"%1\" changed while it was packed.").arg(folder + packed),
          EZipForgeError::zfOther, folder + packed);
  } catch (...) {
    // Nothing is written of an archive that failed, so the error raised is the one that stopped it.
    zip.DiscardArchive();
    throw;
  }
  // The file is read and compressed as the archive is written: a failure then is the file's.
  try {
    zip.CloseArchive();
  } catch (const EZipForgeError &e) {
    throw EZipForgeError(
        QStringLiteral("The client file \"%1\" cannot be packed: %2").arg(folder + packed, e.Message()),
        e.Fault, e.Subject, e.Detail, e.Size, e.Free);
  }
  // The table's FileSize is a 32-bit integer.
  if (archive.Size() > std::min<int64_t>(largest, std::numeric_limits<int32_t>::max()))
    throw EZipForgeError(QStringLiteral("The archive of the client file \"%1\" is too large (%2 bytes).")
                             .arg(packed)
                             .arg(archive.Size()));
  TClientFileArchive made;
  made.FileName = AnsiUpperCase(entryName);
  made.FileDate = zip.OnStoreFile || IsBrandingDll(packed)
                      ? GetFileDateStamp(folder + packed)
                      : FileDateStampOf(KTTools::FileWriteTimeOf(info, opened->FileSystem));
  if (file) {
    made.File = std::move(file);
  } else {
    // The archive waits to be stored in memory of its size; the scratch memory stays for the next file
    // unless a large one made it larger than most archives need.
    made.Zip = QByteArray(memory.Memory(), static_cast<qsizetype>(memory.Size()));
    if (memory.Bytes().capacity() > kKeptScratchBytes)
      memory.Clear();
    else
      memory.SetSize(0);
  }
  return made;
}

QString StoreClientFileArchive(const TClientFileArchive &archive, TnxTable &imageTable,
                               QSet<QString> *tableNames) {
  const QString &fileName = archive.FileName;
  const bool mayExist = !tableNames || tableNames->contains(fileName.toCaseFolded());
  if (mayExist && imageTable.Locate(QStringLiteral("FileName"), fileName, loCaseInsensitive))
    imageTable.Edit();
  else
    imageTable.Append();
  try {
    imageTable.FieldByName(QStringLiteral("FileName"))->SetAsString(fileName);
    imageTable.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(archive.FileDate);
    auto *zipField = dynamic_cast<TBlobField *>(imageTable.FieldByName(QStringLiteral("FileZip")));
    if (!zipField)
      throw EDatabaseError(
          QStringLiteral("The field FileZip of %1 is not a BLOB field.").arg(kClientImageTable));
    if (archive.File)
      zipField->SetAsStream(archive.File);
    else
      zipField->SetAsBytes(archive.Zip);
    imageTable.FieldByName(QStringLiteral("FileSize"))->SetAsInteger(static_cast<int32_t>(archive.Size()));
    imageTable.Post();
  } catch (...) {
    // A row that could not be posted is dropped, so the table never keeps a half-written one.
    if (imageTable.State() == dsInsert || imageTable.State() == dsEdit) imageTable.Cancel();
    throw;
  }
  if (tableNames) tableNames->insert(fileName.toCaseFolded());
  return fileName;
}

namespace {

// The source size a file is counted at until its archive is made.
int64_t ArchiveBound(const TClientFolderNames &source, const QString &plainName) {
  QString packed;
  try {
    packed = ArchiveSourceName(source, plainName);
  } catch (const Exception &) {
    return 0;  // the worker meets the same error at once
  }
  return ArchiveBound(source.SizeOf(packed));
}

// Makes the archives of the files in the order of plainNames on worker threads, bounded by bytes in
// flight as PackClientFiles describes, and hands each to consume on the calling thread, in order. The
// first failure (of a worker or of consume) ends the run: the workers are told to stop and joined, and
// the error is raised. With no workers the calling thread makes each archive itself and hands it on.
// Small files take a worker a few dozen microseconds each, about what waking another thread costs: a worker
// therefore takes on a run of following files at once (up to kGroupFiles, as long as they are small) and
// hands their archives over together, and the calling thread takes every archive ready in order at once.
void PackAhead(const TClientFolderNames &source, const QStringList &plainNames, int workers, int64_t largest,
               const std::function<void(const TClientFileArchive &archive)> &consume) {
  const qsizetype count = plainNames.size();
  if (count == 0) return;
  if (workers <= 0) {
    // On the calling thread, one file after another, each consumed as soon as it is made.
    TZipForge zip;
    TClientSourceFolder folder;
    for (const QString &plainName : plainNames)
      consume(MakeClientFileArchive(source, plainName, zip, &folder, largest));
    return;
  }
  const qsizetype threads = std::clamp<qsizetype>(workers, 1, count);
  constexpr int64_t kSlotOverheadBytes = 256;  // a slot with its name, besides the archive's bytes
  constexpr qsizetype kGroupFiles = 16;
  constexpr int64_t kGroupBytes = 256 * 1024;  // the archive bounds of a run of files taken on at once
  struct TSlot {
    bool Ready = false;
    TClientFileArchive Archive;
    std::exception_ptr Error;
    int64_t Counted = 0;  // the bytes the file is counted at in inFlight
  };
  // The files taken on and not yet taken by the calling thread: file i waits in slots[i - taken]. Their
  // bytes bound them, and so does their number, by far more files than one request carries, so the workers
  // go on packing while the calling thread waits for the server with a request of many small files.
  std::deque<TSlot> slots;
  std::mutex lock;
  std::condition_variable made, freed;
  qsizetype next = 0;      // the next file a worker takes
  qsizetype taken = 0;     // the files the calling thread has taken from their slots
  int64_t inFlight = 0;    // the bytes of the archives taken on and not yet consumed
  int64_t nextBound = -1;  // ArchiveBound of file `next`, once asked
  bool stop = false;

  // Under the lock: the bound of file `next`, asked once however often a worker looks at it.
  auto boundOfNext = [&] {
    if (nextBound < 0) nextBound = ArchiveBound(source, plainNames[next]);
    return nextBound;
  };
  // Under the lock: takes file `next` on.
  auto takeOn = [&] {
    const int64_t bound = boundOfNext();
    slots.emplace_back().Counted = bound;
    inFlight += bound;
    nextBound = -1;
    return next++;
  };
  auto work = [&] {
    TZipForge zip;
    TClientSourceFolder folder;
    std::vector<TSlot> group;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      freed.wait(guard, [&] {
        if (stop || next >= count) return true;
        if (next - taken >= kPackAheadFiles) return false;
        return inFlight == 0 || inFlight + boundOfNext() <= kPackAheadBytes;
      });
      if (stop || next >= count) return;
      const qsizetype first = takeOn();
      int64_t groupBytes = slots.back().Counted;
      while (next < count && next - first < kGroupFiles && next - taken < kPackAheadFiles &&
             groupBytes + boundOfNext() <= kGroupBytes && inFlight + boundOfNext() <= kPackAheadBytes) {
        groupBytes += boundOfNext();
        takeOn();
      }
      const qsizetype end = next;
      guard.unlock();
      group.resize(static_cast<size_t>(end - first));
      std::exception_ptr error;
      for (qsizetype i = first; i < end; ++i) {
        TSlot &slot = group[static_cast<size_t>(i - first)];
        // After a failure the rest of the run is not packed: none of it is stored.
        if (!error) {
          try {
            slot.Archive = MakeClientFileArchive(source, plainNames[i], zip, &folder, largest);
          } catch (...) {
            error = std::current_exception();
          }
        }
        slot.Error = error;
        slot.Ready = true;
      }
      guard.lock();
      for (qsizetype i = first; i < end; ++i) {
        TSlot &slot = group[static_cast<size_t>(i - first)];
        // From now on the archive counts at the memory it holds: its buffer grew as it was written, and
        // thousands of small archives may wait. An archive in a temporary file counts at its size, which
        // bounds the disk the waiting archives take as the memory of the others is bounded.
        TSlot &mine = slots[static_cast<size_t>(i - taken)];
        slot.Counted =
            (slot.Archive.File ? slot.Archive.Size() : slot.Archive.Zip.capacity()) + kSlotOverheadBytes;
        inFlight += slot.Counted - mine.Counted;
        mine = std::move(slot);
      }
      group.clear();
      made.notify_all();
      freed.notify_all();
    }
  };

  std::vector<std::thread> pool;
  // Whatever ends the run, the workers are told to stop and are joined before it returns or raises.
  struct TJoin {
    std::vector<std::thread> &Pool;
    std::mutex &Lock;
    std::condition_variable &Freed;
    bool &Stop;
    ~TJoin() {
      {
        const std::lock_guard<std::mutex> guard(Lock);
        Stop = true;
      }
      Freed.notify_all();
      for (std::thread &thread : Pool) thread.join();
    }
  } join{pool, lock, freed, stop};
  for (qsizetype t = 0; t < threads; ++t) pool.emplace_back(work);

  std::vector<TSlot> ready;
  for (qsizetype i = 0; i < count;) {
    {
      std::unique_lock<std::mutex> guard(lock);
      made.wait(guard, [&] { return !slots.empty() && slots.front().Ready; });
      while (!slots.empty() && slots.front().Ready) {
        ready.push_back(std::move(slots.front()));
        slots.pop_front();
      }
      taken = i + static_cast<qsizetype>(ready.size());
    }
    freed.notify_all();
    // The archives taken stay counted in inFlight until they are consumed; their bytes are handed back
    // together, and at once where they are many (a large archive's), so that the workers go on meanwhile.
    int64_t bytes = 0;
    const auto handBack = [&] {
      {
        const std::lock_guard<std::mutex> guard(lock);
        inFlight -= bytes;
      }
      bytes = 0;
      freed.notify_all();
    };
    for (TSlot &slot : ready) {
      if (slot.Error) std::rethrow_exception(slot.Error);
      consume(slot.Archive);
      bytes += slot.Counted;
      slot = TSlot();
      ++i;
      if (bytes >= kGroupBytes) handBack();
    }
    ready.clear();
    if (bytes > 0) handBack();
  }
}

}  // namespace

void PackClientFiles(const TClientFolderNames &source, const QStringList &plainNames, TnxTable &imageTable,
                     QSet<QString> *tableNames, const std::function<void(const QString &fileName)> &stored,
                     int workers) {
  PackAhead(source, plainNames, workers, kLargestClientArchiveBytes, [&](const TClientFileArchive &archive) {
    stored(StoreClientFileArchive(archive, imageTable, tableNames));
  });
}

QString DefaultClientInstallFolder() {
  return KTTools::EnsureTrailingCharW(KTTools::GetProgramFilesFolder(false), PathDelim) + kMakerFolderName +
         QChar(PathDelim) + kClientFolderName + QChar(PathDelim);
}

TClientNameFault ClientFileNameFault(const QString &name, const QString &installFolder) {
  if (!IsSingleLineText(name)) return TClientNameFault::ControlCharacters;
  for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    if (part.toUtf8().size() > kMaxClientNameBytes) return TClientNameFault::NameTooLong;
  const QString folder = KTTools::EnsureTrailingCharW(installFolder, PathDelim);
  if ((folder + name).toUtf8().size() > kMaxClientPathBytes) return TClientNameFault::PathTooLong;
  return TClientNameFault::None;
}

QString ClientFileFault(const QString &fileName, bool nameIsText, const QString &kind,
                        const QString &installFolder) {
  if (kind != QLatin1String("file"))
    return kind == QLatin1String("link") ? QStringLiteral("it is a symbolic link, which is not followed")
                                         : QStringLiteral("it is a %1, not a regular file").arg(kind);
  if (!nameIsText) return QStringLiteral("its name is not UTF-8 text");
  const QString entryName = ClientFileStoreName(fileName);
  try {
    if (TZipForge::CheckEntryName(entryName) != entryName)
      return QStringLiteral("the workstations would read its name as a path (\"%1\")")
          .arg(TZipForge::CheckEntryName(entryName));
  } catch (const EZipForgeError &e) {
    return QStringLiteral("the workstations refuse its name: %1").arg(e.Message());
  }
  switch (ClientFileNameFault(entryName, installFolder)) {
    case TClientNameFault::ControlCharacters:
      return QStringLiteral("its name holds control characters or is no whole text (\"%1\")")
          .arg(ShownSingleLine(entryName));
    case TClientNameFault::NameTooLong:
      return QStringLiteral("its name is longer than the %1 bytes a workstation's file system takes")
          .arg(kMaxClientNameBytes);
    case TClientNameFault::PathTooLong:
      return QStringLiteral("its path below %1 would be longer than the %2 bytes a workstation takes")
          .arg(installFolder)
          .arg(kMaxClientPathBytes);
    case TClientNameFault::None:
      break;
  }
  return QString();
}

TClientImageSource ListClientImageSource(const QString &folder) {
  TFolderHandle handle;
  QList<TFileEntryInfo> entries;
  if (!handle.Open(folder) || !handle.List(entries)) throw EFOpenError(handle.ErrorText());
  std::sort(entries.begin(), entries.end(),
            [](const TFileEntryInfo &a, const TFileEntryInfo &b) { return a.Name < b.Name; });
  QStringList names;
  // Found in the registry: looked up once, not once for each file.
  const QString installFolder = DefaultClientInstallFolder();
  for (const TFileEntryInfo &entry : entries) {
    if (entry.IsDirectory) continue;
    const QString fault = ClientFileFault(entry.Name, entry.NameIsText, entry.Kind, installFolder);
    if (!fault.isEmpty()) {
      throw EFOpenError(QStringLiteral("The file \"%1\" in \"%2\" is refused: %3.")
                            .arg(TZipForge::ShownEntryName(entry.Name), folder, fault));
    }
    names << entry.Name;
  }
  TClientImageSource source{TClientFolderNames(folder, names), {}};
  for (const TFileEntryInfo &entry : entries) {
    if (entry.IsDirectory) continue;
    source.Files.SetSize(entry.Name, entry.Size);
    source.Bytes += std::max<int64_t>(entry.Size, 0);
    if (entry.IsRegular) source.Files.SetListedRegular(entry.Name);
  }
  // One row per plain name: "X.dll.FIX" and "X.~exe" are packed under the names they stand for. Which
  // file stands for each is settled now, so that an ambiguous one stops the run before anything is stored.
  QSet<QString> done;
  for (const QString &name : names) {
    const QString plain = ClientFileStoreName(name);
    if (done.contains(plain.toUpper())) continue;
    done.insert(plain.toUpper());
    ArchiveSourceName(source.Files, plain);
    source.PlainNames << plain;
  }
  return source;
}

namespace {

constexpr auto kStageTable = "#client_image_stage";
// The server's default time-out for a statement.
constexpr int kMoveStagedRowsTimeoutMs = 600 * 1000;
// Archives up to this size travel in the text of a multi-row INSERT; larger ones as a row of their own,
// in pieces.
constexpr qsizetype kInlineArchiveBytes = 256 * 1024;

// The archives that follow the swap's batch go straight into their rows of the client file table, which
// the batch made with blobs of their sizes, piece by piece, a few pieces on their way at a time; the
// server commits the swap with the last byte. The rows are matched by name, their sizes checked.
void WriteFollowingArchives(TnxSession &session, const nx::TSqlExecuteReply &reply,
                            const std::vector<TClientFileArchive> &following) {
  if (!reply.HasResult || reply.Cursor.Columns.size() != 2)
    throw EDatabaseError(QStringLiteral("The server gave no rows for the archives that follow"));
  const nx::TCursorDescription &cursor = reply.Cursor;
  QHash<QString, const TClientFileArchive *> byName;
  for (const TClientFileArchive &archive : following) byName.insert(archive.FileName, &archive);
  if (cursor.RecordCount != static_cast<int32_t>(following.size()))
    throw EDatabaseError(QStringLiteral("The server gave %1 rows for the %2 archives that follow")
                             .arg(cursor.RecordCount)
                             .arg(following.size()));
  QList<nx::TRow> rows = cursor.Rows;
  while (rows.size() < cursor.RecordCount) {
    nx::TCursorFetchRequest fetch;
    fetch.CursorId = cursor.CursorId;
    fetch.FirstRow = static_cast<int32_t>(rows.size());
    fetch.Count = nx::kMaxFetchRows;
    const QList<nx::TRow> more = nx::DecodeRowsBody(session.Request(nx::msg::CursorFetch, fetch.Encode()), 2);
    if (more.isEmpty()) throw EDatabaseError(QStringLiteral("The server gave fewer rows than it counted"));
    rows += more;
  }
  constexpr size_t kPiecesAhead = 4;
  std::deque<std::unique_ptr<TnxPendingReply>> sent;
  const auto takeReply = [&] {
    const std::unique_ptr<TnxPendingReply> written = std::move(sent.front());
    sent.pop_front();
    nx::DecodeInt64Body(written->Wait(session.Timeout()));
  };
  for (int row = 0; row < rows.size(); ++row) {
    const nx::TValue &name = rows[row][0];
    const nx::TValue &field = rows[row][1];
    const TClientFileArchive *archive = byName.value(name.Text);
    const int64_t size = field.Type == nx::TValueType::BlobRef ? field.Int : field.Bytes.size();
    if (!archive || size != archive->Size())
      throw EDatabaseError(
          QStringLiteral("The server's row \"%1\" does not stand for an archive that follows")
              .arg(name.Text));
    TStream &stream = *archive->File;
    stream.SetPosition(0);
    for (int64_t offset = 0; offset < size; offset += nx::kMaxBlobChunk) {
      nx::TBlobWriteRequest piece;
      piece.CursorId = cursor.CursorId;
      piece.Column = 1;
      piece.Row = row;
      piece.Offset = offset;
      piece.Data = stream.ReadBytes(std::min<int64_t>(nx::kMaxBlobChunk, size - offset));
      if (piece.Data.size() != std::min<int64_t>(nx::kMaxBlobChunk, size - offset))
        throw EReadError(QStringLiteral("The archive of \"%1\" ended before its %2 bytes")
                             .arg(archive->FileName)
                             .arg(size));
      if (sent.size() >= kPiecesAhead) takeReply();
      sent.push_back(session.BeginChangingRequest(nx::msg::BlobWrite, piece.Encode()));
    }
  }
  while (!sent.empty()) takeReply();
  session.Post(nx::msg::CursorClose, nx::EncodeInt32Body(cursor.CursorId));
}

}  // namespace

int StoreClientImage(TnxSession &session, const TClientImageSource &source,
                     const std::function<void(const QString &fileName)> &packed, int workers,
                     int64_t largest) {
  const QString stage = QString::fromLatin1(kStageTable);
  TnxQuery query;
  query.SetSession(&session);
  UseSysAlias(query);
  TnxTable large;
  large.SetSession(&session);
  large.SetAliasName(QStringLiteral("SYS"));
  large.SetTableName(stage);

  // A request's statements are written one to a line straight into the body that goes on the wire: a
  // batch of rows is megabytes of text, held once, in memory that serves one batch after another. While
  // the server stores one batch, the next one is written; its reply is taken before anything else is sent.
  nx::TSqlExecuteBody body;
  const qsizetype requestBytes = ClientImageRequestBytes(source.Bytes);
  std::unique_ptr<TnxPendingReply> inFlight;
  bool stageMade = false;    // by a request sent
  qsizetype batchRows = 0;   // the rows written
  qsizetype batchBytes = 0;  // and their archives' bytes
  auto line = [&](const QString &text) {
    if (body.TextSize() > 0) body.Append(u"\r\n");
    body.Append(text);
  };
  // A new request's text. The stage table is made by the first request, together with the first rows, so
  // that the packing begins at once and not only once a request of its own has come back.
  auto begin = [&] {
    body.Start(QStringLiteral("SYS"), 2 * requestBytes + 64 * 1024);
    if (stageMade) return;
    line(QStringLiteral("DROP TABLE IF EXISTS ") + stage + QStringLiteral(";"));
    line(QStringLiteral("CREATE TABLE ") + stage +
         QStringLiteral(" (FileName VARCHAR(40) NOT NULL PRIMARY KEY, FileDate INTEGER, FileSize INTEGER, "
                        "FileZip BLOB);"));
  };
  auto finishBatch = [&] {
    if (!inFlight) return;
    const std::unique_ptr<TnxPendingReply> pending = std::move(inFlight);
    query.FinishExecSQL(*pending);
  };
  auto send = [&] {
    finishBatch();
    inFlight = session.BeginChangingRequest(nx::msg::SqlExecute, body.Finish());
    stageMade = true;
    batchRows = 0;
    batchBytes = 0;
  };
  int rows = 0;
  std::vector<TClientFileArchive> following;  // the archives written into their rows at the end
  bool filling = false;                       // the server awaits them
  try {
    begin();
    // A row of the INSERT that stages rows: its archive inline, or NULL for one that follows at the end.
    const auto stageRow = [&](const TClientFileArchive &archive, bool withArchive) {
      if (batchRows > 0 && batchBytes + archive.Zip.size() > requestBytes) {
        send();
        begin();
      }
      if (batchRows == 0)
        line(QStringLiteral("INSERT INTO ") + stage +
             QStringLiteral(" (FileName, FileDate, FileSize, FileZip) VALUES "));
      else
        body.Append(u",");
      body.Append(QLatin1Char('(') + SqlText(archive.FileName) + QLatin1Char(',') +
                  QString::number(archive.FileDate) + QLatin1Char(',') + QString::number(archive.Size()) +
                  (withArchive ? QStringLiteral(",X'") : QStringLiteral(",NULL)")));
      if (withArchive) {
        body.AppendHex(archive.Zip);
        body.Append(u"')");
      }
      ++batchRows;
      batchBytes += archive.Zip.size();
    };
    PackAhead(source.Files, source.PlainNames, workers, largest, [&](const TClientFileArchive &archive) {
      if (archive.File) {
        // An archive in a temporary file is written into its row of the client file table itself, in the
        // transaction of the swap at the end; its staged row names it without its bytes.
        stageRow(archive, false);
        following.push_back(archive);
      } else if (archive.Size() > kInlineArchiveBytes) {
        if (!stageMade) {
          // The rows written so far go now, as the stage table must stand before this row is posted.
          send();
          begin();
        }
        finishBatch();
        if (!large.Active()) large.Open();
        large.Append();
        large.FieldByName(QStringLiteral("FileName"))->SetAsString(archive.FileName);
        large.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(archive.FileDate);
        large.FieldByName(QStringLiteral("FileSize"))->SetAsInteger(static_cast<int32_t>(archive.Size()));
        dynamic_cast<TBlobField &>(*large.FieldByName(QStringLiteral("FileZip"))).SetAsBytes(archive.Zip);
        large.Post();
      } else {
        stageRow(archive, true);
      }
      ++rows;
      packed(archive.FileName);
    });
    finishBatch();
    large.Close();
    // The staged rows take the place of the rows of their names, all in one transaction, which stages the
    // last rows first. A row of exactly the staged name is updated where it stands: an archive of the size
    // it had is written over the old one, and the server leaves the pages whose bytes are as they were, as
    // most are when an image is built again. Rows of the name in other spellings go; names the table lacks
    // are added, passing over the rows just updated (an INSERT that looked for them in the table would
    // gather all its rows first, large archives and all). A large archive is not copied by a statement,
    // which would hold it whole in the server's memory: its row gets a blob of its size, which the server
    // then fills from the staged row piece by piece.
    const QString largeBytes = QString::number(kInlineArchiveBytes);
    const QString zipValue =
        QStringLiteral(
            "CASE WHEN %1.FileZip IS NULL THEN ZEROBLOB(%1.FileSize) WHEN LENGTH(%1.FileZip) "
            "> %2 THEN ZEROBLOB(LENGTH(%1.FileZip)) ELSE %1.FileZip END")
            .arg(stage, largeBytes);
    if (batchRows > 0) body.Append(u";");
    line(QStringLiteral("DELETE FROM ") + kClientImageTable + QStringLiteral(" WHERE UPPER(FileName) IN ") +
         QStringLiteral("(SELECT UPPER(FileName) FROM ") + stage +
         QStringLiteral(") AND FileName NOT IN (SELECT FileName FROM ") + stage + QStringLiteral(");"));
    line(QStringLiteral("UPDATE ") + kClientImageTable +
         QStringLiteral(" SET (FileDate, FileSize, FileZip) = (SELECT FileDate, FileSize, ") + zipValue +
         QStringLiteral(" FROM ") + stage + QStringLiteral(" WHERE ") + stage +
         QStringLiteral(".FileName = ") + kClientImageTable +
         QStringLiteral(".FileName) WHERE FileName IN (SELECT FileName FROM ") + stage +
         QStringLiteral(");"));
    line(QStringLiteral("INSERT OR IGNORE INTO ") + kClientImageTable +
         QStringLiteral(" (FileName, FileDate, FileSize, FileZip) SELECT FileName, FileDate, FileSize, ") +
         zipValue + QStringLiteral(" FROM ") + stage + QStringLiteral(";"));
    line(QStringLiteral("SELECT COPY_SESSION_BLOB(%1, 'FileZip', S.rowid, %2, 'FileZip', I.rowid) FROM ")
             .arg(SqlText(stage), SqlText(kClientImageTable)) +
         stage + QStringLiteral(" S, ") + kClientImageTable +
         QStringLiteral(" I WHERE I.FileName = S.FileName AND LENGTH(S.FileZip) > %1;").arg(largeBytes));
    line(QStringLiteral("DROP TABLE ") + stage + (following.empty() ? QString() : QStringLiteral(";")));
    // The rows whose archives follow end the batch, which stays open on the server until they have come.
    if (!following.empty()) {
      QStringList names;
      for (const TClientFileArchive &archive : following) names << SqlText(archive.FileName);
      line(QStringLiteral("SELECT FileName, FileZip FROM ") + kClientImageTable +
           QStringLiteral(" WHERE FileName IN (") + names.join(u',') + QStringLiteral(")"));
    }
    // Moving a large staged archive takes the server time in proportion to its size: the batch gets the
    // server's own time-out for a statement rather than the session's for a request.
    const int requestTimeout = session.Timeout();
    session.SetTimeout(std::max(requestTimeout, kMoveStagedRowsTimeoutMs));
    try {
      if (following.empty()) {
        send();
        finishBatch();
      } else {
        finishBatch();
        filling = true;
        const nx::TSqlExecuteReply reply = nx::TSqlExecuteReply::Decode(
            session.BeginChangingRequest(nx::msg::SqlExecute, body.Finish(false, QStringLiteral("FileZip")))
                ->Wait(session.Timeout()));
        // The reply to the last piece comes once the swap is committed and its log written back into the
        // database, which takes time in proportion to the archives' size as well.
        WriteFollowingArchives(session, reply, following);
        filling = false;
      }
    } catch (...) {
      session.SetTimeout(requestTimeout);
      throw;
    }
    session.SetTimeout(requestTimeout);
  } catch (...) {
    // The staged rows go; the client file table was never touched. A failure here changes nothing of
    // that, and the error that stopped the run is the one raised: a batch still on its way holds rows of
    // files before the one that failed, so its own failure comes first.
    std::exception_ptr first = std::current_exception();
    if (inFlight) {
      try {
        std::exchange(inFlight, nullptr)->Wait(session.Timeout());
      } catch (const Exception &) {
        first = std::current_exception();
      }
    }
    // While the server awaits archives, the first request of anything else is refused and undoes the
    // batch, the stage table's drop with it: the drop is asked once more then.
    for (int attempt = filling ? 2 : 1; attempt > 0; --attempt) {
      try {
        large.Close();
        UseSysAlias(query);
        query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + stage});
        query.ExecSQL();
        break;
      } catch (const Exception &) {
      }
    }
    std::rethrow_exception(first);
  }
  return rows;
}

qsizetype ClientImageRequestBytes(int64_t bytes) {
  return static_cast<qsizetype>(
      std::clamp<int64_t>(bytes / kRequestsOfASmallImage, kSmallestImageRequestBytes, kImageRequestBytes));
}

int ClientImageWorkers(int64_t bytes, int processors) {
  const int most = std::clamp(processors - 1, 1, 4);
  return static_cast<int>(std::clamp<int64_t>(bytes / kBytesPerPackingWorker, 0, most));
}

QSet<QString> ClientImageNames(TnxQuery &query) {
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("SELECT FileName FROM ") + kClientImageTable});
  query.Open();
  QSet<QString> names;
  for (query.First(); !query.Eof(); query.Next())
    names.insert(query.FieldByName(QStringLiteral("FileName"))->AsString().toCaseFolded());
  query.Close();
  return names;
}
