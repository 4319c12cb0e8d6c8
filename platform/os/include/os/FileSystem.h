// File-system calls that must not be fooled by a symbolic link: a folder opened once, and every name below
// it reached from there one folder at a time without following a link (openat, unlinkat, fchmodat,
// renameat, mkdirat with O_NOFOLLOW and AT_SYMLINK_NOFOLLOW). A folder that others may write into (the
// install folder is writable for the users group) can hold a link planted to send a delete or a write
// anywhere the set-up's account reaches; through a folder handle such a link stops the call and is named
// in its error. Beside it the few path-level calls the product needs of the operating system.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// What a folder's file system can still hold for the account, in its own units.
struct TFileSystemSpace {
  int64_t BlockSize = 0;    // the unit every file's size is rounded up to
  int64_t FreeBlocks = 0;   // the blocks the account may still fill
  int64_t FreeInodes = -1;  // the files that may still be made; -1 when the file system sets no limit
};

// What the file system says of one name; a link is reported as a link, never as what it points to.
struct TFileEntryInfo {
  QString Name;  // the last component of the name asked for, or of the listed entry
  // False when the name's bytes are no valid text in the file-name encoding (UTF-8): Name then shows each
  // byte from 0x80 up as \xNN, and no call can reach the entry by it.
  bool NameIsText = true;
  QString Kind;  // "file", "folder", "link", "pipe", "socket" or "device"
  bool IsDirectory = false;
  bool IsLink = false;
  bool IsRegular = false;
  bool OwnerWritable = false;
  uint32_t OwnerId = 0;
  uint32_t Mode = 0;  // permission bits
  int64_t Size = 0;
  int64_t AllocatedBytes = 0;   // what the file system holds for it (its blocks)
  uint64_t LinkCount = 0;       // names of the same file; removing one of several frees nothing
  int64_t ModifiedSeconds = 0;  // since 1970-01-01 UTC
  int64_t ModifiedNanoseconds = 0;
  uint64_t Device = 0;  // the volume the entry is on, for FileSystemTypeNameOfDevice
};
// A folder's listing grows by one entry per name: entries are moved as the list grows, not copied.
Q_DECLARE_TYPEINFO(TFileEntryInfo, Q_RELOCATABLE_TYPE);

class TFolderHandle {
 public:
  TFolderHandle() = default;
  ~TFolderHandle();
  TFolderHandle(const TFolderHandle &) = delete;
  TFolderHandle &operator=(const TFolderHandle &) = delete;
  TFolderHandle(TFolderHandle &&other) noexcept;
  TFolderHandle &operator=(TFolderHandle &&other) noexcept;

  // Opens the folder at the path. A link as the folder itself is refused; links in the path above it are
  // followed only with followLinks, or when they are the caller's to have checked (the install folder's
  // path is checked where it enters the program).
  bool Open(const QString &path, bool followLinks = true);
  // Opens the folder at the absolute path as OpenFolderByParts (rtl/AtomicFile.h) walks it: from the root one
  // part at a time, through no link another account made nor any link in a folder another account owns;
  // with create, missing folders are made with the mode. For a folder below one another account may
  // write (the invoking user's home, the install folder). BlockingLink() names a link that stopped it.
  bool OpenByParts(const QString &path, bool create = false, uint32_t mode = 0755);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  // The path the folder was opened by, without a trailing "/".
  const QString &Path() const { return FPath; }
  // The descriptor, for calls relative to the folder; it stays owned by the handle.
  int Descriptor() const { return FFd; }

  // Every name below is relative to this folder, with "/" between its folders. "." segments are
  // skipped; a ".." segment and an empty name are refused.

