#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "rtl/PostedCalls.h"

namespace {

// Runs the event loop until done says so or five seconds have passed.
template <typename Done>
bool RunEventsUntil(Done done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Calls posted from another thread run on the owner's thread, in the order they were posted, with what
// each call holds as the poster made it. The poster is still running when they run (it waits for the last
// one), so that only the queue's own hand-over orders what it wrote before what the owner reads: under
// ThreadSanitizer, a hand-over the tool cannot see is reported here.
TEST(PostedCalls, RunOnTheOwnersThreadInOrderWithWhatThePosterGave) {
  TPostedCalls calls;
  constexpr int kCalls = 200;
  std::vector<int> ran;
  std::vector<Qt::HANDLE> threads;
  std::atomic<bool> allRan{false};
  std::thread poster([&] {
    for (int i = 0; i < kCalls; ++i) {
      auto payload = std::make_unique<std::vector<int>>(16, i);
      calls.Post([&, held = std::shared_ptr<std::vector<int>>(std::move(payload))] {
        ran.push_back(held->back());
        threads.push_back(QThread::currentThreadId());
      });
    }
    while (!allRan.load()) std::this_thread::yield();
  });
  const bool done = RunEventsUntil([&] { return ran.size() == kCalls; });
  allRan.store(true);
  poster.join();
  ASSERT_TRUE(done) << ran.size() << " of " << kCalls << " calls ran";
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(ran[static_cast<size_t>(i)], i);
    EXPECT_EQ(threads[static_cast<size_t>(i)], QThread::currentThreadId());
  }
}

// Calls still waiting when the queue is destroyed are dropped, not run on a queue that is gone.
TEST(PostedCalls, CallsWaitingWhenTheQueueGoesAreDropped) {
  int ran = 0;
  {
    TPostedCalls calls;
    std::thread poster([&] { calls.Post([&] { ++ran; }); });
    poster.join();
  }
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ran, 0);
}

}  // namespace
