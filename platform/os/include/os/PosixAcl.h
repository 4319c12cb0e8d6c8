// POSIX access lists as plain values (read from and written to files through libacl), shared by the
// registry store, the atomic file write and the Windows security calls.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

enum class TAclTag { UserObj, User, GroupObj, Group, Mask, Other };

inline constexpr unsigned kAclRead = 4;
inline constexpr unsigned kAclWrite = 2;
inline constexpr unsigned kAclExecute = 1;

struct TPosixAclEntry {
  TAclTag Tag = TAclTag::Other;
  uint32_t Id = 0;  // uid or gid for User and Group
  unsigned Perms = 0;
  bool operator==(const TPosixAclEntry &) const = default;
};

struct TPosixAcl {
  std::vector<TPosixAclEntry> Entries;
  // Adds the permission bits to the entry (created when missing).
  void Grant(TAclTag tag, uint32_t id, unsigned perms);
  void Set(TAclTag tag, uint32_t id, unsigned perms);
  void Remove(TAclTag tag, uint32_t id);
  const TPosixAclEntry *Find(TAclTag tag, uint32_t id = 0) const;
  // Recomputes the mask entry as the union of the group class (present only with named entries).
  void CalcMask();
  bool IsValid() const;
};

// One file or folder, found once and held (never the target of a symbolic link) while its lists are read
// and written: each step reaches the same object without looking its path up again.
class TPosixAclObject {
 public:
  explicit TPosixAclObject(const QString &path);
  // The object at the name directly in the open folder (never through a link at the name; "." is the
  // folder itself): a walk below a folder that others may write reaches every object from its folder's
  // handle, so that no link anywhere on the way redirects the change.
  TPosixAclObject(int folderFd, const QByteArray &name);
  ~TPosixAclObject();
  TPosixAclObject(const TPosixAclObject &) = delete;
  TPosixAclObject &operator=(const TPosixAclObject &) = delete;
  // False when the object could not be opened, or the path names a symbolic link; the last error says why.
  bool IsOpen() const { return FFd >= 0; }
  bool IsLink() const { return FLink; }
  bool IsFolder() const;
  bool IsExecutable() const;  // any execute bit of its mode
  uint32_t Owner() const { return FOwner; }
  uint64_t LinkCount() const { return FLinks; }  // the names the object has (hard links)
  // As ReadPosixAcl and WritePosixAcl below.
  bool Read(bool defaultAcl, TPosixAcl *acl) const;
  bool Write(bool defaultAcl, const TPosixAcl &acl) const;

 private:
  int FFd = -1;
  int FError = 0;
  bool FLink = false;
  uint32_t FMode = 0, FOwner = 0;
  uint64_t FLinks = 0;
};

// The access list of a file or folder (kind ACCESS) or the default list of a folder (kind DEFAULT); a
// file system without access lists yields the list of the mode bits. False with the last error set.
bool ReadPosixAcl(const QString &path, bool defaultAcl, TPosixAcl *acl);
// An empty list as the default list removes it. Never follows a symbolic link.
bool WritePosixAcl(const QString &path, bool defaultAcl, const TPosixAcl &acl);

// Gives the file or folder just made at the name in the open folder, if the folder has a default access
// list, that list as its own (without execute rights for a file), whatever mode it was created with. Both
// are reached from the folder's descriptor, never through a link at the name.
void InheritFolderAcl(int folderFd, const QByteArray &name);
