// Tests of the application-wide message filter: sent, posted and input messages pass OnMessage before the
// control, Handled keeps them from it, and the application's handler comes before the events components.
#include <QPointer>

#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

class ApplicationMessageTest : public VclTest {
 protected:
  void TearDown() override {
    Application->OnMessage = nullptr;
    VclTest::TearDown();
  }
};

constexpr UINT kProbe = WM_USER + 41;

TEST_F(ApplicationMessageTest, EveryRouteToAControlPassesTheFilterAndHandledStopsIt) {
  std::vector<UINT> seenByControl;  // outlives the form, whose last messages still reach the edit
  TTestForm form;
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  form.Show();
  Application->ProcessMessages();

  edit->WindowProc = [&, edit](TMessage &m) {
    seenByControl.push_back(m.Msg);
    edit->WndProc(m);
  };
  std::vector<std::pair<TControl *, UINT>> filtered;
  bool swallow = false;
  TApplicationEvents events(nullptr);
  events.OnMessage = [&](TMsg &msg, bool &handled) {
    filtered.emplace_back(msg.hwnd, msg.message);
    if (msg.message == kProbe) {
      msg.Result = 77;
      handled = swallow;
    }
  };
  const auto count = [](const auto &list, UINT msg) {
    return std::count_if(list.begin(), list.end(), [msg](const auto &e) {
      if constexpr (std::is_same_v<std::decay_t<decltype(e)>, UINT>)
        return e == msg;
      else
        return e.second == msg;
    });
  };

  struct Route {
    const char *name;
    std::function<void()> send;
    UINT msg;
  };
  const std::vector<Route> routes = {
      {"Perform", [&] { edit->Perform(kProbe); }, kProbe},
      {"SendMessage", [&] { edit->SendMessage(kProbe); }, kProbe},
      {"PostMessage",
       [&] {
         edit->PostMessage(kProbe);
         Application->ProcessMessages();
       },
       kProbe},
      {"key press", [&] { SendKey(edit->Handle(), Qt::Key_A, QStringLiteral("a")); }, WM_KEYDOWN},
      {"mouse press", [&] { SendMouse(edit->Handle(), QEvent::MouseButtonPress, QPoint(3, 3)); },
       WM_LBUTTONDOWN},
  };
  for (const Route &route : routes) {
    SCOPED_TRACE(route.name);
    for (bool handled : {false, true}) {
      swallow = handled;
      filtered.clear();
      seenByControl.clear();
      route.send();
      EXPECT_GE(count(filtered, route.msg), 1);
      const auto it = std::find_if(filtered.begin(), filtered.end(),
                                   [&](const auto &e) { return e.second == route.msg; });
      ASSERT_NE(it, filtered.end());
      EXPECT_EQ(it->first, edit);
      // Only the probe is swallowed; the input messages always reach the control.
      const bool stopped = handled && route.msg == kProbe;
      EXPECT_EQ(count(seenByControl, route.msg) == 0, stopped);
    }
  }
  // A handled message answers with the filter's result.
  swallow = true;
  EXPECT_EQ(edit->Perform(kProbe), 77);
  swallow = false;
  EXPECT_EQ(edit->Perform(kProbe), 0);
}

TEST_F(ApplicationMessageTest, ApplicationFirstThenEventsComponentsChangesPassOnAndNoReentry) {
  WPARAM received = 0;
  TTestForm form;
  form.Show();
  Application->ProcessMessages();
  form.WindowProc = [&](TMessage &m) {
    if (m.Msg == kProbe) received = m.WParam;
  };
  std::vector<std::string> order;
  int nested = 0;
  Application->OnMessage = [&](TMsg &msg, bool &) {
    if (msg.message != kProbe) return;
    order.push_back("application");
    msg.wParam = 5;
  };
  TApplicationEvents first(nullptr), second(nullptr);
  auto *gone = new TApplicationEvents(nullptr);
  QPointer<TApplicationEvents> goneGuard(gone);
  first.OnMessage = [&](TMsg &msg, bool &) {
    if (msg.message != kProbe) return;
    order.push_back("first");
    // A message sent from inside the filter reaches the control without being filtered again.
    form.Perform(kProbe + 1);
    delete goneGuard.data();
  };
  gone->OnMessage = [&](TMsg &, bool &) { order.push_back("freed"); };
  second.OnMessage = [&](TMsg &msg, bool &handled) {
    if (msg.message == kProbe + 1) ++nested;
    if (msg.message != kProbe) return;
    order.push_back("second");
    handled = msg.wParam == 9;
  };

  form.Perform(kProbe, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"application", "first", "second"}));
  EXPECT_EQ(received, 5u);
  EXPECT_EQ(nested, 0);

  // An exception in a handler goes to the application and the message is not handled.
  Application->OnMessage = [](TMsg &msg, bool &) {
    if (msg.message == kProbe) throw Exception(QStringLiteral("filter failed"));
  };
  QString error;
  Application->OnException = [&](TObject *, Exception &e) { error = e.Message(); };
  received = 0;
  form.Perform(kProbe, 3);
  EXPECT_EQ(error, QStringLiteral("filter failed"));
  EXPECT_EQ(received, 3u);
}

}  // namespace

// A key the filter takes goes nowhere else: not to the focused control, not up its parents, not as the
// dialog's Escape to a Cancel button, not as a character. One it leaves is filtered once and goes on.
TEST_F(ApplicationMessageTest, AKeyTheFilterTakesReachesNeitherControlNorDialog) {
  std::vector<UINT> seenByEdit;  // outlives the form, whose last messages still reach the edit
  TTestForm form;
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  auto *cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->SetTop(40);
  cancel->SetCancel(true);
  int cancelClicks = 0;
  cancel->OnClick = [&](TObject *) { ++cancelClicks; };
  form.Show();
  Application->ProcessMessages();
  edit->SetFocus();
  for (int i = 0; i < 200 && !edit->Focused(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(edit->Focused());
  edit->WindowProc = [&, edit](TMessage &m) {
    seenByEdit.push_back(m.Msg);
    edit->WndProc(m);
  };
  int filteredKeys = 0;
  bool swallow = true;
  TApplicationEvents events(nullptr);
  events.OnMessage = [&](TMsg &msg, bool &handled) {
    if (msg.message != WM_KEYDOWN) return;
    ++filteredKeys;
    handled = swallow;
  };
  const auto seen = [&](UINT msg) { return std::count(seenByEdit.begin(), seenByEdit.end(), msg); };

  SendKey(edit->Handle(), Qt::Key_Escape);
  SendKey(edit->Handle(), Qt::Key_B, QStringLiteral("b"));
  EXPECT_EQ(filteredKeys, 2);
  EXPECT_EQ(cancelClicks, 0);
  EXPECT_EQ(seen(WM_KEYDOWN), 0);
  EXPECT_EQ(seen(CM_CHILDKEY), 0);
  EXPECT_EQ(seen(WM_CHAR), 0);
  EXPECT_TRUE(edit->Text().isEmpty());

  swallow = false;
  filteredKeys = 0;
  SendKey(edit->Handle(), Qt::Key_B, QStringLiteral("b"));
  SendKey(edit->Handle(), Qt::Key_Escape);
  EXPECT_EQ(filteredKeys, 2);
  // The cancel button takes Escape before the edit's own key handling: the edit sees only "b" go down.
  EXPECT_EQ(seen(WM_KEYDOWN), 1);
  EXPECT_EQ(edit->Text(), QStringLiteral("b"));
  EXPECT_EQ(cancelClicks, 1);
}
