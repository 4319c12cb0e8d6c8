#include "ClientFiles.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/CryptHandler/CryptHandler.h"
#include "Common/KTTools/KTToolsFiles.h"
#include "Common/Tools/FileTools.h"
#include "Common/Tools/MessageTools.h"
#include "Common/ToolsGui/GenericToolsWindow.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"
#include "rtl/SysUtils.h"
#include "translation/Dictionary/uqDictionary.h"
#include "zip/ZipForge.h"

namespace {

constexpr int kVirtualKeyRightShift = 0xA1;
constexpr uint32_t kInformationBox = 64;
constexpr int32_t kBrandingChecksumModulus = 6543210;
constexpr int64_t kBrandingChecksumBytes = 1048576;

bool SameAsciiText(const QString &a, const QString &b) {
  return UpperCase(a) == UpperCase(b);
}

QString ExtensionOf(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : fileName.mid(dot);
}

// The client file tables live in the SYS alias. A query that comes with a database (the data module's
// general query is bound to the client database) would run there instead, so the database is cleared.
void UseSysAlias(TnxQuery &query) {
  query.SetDatabase(nullptr);
  query.SetAliasName(QStringLiteral("SYS"));
}

// A text as an SQL string literal.
QString SqlText(const QString &text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The local rows travel as multi-row INSERT statements, many rows per statement and many statements per
// request, so a folder of thousands of files costs a few round trips and server transactions.
constexpr int kRowsPerInsert = 500;
constexpr qsizetype kInsertRequestChars = 2 * 1024 * 1024;

void InsertLocalRows(TnxQuery &query, const QList<QPair<QString, int32_t>> &rows) {
  QStringList batch;
  QString statement;
  qsizetype batchChars = 0;
  int inStatement = 0;
  auto endStatement = [&] {
    if (inStatement == 0) return;
    statement += QLatin1Char(';');
    batchChars += statement.size();
    batch.append(statement);
    statement.clear();
    inStatement = 0;
  };
  auto send = [&] {
    endStatement();
    if (batch.isEmpty()) return;
    UseSysAlias(query);
    query.SetSQL(batch);
    query.ExecSQL();
    batch.clear();
    batchChars = 0;
  };
  for (const auto &[name, date] : rows) {
    if (inStatement == 0)
      statement = QStringLiteral("INSERT INTO ") + kRecentClientFilesTable +
                  QStringLiteral(" (FileName, FileDate) VALUES ");
    else
      statement += QLatin1Char(',');
    statement +=
        QLatin1Char('(') + SqlText(name) + QLatin1Char(',') + QString::number(date) + QLatin1Char(')');
    if (++inStatement == kRowsPerInsert) endStatement();
    if (batchChars + statement.size() >= kInsertRequestChars) send();
  }
  send();
}

}  // namespace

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
  return SameAsciiText(ExtensionOf(fileName), QStringLiteral(".EXE"));
}

QString RemoveTildeFromExt(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || fileName.size() - dot < 2 || fileName[dot + 1] != QLatin1Char('~')) return fileName;
  return fileName.left(dot + 1) + fileName.mid(dot + 2);
}

bool IsFixFile(const QString &fileName) {
  return SameAsciiText(ExtensionOf(fileName), QStringLiteral(".FIX"));
}

QString RemoveFixExt(const QString &fileName) {
  return IsFixFile(fileName) ? fileName.left(fileName.size() - 4) : fileName;
}

