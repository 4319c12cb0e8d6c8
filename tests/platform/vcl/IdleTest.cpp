// Tests of the application's idle time: OnIdle runs when no event is waiting, a handler that is not done
// keeps the loop from waiting, and the modal loop idles as well.
#include <QTimer>

#include "VclTestSupport.h"

using IdleTest = VclTest;

TEST_F(IdleTest, IdleRunsWhenNothingWaitsAndDoneDecidesWhetherTheLoopWaits) {
  TTestForm form;
  Application->ProcessMessages();
  int idles = 0, eventsIdles = 0;
  bool woken = false;
  Application->OnIdle = [&](TObject *, bool &done) {
    ++idles;
    done = idles >= 3;
    // The event that ends the wait comes from the idle time itself: an event due earlier would be
    // handled instead of idling, however slow the machine is.
    if (done) QTimer::singleShot(0, [&] { woken = true; });
  };
  TApplicationEvents events(nullptr);
  events.OnIdle = [&](TObject *sender, bool &) {
    EXPECT_EQ(sender, &events);
    ++eventsIdles;
  };

  // Nothing waits: idle, and a handler that is not done lets the call return at once.
  Application->HandleMessage();
  EXPECT_EQ(idles, 1);
  Application->HandleMessage();
  EXPECT_EQ(idles, 2);
  EXPECT_EQ(eventsIdles, 2);

  // Waiting events are handled first; that call does not idle.
  int posted = 0;
  form.WindowProc = [&](TMessage &m) {
    if (m.Msg == WM_USER + 7) ++posted;
  };
  form.PostMessage(WM_USER + 7);
  Application->HandleMessage();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(idles, 2);

  // Done: the call idles once and then waits for the next event.
  Application->HandleMessage();
  EXPECT_EQ(idles, 3);
  EXPECT_TRUE(woken);

  // An exception from a handler goes to the application's handling and the loop goes on.
  QString caught;
  Application->OnException = [&](TObject *, Exception &e) { caught = e.Message(); };
  Application->OnIdle = [](TObject *, bool &) {
    QTimer::singleShot(0, [] {});  // ends the wait that follows
    throw Exception(QStringLiteral("idle failed"));
  };
  events.OnIdle = nullptr;
  Application->HandleMessage();
  EXPECT_EQ(caught, QStringLiteral("idle failed"));
  Application->OnIdle = nullptr;
  Application->OnException = nullptr;
}

TEST_F(IdleTest, AModalFormIdlesWhileItWaits) {
  TTestForm form;
  int idles = 0;
  // Not done at first: the modal loop idles again without an event; then the form is answered.
  Application->OnIdle = [&](TObject *, bool &done) {
    if (++idles == 1) {
      done = false;
    } else {
      form.SetModalResult(mrOk);
    }
  };
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(idles, 2);
  Application->OnIdle = nullptr;
}
