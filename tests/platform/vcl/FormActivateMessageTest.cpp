// Tests of the activation message a form's window receives: WM_ACTIVATE reaches the subclass procedures
// of the form's window when the form becomes active (WParam 1) and when it loses the activation (0).
#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

using FormActivateMessageTest = VclTest;

TEST_F(FormActivateMessageTest, ActivationAndDeactivationReachTheWindowsSubclassProcedures) {
  TTestForm first;
  std::vector<WPARAM> seen;
  QObject watcher;
  first.SetWindowSubclass(&watcher, [&](const TMessage &m) {
    if (m.Msg == WM_ACTIVATE) seen.push_back(m.WParam);
  });
  first.Show();
  ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &first; }));
  EXPECT_EQ(seen, std::vector<WPARAM>{1});

  TTestForm second;
  second.Show();
  ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &second; }));
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 0}));

  // Losing the activation names the window that takes it.
  std::vector<LPARAM> takers;
  second.SetWindowSubclass(&watcher, [&](const TMessage &m) {
    if (m.Msg == WM_ACTIVATE && m.WParam == 0) takers.push_back(m.LParam);
  });
  first.Show();
  first.BringToFront();
  first.Handle()->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &first; }));
  ASSERT_FALSE(takers.empty());
  EXPECT_EQ(takers.back(), LPARAM(&first));
}

}  // namespace
