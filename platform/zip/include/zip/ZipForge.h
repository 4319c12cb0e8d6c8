// The archive component: reads a ZIP archive held in memory and extracts it below a base folder, with an
// overall-progress event and a confirm event per entry; and builds new archives for the client image.
// Every entry name is checked before anything is touched: nothing is ever written outside BaseDir.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

class TFolderHandle;
struct TFileEntryInfo;

// Raised for a damaged archive, an entry name that would leave BaseDir, or a failed write. The faults of an
// archive's content that a caller may tell its user in its own words carry their kind and what they name.
class EZipForgeError : public Exception {
 public:
  enum TFault {
    zfOther,
    zfControlCharacters,  // Subject: the entry name with each control character written as \xNN
    zfSizeExceeded,       // Subject: the entry; Size: its declared size
    zfNoSpace,            // Subject: the entry; Detail: BaseDir; Size: the entry's size, Free: the free bytes
    zfLinkOnTheWay,       // Subject: the entry; Detail: the full path of the link
  };
  explicit EZipForgeError(const QString &message, TFault fault = zfOther, const QString &subject = QString(),
                          const QString &detail = QString(), int64_t size = 0, int64_t free = 0)
      : Exception(message), Fault(fault), Subject(subject), Detail(detail), Size(size), Free(free) {}
  QString ClassName() const override { return QStringLiteral("EZipForgeError"); }

  TFault Fault;
  QString Subject;
  QString Detail;
  int64_t Size;
  int64_t Free;
};

enum TZipOverwriteMode { omPrompt, omAlways, omNever };
// Scoped, because the colour constants of the window layer use the same short names. gcc's -Wshadow still
// reports a scoped enumerator that has the name of a global (clNone), which it cannot hide.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class TZipCompressionLevel { clNone, clFastest, clNormal, clMax };
#pragma GCC diagnostic pop

// File attribute bits as the archive component's attribute masks use them.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faAnyFile = 0x28BF;

struct TZipOptions {
  TZipOverwriteMode OverwriteMode = omPrompt;
  bool FlushBuffers = true;  // every extracted file reaches the disk before it takes its name
  // With FlushBuffers, the folders that received files are made durable once each: at the end of every
  // ExtractFiles, or, when deferred, only when the caller calls FlushFolders (once per run of many archives).
  // When deferred, a written file is flushed and takes its name on a thread of its own, in the order the
  // files were written, while the next entries are read; FlushFolders waits for all of them, and a file
  // that could not be finished is removed and its failure raised by the next ExtractFiles or FlushFolders.
  bool DeferFolderFlush = false;
  bool OEMFileNames = true;  // names without the UTF-8 flag are in the OEM code page (CP437)
  // A written file keeps its temporary name beside its place: the caller puts the files in place all
  // together (StagedFiles lists them) or removes them (DiscardStaged).
  bool StageFiles = false;
};

// A file written under its temporary name and not yet in its place.
struct TZipStagedFile {
  QString BaseDir;
  QString TempName;  // relative to BaseDir, in the folder of FileName
  QString FileName;  // the entry, relative to BaseDir, with "/" between folders
};

// What an archive entry looks like to the caller.
struct TZipEntryInfo {
  QString FileName;  // relative to BaseDir, with "/" between folders
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
  uint32_t Crc32 = 0;
  bool HasModified = false;     // the archive gives the entry's time of change
  int64_t ModifiedSeconds = 0;  // that time, as seconds since 1970
  bool IsDirectory = false;
};