bool IsBrandingDll(const QString &fileName) {
  return SameAsciiText(fileName, QStringLiteral("ZeltBranding.dll"));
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

namespace {

// GetFileDateStamp from a listing's status of the file. A link is stamped by what it points to, read by its
// path, and the branding library by its bytes.
int32_t ListedFileDateStamp(const QString &path, const TFileEntryInfo &info) {
  if (info.IsLink || IsBrandingDll(info.Name)) return GetFileDateStamp(path);
  return FileDateStampOf(KTTools::FileWriteTimeOf(info, FileSystemTypeNameOfDevice(info.Device, path)));
}

}  // namespace

TClientUpdateFiles::TClientUpdateFiles() {
  for (const char *name : {"!! DeleteToUpdate !!", "Thumbs.db", "Analysis2QV.exe", "Zelt2QV3.exe",
                           "Velmar2QV3.exe", "RTB.exe", "XU.exe"})
    SkipList.Add(AnsiUpperCase(QString::fromLatin1(name)));
}

bool CreateRCFTable(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query) {
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + kRecentClientFilesTable + QStringLiteral(";"),
                QStringLiteral("CREATE TABLE ") + kRecentClientFilesTable + QStringLiteral(" ("),
                QStringLiteral("FileName VARCHAR(40) NOT NULL PRIMARY KEY,"),
                QStringLiteral("FileDate INTEGER)")});
  query.ExecSQL();
  form.TargetFolder = installFolder;

  // The listing's status of each file gives its write time: no file is asked again by its path.
  TStringList files;
  QList<TFileEntryInfo> listed;
  KTTools::GetAllFilesInDir(files, installFolder, QStringLiteral("*"), true, 0,
                            FileTools::FILE_ATTRIBUTE_DIRECTORY, &listed);
  QStringList names;
  for (int i = 0; i < files.Count(); ++i) names.append(ExtractFileName(files[i]));
  const TClientFolderNames folder(installFolder, names);

  QList<QPair<QString, int32_t>> rows;
  for (int i = 0; i < files.Count(); ++i) {
    QString name = RemoveTildeFromExt(names[i]);
    if (IsFixFile(name))
      name = RemoveFixExt(name);
    else if (folder.Contains(name + QStringLiteral(".FIX")))
      continue;  // its ".FIX" form stands for it
    const QString upper = AnsiUpperCase(name);
    if (form.SkipList.IndexOf(upper) >= 0) continue;
    rows.append({upper, ListedFileDateStamp(files[i], listed[i])});
  }
  InsertLocalRows(query, rows);

  if (GenericTools::IsKeyDown(kVirtualKeyRightShift)) {
    const bool wasLive = query.RequestLive();
    query.SetRequestLive(true);
    UseSysAlias(query);
    query.SetSQL({QStringLiteral("SELECT * FROM ") + kRecentClientFilesTable});
    query.Open();
    QString text = installFolder + QStringLiteral("\nCreateRCFTable\n\n");
    for (query.First(); !query.Eof(); query.Next())
      text += query.FieldByName(QStringLiteral("FileName"))->AsString() + QStringLiteral("\t") +
              QString::number(query.FieldByName(QStringLiteral("FileDate"))->AsInteger()) +
              QStringLiteral("\n");
    query.Close();
    query.SetRequestLive(wasLive);
    MessageTools::ShowMessageBox(kInformationBox, text);
  }
  return true;
}

bool OpenClientFilesQuery(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                          QString *names) {
  CreateRCFTable(form, installFolder, query);
  UseSysAlias(query);
  query.SetSQL({
      QStringLiteral("SELECT S.FileName INTO #FT1 FROM ") + kRecentClientFilesTable + QStringLiteral(" C, ") +
          kClientImageTable + QStringLiteral(" S WHERE"),
      QStringLiteral("S.FileName = C.FileName AND"),
      QStringLiteral("ABS (S.FileDate - C.FileDate) > 1 AND"),
      QStringLiteral("ABS (34 - ABS (S.FileDate - C.FileDate)) > 1;"),
      QStringLiteral("SELECT FileName INTO #FT2 FROM ") + kClientImageTable + QStringLiteral(" WHERE"),
      QStringLiteral("NOT FileName IN (SELECT FileName FROM ") + kRecentClientFilesTable +
          QStringLiteral(");"),
      QStringLiteral("SELECT * FROM ") + kClientImageTable + QStringLiteral(" WHERE"),
      QStringLiteral("  FileName IN (SELECT FileName FROM #FT1)"),
      QStringLiteral("OR"),
      QStringLiteral("  FileName IN (SELECT FileName FROM #FT2)"),
  });
  query.Open();
  if (query.IsEmpty()) {
    query.Close();
    return false;
  }
  const bool shift = GenericTools::IsShiftDown();
  if (names || shift) {
    QString list;
    for (query.First(); !query.Eof(); query.Next())
      list += query.FieldByName(QStringLiteral("FileName"))->AsString() + QStringLiteral("\n");
    if (shift)
      MessageTools::ShowMessageBox(kInformationBox, QStringLiteral("OpenClientFilesQuery\n\n") + list);
    if (names) *names = list;
  }
  return true;
}

