// The branding flag of the local settings file.
#include "ZeltClientSetup/Brandinghandler.h"

#include <memory>

#include "QVBaseFunctions/QVBaseFunctions.h"
#include "rtl/IniFiles.h"

void SetUpdateIcons(bool flag) {
  const std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini) ini->WriteBool(QStringLiteral("Branding"), QStringLiteral("UpdateIcons"), flag);
}
