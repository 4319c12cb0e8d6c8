// Main of the test programs of window code: a throw-away BRAMLIND_ROOT (testsupport::TThrowAwayRoot), the
// offscreen platform and one QApplication with the built-in icon library, as the program starts. The
// database's own temporary files (SQLite's, made and removed at once) go into the root too, not into the
// machine's temporary folder; SQLite reads the variable once, before its first database, also in the
// programs the tests start. Headless code is tested with HeadlessTestMain.cpp.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const testsupport::TThrowAwayRoot root;
  if (!root.IsValid()) return 2;
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
