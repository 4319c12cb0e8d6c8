// Linux implementation of the Windows security calls: descriptors and lists are objects of this layer
// kept in tracked local blocks; writing a list to a file or key turns it into a POSIX access list.
#include "os/WinSecurity.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "os/FileSystem.h"
#include "os/PosixAcl.h"
#include "rtl/AtomicFile.h"
#include "rtl/WinError.h"

namespace {

enum class TBlockKind { Raw, Sid, Acl, Descriptor };

// Who a security identifier stands for on Linux.
enum class TSidMapping { Root, Users, Everyone };

}  // namespace

struct TSidData {
  QString Text;  // as written, e.g. "AU"
  TSidMapping Mapping = TSidMapping::Users;
};

struct TAclData {
  static constexpr uint32_t kMagic = 0x41434c31;
  uint32_t Magic = kMagic;
  struct TEntry {
    uint32_t Mask = 0;
    ACCESS_MODE Mode = GRANT_ACCESS;
    uint32_t Inheritance = NO_INHERITANCE;
    bool InheritOnly = false;
    TSidData Sid;
  };
  // A list read from a file starts from the file's own POSIX list; a list made from nothing (SDDL, or a
  // merge without an old list) replaces the object's list: the owner keeps its rights, nobody else has any.
  bool FromFile = false;
  TPosixAcl Access;
  TPosixAcl Default;
  std::vector<TEntry> Entries;
};

namespace {

struct TDescriptor {
  uint8_t Revision = SECURITY_DESCRIPTOR_REVISION;
  TAclData Dacl;
  bool HasDacl = false;
};

struct TBlock {
  TBlockKind Kind;
};

QMutex &BlockMutex() {
  static QMutex mutex;
  return mutex;
}
std::unordered_map<void *, TBlockKind> &Blocks() {
  static std::unordered_map<void *, TBlockKind> blocks;
  return blocks;
}

void *Track(void *block, TBlockKind kind) {
  QMutexLocker lock(&BlockMutex());
  Blocks()[block] = kind;
  return block;
}

bool IsBlockOf(const void *block, TBlockKind kind) {
  QMutexLocker lock(&BlockMutex());
  const auto it = Blocks().find(const_cast<void *>(block));
  return it != Blocks().end() && it->second == kind;
}

int32_t RefuseWith(int32_t code) {
  SetLastError(code);
  return code;
}

bool FailBool(int32_t code) {
  SetLastError(code);
  return false;
}

bool MapSidText(const QString &text, TSidMapping *mapping, QString *canonical = nullptr) {
  static const struct {
    const char *Short;
    const char *Long;
    TSidMapping Mapping;
  } kKnown[] = {
      {"WD", "S-1-1-0", TSidMapping::Everyone},   {"AN", "S-1-5-7", TSidMapping::Everyone},
      {"AU", "S-1-5-11", TSidMapping::Users},     {"BU", "S-1-5-32-545", TSidMapping::Users},
      {"BG", "S-1-5-32-546", TSidMapping::Users}, {"SY", "S-1-5-18", TSidMapping::Root},
      {"BA", "S-1-5-32-544", TSidMapping::Root},
  };
  for (const auto &k : kKnown)
    if (text.compare(QLatin1String(k.Short), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String(k.Long), Qt::CaseInsensitive) == 0) {
      *mapping = k.Mapping;
      if (canonical) *canonical = QLatin1String(k.Long);
      return true;
    }
  return false;
}

bool UsersGroupId(gid_t *gid) {
  struct group entry {};
  struct group *found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrnam_r("users", &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  *gid = found->gr_gid;
  return true;
}

enum class TObjectKind { File, ExecutableFile, Folder };

unsigned MaskToPerms(uint32_t mask, TObjectKind kind) {
  unsigned perms = 0;
  if (mask & (FILE_READ_DATA | 0x0008u | GENERIC_READ | GENERIC_ALL)) perms |= kAclRead;
  if (mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL)) perms |= kAclWrite;
  const bool execute = mask & (FILE_EXECUTE | GENERIC_EXECUTE | GENERIC_ALL);
  // A folder that can be read can be entered; a plain file never gets execute rights it did not have.
  if (kind == TObjectKind::Folder && (execute || (perms & kAclRead))) perms |= kAclExecute;
  if (kind == TObjectKind::ExecutableFile && execute) perms |= kAclExecute;
  return perms;
}

// The group the trustees other than root stand for, looked up once for all objects one list is applied to
// (a folder's inheritable entries reach every file below it).
class TUsersGroup {
 public:
  bool Id(gid_t *gid) {
    if (!FLooked) {
      FFound = UsersGroupId(&FId);
      FLooked = true;
    }
    if (FFound) *gid = FId;
    return FFound;
  }

