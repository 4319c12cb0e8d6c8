// Key-state questions in a program that has only a core application: no keyboard, so nothing is held.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "ToolsGui/GenericToolsWindow.h"

TEST(KeyStateInAConsoleProgram, NoKeyIsHeldAndNothingCrashes) {
  int argc = 1;
  char name[] = "test_ToolsGui_console";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  EXPECT_FALSE(GenericTools::IsShiftDown());
  EXPECT_FALSE(GenericTools::IsKeyDown(0xA1));
  EXPECT_FALSE(GenericTools::IsCtrlDown());
  EXPECT_FALSE(GenericTools::IsAltDown());
}
