// How much freed memory the process keeps for reuse (glibc's malloc settings).
#include "HeapReuse.h"

#include <malloc.h>

#include <climits>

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
  return true;
#endif
}

void GiveBackFreedHeap() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  malloc_trim(0);
#endif
}
