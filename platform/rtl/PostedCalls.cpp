// Calls handed from any thread to the thread an object lives on.
#include "rtl/PostedCalls.h"

#include "rtl/SysUtils.h"
#include "rtl/UnexpectedError.h"

#include <QSocketNotifier>
#include <QString>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

TPostedCalls::TPostedCalls(QObject *parent) : QObject(parent) {
  // A semaphore counter: each read takes one posted call's wake-up, and the descriptor stays readable
  // while calls wait, so that a call that ends the event loop's round leaves the others to the next.
  FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
  if (FWake < 0)
    throw Exception(QStringLiteral("No wake-up counter for posted calls: ") +
                    QString::fromLocal8Bit(strerror(errno)));
  FNotifier = new QSocketNotifier(FWake, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TPostedCalls::RunOne);
}

TPostedCalls::~TPostedCalls() {
  delete FNotifier;
  // A counter holds nothing that a close that failed could lose; the descriptor is gone either way.
  (void)close(FWake);
}

void TPostedCalls::Post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FCalls.push_back(std::move(call));
  }
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = write(FWake, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(sizeof one))
    ReportUnexpectedState(
        QStringLiteral("the owner's thread could not be woken: ") + QString::fromLocal8Bit(strerror(errno)),
        QStringLiteral("TPostedCalls::Post"));
}

void TPostedCalls::RunOne() {
  uint64_t taken = 0;
  if (read(FWake, &taken, sizeof taken) != static_cast<ssize_t>(sizeof taken)) return;  // woken for nothing
  std::function<void()> call;
  {
    const std::lock_guard<std::mutex> lock(FLock);
    if (FCalls.empty()) return;
    call = std::move(FCalls.front());
    FCalls.pop_front();
  }
  call();
}
