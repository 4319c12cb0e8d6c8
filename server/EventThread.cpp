// The server's threads.
#include "EventThread.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>

TEventThread::TEventThread() {
  FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWake < 0)
    throw std::system_error(errno, std::generic_category(), "cannot create a wake-up descriptor");
  try {
    FStd = std::thread([this] { Run(); });
  } catch (...) {
    ::close(FWake);
    throw;
  }
  std::unique_lock lock(FMutex);
  FStarted.wait(lock, [this] { return FLoop != nullptr; });
}

TEventThread::~TEventThread() {
  Stop();
  ::close(FWake);
}

void TEventThread::Run() {
  QEventLoop loop;
  QSocketNotifier wake(static_cast<qintptr>(FWake), QSocketNotifier::Read);
  QObject::connect(&wake, &QSocketNotifier::activated, &loop, [this] { RunPosted(); });
  {
    std::lock_guard lock(FMutex);
    FLoop = &loop;
    FThread = QThread::currentThread();
  }
  FStarted.notify_one();
  loop.exec();
  // What was deleted later (a connection's socket, say) goes now, as QThread does when its loop ends.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TEventThread::RunPosted() {
  uint64_t count = 0;
  (void)::read(FWake, &count, sizeof count);  // nothing to read (EAGAIN) only when woken for no new work
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(FMutex);
      if (FPosted.empty()) return;
      work = std::move(FPosted.front());
      FPosted.pop_front();
    }
    // The work of one connection guards itself and closes that connection; whatever still escapes is
    // logged here, so that it ends neither this thread's loop nor the server.
    try {
      work();
    } catch (const std::exception &e) {
      qCritical("ZeltDBServer: work of a server thread failed: %s", e.what());
    } catch (...) {
      qCritical("ZeltDBServer: work of a server thread failed");
    }
  }
}

void TEventThread::Enqueue(std::function<void()> work, bool last) {
  {
    std::lock_guard lock(FMutex);
    if (FStopping) return;
    FStopping = last;
    FPosted.push_back(std::move(work));
  }
  const uint64_t one = 1;
  ssize_t written;
  do {
    written = ::write(FWake, &one, sizeof one);
  } while (written < 0 && errno == EINTR);
  // The counter cannot overflow (the thread reads it back to 0 each time); any other failure leaves work
  // that would never run, which the server cannot go on from.
  if (written != static_cast<ssize_t>(sizeof one))
    qFatal("ZeltDBServer: cannot wake a thread of the server: %s",
           std::generic_category().message(errno).c_str());
}

void TEventThread::Post(std::function<void()> work) {
  Enqueue(std::move(work), false);
}

void TEventThread::Stop(QObject *last) {
  if (!FStd.joinable()) return;
  QEventLoop *loop = FLoop;
  Enqueue(
      [loop, last] {
        delete last;
        loop->quit();
      },
      true);
  FStd.join();
}
