// The branding flag of the local settings file.
#include "Brandinghandler.h"

#include <memory>

#include "rtl/IniFiles.h"
#include "Common/QVBaseFunctions/QVBaseFunctions.h"

void SetUpdateIcons(bool flag) {
  const std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini) ini->WriteBool(QStringLiteral("Branding"), QStringLiteral("UpdateIcons"), flag);
}
