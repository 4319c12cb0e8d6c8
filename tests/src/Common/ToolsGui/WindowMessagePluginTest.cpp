// The window-message plug-in on a control's messages: before and after handlers, the order of several
// plug-ins, detaching out of order and the window going away.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ToolsGui/GenericToolsWindow.h"
#include "vcl/Controls.h"

using namespace GenericTools;

namespace {

constexpr UINT kPing = WM_USER + 7;

// Answers kPing with 42 and counts what reaches its own handling.
class TPingControl : public TControl {
 public:
  using TControl::TControl;
  int OwnCalls = 0;
  void WndProc(TMessage &m) override {
    if (m.Msg == kPing) {
      ++OwnCalls;
      m.Result = 42;
      return;
    }
    TControl::WndProc(m);
  }
};

}  // namespace

TEST(WindowMessagePlugin, BeforeHandlerCanAnswerInsteadOfTheWindow) {
  TPingControl window(nullptr);
  TWindowMessagePlugin plugin;
  int afterCalls = 0;
  ASSERT_TRUE(plugin.Attach(
      &window,
      [](TWindowMessagePlugin *, TMessage &m, bool &handled) {
        if (m.WParam == 1) {
          handled = true;
          m.Result = 1;
        }
      },
      [&](TWindowMessagePlugin *, TMessage &) { ++afterCalls; }));
  EXPECT_EQ(window.Perform(kPing, 1), 1);
  EXPECT_EQ(window.OwnCalls, 0);
  EXPECT_EQ(afterCalls, 0);
  EXPECT_EQ(window.Perform(kPing, 0), 42);
  EXPECT_EQ(window.OwnCalls, 1);
  EXPECT_EQ(afterCalls, 1);
}

TEST(WindowMessagePlugin, AfterHandlerSeesTheResultButCannotChangeIt) {
  TPingControl window(nullptr);
  TWindowMessagePlugin plugin;
  LRESULT seen = 0;
  ASSERT_TRUE(plugin.Attach(&window, nullptr, [&](TWindowMessagePlugin *sender, TMessage &m) {
    EXPECT_EQ(sender, &plugin);
    seen = m.Result;
    m.Result = 7;
  }));
  EXPECT_EQ(window.Perform(kPing), 42);
  EXPECT_EQ(seen, 42);
}

TEST(WindowMessagePlugin, NewestRunsFirstAndDetachingOutOfOrderKeepsTheRest) {
  TPingControl window(nullptr);
  std::vector<int> order;
  auto before = [&](int tag) {
    return [&order, tag](TWindowMessagePlugin *, TMessage &, bool &) { order.push_back(tag); };
  };
  auto first = std::make_unique<TWindowMessagePlugin>();
  TWindowMessagePlugin second;
  ASSERT_TRUE(first->Attach(&window, before(1), nullptr));
  ASSERT_TRUE(second.Attach(&window, before(2), nullptr));
  EXPECT_EQ(window.Perform(kPing), 42);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));

  first.reset();  // destroying detaches
  order.clear();
  EXPECT_EQ(window.Perform(kPing), 42);
  EXPECT_EQ(order, (std::vector<int>{2}));

  EXPECT_TRUE(second.Detach());
  EXPECT_TRUE(second.Detach());  // nothing attached: still true
  order.clear();
  EXPECT_EQ(window.Perform(kPing), 42);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(window.OwnCalls, 3);
}

TEST(WindowMessagePlugin, AttachingElsewhereLeavesTheFirstWindow) {
  TPingControl a(nullptr), b(nullptr);
  TWindowMessagePlugin plugin;
  int calls = 0;
  auto count = [&](TWindowMessagePlugin *, TMessage &, bool &) { ++calls; };
  ASSERT_TRUE(plugin.Attach(&a, count, nullptr));
  ASSERT_TRUE(plugin.Attach(&b, count, nullptr));
  EXPECT_EQ(plugin.Window(), &b);
  a.Perform(kPing);
  EXPECT_EQ(calls, 0);
  b.Perform(kPing);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(plugin.Attach(nullptr, count, nullptr));
}

TEST(WindowMessagePlugin, AWindowThatGoesAwayDetachesThePlugin) {
  TWindowMessagePlugin plugin;
  {
    TPingControl window(nullptr);
    ASSERT_TRUE(plugin.Attach(
        &window, [](TWindowMessagePlugin *, TMessage &, bool &) {}, nullptr));
  }
  EXPECT_EQ(plugin.Window(), nullptr);
  EXPECT_TRUE(plugin.Detach());
}

TEST(WindowSubclass, ARemovedProcedureIsSkippedWhileAMessageIsUnderWay) {
  TPingControl window(nullptr);
  static int inner = 0;
  inner = 0;
  // The outer procedure removes the inner one before passing the message on.
  auto innerProc = [](TControl *w, TMessage &m, uintptr_t, uintptr_t) -> LRESULT {
    ++inner;
    return DefSubclassProc(w, m);
  };
  static TSubclassProc innerPtr = innerProc;
  auto outerProc = [](TControl *w, TMessage &m, uintptr_t, uintptr_t) -> LRESULT {
    RemoveWindowSubclass(w, innerPtr, 1);
    return DefSubclassProc(w, m);
  };
  ASSERT_TRUE(SetWindowSubclass(&window, innerPtr, 1, 0));
  ASSERT_TRUE(SetWindowSubclass(&window, outerProc, 2, 0));
  EXPECT_EQ(window.Perform(kPing), 42);
  EXPECT_EQ(inner, 0);
  EXPECT_FALSE(GetWindowSubclass(&window, innerPtr, 1, nullptr));
  EXPECT_TRUE(RemoveWindowSubclass(&window, outerProc, 2));
  EXPECT_FALSE(RemoveWindowSubclass(&window, outerProc, 2));
  EXPECT_EQ(window.Perform(kPing), 42);
}
