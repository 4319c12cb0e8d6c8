// The client file table on the server and the packing of client files into it, without any window: the
// name rules, the FileDate value of a file, the listing and checks of an image's source folder, and the
// packing of files into rows of the table (the image-building path that BuildClientImage and the set-up's
// update dialog share).
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "os/FileSystem.h"
#include "rtl/Classes.h"

class TStream;
class TnxQuery;
class TnxSession;
class TnxTable;
class TZipForge;

// The client file table on the server.
inline const QString kClientImageTable = QStringLiteral("~client_install_image");

// The client file tables live in the SYS alias. A query that comes with a database (the data module's
// general query is bound to the client database) would run there instead, so the database is cleared.
void UseSysAlias(TnxQuery &query);
// A text as an SQL string literal.
QString SqlText(const QString &text);

// "X.~exe" -> "X.exe": a "~" right after the dot of an extension of at least two characters is removed.
QString RemoveTildeFromExt(const QString &fileName);
// True when the extension is ".FIX" (ASCII letters compared without case).
bool IsFixFile(const QString &fileName);
// "X.dll.FIX" -> "X.dll"; other names stay.
QString RemoveFixExt(const QString &fileName);
// True when the extension is ".EXE" (ASCII letters compared without case).
bool IsExecutableName(const QString &fileName);
// True for "ZeltBranding.dll" (ASCII letters compared without case).
bool IsBrandingDll(const QString &fileName);

// The FileDate value of a file: the negated content checksum for the branding library, otherwise the
// file's time stamp divided by 60 (-148 when the time cannot be read).
int32_t GetFileDateStamp(const QString &path);
// GetFileDateStamp from a listing's status of the file at the path. A link is stamped by what it points to,
// read by its path, and the branding library by its bytes.
int32_t ListedFileDateStamp(const QString &path, const TFileEntryInfo &info);

// The files of one folder, listed once and looked up by name with ASCII letters compared without case, as
// the client's file names were always compared (a "x.dll.fix" stands for "X.dll").
class TClientFolderNames {
 public:
  // Lists the files (hidden ones too) directly in the folder.
  explicit TClientFolderNames(const QString &folder);
  // Takes the names of a listing made by the caller.
  TClientFolderNames(const QString &folder, const QStringList &names);

  const QString &Folder() const { return FFolder; }
  bool Contains(const QString &name) const;
  // The size the listing found for the file of exactly this name; -1 when it was not listed with one.
  int64_t SizeOf(const QString &name) const { return FSizes.value(name, -1); }
  void SetSize(const QString &name, int64_t size) { FSizes.insert(name, size); }
  // Whether the listing found a regular file at exactly this name: packing then opens the file without
  // looking at the name once more first (the opened file is checked all the same).
  bool ListedRegular(const QString &name) const { return FRegular.contains(name); }
  void SetListedRegular(const QString &name) { FRegular.insert(name); }
  // The one file called `name` without regard to case; empty when there is none. The exact spelling wins;
  // spellings that differ only in case, none of them exact, make the name ambiguous (EFOpenError).
  QString Find(const QString &name) const;

 private:
  QString FFolder;
  QHash<QString, QStringList> FByName;
  QHash<QString, int64_t> FSizes;
  QSet<QString> FRegular;
};

// The name a client file is stored under in its archive: "X.~exe" and "X.dll.FIX" stand for "X.exe" and
// "X.dll".
QString ClientFileStoreName(const QString &fileName);
// Packs one client file of the source folder into a new row of the client file table: its ".FIX" form when
// one exists, an executable in its "~" form when that is what lies there, stored in the archive under the
// plain name. The table must be open; the archive component packs the file from the source folder as its
// BaseDir, through its store handler when it has one (which must give the plain name) and reports its
// progress while the archive is written. A row that exists is replaced; nothing is left of a row that fails.
// Returns the row's FileName.
QString PackClientFile(const QString &sourceFolder, const QString &plainName, TnxTable &imageTable,
                       TZipForge &zip);
