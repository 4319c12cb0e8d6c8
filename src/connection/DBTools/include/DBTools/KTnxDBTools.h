// Small functions over the database client's objects: the base transport behind a secured transport, the
// server name a connection uses, and the named streams of a table with their time-stamped texts.
#pragma once

#include <QString>

#include "rtl/DateUtils.h"

class TnxBaseTransport;
class TnxTable;
class TStream;

// The transport a secured transport wraps; any other transport itself; null for null.
TnxBaseTransport *GetBaseTransport(TnxBaseTransport *transport);
// The runtime server name of the base transport ("ZELTDB3-<name>@..." for a connection made by the
// connect loop); empty without a transport.
QString GetTransportServerName(TnxBaseTransport *transport);

// Named streams of an open table (an inactive table is reported as an unexpected state and gives false).
// Names are compared without regard to case. Errors of the server other than a missing stream are raised.
bool TableStreamExists(TnxTable *table, const QString &streamName);
// Replaces the stream with the whole content of `stream`.
bool WriteTableStream(TnxTable *table, const QString &streamName, TStream &stream);
// Appends the named stream to `stream`; false when the table has no such stream.
bool ReadTableStream(TnxTable *table, const QString &streamName, TStream &stream);
// The stream's bytes as UTF-8 text up to the first zero byte; empty when it cannot be read.
QString ReadTableStreamText(TnxTable *table, const QString &streamName);
bool WriteTableStreamText(TnxTable *table, const QString &streamName, const QString &text);

// A time-stamped stream text: "*KT*", the date-time as 14 digits yyyymmddhhnnss, then the text.
bool WriteDateStringToStream(TnxTable *table, const QString &streamName, TDateTime dateTime,
                             const QString &text);
// The text part (also the result) and the date-time of a time-stamped stream; an empty or missing stream
// gives 0 and an empty text; a text without the marker is reported and comes back whole with date-time 0.
QString ReadDateStringFromStream(TnxTable *table, const QString &streamName, TDateTime &dateTime,
                                 QString &text);
QString ReadTextFromDateStream(TnxTable *table, const QString &streamName);
