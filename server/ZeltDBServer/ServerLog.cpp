// The server's log on standard error, never waited for.
#include "ZeltDBServer/ServerLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QString>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>

namespace {

std::mutex gLogMutex;        // one writer at a time, so that what the check saw free is still free
uint64_t gDroppedLines = 0;  // since the last line written

// Writes all of `bytes` to standard error if it takes them now. A socket is written without waiting; a pipe,
// file or terminal is written only when it has room, with at most PIPE_BUF bytes, which a pipe with room
// takes whole.
bool WriteNow(const QByteArray &bytes) {
  const auto size = static_cast<size_t>(bytes.size());
  ssize_t written = ::send(STDERR_FILENO, bytes.constData(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (written < 0 && errno == ENOTSOCK) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return false;
    do {
      written = ::write(STDERR_FILENO, bytes.constData(), size);
    } while (written < 0 && errno == EINTR);
  }
  return written == static_cast<ssize_t>(size);
}

// The line as written: a newline at its end, cut to what one write to a pipe takes whole.
QByteArray LogLine(const QByteArray &text) {
  QByteArray line = text.left(PIPE_BUF - 1);
  line += '\n';
  return line;
}

bool WriteDroppedCount() {
  if (gDroppedLines == 0) return true;
  if (!WriteNow(LogLine(QByteArrayLiteral("ZeltDBServer: ") + QByteArray::number(gDroppedLines) +
                        QByteArrayLiteral(" log lines could not be written and were dropped"))))
    return false;
  gDroppedLines = 0;
  return true;
}

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  WriteServerLogLine(qFormatLogMessage(type, context, message).toLocal8Bit());
}

}  // namespace

void InstallServerLog() {
  qInstallMessageHandler(&HandleMessage);
}

bool WriteServerLogLine(const QByteArray &line) {
  std::lock_guard lock(gLogMutex);
  if (WriteDroppedCount() && WriteNow(LogLine(line))) return true;
  ++gDroppedLines;
  return false;
}

void EndServerLog() {
  std::lock_guard lock(gLogMutex);
  WriteDroppedCount();
}