  // Opens the folder the relative name leads to; with create, missing folders are made with the mode.
  bool OpenFolder(const QString &relative, TFolderHandle &folder, bool create = false, uint32_t mode = 0755);
  // Makes a new folder directly in this one with a name of its own (the prefix and random characters, never
  // a name that is there already), mode 0700, and opens it into folder; name gets its name. For work files
  // in a folder every account may write (the temporary folder).
  bool CreateUniqueFolder(const QString &prefix, TFolderHandle &folder, QString &name);
  // Reads what stands at the name; false when nothing does (ErrorCode() is then ENOENT) or the way there
  // is blocked.
  bool Info(const QString &relative, TFileEntryInfo &info);
  // Deletes the file or link at the name (a link itself, never its target); a missing name counts as
  // done. A file without write permission for its owner gets it first. A folder is refused.
  bool DeleteFile(const QString &relative);
  // Removes the empty folder at the name.
  bool RemoveFolder(const QString &relative);
  // Gives the owner write permission (a folder also search permission); a link is refused.
  bool MakeWritable(const QString &relative);
  // Opens the regular file at the name for reading, never through a link: a link, folder, pipe, socket or
  // device at the name is refused (before it is opened, so that opening has no effect on it), and what the
  // opened file is is read from the file itself. info describes the opened file. The descriptor is the
  // caller's to close; -1 on failure. With listedRegular the caller's own listing of the folder, just made,
  // found a regular file at the name and stands for the look before opening: the name is opened at once
  // (still without following a link, without waiting on a pipe and without taking a terminal), and the
  // opened file is refused all the same when it is no regular file.
  int OpenRegularFile(const QString &relative, TFileEntryInfo &info, bool listedRegular = false);
  // Creates a new file for writing; fails when anything stands at the name. The descriptor is the
  // caller's to close; -1 on failure.
  int CreateFile(const QString &relative, uint32_t mode);
  // Creates a new file with the bytes; fails when anything stands at the name. With durable the bytes
  // reach the disk before it returns.
  bool WriteNewFile(const QString &relative, const QByteArray &bytes, uint32_t mode = 0644,
                    bool durable = false);
  // Reads the whole regular file at the name (never through a link); a file larger than maxBytes is
  // refused with EFBIG.
  bool ReadSmallFile(const QString &relative, QByteArray &bytes, int64_t maxBytes = 16 * 1024 * 1024);
  // Opens the existing file at the name (not through a link) and takes an exclusive lock on it without
  // waiting; the lock is released at once. False when the file cannot be opened or another program holds
  // a lock on it.
  bool TestExclusiveLock(const QString &relative, bool forWriting);
  // Renames within one folder of the tree (both names must be in the same folder).
  bool Rename(const QString &from, const QString &to);
  // The entries of this folder without "." and "..", in no particular order.
  bool List(QList<TFileEntryInfo> &entries);
  // Makes the folder's entries durable (fsync of the folder).
  bool Sync();
  // The bytes the account may still write on the folder's file system; -1 when it cannot be read.
  int64_t FreeSpace();
  // The blocks and files the folder's file system may still take.
  bool Space(TFileSystemSpace &space);
  // Whether the entry at the name could be removed now without touching it: false when it or its folder
  // is marked immutable or append-only, the file system is read-only, or the account may not write the
  // folder (the reason is the error then).
  bool CanRemove(const QString &relative);

  // The last failure: errno, a text naming the path (and the link that blocked the way, if one did).
  int ErrorCode() const { return FErrorCode; }
  const QString &ErrorText() const { return FErrorText; }
  // The full path of the link the last call met on its way, empty when none.
  const QString &BlockingLink() const { return FBlockingLink; }

 private:
  int FFd = -1;
  QString FPath;
  int FErrorCode = 0;
  QString FErrorText;
  QString FBlockingLink;

  void ClearError();
  bool Fail(int code, const QString &what);
  bool FailLink(const QString &relativeLink, const QString &wanted);
  // The folder holding a name's last component (FileSystem.cpp).
  struct TParent;
  // Finds (opening it when it is below this one) the folder holding the last component of the name; leaf
  // gets that component.
  bool OpenParent(const QString &relative, TParent &parent, QByteArray &leaf, bool create = false,
                  uint32_t mode = 0755);
  // OpenParent, then reads what stands at the last component.
  bool ReadLeaf(const QString &relative, TParent &parent, QByteArray &leaf, TFileEntryInfo &info);
  bool Walk(const QStringList &segments, TFolderHandle &folder, bool create, uint32_t mode,
            const QString &wanted);
  QString FullName(const QString &relative) const;
};

// A change a folder handle made durable or made to a folder's entries, as told to the observer below.
enum class TFolderChange {
  FileSynced,    // a new file's bytes reached the disk (WriteNewFile with durable)
  FolderSynced,  // a folder's entries reached the disk (Sync)
  Renamed,       // a name was given to a file (Rename; the name is the new one)
  Removed,       // a file or link was removed (DeleteFile)
};
// Told each change once it is done: the change, the folder's path and the name within it (empty for a
// folder's sync). For tests of the order in which an update makes its steps durable.
using TFolderChangeObserver =
    std::function<void(TFolderChange change, const QString &folder, const QString &name)>;
// Sets the observer of the calling thread's folder handles (empty: none) and returns the one before.
TFolderChangeObserver SetFolderChangeObserver(TFolderChangeObserver observer);

// The segments of a relative name; false for an empty name, a ".." segment or an absolute name.
bool SplitRelativeName(const QString &relative, QStringList &segments);

// What stands at the path, without following a link at its end (with followLink: what it points to).
// False when nothing does; the per-thread last error is set.
bool ReadFileEntryInfo(const QString &path, TFileEntryInfo &info, bool followLink = false);
// The file system type of the volume holding the path ("EXT4", "XFS", "TMPFS", "FAT", ...; an unknown
// type as its hexadecimal magic); empty when it cannot be read.
QString FileSystemTypeName(const QString &path);
// The same for the volume with the device number (TFileEntryInfo::Device) of the entry at the path, asked
// of the file system only the first time the process meets the device: a caller that reads the type beside
// every file of a folder pays one stat per file and not a statfs each.
QString FileSystemTypeNameOfDevice(uint64_t device, const QString &path);
// The account the process acts as (effective user id).
uint32_t EffectiveUserId();
