// File and folder operations of the shared helper library: listing a folder by masks, deleting files by
// masks and whole folder trees (or testing that this would work), forced deletion and plain copying, the
// in-use tests, the file time stamp the client update compares, shell links for the shortcuts, and the
// registration of document file types.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

class TStrings;
struct TFileEntryInfo;

namespace KTTools {

// The stamp of a file whose write time cannot be read.
constexpr double kNoFileTimeStamp = -8888.0;

// A write time in 100-ns ticks since 1601-01-01 (UTC).
struct FILETIME {
  uint32_t dwLowDateTime = 0;
  uint32_t dwHighDateTime = 0;
};

// Lists the entries of one folder (not recursive) that match one of the ";"-separated masks ("*" and "?",
// without regard to case; "*.*" matches every name), have every required attribute bit (FileTools'
// FILE_ATTRIBUTE_*) and none of the excluded ones (bits that are both required and excluded count as
// required). "." and ".." never appear; a name two masks match appears once. True when at least one entry was
// listed. With listed, each listed name's status as the listing read it goes there, in the list's order (a
// link's own, not that of what it points to).
bool GetAllFilesInDir(TStrings &list, const QString &folder, const QString &masks, bool fullPath,
                      uint32_t requiredAttributes, uint32_t excludedAttributes,
                      QList<TFileEntryInfo> *listed = nullptr);
// Deletes the files (not folders) of one folder that match the masks; each file that stays is shown in an
// error box with the message ("%1" = the file; the default message when empty), or, when a list is given,
// added to it ("<file>: <reason>") without a box. True when all are gone. A file whose name is no text
// (not UTF-8) matches no mask and is left as it is.
bool DeleteFilesInDir(const QString &folder, const QString &masks, const QString &title,
                      const QString &message, TStrings *failures = nullptr);
// Deletes the folder with everything below it, or (checkOnly) only tests that every file could be opened
// exclusively. A symbolic link inside the tree is removed as a link, never followed. Failures are added to
// the list (when given); the deletion goes on after a failure. A missing folder counts as done.
bool DeleteDirTree(const QString &folder, TStrings *failures, bool checkOnly);
// True for a missing file; otherwise makes it writable and deletes it.
bool DeleteFileForced(const QString &fileName);
// Makes the file writable for its owner and opens it for writing with an exclusive lock; true when both
// worked.
bool IsFileWritableExclusive(const QString &fileName);
// True for a missing file, or one that can be opened for reading and writing with an exclusive lock
// (another program holding a lock on it makes it "in use").
bool IsFileNotInUse(const QString &fileName);
bool CopyFileSimple(const QString &source, const QString &target, bool failIfExists);

// The file name without folder and extension.
QString ExtractFileBaseName(const QString &path);
// The file system of the volume that holds the path ("EXT4", "XFS", "BTRFS", "FAT", "NTFS", ...); empty
// when it cannot be read.
QString GetVolumeFileSystem(const QString &path);
// The last-write time; on a FAT volume while daylight saving time is in force one hour later, as the
// client files' stamps count it. False for a missing file.
bool GetFileWriteTime(const QString &fileName, FILETIME &writeTime);
// The same from a status already read (a listing's, or the opened file's), on a volume of the named file
// system (GetVolumeFileSystem): whoever reads many files of one folder asks for the volume once.
FILETIME FileWriteTimeOf(const TFileEntryInfo &info, const QString &fileSystem);
// ((write time in ticks / 10,000,000) * 2048 / 3600) - 7,000,000,000 in 64-bit integers, or
// kNoFileTimeStamp.
double GetFileTimeStamp(const QString &fileName);
// The stamp of a write time, as GetFileTimeStamp counts it.
double FileTimeStampOf(const FILETIME &writeTime);

// Writes the shortcut as a desktop entry ("X.lnk" -> "X.desktop"; the arguments are a command-line text
// split by the Windows rules). An empty icon file means the target. A link that cannot be written is a
// failure, shown in an error box unless silent. showCommand and iconIndex have no counterpart in an entry.
bool CreateShellLink(const QString &targetPath, const QString &arguments, const QString &linkFileName,
                     const QString &description, const QString &workingFolder, int showCommand, bool silent,
                     int iconIndex, const QString &iconFile);
// The desktop entry a link file name stands for.
QString GetShellLinkFileName(const QString &linkFileName);
// Rebuilds the MIME and desktop databases (where their tools are installed).
void NotifyAssociationChanged();
// The registration is in place: HKEY_CLASSES_ROOT's extension key names the class, the class's open
// command is the program + " \"%1\"" (compared in upper case), and the MIME package and handler entry
// are there.
bool IsFileAssociated(const QString &extension, const QString &program, const QString &className);
// Writes the registration unless it is in place; true when it is in place afterwards. The class name
// defaults to up to 10 characters of the extension after its dot + "file". Registry exceptions pass to the
// caller.
bool RegisterFileAssociation(const QString &extension, const QString &program, const QString &description,
                             const QString &className);

}  // namespace KTTools
