// Linux implementation of the access-list values on libacl. Files are opened with O_PATH | O_NOFOLLOW and
// reached through /proc/self/fd, so a symbolic link put in the place of a file is never followed.
#include "os/PosixAcl.h"

#include <QFile>
#include <QFileInfo>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rtl/WinError.h"

namespace {

acl_tag_t ToLibTag(TAclTag tag) {
  switch (tag) {
    case TAclTag::UserObj:
      return ACL_USER_OBJ;
    case TAclTag::User:
      return ACL_USER;
    case TAclTag::GroupObj:
      return ACL_GROUP_OBJ;
    case TAclTag::Group:
      return ACL_GROUP;
    case TAclTag::Mask:
      return ACL_MASK;
    case TAclTag::Other:
      return ACL_OTHER;
  }
  return ACL_UNDEFINED_TAG;
}

bool FromLibTag(acl_tag_t tag, TAclTag *out) {
  switch (tag) {
    case ACL_USER_OBJ:
      *out = TAclTag::UserObj;
      return true;
    case ACL_USER:
      *out = TAclTag::User;
      return true;
    case ACL_GROUP_OBJ:
      *out = TAclTag::GroupObj;
      return true;
    case ACL_GROUP:
      *out = TAclTag::Group;
      return true;
    case ACL_MASK:
      *out = TAclTag::Mask;
      return true;
    case ACL_OTHER:
      *out = TAclTag::Other;
      return true;
    default:
      return false;
  }
}

bool NeedsId(TAclTag tag) {
  return tag == TAclTag::User || tag == TAclTag::Group;
}

QByteArray ProcPath(int fd) {
  return "/proc/self/fd/" + QByteArray::number(fd);
}

acl_t BuildLibAcl(const TPosixAcl &acl) {
  acl_t lib = ::acl_init(static_cast<int>(acl.Entries.size()));
  if (!lib) return nullptr;
  for (const TPosixAclEntry &e : acl.Entries) {
    acl_entry_t entry;
    acl_permset_t perms;
    if (::acl_create_entry(&lib, &entry) != 0 || ::acl_set_tag_type(entry, ToLibTag(e.Tag)) != 0 ||
        (NeedsId(e.Tag) && ::acl_set_qualifier(entry, &e.Id) != 0) || ::acl_get_permset(entry, &perms) != 0 ||
        ::acl_clear_perms(perms) != 0 || ((e.Perms & kAclRead) && ::acl_add_perm(perms, ACL_READ) != 0) ||
        ((e.Perms & kAclWrite) && ::acl_add_perm(perms, ACL_WRITE) != 0) ||
        ((e.Perms & kAclExecute) && ::acl_add_perm(perms, ACL_EXECUTE) != 0)) {
      ::acl_free(lib);
      return nullptr;
    }
  }
  return lib;
}

}  // namespace

void TPosixAcl::Grant(TAclTag tag, uint32_t id, unsigned perms) {
  for (TPosixAclEntry &e : Entries)
    if (e.Tag == tag && (!NeedsId(tag) || e.Id == id)) {
      e.Perms |= perms;
      return;
    }
  Entries.push_back({tag, NeedsId(tag) ? id : 0, perms});
}

void TPosixAcl::Set(TAclTag tag, uint32_t id, unsigned perms) {
  Remove(tag, id);
  Entries.push_back({tag, NeedsId(tag) ? id : 0, perms});
}

void TPosixAcl::Remove(TAclTag tag, uint32_t id) {
  std::erase_if(Entries,
                [&](const TPosixAclEntry &e) { return e.Tag == tag && (!NeedsId(tag) || e.Id == id); });
}

const TPosixAclEntry *TPosixAcl::Find(TAclTag tag, uint32_t id) const {
  for (const TPosixAclEntry &e : Entries)
    if (e.Tag == tag && (!NeedsId(tag) || e.Id == id)) return &e;
  return nullptr;
}

void TPosixAcl::CalcMask() {
  bool named = false;
  unsigned mask = 0;
  for (const TPosixAclEntry &e : Entries) {
    if (e.Tag == TAclTag::User || e.Tag == TAclTag::Group) named = true;
    if (e.Tag == TAclTag::User || e.Tag == TAclTag::Group || e.Tag == TAclTag::GroupObj) mask |= e.Perms;
  }
  Remove(TAclTag::Mask, 0);
  if (named) Entries.push_back({TAclTag::Mask, 0, mask});
}

bool TPosixAcl::IsValid() const {
  if (Entries.empty()) return false;
  acl_t lib = BuildLibAcl(*this);
  if (!lib) return false;
  const bool valid = ::acl_valid(lib) == 0;
  ::acl_free(lib);
  return valid;
}

