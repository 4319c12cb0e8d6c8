#include "Tools/AuthTools.h"

#include "Tools/MessageTools.h"
#include "rtl/WinError.h"

namespace AuthZ {

namespace {

QString LastErrorCode() {
  return FormatErrorCode(static_cast<uint32_t>(GetLastError()));
}

// A destructor never raises: a failed release is only sent to the debugger output.
void ReportFailedRelease(const char *what) {
  MessageTools::OutputDebugText(
      QStringLiteral("Failed to free %1. Code: %2").arg(QLatin1String(what), LastErrorCode()));
}

// Releases one block; a block the layer does not know (ERROR_INVALID_HANDLE) counts as released.
void FreeBlock(void *block, const char *what) {
  if (block && LocalFree(block) != nullptr && GetLastError() != ERROR_INVALID_HANDLE)
    ReportFailedRelease(what);
}

}  // namespace

AccessControlList::~AccessControlList() {
  Release();
}

void AccessControlList::Release() {
  if (FOwned) FreeBlock(FAcl, "access control list");
  FAcl = nullptr;
  FOwned = false;
}

void AccessControlList::HoldBorrowed(PACL acl) {
  Release();
  FAcl = acl;
}

int32_t AccessControlList::Merge(uint32_t count, const EXPLICIT_ACCESS_W *entries) {
  PACL merged = nullptr;
  const int32_t result = SetEntriesInAclW(count, entries, FAcl, &merged);
  if (result != ERROR_SUCCESS) return result;
  Release();
  FAcl = merged;
  FOwned = true;
  return result;
}

bool AccessControlList::IsValid() const {
  return IsValidAcl(FAcl);
}

SecurityIdentifier::SecurityIdentifier(const QString &sidText) {
  if (!ConvertStringSidToSidW(sidText, &FSid))
    throw AuthZException(QStringLiteral("Failed to convert string to security identifier. Code: ") +
                         LastErrorCode());
}

SecurityIdentifier::~SecurityIdentifier() {
  FreeBlock(FSid, "security identifier");
}

SecurityDescriptor::SecurityDescriptor() {
  FDescriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  if (!FDescriptor)
    throw AuthZException(QStringLiteral("Failed to allocate security descriptor. Code: ") + LastErrorCode());
  if (!InitializeSecurityDescriptor(FDescriptor, SECURITY_DESCRIPTOR_REVISION)) {
    const QString code = LastErrorCode();
    Release();
    throw AuthZException(QStringLiteral("Failed to initialize security descriptor. Code: ") + code);
  }
}

SecurityDescriptor::~SecurityDescriptor() {
  Release();
}

void SecurityDescriptor::Release() {
  FreeBlock(FDescriptor, "security descriptor");
  FDescriptor = nullptr;
}

void SecurityDescriptor::Replace(PSECURITY_DESCRIPTOR descriptor) {
  Release();
  FDescriptor = descriptor;
}

Trustee::Trustee(TRUSTEE_TYPE trusteeType, const SecurityIdentifier &securityIdentifier) {
  FTrustee.pMultipleTrustee = nullptr;
  FTrustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  FTrustee.TrusteeForm = TRUSTEE_IS_SID;
  FTrustee.TrusteeType = trusteeType;
  FTrustee.ptstrName = securityIdentifier.Get();
}

ExplicitAccess::ExplicitAccess(uint32_t permissions, ACCESS_MODE accessMode, uint32_t inheritance,
                               const Trustee &trustee) {
  FAccess.grfAccessPermissions = permissions;
  FAccess.grfAccessMode = accessMode;
  FAccess.grfInheritance = inheritance;
  FAccess.Trustee = trustee.Get();
}

QString FormatErrorCode(uint32_t code) {
  return QString::number(code);
}

void ThrowAuthZError(int32_t result, const QString &message) {
  if (result == 0) return;
  QString text = message;
  if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
  throw AuthZException(text + MessageTools::GetSystemErrorText(result, true));
}

int32_t GetFileDacl(const QString &path, AccessControlList &accessControlList,
                    SecurityDescriptor &securityDescriptor) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const int32_t result = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, &acl, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) return result;
  // The list lies inside the new descriptor: drop the old list before the descriptor it may live in.
  accessControlList.HoldBorrowed(acl);
  securityDescriptor.Replace(descriptor);
  return result;
}

int32_t SetFileDacl(const QString &path, const AccessControlList &accessControlList) {
  return SetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               accessControlList.Get(), nullptr);
}

}  // namespace AuthZ
