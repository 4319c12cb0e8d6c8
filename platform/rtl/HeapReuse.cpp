// How much freed memory the process keeps for reuse (glibc's malloc settings).
#include "HeapReuse.h"

#include <malloc.h>

#include <climits>

bool KeepFreedHeapForReuse(std::size_t largestKept, std::size_t keptFree, QString &error) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)largestKept;
  (void)keptFree;
  (void)error;
  return true;
#else
  if (largestKept > INT_MAX || keptFree > INT_MAX) {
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
  return true;
#endif
}
