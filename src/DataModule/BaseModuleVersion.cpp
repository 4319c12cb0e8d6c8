#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "rtl/Classes.h"

using namespace BaseModuleShared;

// ---------------------------------------------------------------------------------------------------------
// Server version

bool TnxBaseDM::CheckServerVersion() {
  const QString text = ReadInfoValue("ServerVersion").trimmed();
  bool ok = false;
  const int version = text.toInt(&ok);
  if (text.isEmpty() || !ok || version < 0) {
    ReportUnexpectedError(QStringLiteral("ServerVersion not found in ###Info"),
                          QStringLiteral("TnxBaseDM::CheckServerVersion"));
    return false;
  }
  const QString name = WithoutPrefix(ConnectedServerName());
  if (version == 1) return true;
  if (version < 1) {
    MessageTools::ShowMessageBox(
        16, TranslateText(
                QStringLiteral("Der %A Datenbankserver ist nicht mehr aktuell.\nBitte aktualisieren Sie "
                               "die Server-Installation.\n\nZum Server\n\t'%1'\nkann deshalb nicht "
                               "verbunden werden."),
                name));
    return false;
  }
  MessageTools::ShowMessageBox(
      16,
      TranslateText(QStringLiteral("Ihre %A - Installation ist nicht mehr aktuell.\nBitte aktualisieren Sie "
                                   "%A.\n\nZum Server\n\t'%1'\nkann deshalb nicht verbunden werden."),
                    name));
  return false;
}
