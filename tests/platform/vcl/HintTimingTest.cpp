// Tests of hint timing: a hint shows once the mouse rests on a control for the pause, sooner when it comes
// from a control whose hint was showing, hides after its timeout, and does not come back on the same
// control. Pauses of zero and of far longer than the test make the cases independent of the clock.
#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"

using HintTimingTest = VclTest;

namespace {

TPanel *HintedPanel(TForm &form, int left, const QString &hint) {
  auto *panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(left, 0, 100, 100);
  panel->SetHint(hint);
  panel->SetShowHint(true);
  return panel;
}

}  // namespace

TEST_F(HintTimingTest, PausesAndTimeoutsDecideWhenHintsShowAndHide) {
  TTestForm form(300, 200);
  TPanel *first = HintedPanel(form, 0, QStringLiteral("Erster")),
         *second = HintedPanel(form, 150, QStringLiteral("Zweiter"));
  form.Show();
  int made = 0;
  const auto previousClass = Application->HintWindowClass;
  Application->HintWindowClass = [&made] {
    ++made;
    return new THintWindow(nullptr);
  };
  const auto shown = [] {
    return Application->HintWindow() ? Application->HintWindow()->Caption() : QString();
  };
  const int longPause = 3600 * 1000;

  // The mouse arrives: nothing at once, the hint after the pause.
  Application->SetHintPause(0);
  Application->SetHintHidePause(longPause);
  SendMouse(first->Handle(), QEvent::MouseMove, QPoint(5, 5));
  EXPECT_EQ(Application->HintWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return shown() == QStringLiteral("Erster"); }));

  // Moving on to another control whose pause is far away: the short pause applies after a shown hint.
  Application->SetHintPause(longPause);
  Application->SetHintShortPause(0);
  Application->HintMouseMessage(second, TPoint(5, 5));
  EXPECT_EQ(Application->HintWindow(), nullptr);  // the old hint goes at once
  EXPECT_TRUE(WaitFor([&] { return shown() == QStringLiteral("Zweiter"); }));

  // Without a shown hint the full pause applies: nothing comes.
  Application->CancelHint();
  Application->HintMouseMessage(first, TPoint(5, 5));
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  EXPECT_EQ(Application->HintWindow(), nullptr);

  // A hint hides after its timeout and does not come back while the mouse stays on the control.
  Application->CancelHint();
  Application->SetHintPause(0);
  Application->SetHintHidePause(1);
  made = 0;
  Application->HintMouseMessage(first, TPoint(5, 5));
  ASSERT_TRUE(WaitFor([&] { return made == 1 && Application->HintWindow() == nullptr; }));
  Application->HintMouseMessage(first, TPoint(8, 8));
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  EXPECT_EQ(made, 1);
  // After another control it shows again.
  Application->SetHintHidePause(longPause);
  Application->HintMouseMessage(&form, TPoint(120, 150));
  Application->HintMouseMessage(first, TPoint(5, 5));
  EXPECT_TRUE(WaitFor([&] { return shown() == QStringLiteral("Erster"); }));

  // A control that is hidden or goes while its hint is pending shows nothing.
  Application->CancelHint();
  Application->SetHintPause(0);
  Application->HintMouseMessage(first, TPoint(5, 5));
  first->Hide();
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  EXPECT_EQ(Application->HintWindow(), nullptr);
  first->Show();
  Application->CancelHint();
  Application->SetHintPause(0);
  Application->HintMouseMessage(second, TPoint(5, 5));
  delete second;
  for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  EXPECT_EQ(Application->HintWindow(), nullptr);

  Application->CancelHint();
  Application->HintWindowClass = previousClass;
  Application->SetHintPause(500);
  Application->SetHintShortPause(50);
  Application->SetHintHidePause(2500);
  form.Hide();
}
