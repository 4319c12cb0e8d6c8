// The heap settings change the whole process's allocator: these cases have a program of their own.
#include "rtl/HeapReuse.h"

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
// give-back of an idle process returns it too, as it returns the first heap's.
TEST(HeapReuse, GiveBackReturnsTheTopOfAnotherThreadsHeap) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's allocator has no heaps of this kind";
  constexpr std::size_t kBlock = 256 * 1024, kBlocks = 128;  // 32 MiB, kept whole below the bound
  QString error;
  ASSERT_TRUE(KeepFreedHeapForReuse(4u << 20, 64u << 20, 2, error)) << error.toStdString();
  const double before = ResidentMiB();
  std::thread([] {
    std::vector<void *> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::malloc(kBlock));
      if (blocks.back()) std::memset(blocks.back(), 1, kBlock);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  }).join();
  const double kept = ResidentMiB();
  ASSERT_GT(kept - before, 24) << "the freed blocks should still be held at the heap's top";
  GiveBackFreedHeap();
  EXPECT_LT(ResidentMiB() - before, 4) << "kept " << kept - before << " MiB before the give-back";
}
