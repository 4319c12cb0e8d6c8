#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/GenericTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "rtl/Classes.h"

using namespace BaseModuleShared;

// ---------------------------------------------------------------------------------------------------------
// History lines

QString EncodeHistoryLine(const QString &line) {
  return QString::fromLatin1(KTTools::PercentEncodeA(line.toUtf8()));
}

bool TnxBaseDM::AddHistoryLine(const QString &text) {
  const TnxState state = BaseSession->State();
  if (state != nxsStopped && state != nxsStarted) return false;
  const QString line = text.contains(QStringLiteral("%1"))
                           ? KTTools::ReplacePlaceholdersW(text, GetUserText())
                           : GetUserText() + QStringLiteral(": ") + text;
  return SendServerMessage(QStringLiteral("HistoryLine@") + EncodeHistoryLine(line), -1);
}