QList<TClientImageFile> ReadClientImageFiles(TnxQuery &query) {
  // The local header of a one-entry archive: signature, flags at 6, the unpacked size at 22, the name's
  // length at 26 and the name from 30. A name up to 256 bytes comes with it.
  constexpr int kHeadBytes = 30 + 256;
  UseSysAlias(query);
  query.SetSQL(
      {QStringLiteral("SELECT FileName, FileSize, SUBSTR(FileZip, 1, %1) AS Head FROM ").arg(kHeadBytes) +
       kClientImageTable});
  query.Open();
  QList<TClientImageFile> files;
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      TClientImageFile file;
      file.Name = query.FieldByName(QStringLiteral("FileName"))->AsString();
      file.UnpackedSize = std::max<int64_t>(0, query.FieldByName(QStringLiteral("FileSize"))->AsLargeInt());
      const QByteArray head = query.FieldByName(QStringLiteral("Head"))->Value().toByteArray();
      const auto u16 = [&head](int at) {
        return uint32_t(uint8_t(head[at])) | uint32_t(uint8_t(head[at + 1])) << 8;
      };
      // A header with a data descriptor (flag 8) carries no sizes; the archive's size stands in for it.
      if (head.size() >= 30 && head.startsWith(QByteArray("PK\x03\x04", 4)) && !(u16(6) & 8)) {
        const int64_t size = int64_t(u16(22)) | int64_t(u16(24)) << 16;
        file.UnpackedSize = std::max(file.UnpackedSize, size);
        const int nameLength = int(u16(26));
        if (head.size() >= 30 + nameLength && nameLength > 0)
          file.Name =
              QString::fromLatin1(head.mid(30, nameLength)).replace(QLatin1Char('\\'), QLatin1Char('/'));
      }
      files << file;
    }
  } catch (...) {
    query.Close();
    throw;
  }
  query.Close();
  return files;
}

