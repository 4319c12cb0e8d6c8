// The Windows security calls on POSIX access lists: security identifiers for the well-known accounts,
// explicit-access entries merged into a file's access list, security descriptors from SDDL text and the
// local memory blocks they live in. Trustees map onto Linux accounts: Everyone, Anonymous, Authenticated
// Users, Users and Guests onto the group `users`; Local System and Administrators onto root. Everyone and
// Anonymous also give all other accounts read access; write access never goes beyond the group `users`.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "os/Registry.h"
#include "rtl/WinError.h"

struct TSidData;
struct TAclData;
using PSID = TSidData *;
using PACL = TAclData *;
using PSECURITY_DESCRIPTOR = void *;
using HLOCAL = void *;

inline constexpr uint32_t LMEM_ZEROINIT = 0x40;
inline constexpr uint32_t LPTR = 0x40;
inline constexpr uint32_t SECURITY_DESCRIPTOR_MIN_LENGTH = 20;
inline constexpr uint32_t SECURITY_DESCRIPTOR_REVISION = 1;
inline constexpr uint32_t SDDL_REVISION_1 = 1;
inline constexpr uint32_t DACL_SECURITY_INFORMATION = 4;

enum SE_OBJECT_TYPE { SE_UNKNOWN_OBJECT_TYPE = 0, SE_FILE_OBJECT = 1, SE_REGISTRY_KEY = 4 };
enum MULTIPLE_TRUSTEE_OPERATION { NO_MULTIPLE_TRUSTEE = 0, TRUSTEE_IS_IMPERSONATE = 1 };
enum TRUSTEE_FORM { TRUSTEE_IS_SID = 0, TRUSTEE_IS_NAME = 1 };
enum TRUSTEE_TYPE {
  TRUSTEE_IS_UNKNOWN = 0,
  TRUSTEE_IS_USER = 1,
  TRUSTEE_IS_GROUP = 2,
  TRUSTEE_IS_DOMAIN = 3,
  TRUSTEE_IS_ALIAS = 4,
  TRUSTEE_IS_WELL_KNOWN_GROUP = 5
};
enum ACCESS_MODE {
  NOT_USED_ACCESS = 0,
  GRANT_ACCESS = 1,
  SET_ACCESS = 2,
  DENY_ACCESS = 3,
  REVOKE_ACCESS = 4
};

inline constexpr uint32_t NO_INHERITANCE = 0;
inline constexpr uint32_t OBJECT_INHERIT_ACE = 1;
inline constexpr uint32_t CONTAINER_INHERIT_ACE = 2;
inline constexpr uint32_t SUB_CONTAINERS_AND_OBJECTS_INHERIT = 3;

// Access rights of files (the generic ones apply to keys too).
inline constexpr uint32_t FILE_READ_DATA = 0x0001;
inline constexpr uint32_t FILE_WRITE_DATA = 0x0002;
inline constexpr uint32_t FILE_APPEND_DATA = 0x0004;
inline constexpr uint32_t FILE_EXECUTE = 0x0020;
inline constexpr uint32_t GENERIC_ALL = 0x10000000;
inline constexpr uint32_t GENERIC_EXECUTE = 0x20000000;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr uint32_t GENERIC_READ = 0x80000000;

struct TRUSTEE_W {
  TRUSTEE_W *pMultipleTrustee = nullptr;
  MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  TRUSTEE_FORM TrusteeForm = TRUSTEE_IS_SID;
  TRUSTEE_TYPE TrusteeType = TRUSTEE_IS_UNKNOWN;
  PSID ptstrName = nullptr;
};

struct EXPLICIT_ACCESS_W {
  uint32_t grfAccessPermissions = 0;
  ACCESS_MODE grfAccessMode = NOT_USED_ACCESS;
  uint32_t grfInheritance = NO_INHERITANCE;
  TRUSTEE_W Trustee;
};

// Local memory blocks. LocalFree returns nullptr when it released the block; for anything that is not a
// live block of its own (a list inside a descriptor, a block already released) it returns the pointer
// and leaves ERROR_INVALID_HANDLE, releasing nothing.
HLOCAL LocalAlloc(uint32_t flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);
// The number of live blocks of the process (for leak checks in tests).
size_t LocalBlockCount();

bool InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, uint32_t revision);
// "WD", "AN", "AU", "BU", "BG", "SY", "BA" or their "S-1-..." forms; others fail with ERROR_INVALID_SID.
bool ConvertStringSidToSidW(const QString &sidText, PSID *sid);
bool IsValidSid(PSID sid);
bool EqualSid(PSID a, PSID b);

// Reads the access list of a file or folder. The list lies inside the returned descriptor: release only
// the descriptor (with LocalFree).
int32_t GetNamedSecurityInfoW(const QString &path, SE_OBJECT_TYPE objectType, uint32_t securityInfo,
                              PSID *owner, PSID *group, PACL *dacl, PACL *sacl,
                              PSECURITY_DESCRIPTOR *descriptor);
// A new list: the old one (may be null) with the entries merged in; released with LocalFree.
int32_t SetEntriesInAclW(uint32_t count, const EXPLICIT_ACCESS_W *entries, PACL oldAcl, PACL *newAcl);
bool IsValidAcl(PACL acl);
// Writes the list to the file or folder. Entries with inheritance flags also become the folder's default
// list and are granted on everything below it (symbolic links are never followed).
int32_t SetNamedSecurityInfoW(const QString &path, SE_OBJECT_TYPE objectType, uint32_t securityInfo,
                              PSID owner, PSID group, PACL dacl, PACL sacl);

// Parses SDDL text (revision 1: a "D:" part of "(A;flags;rights;;;SID)" entries; rights as KA, KR, KW,
// KX, GA, GR, GW, GX, FA, FR, FW, FX or 0x hex). The descriptor is released with LocalFree.
bool ConvertStringSecurityDescriptorToSecurityDescriptorW(const QString &sddl, uint32_t revision,
                                                          PSECURITY_DESCRIPTOR *descriptor, uint32_t *size);
// Replaces the key's access list by the descriptor's: the key folder and its values file get it as their
// access list, and inheritable entries become the folder's default list for keys made later.
int32_t RegSetKeySecurity(HKEY key, uint32_t securityInfo, PSECURITY_DESCRIPTOR descriptor);
