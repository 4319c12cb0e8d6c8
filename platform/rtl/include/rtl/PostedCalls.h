// Calls handed from any thread to the thread an object lives on, run there by its event loop.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

// A queue of calls that other threads post and the thread this object lives on runs, one at a time and
// in the order they were posted, from its event loop. A call passes from thread to thread under the
// queue's own mutex, and the owner is woken through a counter file descriptor that its event loop
// watches: no object is made on the poster's thread for the owner's thread to read or free, so the hand-over
// is one that the poster and the owner both take part in, and that a race detector sees. Calls still
// waiting when the object is destroyed are dropped. Made on the owner's thread, which runs an event loop.
class TPostedCalls : public QObject {
  Q_OBJECT
 public:
  // Throws Exception when the process has no file descriptor left for the wake-up counter.
  explicit TPostedCalls(QObject *parent = nullptr);
  ~TPostedCalls() override;
  TPostedCalls(const TPostedCalls &) = delete;
  TPostedCalls &operator=(const TPostedCalls &) = delete;

  // From any thread: queues call and wakes the owner's event loop.
  void Post(std::function<void()> call);

 private:
  // On the owner's thread, once per posted call: runs the oldest call waiting. A call may destroy this
  // object; nothing of it is touched after the call.
  void RunOne();

  int FWake = -1;
  QSocketNotifier *FNotifier = nullptr;
  std::mutex FLock;
  std::deque<std::function<void()>> FCalls;
};
