#include "DataModule/BaseModule.h"

#include "DataModule/BaseModuleShared.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/GenericTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "rtl/Classes.h"

using namespace BaseModuleShared;

namespace {

// A decimal port number in 1..65535, else the default.
int ParsePort(const QString &text) {
  bool ok = false;
  const int port = text.trimmed().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : DefaultServerPort;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Search helpers

void MergeServerEntry(const QString &hit, int kind, QStringList &names, QStringList &infos) {
  const qsizetype at = hit.indexOf(QLatin1Char('@'));
  const QString name = at < 0 ? hit : hit.left(at);
  QString address = at < 0 ? QString() : hit.mid(at + 1);
  const qsizetype second = address.indexOf(QLatin1Char('@'));
  if (second >= 0) address = address.left(second);
  qsizetype index = -1;
  for (qsizetype i = 0; i < names.size() && index < 0; ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) index = i;
  if (index < 0) {
    names << name;
    infos << QString();
    index = names.size() - 1;
  }
  while (infos.size() < names.size()) infos << QString();
  const QString marker = QStringLiteral("#%1#").arg(kind);
  if (!infos[index].contains(marker)) infos[index] += marker + address;
}

QString ReplaceIpByHostName(const QString &hit) {
  const qsizetype at = hit.indexOf(QLatin1Char('@'));
  if (at < 0) return hit;
  const QString host = KTTools::HostNameFromIP(hit.mid(at + 1, 15));
  return host.isEmpty() ? hit : hit.left(at + 1) + host;
}

void SplitServerPort(const QString &text, QString &namePart, int &port) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    namePart = text;
    port = DefaultServerPort;
    return;
  }
  namePart = text.left(colon);
  port = ParsePort(text.mid(colon + 1, 10));
}

// ---------------------------------------------------------------------------------------------------------
// Server search

bool TnxBaseDM::SearchServers(TnxBaseTransport *transport, QStringList &output, int timeout) {
  output.clear();
  QStringList scratch;
  try {
    if (transport) transport->GetServerNames(scratch, timeout);
  } catch (const std::exception &e) {
    QString text = ExceptionText(e);
    if (transport) text = transport->Name() + QStringLiteral(": ") + text;
    MessageTools::ShowMessageBox(16, QStringLiteral("Search for server failed.\r\n\r\n") + text);
  }
  for (const QString &entry : scratch)
    if (KTTools::StringStartsWith(entry, ServerNamePrefix, false)) output << entry.mid(8);
  return !output.isEmpty();
}

bool TnxBaseDM::ProbeLocalServer(int port) {
  try {
    KTTools::TScopedPointer<TnxWinsockTransport> probe(new TnxWinsockTransport());
    probe->SetServerNameRuntime(QStringLiteral("127.0.0.1"));
    probe->SetPort(port);
    probe->SetConnectTimeout(Timings.SearchTimeout);
    probe->Open();
    QStringList stats;
    probe->GetStatsValues(stats);
    probe->Close();
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

int TnxBaseDM::CollectServers(QStringList &names, QStringList &infos) {
  names.clear();
  infos.clear();
  QString localName;
  if (ProbeLocalServer(WinsockTransportUQ->Port())) {
    localName = QStringLiteral("[") + KTTools::GetComputerNameText() + QStringLiteral("]");
    MergeServerEntry(localName + QStringLiteral("@LocalHost"), 1, names, infos);
  }
  QStringList hits;
  SearchServers(WinsockTransportUQ.get(), hits, Timings.SearchTimeout);
  for (const QString &hit : hits) MergeServerEntry(ReplaceIpByHostName(hit), 1, names, infos);
  SearchServers(PipeTransportUQ.get(), hits, Timings.SearchTimeout);
  for (const QString &hit : hits) MergeServerEntry(hit, 2, names, infos);
  if (!localName.isEmpty() && names.size() > 1) {
    for (int i = 1; i < names.size(); ++i)
      if (names[i].startsWith(localName, Qt::CaseInsensitive)) names[0] = names[i];
  }
  return static_cast<int>(names.size());
}