// The same with the source folder listed once by the caller, for packing many files of one folder. With
// tableNames (the table's FileName values case-folded, as ClientImageNames reads them when packing begins)
// a row whose name is not among them is appended without asking the server for it, and the name is added:
// looking a row up costs the server a pass over the table, once per file.
QString PackClientFile(const TClientFolderNames &source, const QString &plainName, TnxTable &imageTable,
                       TZipForge &zip, QSet<QString> *tableNames = nullptr);
// The FileName values of the client file table, case-folded (the way Locate compares without case).
QSet<QString> ClientImageNames(TnxQuery &query);

// One client file packed into its archive, not yet a row of the table.
struct TClientFileArchive {
  QString FileName;  // the row's FileName: the plain name in capitals
  int32_t FileDate = 0;
  QByteArray Zip;  // the archive holding the file under its plain name, in memory
  // The archive of a file larger than kInMemoryArchiveBytes instead: in a temporary file, removed with the
  // last reference to it, so that packing holds no file as a whole in memory whatever its size.
  std::shared_ptr<TStream> File;
  int64_t Size() const;
};
inline constexpr int64_t kInMemoryArchiveBytes = 4 * 1024 * 1024;
// The largest value the server holds in one field, and so the largest archive of a row.
inline constexpr int64_t kLargestClientArchiveBytes = 1000000000;
// The file of the source folder that is packed for the plain name: its ".FIX" form when one exists, an
// executable in its "~" form when that is what lies there, else the file of that name (EFOpenError when
// there is none, or the name is ambiguous).
QString ArchiveSourceName(const TClientFolderNames &source, const QString &plainName);
// The first half of packing a client file: finds the form the file has in the source folder, packs it
// into an archive in memory and reads its FileDate, as PackClientFile does. It touches no table and nothing
// shared but the source listing, so it may run on any thread that has a TZipForge of its own.
// The source folder as one packing thread holds it: opened once, its files opened relative to it, and the
// file system their stamps depend on read once. Filled by the first file packed with it. A small archive
// is written into its Scratch memory, kept from one file to the next, and leaves with a copy of its bytes.
struct TClientSourceFolder {
  TFolderHandle Handle;
  QString FileSystem;
  TMemoryStream Scratch;
};
// With folder given, the file is reached through it and its FileDate comes from the status of the file
// opened for packing (the branding file's checksum is read from the file as always); without, the folder
// is opened for this one file. A file the source's listing found regular is opened without looking at its
// name once more; whatever stands there by then is refused unless it is a regular file.
// A file the listing gave a size is refused when the file opened has another: it changed since it was
// listed. An archive that grows past `largest` bytes stops being written at once and is refused with the
// file's name and the limit (zip's MaxArchiveBytes is set to it).
TClientFileArchive MakeClientFileArchive(const TClientFolderNames &source, const QString &plainName,
                                         TZipForge &zip, TClientSourceFolder *folder = nullptr,
                                         int64_t largest = kLargestClientArchiveBytes);
// The second half: the archive becomes its row, replacing a row of the same name (tableNames as for
// PackClientFile). Nothing is left of a row that fails. Returns the row's FileName.
QString StoreClientFileArchive(const TClientFileArchive &archive, TnxTable &imageTable,
                               QSet<QString> *tableNames = nullptr);
// Packs the files of the source folder in the order of plainNames, one row each: worker threads (each with
// a TZipForge of its own) make the archives ahead while the calling thread stores them in order and calls
// stored with each row's FileName once it is posted. The archives made ahead are bounded by their bytes:
// a file is taken on only while the archives waiting or being made (counted at their source size until
// they are made, then at the memory they hold) stay within kPackAheadBytes, or when nothing else is in
// flight, so the run holds at most that much besides the one archive being stored, whatever the number
// and size of the files; and by their number, kPackAheadFiles, which small files reach first. The first file
// that cannot be packed or stored stops the run: the rows before it stay, none after it is stored, the
// workers are ended and the error is raised.
void PackClientFiles(const TClientFolderNames &source, const QStringList &plainNames, TnxTable &imageTable,
                     QSet<QString> *tableNames, const std::function<void(const QString &fileName)> &stored,
                     int workers = 2);
inline constexpr int64_t kPackAheadBytes = 24 * 1024 * 1024;
inline constexpr qsizetype kPackAheadFiles = 512;

