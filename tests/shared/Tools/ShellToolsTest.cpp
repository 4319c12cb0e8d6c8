// Releasing shell-allocated blocks: the reference is cleared, so a second release does nothing (the
// sanitizer build would report a double free or a leak).
#include <gtest/gtest.h>

#include <cstring>

#include "Tools/ShellTools.h"
#include "os/ShellFolders.h"

TEST(ShellTools, FreeCoTaskMemoryReleasesOnceAndClearsTheReference) {
  void *block = CoTaskMemAlloc(64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, 64);
  ShellTools::FreeCoTaskMemory(block);
  EXPECT_EQ(block, nullptr);
  ShellTools::FreeCoTaskMemory(block);  // already released: nothing happens
  EXPECT_EQ(block, nullptr);

  void *empty = CoTaskMemAlloc(0);  // a zero-sized request still gives a block that can be released
  ASSERT_NE(empty, nullptr);
  ShellTools::FreeCoTaskMemory(empty);
  EXPECT_EQ(empty, nullptr);
}
