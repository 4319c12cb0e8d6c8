// The client files of the install folder against the server's client file table: the comparison that
// selects the rows to unpack, and what the set-up weighs before it empties the install folder. The name
// rules, the FileDate value and the packing are the client image's, which this builds on.
#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>

#include "ClientImage/ClientImage.h"
#include "rtl/Classes.h"

class TnxQuery;

// The local file table the comparison fills.
inline const QString kRecentClientFilesTable = QStringLiteral("##recent_client_files");

// One row of the client file table as the set-up weighs it before it puts the image in place: the name
// its archive writes and the bytes that name will hold.
struct TClientImageFile {
  QString Name;              // the archive's entry name; the row's FileName when the head does not say
  int64_t UnpackedSize = 0;  // from the archive's first header; the archive's size when it does not say
};
// Reads every row of the client file table with the head of its archive only (no archive travels whole).
QList<TClientImageFile> ReadClientImageFiles(TnxQuery &query);

// What the install folder's file system says to an image.
struct TClientImageFit {
  // Why the image cannot be put in place, in the user's words: the image has no files, a name the file
  // system cannot take, something that is no file where one of its files goes, or too few blocks or
  // files even once the old files are gone. Empty when nothing stands in the way.
  QString Refused;
  // The new files fit beside all the old ones: they are written first and the old ones go last.
  bool OldAndNewFit = true;
  // The old files (names in the folder) that cannot be removed; they stay and free nothing. A file whose
  // name is no text or holds a control character is no client file's and no old file the update removes:
  // it is left where it is, neither here nor freed.
  QStringList Stuck;
};
// Weighs the image against the folder in the file system's own units: every file rounded up to whole
// blocks (with the blocks that map a large file's blocks), the folder's entries for the new names and
// their temporary names, and one file of the system's per new file.
TClientImageFit CheckClientImageFits(const QString &installFolder, const QList<TClientImageFile> &files);
// The user's words for a name the workstation's file system cannot take below the folder; empty when it
// can.
QString ClientFileNameRefusal(const QString &installFolder, const QString &name);

// The list of what an update puts in place, kept in the install folder while it does: a run that ends on
// the way is finished by the next one.
inline const QString kClientUpdateJournal = QStringLiteral(".~zfjournal");
// A step of putting the files in place, for tests that end a run there.
enum class TClientSwapStep { Journal, Rename, Remove, Done };
using TClientSwapFault = std::function<void(TClientSwapStep step, int index)>;
// Writes the journal of putting the new files in place: each temporary name with its final name, and the
// old files of the folder to remove (every file but the new ones and those in keep). It is durable under
// its name when this returns; until then nothing of the folder has changed. Files whose names the journal
// cannot hold as a line of text (no text, a control character) are left where they are; a new file's name
// of that kind is refused. FinishClientUpdate then puts the files in place. Raises an Exception on failure.
void WriteClientUpdateJournal(const QString &installFolder, const QList<QPair<QString, QString>> &renames,
                              const QSet<QString> &keep, const TClientSwapFault &fault = {});
// Finishes the journal a run left (every listed file still under its temporary name takes its name, then
// every listed old file is removed) and removes the temporary files of runs that ended before. The folder
// is writable for other accounts: what cannot be read as a journal is set aside unread, and a line the
// set-up never writes is skipped; both are logged, and the update that follows puts the image in place.
// Returns what could not be done, in the user's words (the journal then stays for the next run); empty
// when the folder is in order.
QString FinishClientUpdate(const QString &installFolder, const TClientSwapFault &fault = {});

// The state of one client update that the comparison and the unpacking share.
struct TClientUpdateFiles {
  QString TargetFolder;  // the install folder, ending with the path delimiter
  TStringList SkipList;  // upper-case names that never enter the local table

  TClientUpdateFiles();
};

// Fills the local table from the files directly in the install folder. Always true; database errors are
// raised to the caller.
bool CreateRCFTable(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                    const QStringList *only = nullptr);
// Compares the local files with the server's table. True when rows are to be unpacked: the query is then
// open on exactly those rows (and names, when given, lists their FileName values each followed by "\n").
// False with the query closed when nothing is to be unpacked.
// With only given, the local table holds only those files of the folder: the ones emptying it would leave.
bool OpenClientFilesQuery(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                          QString *names = nullptr, const QStringList *only = nullptr);
