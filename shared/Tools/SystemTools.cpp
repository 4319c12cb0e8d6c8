#include "Tools/SystemTools.h"

#include <QCoreApplication>
#include <QEvent>

#include <thread>

#include "os/WinSecurity.h"
#include "rtl/WinError.h"

namespace SystemTools {

const QString kOpenKeySddl = QStringLiteral(
    "D:(A;OICI;KA;;;BG)(A;OICI;KA;;;AN)(A;OICI;KA;;;AU)(A;OICI;KA;;;BU)(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)");

bool IsWinNT() {
  return true;
}

bool IsWindowsNT6(bool atLeast) {
  return atLeast;
}

void PeekOneMessage(bool allowYield) {
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  if (allowYield) std::this_thread::yield();
}

bool GrantRegistryKeyAccess(HKEY key) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kOpenKeySddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  const int32_t result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

}  // namespace SystemTools
