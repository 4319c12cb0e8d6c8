// The server's threads. Each runs a Qt event loop, as a QThread does, but is started and joined through the
// standard library, and work is handed to it through a queue of its own under a std::mutex rather than
// through Qt's event queue. Qt's hand-overs between threads (its event queue, QThread::wait) rest on locks
// of Qt's making, which a reader of this code cannot follow and ThreadSanitizer does not see, as the
// system's Qt is not built for it; here every hand-over is a standard one.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QEventLoop;
class QObject;
class QThread;

class TEventThread {
 public:
  // Starts a thread and returns once its event loop exists; null with `error` when the system gives no
  // thread, or not the descriptors the thread needs to run (its wake-up, its event loop's own).
  static std::unique_ptr<TEventThread> Start(std::string &error);
  // Stops the thread if Stop was not called.
  ~TEventThread();
  TEventThread(const TEventThread &) = delete;
  TEventThread &operator=(const TEventThread &) = delete;

  // For moveToThread: the objects that live in this thread.
  QThread *Thread() const { return FThread; }
  // Runs `work` in this thread, after the work handed over before it, from any thread. The work sees
  // everything the caller wrote before (the queue's mutex orders them). Work handed over once Stop has
  // begun is dropped unrun.
  void Post(std::function<void()> work);
  // Runs what was handed over before, then deletes `last` (an object of this thread, or null) there, ends
  // the event loop and joins the thread: all the thread did, the objects it deleted later among it, is
  // done when this returns. Not from the thread itself.
  void Stop(QObject *last = nullptr);

 private:
  // `wake`: the thread's event counter; `held`: descriptors given back just before the event loop is made.
  TEventThread(int wake, std::vector<int> held);
  void Run();
  void RunPosted();
  // Queues `work` unless Stop has begun; `last` marks the work of Stop, after which nothing is queued.
  void Enqueue(std::function<void()> work, bool last);

  std::mutex FMutex;  // guards the queue and FStopping, and FLoop and FThread while the thread starts
  std::condition_variable FStarted;
  std::deque<std::function<void()>> FPosted;
  bool FStopping = false;
  QEventLoop *FLoop = nullptr;  // set by the thread; read after the constructor returned
  QThread *FThread = nullptr;   // likewise
  int FWake = -1;               // an event counter: a count written wakes the thread to run its queue
  std::vector<int> FHeld;       // held for the event loop until the thread makes it
  std::thread FStd;
};
