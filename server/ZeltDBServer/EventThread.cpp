// The server's threads.
#include "ZeltDBServer/EventThread.h"

#include <fcntl.h>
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

#include "rtl/HeapReuse.h"

namespace {

// What a thread's event loop opens as it is made (the event dispatcher's own wake-up), with room to spare.
// The dispatcher cannot go on without it and ends the process, so these are held for it until then: a
// thread is started only where it can run.
constexpr int kEventLoopDescriptors = 4;

void CloseAll(const std::vector<int> &descriptors) {
  for (const int fd : descriptors) ::close(fd);
}

}  // namespace

std::unique_ptr<TEventThread> TEventThread::Start(std::string &error) {
  // No exception on the way out of descriptors: an exception's own making may need what is not there.
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    error = "cannot create a wake-up descriptor: " + std::generic_category().message(errno);
    return nullptr;
  }
  std::vector<int> held;
  held.reserve(kEventLoopDescriptors);
  while (held.size() < kEventLoopDescriptors) {
    const int fd = ::fcntl(wake, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      error = "no descriptors left for a thread's event loop: " + std::generic_category().message(errno);
      CloseAll(held);
      ::close(wake);
      return nullptr;
    }
    held.push_back(fd);
  }
  std::unique_ptr<TEventThread> thread;
  try {
    thread.reset(new TEventThread(wake, held));
  } catch (const std::exception &e) {
    error = e.what();
    CloseAll(held);
    ::close(wake);
    return nullptr;
  }
  return thread;
}

TEventThread::TEventThread(int wake, std::vector<int> held) : FWake(wake), FHeld(std::move(held)) {
  // The stack's pages the connection's work touched go back as the thread ends: the system keeps an ended
  // thread's stack for the next thread, and a burst of connections would leave their pages in the server.
  FStd = std::thread([this] {
    Run();
    GiveBackUnusedStack();
  });
  std::unique_lock lock(FMutex);
  FStarted.wait(lock, [this] { return FLoop != nullptr; });
}

TEventThread::~TEventThread() {
  Stop();
  ::close(FWake);
}

void TEventThread::Run() {
  CloseAll(FHeld);
  FHeld.clear();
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