 private:
  bool FLooked = false, FFound = false;
  gid_t FId = 0;
};

// Applies the entries to one POSIX list. False with ERROR_NONE_MAPPED when the group `users` is missing.
bool ApplyEntries(TPosixAcl &acl, const std::vector<TAclData::TEntry> &entries, TObjectKind kind, uid_t owner,
                  bool inheritedOnly, TUsersGroup &users) {
  for (const TAclData::TEntry &e : entries) {
    if (inheritedOnly) {
      const uint32_t needed = kind == TObjectKind::Folder ? CONTAINER_INHERIT_ACE : OBJECT_INHERIT_ACE;
      if ((e.Inheritance & needed) == 0) continue;
    } else if (e.InheritOnly) {
      continue;
    }
    const unsigned perms = MaskToPerms(e.Mask, kind);
    TAclTag tag = TAclTag::Group;
    uint32_t id = 0;
    if (e.Sid.Mapping == TSidMapping::Root) {
      tag = owner == 0 ? TAclTag::UserObj : TAclTag::User;
    } else {
      gid_t gid = 0;
      if (!users.Id(&gid)) return FailBool(ERROR_NONE_MAPPED);
      id = gid;
    }
    const unsigned otherPerms = perms & (kAclRead | kAclExecute);
    const bool everyone = e.Sid.Mapping == TSidMapping::Everyone;
    switch (e.Mode) {
      case GRANT_ACCESS:
        acl.Grant(tag, id, perms);
        if (everyone) acl.Grant(TAclTag::Other, 0, otherPerms);
        break;
      case SET_ACCESS:
        acl.Set(tag, id, perms);
        if (everyone) acl.Set(TAclTag::Other, 0, otherPerms);
        break;
      case REVOKE_ACCESS:
        if (tag != TAclTag::UserObj) acl.Remove(tag, id);
        break;
      default:
        return FailBool(ERROR_NOT_SUPPORTED);
    }
  }
  return true;
}

bool HasInheritable(const std::vector<TAclData::TEntry> &entries) {
  for (const TAclData::TEntry &e : entries)
    if (e.Inheritance & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) return true;
  return false;
}

TPosixAcl EmptyBase(TObjectKind kind) {
  TPosixAcl acl;
  acl.Entries = {{TAclTag::UserObj, 0, kind == TObjectKind::File ? 6u : 7u},
                 {TAclTag::GroupObj, 0, 0},
                 {TAclTag::Other, 0, 0}};
  return acl;
}

TObjectKind KindOf(const TPosixAclObject &object) {
  if (object.IsFolder()) return TObjectKind::Folder;
  return object.IsExecutable() ? TObjectKind::ExecutableFile : TObjectKind::File;
}

// Writes the list to one object (and, for a folder, its default list). `inheritedOnly` applies just the
// inheritable entries on top of the object's own list (the objects below a folder). A symbolic link is left
// as it is.
bool ApplyToObject(const TPosixAclObject &object, const TAclData &dacl, bool inheritedOnly,
                   TUsersGroup &users) {
  if (object.IsLink()) return true;
  if (!object.IsOpen()) return false;
  const TObjectKind kind = KindOf(object);
  TPosixAcl access;
  if (inheritedOnly || dacl.FromFile) {
    if (!object.Read(false, &access)) return false;
  } else {
    access = EmptyBase(kind);
  }
  if (!ApplyEntries(access, dacl.Entries, kind, object.Owner(), inheritedOnly, users)) return false;
  access.CalcMask();
  if (!object.Write(false, access)) return false;
  if (kind != TObjectKind::Folder) return true;
  TPosixAcl defaults;
  if (inheritedOnly || dacl.FromFile) object.Read(true, &defaults);
  if (HasInheritable(dacl.Entries)) {
    if (defaults.Entries.empty()) defaults = inheritedOnly || dacl.FromFile ? access : EmptyBase(kind);
    std::vector<TAclData::TEntry> inheritable;
    for (TAclData::TEntry e : dacl.Entries)
      if (e.Inheritance & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) {
        e.InheritOnly = false;
        inheritable.push_back(e);
      }
    if (!ApplyEntries(defaults, inheritable, TObjectKind::Folder, object.Owner(), false, users)) return false;
    defaults.CalcMask();
  } else if (!dacl.FromFile && !inheritedOnly) {
    defaults.Entries.clear();
  }
  return object.Write(true, defaults);
}

bool ApplyToObject(const QString &path, const TAclData &dacl, bool inheritedOnly, TUsersGroup &users) {
  return ApplyToObject(TPosixAclObject(path), dacl, inheritedOnly, users);
}

// Deeper than this the walk below a folder goes no further (each level holds its folder open).
constexpr int kMaxTreeDepth = 256;

// Gives everything below the open folder the inheritable entries. Others may write into the folder (the
// install folder is writable for the group `users`), so nothing is reached by its path: every folder is
// opened from the one above it and every object from its folder, by its name alone and never through a
// link. A link found in the tree, or one put in the place of a folder or file while the walk runs, is
// left as it is. The first failure is kept in result; the walk goes on with the other names.
void ApplyBelow(TFolderHandle &folder, const TAclData &dacl, TUsersGroup &users, int depth, int32_t &result) {
  const auto keep = [&result](int32_t code) {
    if (result == ERROR_SUCCESS) result = code;
  };
  if (depth > kMaxTreeDepth) return keep(ERROR_FILENAME_EXCED_RANGE);
  QList<TFileEntryInfo> entries;
  if (!folder.List(entries)) return keep(ErrnoToWinError(folder.ErrorCode()));
  for (const TFileEntryInfo &entry : entries) {
    // A name that is no text cannot be named again: it is left as it is, and the walk does not pass.
    if (entry.IsLink) continue;
    if (!entry.NameIsText) {
      keep(ERROR_INVALID_NAME);
      continue;
    }
    const QByteArray name = QFile::encodeName(entry.Name);
    if (!entry.IsDirectory) {
      const TPosixAclObject object(folder.Descriptor(), name);
      // A file with more than one name may have one outside the tree (a hard link made to another
      // account's file): it keeps its rights. Everything the set-up puts in the tree has one name.
      if (object.IsLink() || (!object.IsFolder() && object.LinkCount() > 1)) continue;
      if (!ApplyToObject(object, dacl, true, users)) keep(GetLastError());
      continue;
    }
    TFolderHandle sub;
    if (!folder.OpenFolder(entry.Name, sub)) {
      // A link put in the folder's place since the listing is not followed; nothing else is kept.
      if (folder.BlockingLink().isEmpty() && folder.ErrorCode() != ENOENT)
        keep(ErrnoToWinError(folder.ErrorCode()));
      continue;
    }
    if (!ApplyToObject(TPosixAclObject(sub.Descriptor(), QByteArrayLiteral(".")), dacl, true, users))
      keep(GetLastError());
    ApplyBelow(sub, dacl, users, depth + 1, result);
  }
}

}  // namespace