QString CheckClientImageFits(const QString &installFolder, const QList<TClientImageFile> &files) {
  if (files.isEmpty()) return TranslateText(QStringLiteral("Der Server enth(ae)lt keine Client-Dateien."));
  TFolderHandle folder;
  QList<TFileEntryInfo> entries;
  // A folder that is not there yet holds nothing old and nothing in the way; its parent's space counts.
  if (!folder.Open(installFolder) || !folder.List(entries)) return QString();
  int64_t freed = 0;
  QHash<QString, TFileEntryInfo> present;
  for (const TFileEntryInfo &entry : entries) {
    if (!entry.IsDirectory && entry.IsRegular) freed += entry.Size;
    present.insert(entry.Name.toUpper(), entry);
  }
  int64_t needed = 0;
  for (const TClientImageFile &file : files) {
    needed += file.UnpackedSize;
    // The emptying removes every non-folder entry; a folder at a file's name stays and blocks it.
    const QString first = file.Name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    const auto it = present.constFind(first.toUpper());
    if (it != present.constEnd() && it->IsDirectory)
      return TranslateText(
          QStringLiteral("%1 ist keine Datei, steht aber an der Stelle der Client-Datei %2."),
          IncludeTrailingPathDelimiter(installFolder) + it->Name, file.Name);
  }
  const int64_t available = folder.FreeSpace();
  if (available >= 0 && needed > available + freed)
    return TranslateText(
        QStringLiteral("Im Verzeichnis %1 ist nicht genug Platz f(ue)r die Client-Dateien frei: %2 Bytes "
                       "werden gebraucht, %3 Bytes sind frei."),
        installFolder, QString::number(needed), QString::number(available + freed));
  return QString();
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

TClientFileArchive MakeClientFileArchive(const TClientFolderNames &source, const QString &plainName,
                                         TZipForge &zip, TClientSourceFolder *opened) {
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
  TMemoryStream archive;
  zip.SetBaseDir(folder);
  zip.OpenArchive(archive, true);
  try {
    QString stored = entryName;
    if (zip.OnStoreFile)
      stored = zip.AddFileFromBaseDir(packed);
    else
      zip.AddFile(opened->Handle, packed, entryName, &info);
    if (stored != entryName)
      throw EZipForgeError(QStringLiteral("The client file \"%1\" was stored as \"%2\" instead of \"%3\".")
                               .arg(packed, stored, entryName));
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
  if (archive.Size() > std::numeric_limits<int32_t>::max())
    throw EZipForgeError(QStringLiteral("The archive of the client file \"%1\" is too large (%2 bytes).")
                             .arg(packed)
                             .arg(archive.Size()));
  TClientFileArchive made;
  made.FileName = AnsiUpperCase(entryName);
  made.FileDate = zip.OnStoreFile || IsBrandingDll(packed)
                      ? GetFileDateStamp(folder + packed)
                      : FileDateStampOf(KTTools::FileWriteTimeOf(info, opened->FileSystem));
  made.Zip = archive.Bytes();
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
    TBytesStream zip(archive.Zip);
    zipField->LoadFromStream(zip);
    imageTable.FieldByName(QStringLiteral("FileSize"))
        ->SetAsInteger(static_cast<int32_t>(archive.Zip.size()));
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

// The source size a file is counted at until its archive is made: deflate never grows data by more than
// a few bytes per 16 KiB block, and the archive adds its headers.
int64_t ArchiveBound(const TClientFolderNames &source, const QString &plainName) {
  QString packed;
  try {
    packed = ArchiveSourceName(source, plainName);
  } catch (const Exception &) {
    return 0;  // the worker meets the same error at once
  }
  const int64_t size = std::max<int64_t>(source.SizeOf(packed), 0);
  return size + size / 1024 + 4096;
}

// Makes the archives of the files in the order of plainNames on worker threads, bounded by bytes in
// flight as PackClientFiles describes, and hands each to consume on the calling thread, in order. The
// first failure (of a worker or of consume) ends the run: the workers are told to stop and joined, and
// the error is raised.
void PackAhead(const TClientFolderNames &source, const QStringList &plainNames, int workers,
               const std::function<void(const TClientFileArchive &archive)> &consume) {
  const qsizetype count = plainNames.size();
  if (count == 0) return;
  const qsizetype threads = std::clamp<qsizetype>(workers, 1, count);
  const qsizetype window = threads + 2;
  struct TSlot {
    bool Ready = false;
    TClientFileArchive Archive;
    std::exception_ptr Error;
  };
  std::vector<TSlot> slots(static_cast<size_t>(window));         // file i waits in slot i % window
  std::vector<int64_t> counted(static_cast<size_t>(window), 0);  // the bytes file i is counted at
  std::mutex lock;
  std::condition_variable made, freed;
  qsizetype next = 0;    // the next file a worker takes
  qsizetype taken = 0;   // the files the calling thread has taken from their slots
  int64_t inFlight = 0;  // the bytes of the archives taken on and not yet consumed
  bool stop = false;

  auto work = [&] {
    TZipForge zip;
    TClientSourceFolder folder;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      int64_t bound = 0;
      freed.wait(guard, [&] {
        if (stop || next >= count) return true;
        if (next >= taken + window) return false;
        bound = ArchiveBound(source, plainNames[next]);
        return inFlight == 0 || inFlight + bound <= kPackAheadBytes;
      });
      if (stop || next >= count) return;
      const qsizetype i = next++;
      counted[static_cast<size_t>(i % window)] = bound;
      inFlight += bound;
      guard.unlock();
      TSlot slot;
      try {
        slot.Archive = MakeClientFileArchive(source, plainNames[i], zip, &folder);
      } catch (...) {
        slot.Error = std::current_exception();
      }
      slot.Ready = true;
      guard.lock();
      // From now on the archive counts at its own size.
      int64_t &mine = counted[static_cast<size_t>(i % window)];
      inFlight += slot.Archive.Zip.size() - mine;
      mine = slot.Archive.Zip.size();
      slots[static_cast<size_t>(i % window)] = std::move(slot);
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

  for (qsizetype i = 0; i < count; ++i) {
    TSlot slot;
    int64_t bytes = 0;
    {
      std::unique_lock<std::mutex> guard(lock);
      TSlot &waiting = slots[static_cast<size_t>(i % window)];
      made.wait(guard, [&] { return waiting.Ready; });
      slot = std::move(waiting);
      waiting = TSlot();
      bytes = std::exchange(counted[static_cast<size_t>(i % window)], 0);
      taken = i + 1;
    }
    freed.notify_all();
    if (slot.Error) std::rethrow_exception(slot.Error);
    consume(slot.Archive);
    slot = TSlot();
    {
      const std::lock_guard<std::mutex> guard(lock);
      inFlight -= bytes;
    }
    freed.notify_all();
  }
}

}  // namespace

void PackClientFiles(const TClientFolderNames &source, const QStringList &plainNames, TnxTable &imageTable,
                     QSet<QString> *tableNames, const std::function<void(const QString &fileName)> &stored,
                     int workers) {
  PackAhead(source, plainNames, workers, [&](const TClientFileArchive &archive) {
    stored(StoreClientFileArchive(archive, imageTable, tableNames));
  });
}

QString ClientFileFault(const QString &fileName, bool nameIsText, const QString &kind) {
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
  return QString();
}

TClientImageSource ListClientImageSource(const QString &folder) {
  TFolderHandle handle;
  QList<TFileEntryInfo> entries;
  if (!handle.Open(folder) || !handle.List(entries)) throw EFOpenError(handle.ErrorText());
  std::sort(entries.begin(), entries.end(),
            [](const TFileEntryInfo &a, const TFileEntryInfo &b) { return a.Name < b.Name; });
  QStringList names;
  for (const TFileEntryInfo &entry : entries) {
    if (entry.IsDirectory) continue;
    const QString fault = ClientFileFault(entry.Name, entry.NameIsText, entry.Kind);
    if (!fault.isEmpty()) {
      throw EFOpenError(QStringLiteral("The file \"%1\" in \"%2\" is refused: %3.")
                            .arg(TZipForge::ShownEntryName(entry.Name), folder, fault));
    }
    names << entry.Name;
  }
  TClientImageSource source{TClientFolderNames(folder, names), {}};
  for (const TFileEntryInfo &entry : entries)
    if (!entry.IsDirectory) source.Files.SetSize(entry.Name, entry.Size);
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
// Archives up to this size travel in the text of a multi-row INSERT; larger ones as a row of their own,
// in pieces.
constexpr qsizetype kInlineArchiveBytes = 256 * 1024;
// The archive bytes of one INSERT request (its text holds each byte as two hexadecimal digits). The
// server's cost per statement grows faster than its length: a quarter MiB packs 2,000 small files in a
// quarter of the time that 2 MiB statements take.
constexpr qsizetype kStageRequestBytes = 256 * 1024;

}  // namespace

int StoreClientImage(TnxSession &session, const TClientImageSource &source,
                     const std::function<void(const QString &fileName)> &packed, int workers) {
  const QString stage = QString::fromLatin1(kStageTable);
  TnxQuery query;
  query.SetSession(&session);
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + stage + QStringLiteral(";"),
                QStringLiteral("CREATE TABLE ") + stage +
                    QStringLiteral(" (FileName VARCHAR(40) NOT NULL PRIMARY KEY, FileDate INTEGER, "
                                   "FileSize INTEGER, FileZip BLOB)")});
  query.ExecSQL();
  TnxTable large;
  large.SetSession(&session);
  large.SetAliasName(QStringLiteral("SYS"));
  large.SetTableName(stage);

  QString statement;
  qsizetype statementBytes = 0;
  auto send = [&] {
    if (statement.isEmpty()) return;
    UseSysAlias(query);
    query.SetSQL({statement});
    query.ExecSQL();
    statement.clear();
    statementBytes = 0;
  };
  int rows = 0;
  try {
    PackAhead(source.Files, source.PlainNames, workers, [&](const TClientFileArchive &archive) {
      if (archive.Zip.size() > kInlineArchiveBytes) {
        if (!large.Active()) large.Open();
        large.Append();
        large.FieldByName(QStringLiteral("FileName"))->SetAsString(archive.FileName);
        large.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(archive.FileDate);
        large.FieldByName(QStringLiteral("FileSize"))->SetAsInteger(static_cast<int32_t>(archive.Zip.size()));
        dynamic_cast<TBlobField &>(*large.FieldByName(QStringLiteral("FileZip"))).SetAsBytes(archive.Zip);
        large.Post();
      } else {
        if (statementBytes + archive.Zip.size() > kStageRequestBytes) send();
        statement += statement.isEmpty()
                         ? QStringLiteral("INSERT INTO ") + stage +
                               QStringLiteral(" (FileName, FileDate, FileSize, FileZip) VALUES ")
                         : QStringLiteral(",");
        statement += QLatin1Char('(') + SqlText(archive.FileName) + QLatin1Char(',') +
                     QString::number(archive.FileDate) + QLatin1Char(',') +
                     QString::number(archive.Zip.size()) + QStringLiteral(",X'") +
                     QString::fromLatin1(archive.Zip.toHex()) + QStringLiteral("')");
        statementBytes += archive.Zip.size();
      }
      ++rows;
      packed(archive.FileName);
    });
    send();
    large.Close();
    // The staged rows take the place of the rows of their names, all in one transaction.
    UseSysAlias(query);
    query.SetSQL({QStringLiteral("DELETE FROM ") + kClientImageTable +
                      QStringLiteral(" WHERE UPPER(FileName) IN ") +
                      QStringLiteral("(SELECT UPPER(FileName) FROM ") + stage + QStringLiteral(");"),
                  QStringLiteral("INSERT INTO ") + kClientImageTable +
                      QStringLiteral(" (FileName, FileDate, FileSize, FileZip) SELECT FileName, FileDate, "
                                     "FileSize, FileZip FROM ") +
                      stage + QStringLiteral(";"),
                  QStringLiteral("DROP TABLE ") + stage});
    query.ExecSQL();
  } catch (...) {
    // The staged rows go; the client file table was never touched. A failure here changes nothing of
    // that, and the error that stopped the run is the one raised.
    try {
      large.Close();
      UseSysAlias(query);
      query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + stage});
      query.ExecSQL();
    } catch (const Exception &) {
    }
    throw;
  }
  return rows;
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
