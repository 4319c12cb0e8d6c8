// The client files of the install folder against the server's client file table: the comparison that
// selects the rows to unpack, and what the set-up weighs before it empties the install folder. The name
// rules, the FileDate value and the packing are the client image's, which this builds on.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "ZeltClientSetup/ClientImage/ClientImage.h"
#include "rtl/Classes.h"

class TnxQuery;

// The local file table the comparison fills.
inline const QString kRecentClientFilesTable = QStringLiteral("##recent_client_files");

// One row of the client file table as the set-up weighs it before it empties the install folder: the name
// its archive writes and the bytes that name will hold.
struct TClientImageFile {
  QString Name;              // the archive's entry name; the row's FileName when the head does not say
  int64_t UnpackedSize = 0;  // from the archive's first header; the archive's size when it does not say
};
// Reads every row of the client file table with the head of its archive only (no archive travels whole).
QList<TClientImageFile> ReadClientImageFiles(TnxQuery &query);
// Why the install folder may not be emptied for this image, in the user's words: the image has no files,
// the space free once the old files are gone does not hold it, or something that is no file stands where
// one of its files goes (named). Empty when nothing stands in the way.
QString CheckClientImageFits(const QString &installFolder, const QList<TClientImageFile> &files);

// The state of one client update that the comparison and the unpacking share.
struct TClientUpdateFiles {
  QString TargetFolder;  // the install folder, ending with the path delimiter
  TStringList SkipList;  // upper-case names that never enter the local table

  TClientUpdateFiles();
};

// Fills the local table from the files directly in the install folder. Always true; database errors are
// raised to the caller.
bool CreateRCFTable(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query);
// Compares the local files with the server's table. True when rows are to be unpacked: the query is then
// open on exactly those rows (and names, when given, lists their FileName values each followed by "\n").
// False with the query closed when nothing is to be unpacked.
bool OpenClientFilesQuery(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                          QString *names = nullptr);