HLOCAL LocalAlloc(uint32_t flags, size_t bytes) {
  (void)flags;  // blocks are always zeroed
  return Track(new char[bytes == 0 ? 1 : bytes](), TBlockKind::Raw);
}

HLOCAL LocalFree(HLOCAL block) {
  if (!block) return nullptr;
  TBlockKind kind;
  {
    QMutexLocker lock(&BlockMutex());
    const auto it = Blocks().find(block);
    if (it == Blocks().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return block;
    }
    kind = it->second;
    Blocks().erase(it);
  }
  switch (kind) {
    case TBlockKind::Raw:
      delete[] static_cast<char *>(block);
      break;
    case TBlockKind::Sid:
      delete static_cast<TSidData *>(block);
      break;
    case TBlockKind::Acl:
      delete static_cast<TAclData *>(block);
      break;
    case TBlockKind::Descriptor:
      delete static_cast<TDescriptor *>(block);
      break;
  }
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

size_t LocalBlockCount() {
  QMutexLocker lock(&BlockMutex());
  return Blocks().size();
}

bool InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, uint32_t revision) {
  if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION) return FailBool(ERROR_INVALID_PARAMETER);
  if (IsBlockOf(descriptor, TBlockKind::Raw)) {
    static_cast<uint8_t *>(descriptor)[0] = static_cast<uint8_t>(revision);
  } else if (IsBlockOf(descriptor, TBlockKind::Descriptor)) {
    *static_cast<TDescriptor *>(descriptor) = TDescriptor{};
  } else {
    return FailBool(ERROR_INVALID_PARAMETER);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ConvertStringSidToSidW(const QString &sidText, PSID *sid) {
  if (!sid) return FailBool(ERROR_INVALID_PARAMETER);
  *sid = nullptr;
  TSidMapping mapping;
  if (!MapSidText(sidText.trimmed(), &mapping)) return FailBool(ERROR_INVALID_SID);
  *sid = static_cast<PSID>(Track(new TSidData{sidText.trimmed(), mapping}, TBlockKind::Sid));
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool IsValidSid(PSID sid) {
  return sid && IsBlockOf(sid, TBlockKind::Sid);
}

bool EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) return false;
  TSidMapping ma, mb;
  QString ca, cb;
  return MapSidText(a->Text, &ma, &ca) && MapSidText(b->Text, &mb, &cb) && ca == cb;
}

