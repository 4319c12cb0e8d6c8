// The branding flag of the local settings file.
#include "Brandinghandler.h"

#include <memory>

#include "Common/QVBaseFunctions/QVBaseFunctions.h"
#include "rtl/IniFiles.h"

void SetUpdateIcons(bool flag) {
  const std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini) ini->WriteBool(QStringLiteral("Branding"), QStringLiteral("UpdateIcons"), flag);
}
