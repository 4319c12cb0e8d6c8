// Access-control helpers: owners of an access list, a security identifier and a security descriptor that
// release what they hold, plain trustee and explicit-access records, reading and writing a file's access
// list, and the one exception class with the system error text. Used to add one access entry to a file's
// or folder's access list.
#pragma once

#include <QString>
#include <cstdint>

#include "os/WinSecurity.h"
#include "rtl/SysUtils.h"

namespace AuthZ {

BRAMLIND_DECLARE_EXCEPTION(AuthZException, Exception)

// Holds one access list. A list read together with a descriptor lives inside that descriptor and is not
// released here; a merged list is a block of its own and is released by its holder.
class AccessControlList {
 public:
  AccessControlList() = default;
  ~AccessControlList();
  AccessControlList(const AccessControlList &) = delete;
  AccessControlList &operator=(const AccessControlList &) = delete;

  PACL Get() const { return FAcl; }
  // SetEntriesInAclW with the held list; on success the previous list is released and the new one held.
  int32_t Merge(uint32_t count, const EXPLICIT_ACCESS_W *entries);
  bool IsValid() const;
  // Takes a list that lies inside a descriptor (GetFileDacl).
  void HoldBorrowed(PACL acl);

 private:
  void Release();
  PACL FAcl = nullptr;
  bool FOwned = false;
};

class SecurityIdentifier {
 public:
  // Raises AuthZException when the text names no known account.
  explicit SecurityIdentifier(const QString &sidText);
  ~SecurityIdentifier();
  SecurityIdentifier(const SecurityIdentifier &) = delete;
  SecurityIdentifier &operator=(const SecurityIdentifier &) = delete;

  PSID Get() const { return FSid; }

 private:
  PSID FSid = nullptr;
};

class SecurityDescriptor {
 public:
  // Allocates and initialises a descriptor block; raises AuthZException on failure.
  SecurityDescriptor();
  ~SecurityDescriptor();
  SecurityDescriptor(const SecurityDescriptor &) = delete;
  SecurityDescriptor &operator=(const SecurityDescriptor &) = delete;

  PSECURITY_DESCRIPTOR Get() const { return FDescriptor; }
  // Releases the held block and holds the given one instead.
  void Replace(PSECURITY_DESCRIPTOR descriptor);

 private:
  void Release();
  PSECURITY_DESCRIPTOR FDescriptor = nullptr;
};

class Trustee {
 public:
  Trustee(TRUSTEE_TYPE trusteeType, const SecurityIdentifier &securityIdentifier);
  const TRUSTEE_W &Get() const { return FTrustee; }

 private:
  TRUSTEE_W FTrustee;
};

class ExplicitAccess {
 public:
  ExplicitAccess(uint32_t permissions, ACCESS_MODE accessMode, uint32_t inheritance, const Trustee &trustee);
  const EXPLICIT_ACCESS_W &Get() const { return FAccess; }

 private:
  EXPLICIT_ACCESS_W FAccess;
};

// The code as an unsigned decimal number.
QString FormatErrorCode(uint32_t code);
// With a result other than 0 raises AuthZException: the message, two CR LF pairs (only after a message),
// then the system text with its "Error Code: " line.
void ThrowAuthZError(int32_t result, const QString &message);

int32_t GetFileDacl(const QString &path, AccessControlList &accessControlList,
                    SecurityDescriptor &securityDescriptor);
int32_t SetFileDacl(const QString &path, const AccessControlList &accessControlList);

}  // namespace AuthZ