int32_t GetNamedSecurityInfoW(const QString &path, SE_OBJECT_TYPE objectType, uint32_t securityInfo,
                              PSID *owner, PSID *group, PACL *dacl, PACL *sacl,
                              PSECURITY_DESCRIPTOR *descriptor) {
  if (owner) *owner = nullptr;
  if (group) *group = nullptr;
  if (sacl) *sacl = nullptr;
  if (dacl) *dacl = nullptr;
  if (descriptor) *descriptor = nullptr;
  if (objectType != SE_FILE_OBJECT || securityInfo != DACL_SECURITY_INFORMATION || owner || group || sacl ||
      !descriptor)
    return RefuseWith(ERROR_INVALID_PARAMETER);
  // Both lists are read from the one object found at the path.
  const TPosixAclObject object(path);
  if (!object.IsOpen() && !object.IsLink()) return GetLastError();
  auto *sd = new TDescriptor;
  sd->HasDacl = true;
  sd->Dacl.FromFile = true;
  if (!object.Read(false, &sd->Dacl.Access) || (object.IsFolder() && !object.Read(true, &sd->Dacl.Default))) {
    const int32_t code = GetLastError();
    delete sd;
    return RefuseWith(code);
  }
  Track(sd, TBlockKind::Descriptor);
  *descriptor = sd;
  if (dacl) *dacl = &sd->Dacl;
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

int32_t SetEntriesInAclW(uint32_t count, const EXPLICIT_ACCESS_W *entries, PACL oldAcl, PACL *newAcl) {
  if (!newAcl || (count > 0 && !entries)) return RefuseWith(ERROR_INVALID_PARAMETER);
  *newAcl = nullptr;
  if (oldAcl && oldAcl->Magic != TAclData::kMagic) return RefuseWith(ERROR_INVALID_ACL);
  auto *merged = new TAclData(oldAcl ? *oldAcl : TAclData{});
  for (uint32_t i = 0; i < count; ++i) {
    const EXPLICIT_ACCESS_W &e = entries[i];
    if (e.Trustee.TrusteeForm != TRUSTEE_IS_SID || e.Trustee.pMultipleTrustee ||
        !IsValidSid(e.Trustee.ptstrName) ||
        (e.grfAccessMode != GRANT_ACCESS && e.grfAccessMode != SET_ACCESS &&
         e.grfAccessMode != REVOKE_ACCESS)) {
      delete merged;
      // Deny entries have no POSIX counterpart: refused rather than silently weakened.
      return RefuseWith(e.grfAccessMode == DENY_ACCESS ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    }
    merged->Entries.push_back(
        {e.grfAccessPermissions, e.grfAccessMode, e.grfInheritance & 3u, false, *e.Trustee.ptstrName});
  }
  *newAcl = static_cast<PACL>(Track(merged, TBlockKind::Acl));
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

bool IsValidAcl(PACL acl) {
  if (!acl || acl->Magic != TAclData::kMagic) return FailBool(ERROR_INVALID_ACL);
  if (acl->FromFile && !acl->Access.IsValid()) return FailBool(ERROR_INVALID_ACL);
  for (const TAclData::TEntry &e : acl->Entries) {
    TSidMapping mapping;
    if (!MapSidText(e.Sid.Text, &mapping)) return FailBool(ERROR_INVALID_ACL);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

int32_t SetNamedSecurityInfoW(const QString &path, SE_OBJECT_TYPE objectType, uint32_t securityInfo,
                              PSID owner, PSID group, PACL dacl, PACL sacl) {
  if (objectType != SE_FILE_OBJECT || securityInfo != DACL_SECURITY_INFORMATION || owner || group || sacl)
    return RefuseWith(ERROR_INVALID_PARAMETER);
  if (!IsValidAcl(dacl)) return RefuseWith(ERROR_INVALID_ACL);
  TUsersGroup users;
  // A folder is opened once (a link in its place is not), and it and its tree are reached from that handle.
  TFolderHandle folder;
  if (!folder.Open(path)) {
    if (folder.ErrorCode() != ENOTDIR && folder.ErrorCode() != ELOOP) return GetLastError();
    if (!ApplyToObject(path, *dacl, false, users)) return GetLastError();
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
  }
  if (!ApplyToObject(TPosixAclObject(folder.Descriptor(), QByteArrayLiteral(".")), *dacl, false, users))
    return GetLastError();
  int32_t result = ERROR_SUCCESS;
  // Inheritable entries reach what is already below the folder, as the object's own inheritance would.
  if (HasInheritable(dacl->Entries)) ApplyBelow(folder, *dacl, users, 1, result);
  SetLastError(result);
  return result;
}

namespace {

bool ParseRights(const QString &text, uint32_t *mask) {
  *mask = 0;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    bool ok = false;
    *mask = text.mid(2).toUInt(&ok, 16);
    return ok;
  }
  static const struct {
    const char *Name;
    uint32_t Mask;
  } kRights[] = {{"KA", KEY_ALL_ACCESS}, {"KR", KEY_READ},     {"KW", KEY_WRITE},     {"KX", KEY_READ},
                 {"GA", GENERIC_ALL},    {"GR", GENERIC_READ}, {"GW", GENERIC_WRITE}, {"GX", GENERIC_EXECUTE},
                 {"FA", 0x1F01FF},       {"FR", 0x120089},     {"FW", 0x120116},      {"FX", 0x1200A0}};
  if (text.isEmpty() || text.size() % 2 != 0) return false;
  for (int i = 0; i < text.size(); i += 2) {
    const QString token = text.mid(i, 2).toUpper();
    bool found = false;
    for (const auto &r : kRights)
      if (token == QLatin1String(r.Name)) {
        *mask |= r.Mask;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

bool ParseAceFlags(const QString &text, uint32_t *inheritance, bool *inheritOnly) {
  *inheritance = 0;
  *inheritOnly = false;
  if (text.size() % 2 != 0) return false;
  for (int i = 0; i < text.size(); i += 2) {
    const QString flag = text.mid(i, 2).toUpper();
    if (flag == QLatin1String("OI"))
      *inheritance |= OBJECT_INHERIT_ACE;
    else if (flag == QLatin1String("CI"))
      *inheritance |= CONTAINER_INHERIT_ACE;
    else if (flag == QLatin1String("IO"))
      *inheritOnly = true;
    else if (flag != QLatin1String("NP") && flag != QLatin1String("ID"))
      return false;
  }
  return true;
}

}  // namespace

bool ConvertStringSecurityDescriptorToSecurityDescriptorW(const QString &sddl, uint32_t revision,
                                                          PSECURITY_DESCRIPTOR *descriptor, uint32_t *size) {
  if (!descriptor) return FailBool(ERROR_INVALID_PARAMETER);
  *descriptor = nullptr;
  if (revision != SDDL_REVISION_1) return FailBool(ERROR_INVALID_PARAMETER);
  const QString text = sddl.trimmed();
  if (!text.startsWith(QLatin1String("D:"), Qt::CaseInsensitive)) return FailBool(ERROR_INVALID_PARAMETER);
  qsizetype pos = 2;
  // The list's own flags (protected, auto-inherited) change nothing here.
  while (pos < text.size() && text[pos] != u'(') {
    if (!text[pos].isLetter()) return FailBool(ERROR_INVALID_PARAMETER);
    ++pos;
  }
  TDescriptor sd;
  sd.HasDacl = true;
  while (pos < text.size()) {
    if (text[pos] != u'(') return FailBool(ERROR_INVALID_PARAMETER);
    const qsizetype close = text.indexOf(u')', pos);
    if (close < 0) return FailBool(ERROR_INVALID_PARAMETER);
    const QStringList fields = text.mid(pos + 1, close - pos - 1).split(u';');
    pos = close + 1;
    if (fields.size() != 6 || !fields[3].isEmpty() || !fields[4].isEmpty())
      return FailBool(ERROR_INVALID_PARAMETER);
    if (fields[0].compare(QLatin1String("D"), Qt::CaseInsensitive) == 0) return FailBool(ERROR_NOT_SUPPORTED);
    if (fields[0].compare(QLatin1String("A"), Qt::CaseInsensitive) != 0)
      return FailBool(ERROR_INVALID_PARAMETER);
    TAclData::TEntry entry;
    entry.Mode = GRANT_ACCESS;
    if (!ParseAceFlags(fields[1], &entry.Inheritance, &entry.InheritOnly) ||
        !ParseRights(fields[2], &entry.Mask))
      return FailBool(ERROR_INVALID_PARAMETER);
    entry.Sid.Text = fields[5].trimmed();
    if (!MapSidText(entry.Sid.Text, &entry.Sid.Mapping)) return FailBool(ERROR_INVALID_SID);
    sd.Dacl.Entries.push_back(entry);
  }
  if (size) *size = SECURITY_DESCRIPTOR_MIN_LENGTH + 20u * static_cast<uint32_t>(sd.Dacl.Entries.size());
  *descriptor = Track(new TDescriptor(sd), TBlockKind::Descriptor);
  SetLastError(ERROR_SUCCESS);
  return true;
}

int32_t RegSetKeySecurity(HKEY key, uint32_t securityInfo, PSECURITY_DESCRIPTOR descriptor) {
  if (securityInfo != DACL_SECURITY_INFORMATION) return RefuseWith(ERROR_INVALID_PARAMETER);
  if (!IsBlockOf(descriptor, TBlockKind::Descriptor) || !static_cast<TDescriptor *>(descriptor)->HasDacl)
    return RefuseWith(ERROR_INVALID_SECURITY_DESCR);
  const QString folder = RegKeyFolder(key);
  if (folder.isEmpty()) return RefuseWith(ERROR_INVALID_HANDLE);
  const TAclData &dacl = static_cast<TDescriptor *>(descriptor)->Dacl;
  const QString values = RegKeyValuesFile(key);
  // The values file gets the list now, so that later atomic writes carry it over.
  if (!QFile::exists(values) && !WriteFileAtomically(values, QByteArray())) return GetLastError();
  TUsersGroup users;
  if (!ApplyToObject(folder, dacl, false, users) || !ApplyToObject(values, dacl, false, users))
    return GetLastError();
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}