TPosixAclObject::TPosixAclObject(const QString &path) : TPosixAclObject(AT_FDCWD, QFile::encodeName(path)) {}

TPosixAclObject::TPosixAclObject(int folderFd, const QByteArray &name)
    : FFd(::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {
  struct stat st {};
  if (FFd >= 0 && (::fstat(FFd, &st) != 0 || S_ISLNK(st.st_mode))) {
    FLink = S_ISLNK(st.st_mode);
    ::close(FFd);
    FFd = -1;
    errno = ELOOP;
  }
  if (FFd < 0) {
    FError = errno;
    SetLastErrorFromErrno();
    return;
  }
  FMode = st.st_mode;
  FOwner = st.st_uid;
  FLinks = st.st_nlink;
}

TPosixAclObject::~TPosixAclObject() {
  if (FFd >= 0) ::close(FFd);
}

bool TPosixAclObject::IsFolder() const {
  return S_ISDIR(FMode);
}

bool TPosixAclObject::IsExecutable() const {
  return (FMode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool TPosixAclObject::Read(bool defaultAcl, TPosixAcl *acl) const {
  acl->Entries.clear();
  if (!IsOpen()) {
    errno = FError;
    SetLastErrorFromErrno();
    return false;
  }
  acl_t lib = ::acl_get_file(ProcPath(FFd).constData(), defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
  if (!lib) {
    if (errno == ENOTSUP && !defaultAcl) {
      // No access lists on this file system: the mode bits are the list.
      struct stat st {};
      if (::fstat(FFd, &st) != 0) return SetLastErrorFromErrno(), false;
      acl->Entries = {{TAclTag::UserObj, 0, (st.st_mode >> 6) & 7u},
                      {TAclTag::GroupObj, 0, (st.st_mode >> 3) & 7u},
                      {TAclTag::Other, 0, st.st_mode & 7u}};
      return true;
    }
    if (errno == ENOTSUP) return true;
    SetLastErrorFromErrno();
    return false;
  }
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(lib, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t libTag;
    TPosixAclEntry e;
    acl_permset_t perms;
    if (::acl_get_tag_type(entry, &libTag) != 0 || !FromLibTag(libTag, &e.Tag)) continue;
    if (NeedsId(e.Tag)) {
      void *qualifier = ::acl_get_qualifier(entry);
      if (qualifier) {
        e.Id = *static_cast<uint32_t *>(qualifier);
        ::acl_free(qualifier);
      }
    }
    if (::acl_get_permset(entry, &perms) == 0)
      e.Perms = (::acl_get_perm(perms, ACL_READ) == 1 ? kAclRead : 0) |
                (::acl_get_perm(perms, ACL_WRITE) == 1 ? kAclWrite : 0) |
                (::acl_get_perm(perms, ACL_EXECUTE) == 1 ? kAclExecute : 0);
    acl->Entries.push_back(e);
  }
  ::acl_free(lib);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool TPosixAclObject::Write(bool defaultAcl, const TPosixAcl &acl) const {
  if (!IsOpen()) {
    errno = FError;
    SetLastErrorFromErrno();
    return false;
  }
  int rc;
  if (defaultAcl && acl.Entries.empty()) {
    rc = ::acl_delete_def_file(ProcPath(FFd).constData());
  } else {
    acl_t lib = BuildLibAcl(acl);
    if (!lib) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    rc = ::acl_set_file(ProcPath(FFd).constData(), defaultAcl ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, lib);
    const int saved = errno;
    ::acl_free(lib);
    errno = saved;
  }
  if (rc != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ReadPosixAcl(const QString &path, bool defaultAcl, TPosixAcl *acl) {
  return TPosixAclObject(path).Read(defaultAcl, acl);
}

bool WritePosixAcl(const QString &path, bool defaultAcl, const TPosixAcl &acl) {
  return TPosixAclObject(path).Write(defaultAcl, acl);
}

void InheritFolderAcl(int folderFd, const QByteArray &name) {
  TPosixAcl inherited;
  const TPosixAclObject folder(folderFd, QByteArrayLiteral("."));
  if (!folder.Read(true, &inherited) || inherited.Entries.empty()) return;
  const TPosixAclObject object(folderFd, name);
  if (!object.IsOpen()) return;
  if (object.IsFolder()) {
    object.Write(true, inherited);
  } else {
    for (TPosixAclEntry &e : inherited.Entries) e.Perms &= ~kAclExecute;
  }
  object.Write(false, inherited);
}
