// Fixtures of the window-layer tests: the start-up at 96 pixels per inch on one 1024 x 768 monitor, and
// synthetic input sent straight to a control's native window.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include "InputSupport.h"
#include "vcl/Forms.h"
#include "vcl/VclStartup.h"

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVclStartupOptions options;
    options.PixelsPerInch = 96;
    options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
    ASSERT_TRUE(InitializeVcl(options));
    Application->OnException = nullptr;
  }
  void TearDown() override {
    Application->OnException = nullptr;
    Application->ProcessMessages();
  }
};

// A form built in code and finished, at the given client size.
class TTestForm : public TForm {
 public:
  explicit TTestForm(int width = 320, int height = 240) : TForm(nullptr) {
    AfterConstruction();
    SetBounds(0, 0, width, height);
  }
};
