// The unexpected-state report of the layers below the program's own.
#include "rtl/UnexpectedError.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex HandlerLock;

TUnexpectedErrorHandler &Handler() {
  static TUnexpectedErrorHandler handler;
  return handler;
}

}  // namespace

TUnexpectedErrorHandler SetUnexpectedErrorHandler(TUnexpectedErrorHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerLock);
  return std::exchange(Handler(), std::move(handler));
}

void ReportUnexpectedStateAt(const QString &message, const QString &functionName, const char *sourceFile,
                             const char *buildDate, int line) {
  TUnexpectedErrorHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerLock);
    handler = Handler();
  }
  if (handler) {
    handler(message, functionName, sourceFile, buildDate, line);
    return;
  }
  std::fprintf(stderr, "Unexpected error: %s in '%s' %s (%s) Line:%d\n", qUtf8Printable(message),
               qUtf8Printable(functionName), sourceFile, buildDate, line);
}
