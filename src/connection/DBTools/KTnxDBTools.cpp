// Transport accessors and named table streams.
#include "DBTools/KTnxDBTools.h"

#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsText.h"
#include "nx/nxDB.h"
#include "nx/nxTransport.h"
#include "rtl/Classes.h"

TnxBaseTransport *GetBaseTransport(TnxBaseTransport *transport) {
  if (auto *secured = qobject_cast<TnxBaseSecuredTransport *>(transport)) return secured->Transport();
  return transport;
}

QString GetTransportServerName(TnxBaseTransport *transport) {
  TnxBaseTransport *base = GetBaseTransport(transport);
  return base ? base->ServerNameRuntime() : QString();
}

namespace {

const QString kDateStreamMarker = QStringLiteral("*KT*");
constexpr int kDateDigits = 14;

bool CheckActive(TnxTable *table, const QString &message, const QString &functionName) {
  if (table && table->Active()) return true;
  ReportUnexpectedError(message, functionName);
  return false;
}

}  // namespace

bool TableStreamExists(TnxTable *table, const QString &streamName) {
  if (!CheckActive(table, QStringLiteral("Read on inactive Dataset"), QStringLiteral("TableStreamExists")))
    return false;
  QStringList names;
  table->GetStreamList(names);
  const QString wanted = streamName.toUpper();
  for (const QString &name : names)
    if (name.toUpper() == wanted) return true;
  return false;
}

bool WriteTableStream(TnxTable *table, const QString &streamName, TStream &stream) {
  if (!CheckActive(table, QStringLiteral("Write on inactive Dataset"), QStringLiteral("WriteTableStream")))
    return false;
  table->WriteStream(streamName, stream);
  return true;
}

bool ReadTableStream(TnxTable *table, const QString &streamName, TStream &stream) {
  if (!CheckActive(table, QStringLiteral("Write on inactive Dataset"), QStringLiteral("ReadTableStream")))
    return false;
  try {
    table->ReadStream(streamName, stream);
  } catch (const EnxBaseException &e) {
    if (e.ErrorCode() == nx::err::UnknownStream) return false;
    throw;
  }
  return true;
}

QString ReadTableStreamText(TnxTable *table, const QString &streamName) {
  TMemoryStream stream;
  if (!ReadTableStream(table, streamName, stream)) return QString();
  return QString::fromUtf8(KTTools::ConvertStreamToString(stream));
}

bool WriteTableStreamText(TnxTable *table, const QString &streamName, const QString &text) {
  TMemoryStream stream;
  if (!KTTools::ConvertStringToStream(stream, text.toUtf8())) return false;
  return WriteTableStream(table, streamName, stream);
}

bool WriteDateStringToStream(TnxTable *table, const QString &streamName, TDateTime dateTime,
                             const QString &text) {
  return WriteTableStreamText(table, streamName,
                              kDateStreamMarker + KTTools::FormatDateTimeDigits(dateTime) + text);
}

QString ReadDateStringFromStream(TnxTable *table, const QString &streamName, TDateTime &dateTime,
                                 QString &text) {
  const QString content = ReadTableStreamText(table, streamName);
  dateTime = 0;
  text.clear();
  if (content.isEmpty()) return text;
  if (content.startsWith(kDateStreamMarker)) {
    dateTime = KTTools::ParseDateTimeDigits(content.mid(kDateStreamMarker.size(), kDateDigits), false);
    text = content.mid(kDateStreamMarker.size() + kDateDigits);
  } else {
    ReportUnexpectedError(QStringLiteral("StreamTime-Marker not found"),
                          QStringLiteral("ReadDateStringFromStream"));
    text = content;
  }
  return text;
}

QString ReadTextFromDateStream(TnxTable *table, const QString &streamName) {
  TDateTime dateTime = 0;
  QString text;
  return ReadDateStringFromStream(table, streamName, dateTime, text);
}
