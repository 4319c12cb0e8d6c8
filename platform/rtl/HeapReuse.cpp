// How much freed memory the process keeps for reuse (glibc's malloc settings).
#include "rtl/HeapReuse.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The settings KeepFreedHeapForReuse made: how much a heap keeps at its top, and how many heaps there are.
std::atomic<std::size_t> gKeptFree{0};
std::atomic<std::size_t> gHeaps{0};

}  // namespace

bool KeepFreedHeapForReuse(std::size_t largestKept, std::size_t keptFree, std::size_t heaps, QString &error) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)largestKept;
  (void)keptFree;
  (void)heaps;
  (void)error;
  return true;
#else
  if (largestKept > INT_MAX || keptFree > INT_MAX || heaps > INT_MAX || heaps == 0) {
    error = QStringLiteral("Heap sizes above %1 bytes cannot be set").arg(INT_MAX);
    return false;
  }
  // Either setting ends glibc's own adjustment of both; the two are therefore always set together.
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(largestKept)) != 1) {
    error = QStringLiteral("The allocator refused %1 bytes as its largest heap block").arg(largestKept);
    return false;
  }
  if (mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFree)) != 1) {
    error = QStringLiteral("The allocator refused to keep %1 freed bytes").arg(keptFree);
    return false;
  }
  if (mallopt(M_ARENA_MAX, static_cast<int>(heaps)) != 1) {
    error = QStringLiteral("The allocator refused to share %1 heaps among the threads").arg(heaps);
    return false;
  }
  gKeptFree.store(keptFree);
  gHeaps.store(heaps);
  return true;
#endif
}

void GiveBackFreedHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // malloc_trim gives back the first heap's top and the free pages within every heap, but not the tops of
  // the threads' other heaps: glibc shrinks one of those only when a block of 64 KiB or more is freed in it
  // while its top is above the bound. So the bound is lowered for a moment and a block is taken and freed in
  // every heap, by threads that each stay on the heap they were given until all have been given one: free
  // heaps are handed out first, then every heap in turn, so twice as many threads as there are heaps reach
  // each of them.
  const std::size_t kept = gKeptFree.load(), heaps = gHeaps.load();
  if (kept > 0 && heaps > 1 && mallopt(M_TRIM_THRESHOLD, 0) == 1) {
    constexpr std::size_t kBlock = 256 * 1024;
    std::mutex mutex;
    std::condition_variable allGiven;
    std::size_t given = 0;
    const std::size_t count = 2 * heaps;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) {
      try {
        threads.emplace_back([&] {
          // The thread's first block gives it its heap; it keeps the heap until it ends. The block is used
          // for nothing but its free: the empty statement below tells the compiler that it escapes, which
          // keeps an optimized build from leaving out the pair of calls that the give-back depends on.
          void *block = std::malloc(kBlock);
          asm volatile("" : : "r"(block) : "memory");
          std::unique_lock lock(mutex);
          ++given;
          allGiven.notify_all();
          allGiven.wait(lock, [&] { return given >= count; });
          lock.unlock();
          std::free(block);
        });
      } catch (const std::system_error &) {
        break;  // no further thread: the heaps reached so far are given back
      }
      // The next thread starts once this one has its heap, so that each is given the next heap in turn.
      std::unique_lock lock(mutex);
      allGiven.wait(lock, [&] { return given > i; });
    }
    {
      std::lock_guard lock(mutex);
      given = count;
    }
    allGiven.notify_all();
    for (std::thread &thread : threads) thread.join();
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kept));
  }
  malloc_trim(0);
#endif
}

void GiveBackUnusedStack() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void *lowest = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return;
  // The stack grows down from lowest + size. What lies below this frame, less the margin, is in use by
  // nothing now; a page given back reads as zeros when it is touched again.
  constexpr std::uintptr_t kMargin = 64 * 1024;
  volatile char here = 0;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto low = reinterpret_cast<std::uintptr_t>(lowest);
  const auto frame = reinterpret_cast<std::uintptr_t>(&here);
  if (frame < low + kMargin || frame >= low + size) return;
  const std::uintptr_t end = (frame - kMargin) & ~(page - 1);
  const std::uintptr_t start = (low + page - 1) & ~(page - 1);
  // A refusal leaves the pages resident, as they were; nothing else depends on it.
  if (end > start) (void)madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
#endif
}
