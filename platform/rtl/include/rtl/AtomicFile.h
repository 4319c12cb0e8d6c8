// Writing a whole small file atomically (a temporary file in the same folder, then rename), so that a reader
// never sees half a file and a failed write leaves the old content in place. The one way the platform
// layers write their small files: ini files, secrets and settings files, the registry store, desktop
// entries.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// Replaces (or creates) the file with the bytes. Only a regular file is replaced: a link, folder or anything
// else at the name is refused (ERROR_ACCESS_DENIED) and left as it is, so a link is never replaced by a
// plain file nor written through. The temporary file has a name of its own beside the file (never one an
// earlier write may have left), is opened without following a link, and is flushed to the disk before it
// is renamed over the file. An existing file keeps its mode, access list and, when the caller is root, its
// owner; a new file gets `newFileMode` (after the umask) and the folder's default access list, unless the
// mode gives group and others nothing: such a private file keeps just its mode. False with the per-thread
// last error set on failure; the old file is then untouched, except when only the sync of the folder after
// the rename failed (the disk's error): the new content then has the name but may not survive a crash.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned newFileMode = 0644);

// As WriteFileAtomically, for a file that holds secrets: the file written is private to its owner (mode
// 0600), whatever the file it replaces allowed.
bool WritePrivateFileAtomically(const QString &path, const QByteArray &bytes);

// Opens the folder at the absolute path one part at a time from the root, never following a link unless
// the link and the folder holding it are both the account's own or root's: a link another account made, or
// any link in a folder another account owns (a user's home and everything the user made in it), stops the
// walk with ELOOP, and blockingLink (when given) gets that link's path. With create, a missing part is made
// with the mode (after the umask) and entered the same way. The descriptor is the caller's to close; it
// is opened for reading, or as a path handle (O_PATH) when the account may only search the folder. -1 with
// errno set on failure (EINVAL for a path that is not absolute).
int OpenFolderByParts(const QString &path, bool create = false, unsigned mode = 0755,
                      QString *blockingLink = nullptr);

// A batch of small files written one after the other, each atomically, whose folders reach the disk once
// at the end: while a batch lives on a thread, WriteFileAtomically on that thread still syncs each file
// before it takes its name, but leaves the sync of the folder to Finish, which syncs every folder that took
// a name once. A file of the batch is durable only once Finish has answered true; a batch that ends without
// Finish syncs its folders as it ends, unheard. Batches on one thread nest: an inner one syncs its own.
class TFolderSyncBatch {
 public:
  TFolderSyncBatch();
  ~TFolderSyncBatch();
  TFolderSyncBatch(const TFolderSyncBatch &) = delete;
  TFolderSyncBatch &operator=(const TFolderSyncBatch &) = delete;
  // Syncs the folders of the files written since the batch began (or since the last Finish); false with
  // the per-thread last error set when one of them could not be synced.
  bool Finish();

  // The batch of the calling thread, if one lives; for WriteFileAtomically.
  static TFolderSyncBatch *Current();
  void Add(const QByteArray &folder) { FFolders.insert(folder); }

 private:
  TFolderSyncBatch *FOuter;
  QSet<QByteArray> FFolders;
};
