// Main of the test programs of headless code (the server, the platform's headless layers, the helpers
// without windows): a throw-away BRAMLIND_ROOT (testsupport::TThrowAwayRoot) and a QCoreApplication, as
// such code runs in production; no Qt Gui, no Qt Widgets, no icon library.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const testsupport::TThrowAwayRoot root;
  if (!root.IsValid()) return 2;
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
