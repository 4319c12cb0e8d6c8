// The heap settings change the whole process's allocator: these cases have a program of their own.
#include "rtl/HeapReuse.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The process's resident size in MiB, from the kernel.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

}  // namespace

// A thread that allocated and freed much leaves it at the top of its heap, which is not the first one; the
// give-back of an idle process returns it too, as it returns the first heap's. The heap has a free hole
// below a block still in use, as a server's heap has after a burst of connections: a small allocation is
// served from the hole, and only a block too large for it reaches the top.
TEST(HeapReuse, GiveBackReturnsTheTopOfAnotherThreadsHeap) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's allocator has no heaps of this kind";
  constexpr std::size_t kBlock = 256 * 1024, kBlocks = 128;  // 32 MiB, kept whole below the bound
  constexpr std::size_t kHole = 16 * 1024;
  QString error;
  ASSERT_TRUE(KeepFreedHeapForReuse(4u << 20, 64u << 20, 2, error)) << error.toStdString();
  const double before = ResidentMiB();
  void *inUse = nullptr;
  std::thread([&inUse] {
    void *hole = std::malloc(kHole);
    inUse = std::malloc(64);
    if (hole) std::memset(hole, 1, kHole);
    if (inUse) std::memset(inUse, 1, 64);
    std::vector<void *> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::malloc(kBlock));
      if (blocks.back()) std::memset(blocks.back(), 1, kBlock);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    std::free(hole);
  }).join();
  const double kept = ResidentMiB();
  ASSERT_GT(kept - before, 24) << "the freed blocks should still be held at the heap's top";
  GiveBackFreedHeap();
  const double after = ResidentMiB();
  std::free(inUse);
  EXPECT_LT(after - before, 4) << "kept " << kept - before << " MiB before the give-back";
}

namespace {

// The pages of the calling thread's stack that are resident, from the kernel.
long ResidentStackPages() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return -1;
  void *lowest = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return -1;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(size / page);
  if (mincore(lowest, resident.size() * page, resident.data()) != 0) return -1;
  long count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

// Touches `bytes` of the stack below the caller's frame.
[[gnu::noinline]] void TouchStack(std::size_t bytes) {
  std::vector<char> unused;  // keeps the array below from being the frame's only content
  volatile char deep[1024 * 1024];
  for (std::size_t i = 0; i < bytes && i < sizeof deep; i += 512) deep[i] = 1;
  (void)unused;
}

}  // namespace

TEST(HeapReuse, AnEndingThreadGivesBackTheStackPagesItTouched) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer keeps stacks of its own";
  long touched = 0, kept = 0;
  std::thread thread([&] {
    TouchStack(1024 * 1024);
    touched = ResidentStackPages();
    GiveBackUnusedStack();
    kept = ResidentStackPages();
  });
  thread.join();
  ASSERT_GT(touched, 0);
  EXPECT_GE(touched, 200) << "the megabyte touched is resident";
  EXPECT_LE(kept, 40) << "only the pages of the frames still in use and the margin below them stay";
}
