// The progress bar: its range rules (Min, Max and a Position always inside them).
#include <gtest/gtest.h>

#include <functional>

#include "VclTestStartup.h"
#include "frames/CustomProgressBarFrame.h"

TEST(ProgressBarRange, ClampTable) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  using Step = std::function<void(TfmeCustomProgressBar &)>;
  struct Case {
    const char *what;
    std::vector<Step> steps;
    int min, max, position;
  } cases[] = {
      {"defaults", {}, 0, 100, 0},
      {"Max below Min lowers Min and Position",
       {[](auto &b) { b.SetPosition(50); }, [](auto &b) { b.SetMax(-5); }},
       -5,
       -5,
       -5},
      {"Position above Max stores Max", {[](auto &b) { b.SetPosition(1000); }}, 0, 100, 100},
      {"Position below Min stores Min", {[](auto &b) { b.SetPosition(-3); }}, 0, 100, 0},
      {"Min above Max raises Max and Position", {[](auto &b) { b.SetMin(150); }}, 150, 150, 150},
      {"Min inside raises Position",
       {[](auto &b) { b.SetPosition(10); }, [](auto &b) { b.SetMin(20); }},
       20,
       100,
       20},
      {"Max inside lowers Position",
       {[](auto &b) { b.SetPosition(90); }, [](auto &b) { b.SetMax(60); }},
       0,
       60,
       60},
      {"Min = Max holds Position there",
       {[](auto &b) { b.SetMin(40); }, [](auto &b) { b.SetMax(40); }, [](auto &b) { b.SetPosition(70); }},
       40,
       40,
       40},
  };
  for (const Case &c : cases) {
    TfmeCustomProgressBar bar(nullptr);
    for (const Step &step : c.steps) step(bar);
    EXPECT_EQ(bar.Min(), c.min) << c.what;
    EXPECT_EQ(bar.Max(), c.max) << c.what;
    EXPECT_EQ(bar.Position(), c.position) << c.what;
  }
}
