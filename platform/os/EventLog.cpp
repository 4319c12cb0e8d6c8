// Linux implementation of the event log (syslog) and the debugger output.
#include "os/EventLog.h"

#include <QFile>

#include <syslog.h>
#include <unistd.h>

#include <cstdio>

void ReportEventLogEntry(const QString &source, const QString &message, bool isError) {
  // openlog keeps the pointer: the name lives until closelog.
  const QByteArray ident = source.toUtf8();
  ::openlog(ident.constData(), LOG_PID, LOG_USER);
  ::syslog((isError ? LOG_ERR : LOG_INFO) | LOG_USER, "%s", message.toUtf8().constData());
  ::closelog();
}

int TracerPidFromStatus(const QByteArray &statusText) {
  for (const QByteArray &line : statusText.split('\n'))
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt();
  return 0;
}

bool IsDebuggerPresent() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return false;
  return TracerPidFromStatus(status.readAll()) != 0;
}

void OutputDebugString(const QString &text) {
  if (!IsDebuggerPresent()) return;
  const QByteArray bytes = text.toUtf8() + (text.endsWith(u'\n') ? "" : "\n");
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}