// The names of the install folder the set-up offers: the maker's folder and the client's below it.
inline const QString kMakerFolderName = QStringLiteral("Tarvenic Devices");
inline const QString kClientFolderName = QStringLiteral("Zelt3Client");
// The install folder the set-up offers, ending with the path delimiter.
QString DefaultClientInstallFolder();

// The longest file name and path the workstations' file system takes, in bytes of UTF-8.
inline constexpr int kMaxClientNameBytes = 255;
inline constexpr int kMaxClientPathBytes = 4095;
// Whether a workstation can write a client file of this name (relative, "/" between folders) into the
// install folder: the name is one line of whole text (IsSingleLineText: no line break, tab, NUL or other
// control character, which the update's journal and the disk would not keep as they are), no part of it may
// be longer than kMaxClientNameBytes, and the whole path not longer than kMaxClientPathBytes. The image
// tool and the unpacking both hold every name to it.
enum class TClientNameFault { None, ControlCharacters, NameTooLong, PathTooLong };
TClientNameFault ClientFileNameFault(const QString &name,
                                     const QString &installFolder = DefaultClientInstallFolder());

// Why a file of the source folder cannot be packed for the workstations; empty when it can. Only a regular
// file whose name is text (UTF-8) is packed, and the name it is stored under must pass the archive
// component's entry-name check unchanged: that check is what every workstation applies when it unpacks
// the row, so a name it refuses or reads as a path (a backslash is a folder separator there) would stop
// every set-up from then on. The name's length is held against the install folder given.
QString ClientFileFault(const QString &fileName, bool nameIsText, const QString &kind,
                        const QString &installFolder = DefaultClientInstallFolder());

// The source folder of a client image, listed once (one status read per entry, links not followed) and
// checked before anything is stored.
struct TClientImageSource {
  TClientFolderNames Files;  // the regular files directly in the folder, with their sizes
  QStringList PlainNames;    // one per row, in the order of the folder's names
  int64_t Bytes = 0;         // the size of all the files listed together
};
// Lists and checks the folder: sub-folders are passed over; a link, pipe, socket or device, a name that is
// not text or that the workstations refuse, and two files that stand for one row in spellings of which
// none is exact, end it with an EFOpenError that names the file and the reason.
TClientImageSource ListClientImageSource(const QString &folder);
// Packs every file of the source into the client file table all together or not at all: the rows are
// staged in a table of the session, several to a request, and take the place of the table's rows of the
// same names in one server transaction at the end. packed is called with each row's FileName once it is
// staged. Any failure leaves the client file table exactly as it was and raises the first error as it
// was. Returns the number of rows stored.
// workers as ClientImageWorkers gives them; 0 packs on the calling thread. A file whose archive grows past
// largest bytes stops the run as soon as it does.
int StoreClientImage(TnxSession &session, const TClientImageSource &source,
                     const std::function<void(const QString &fileName)> &packed, int workers = 2,
                     int64_t largest = kLargestClientArchiveBytes);
// The archive bytes of one request that stages rows of an image of `bytes` (its text holds each byte as
// two hexadecimal digits). The server's cost per statement grows faster than its length: a quarter MiB
// packs 2,000 small files in a quarter of the time that 2 MiB statements take. A small image goes in
// smaller requests, about kRequestsOfASmallImage of them: the memory of the largest request (four bytes of
// text per archive byte) is new to each run, here and in the server alike, and for a few hundred files
// taking it costs more than the few requests more.
qsizetype ClientImageRequestBytes(int64_t bytes);
inline constexpr qsizetype kImageRequestBytes = 256 * 1024;
inline constexpr qsizetype kSmallestImageRequestBytes = 64 * 1024;
inline constexpr int64_t kRequestsOfASmallImage = 16;
// The packing threads worth starting for an image of `bytes` on `processors` processors: one per
// kBytesPerPackingWorker, one processor left for the thread that sends the archives, and no more than four
// (past four the server, which stores the archives one request after another, sets the pace). An image
// smaller than that is packed on the sending thread itself (0): its files are packed in less time than
// threads of their own cost to start and to hand the archives over, and the server stores one request
// while the next is written all the same.
int ClientImageWorkers(int64_t bytes, int processors);
inline constexpr int64_t kBytesPerPackingWorker = 4 * 1024 * 1024;
