#include "BaseModule.h"

#include "BaseModuleShared.h"
#include "Classes.h"
#include "GenericTools.h"
#include "KTToolsFiles.h"
#include "KTToolsProgram.h"
#include "KTToolsScoped.h"
#include "KTToolsSystem.h"
#include "KTToolsText.h"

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