class TZipForge : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString BaseDir READ BaseDir WRITE SetBaseDir)

 public:
  explicit TZipForge(TComponent *AOwner = nullptr);
  ~TZipForge() override;

  QString BaseDir() const { return FBaseDir; }
  void SetBaseDir(const QString &dir) { FBaseDir = dir; }
  TZipOptions Options;
  bool ExtractCorruptedFiles = false;
  TZipCompressionLevel CompressionLevel = TZipCompressionLevel::clFastest;
  // The most bytes a created archive may take (0: no limit), as it stands when the archive is opened. Its
  // writing stops the moment it grows past them, and CloseArchive raises an error that names the limit.
  int64_t MaxArchiveBytes = 0;

  // Called with the overall percent (0..100) of the bytes of the current operation: while extracting, and
  // while a created archive is compressed and written by CloseArchive (100 once it is in its stream).
  std::function<void(TZipForge *sender, double percent)> OnOverallProgress;
  // Called once per entry before it is written; clearing confirm skips the entry.
  std::function<void(TZipForge *sender, const QString &fileName, bool &confirm)> OnConfirmProcessFile;
  // Called once per file before it is added; the handler may change the name stored in the archive.
  std::function<void(TZipForge *sender, QString &entryName, bool &accept)> OnStoreFile;

  // Opens the archive held in the stream (read from its start). With create the archive starts empty and
  // CloseArchive writes it to the stream. The stream must outlive the open archive and stay unchanged
  // while it is open: an archive in a memory stream is read from the stream's own bytes, not a copy, and
  // any other stream a window at a time as the archive is read, so that a large one is never held whole.
  // What such a stream raises while the archive is read is raised again as it was.
  void OpenArchive(TStream &stream, bool create);
  // Writes a created archive to its stream and forgets the archive; harmless when none is open.
  void CloseArchive();
  // Forgets the open archive without writing anything to its stream (after a failure, so that the error
  // that ended the work is the one raised); harmless when none is open.
  void DiscardArchive();
  bool Active() const;

  // Extracts every entry whose name matches the mask (wildcards "*" and "?", "*.*" matches every name) and
  // not the exclusion mask. Returns the number of files written. Everything below BaseDir is reached
  // from BaseDir one folder at a time without following a link; a link on the way stops the entry with an
  // error that names it. An entry whose data runs past its declared size is stopped the moment it does; an
  // entry larger than the free space of BaseDir's file system is refused before anything of it is written.
  int ExtractFiles(const QString &fileMask, int searchAttr = faAnyFile,
                   const QString &exclusionMask = QString());
  // Makes every folder that received a file since the last call durable, once each, after every file
  // still being finished has its name; returns how many folders it synced. Raises when a folder cannot be
  // written or a file could not be finished.
  int FlushFolders();
  // Adds the files below BaseDir that match the mask (no recursion), each stored under its plain name
  // unless OnStoreFile changes it. Returns the number of files added.
  int AddFiles(const QString &fileMask);
  // Adds one file from any path under the given entry name. Only a regular file is added, reached without
  // following a link at its own name (a link, folder, pipe, socket or device is refused with an error that
  // names it); it is read through a small buffer while CloseArchive compresses it, never held whole.
  void AddFile(const QString &sourcePath, const QString &entryName);
  // The same for the file at a name below an open folder, reached from it without following any link;
  // opened (when given) receives the status of the file that was opened, the one that is packed.
  // listedRegular as for TFolderHandle::OpenRegularFile: the caller's listing found a regular file there.
  void AddFile(TFolderHandle &folder, const QString &fileName, const QString &entryName,
               TFileEntryInfo *opened = nullptr, bool listedRegular = false);
  // Adds the one file of BaseDir with exactly this name (no wildcards), stored under its own name unless
  // OnStoreFile changes it. Returns the name it is stored under, empty when the handler refused it.
  QString AddFileFromBaseDir(const QString &fileName);

  QList<TZipEntryInfo> Entries() const;

  // The files written with StageFiles since the last DiscardStaged or ForgetStaged, in the order written.
  const QList<TZipStagedFile> &StagedFiles() const { return FStaged; }
  // Removes every staged file (after the files still being finished are done) and forgets them.
  void DiscardStaged();
  // Forgets the staged files once the caller has put them in place.
  void ForgetStaged() { FStaged.clear(); }

  // The temporary names of written files all begin with this: a short name of its own, the same length
  // whatever the file's name, unique to the process and the file.
  static QString TemporaryPrefix() { return QStringLiteral(".~zf"); }
  static QString NewTemporaryName();

  // The checks the component applies to an entry name (absolute names, drive letters, ".." segments and
  // control characters are refused); exposed for the image builder and tests.
  // Returns the relative path with "/" separators, or throws EZipForgeError.
  static QString CheckEntryName(const QString &name);
  // The name with each control character written as \xNN, as the checks show it.
  static QString ShownEntryName(const QString &name);
  static bool MatchesMask(const QString &name, const QString &mask);

 private:
  struct Archive;
  class Finisher;
  std::unique_ptr<Archive> FArchive;
  std::unique_ptr<Finisher> FFinisher;  // with deferred folder flushing, from the first file extracted
  QString FBaseDir;
  // Folders (relative, "" for the base) that received a file and are not yet durable, by base folder.
  QMap<QString, QSet<QString>> FPendingFolders;
  QList<TZipStagedFile> FStaged;

  void ExtractEntry(TFolderHandle &base, int64_t index, const TZipEntryInfo &info, int64_t &doneBytes,
                    int64_t totalBytes);
  void ReportProgress(int64_t done, int64_t total);
  // Refuses an opened archive whose central directory holds an entry name with a NUL byte.
  void CheckRawEntryNames(int64_t size);
  QString StoreFile(const QString &fileName);
};
