// A memory stream for the stream tests that takes at most a given number of bytes in all, as a full disk
// would.
#pragma once

#include <algorithm>

#include "rtl/Classes.h"

class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(int64_t capacity) : FCapacity(capacity) {}
  int64_t Write(const void *buffer, int64_t count) override {
    return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, FCapacity - Size())));
  }

 private:
  int64_t FCapacity;
};
