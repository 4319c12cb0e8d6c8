// The button control's down state and groups, its press by mouse and Space key, its click and its action.
#include <memory>
#include <string>
#include <vector>

#include "ButtonFrameTestSupport.h"
#include "frames/CustomButtonControlFrame.h"
#include "vcl/ActnList.h"

namespace {

// A button control whose workspace leaves a 5-pixel margin inside the frame.
class TTestButton : public TfmeCustomButtonControl {
 public:
  explicit TTestButton(TComponent *owner) : TfmeCustomButtonControl(owner) {}
  int Clicks = 0;

 protected:
  void DoMeasureWorkSpace(TRect &rect) override {
    rect.Inflate(-5, -5);
    TfmeCustomButtonControl::DoMeasureWorkSpace(rect);
  }
};

class ButtonControlTest : public ButtonFrameTest {
 protected:
  void SetUp() override {
    ButtonFrameTest::SetUp();
    FForm = std::make_unique<TButtonTestForm>(480, 200);
  }
  void TearDown() override {
    FForm.reset();
    ButtonFrameTest::TearDown();
  }
  TTestButton *MakeButton(TWinControl *parent, int left, int group = 0) {
    auto *b = new TTestButton(FForm.get());
    b->SetParent(parent);
    b->SetBounds(left, 20, 80, 30);
    b->SetGroupIndex(group);
    b->OnClick = [b](TObject *sender) {
      if (sender == b) ++b->Clicks;
    };
    return b;
  }
  std::unique_ptr<TButtonTestForm> FForm;
};

TEST_F(ButtonControlTest, OnlyAButtonOfAGroupGoesDownAndItsGroupFollowsIt) {
  TTestButton *single = MakeButton(FForm.get(), 0);
  TTestButton *a = MakeButton(FForm.get(), 90, 1);
  TTestButton *b = MakeButton(FForm.get(), 180, 1);
  TTestButton *c = MakeButton(FForm.get(), 270, 1);
  TTestButton *other = MakeButton(FForm.get(), 360, 2);
  other->SetDown(true);
  auto downs = [&] {
    std::string s;
    for (TTestButton *x : {single, a, b, c, other}) s += x->GetDown() ? 'D' : '-';
    return s;
  };
  // Outside a group nothing goes down; a click still raises OnClick.
  single->SetDown(true);
  single->Click();
  EXPECT_EQ(downs(), "----D");
  EXPECT_EQ(single->Clicks, 1);

  struct Step {
    const char *what;
    std::function<void()> act;
    std::string downs;
    bool allowAllUp;  // as every button of group 1 has it afterwards
  };
  const std::vector<Step> steps = {
      {"a down", [&] { a->SetDown(true); }, "-D--D", false},
      {"b down releases a", [&] { b->SetDown(true); }, "--D-D", false},
      {"b up is refused", [&] { b->SetDown(false); }, "--D-D", false},
      {"a click takes over", [&] { a->Click(); }, "-D--D", false},
      {"AllowAllUp on c reaches all", [&] { c->SetAllowAllUp(true); }, "-D--D", true},
      {"now a comes up", [&] { a->SetDown(false); }, "----D", true},
      {"and a click toggles",
       [&] {
         b->Click();
         b->Click();
       },
       "----D", true},
      {"AllowAllUp off again", [&] { a->SetAllowAllUp(false); }, "----D", false},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(downs(), s.downs);
    for (TTestButton *x : {a, b, c}) EXPECT_EQ(x->AllowAllUp(), s.allowAllUp);
    EXPECT_FALSE(other->AllowAllUp());
  }
  EXPECT_EQ(a->Clicks + b->Clicks, 3);
}

TEST_F(ButtonControlTest, APressClicksOnlyWhenItStartsAndEndsInsideTheWorkspace) {
  FForm->Show();
  TTestButton *button = MakeButton(FForm.get(), 40);
  const TPoint in(40, 15), margin(2, 2), out(-20, 15);
  struct Case {
    const char *steps;  // m: move, d: down, u: up, l: the mouse leaves the frame; i/m/o: where
    int clicks;
  };
  const Case cases[] = {
      {"mi di ui", 1},       {"mm dm mi ui", 0},  // the press began outside the workspace
      {"mi di mo mi ui", 1},                      // left and came back with the button held
      {"mi di mm mi ui", 1},                      // through the margin and back
      {"mi di mo uo", 0},                         // released outside
      {"mi di l mi ui", 1},                       // the frame was left altogether meanwhile
      {"mi di mo ui", 0},                         // released inside, but not hot: no move brought it back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.steps);
    SendMouseAt(button, QEvent::MouseMove, out);
    button->Clicks = 0;
    bool held = false;
    const std::string steps = c.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
      const char kind = steps[i];
      if (kind == ' ') continue;
      if (kind == 'l') {
        button->Perform(WM_MOUSELEAVE);
        continue;
      }
      const char where = steps[++i];
      const TPoint p = where == 'i' ? in : where == 'm' ? margin : out;
      if (kind == 'd') held = true;
      if (kind == 'u') held = false;
      const QEvent::Type type = kind == 'm'   ? QEvent::MouseMove
                                : kind == 'd' ? QEvent::MouseButtonPress
                                              : QEvent::MouseButtonRelease;
      SendMouseAt(button, type, p, held ? Qt::LeftButton : Qt::NoButton);
    }
    EXPECT_EQ(button->Clicks, c.clicks);
    EXPECT_FALSE(button->Pressed());
    EXPECT_FALSE(button->PressStarted());
  }
  FForm->Hide();
}

TEST_F(ButtonControlTest, SpaceDownAndUpClicksAndAnotherKeyBetweenCancels) {
  FForm->Show();
  TTestButton *button = MakeButton(FForm.get(), 40);
  QCursor::setPos(FForm->ClientToScreen(TPoint(300, 180)).X, FForm->ClientToScreen(TPoint(300, 180)).Y);
  QWidget *w = button->Handle();
  struct Case {
    const char *what;
    std::vector<std::pair<QEvent::Type, int>> keys;
    int clicks;
  };
  const Case cases[] = {
      {"space", {{QEvent::KeyPress, Qt::Key_Space}, {QEvent::KeyRelease, Qt::Key_Space}}, 1},
      {"another key between",
       {{QEvent::KeyPress, Qt::Key_Space},
        {QEvent::KeyPress, Qt::Key_A},
        {QEvent::KeyRelease, Qt::Key_Space}},
       0},
      {"release alone", {{QEvent::KeyRelease, Qt::Key_Space}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    button->Clicks = 0;
    for (const auto &[type, key] : c.keys) {
      SendKeyEvent(w, type, key, key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("a"));
      if (type == QEvent::KeyPress && key == Qt::Key_Space) {
        EXPECT_TRUE(button->Pressed());
      }
    }
    EXPECT_EQ(button->Clicks, c.clicks);
    EXPECT_FALSE(button->Pressed());
  }
  // Disabling drops the pressed look.
  SendKeyEvent(w, QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
  button->SetEnabled(false);
  EXPECT_FALSE(button->Pressed());
  EXPECT_FALSE(button->Hot());
  FForm->Hide();
}

TEST_F(ButtonControlTest, TheActionRunsTheClickAndItsStateReachesTheButton) {
  TAction action(nullptr);
  action.SetCaption(QStringLiteral("Verbinden"));
  action.SetGroupIndex(3);
  int executed = 0;
  action.OnExecute = [&](TObject *) { ++executed; };
  TTestButton *button = MakeButton(FForm.get(), 0);
  TTestButton *sibling = MakeButton(FForm.get(), 100, 3);
  sibling->SetDown(true);
  button->SetAction(&action);
  EXPECT_EQ(button->Caption(), QStringLiteral("Verbinden"));
  EXPECT_EQ(button->GroupIndex(), 3);

  // The action's execute takes the place of OnClick; an OnClick assigned afterwards runs instead.
  button->Click();
  EXPECT_EQ(std::pair(executed, button->Clicks), std::pair(1, 0));
  EXPECT_TRUE(button->GetDown());
  EXPECT_TRUE(action.Checked());  // the down state went to the action
  EXPECT_FALSE(sibling->GetDown());
  EXPECT_FALSE(button->ClicksDisabled());
  button->OnClick = [&](TObject *) { ++button->Clicks; };
  button->Click();
  EXPECT_EQ(std::pair(executed, button->Clicks), std::pair(1, 1));

  // The action's state reaches the button even where the button shows something else by now.
  button->SetCaption(QStringLiteral("eigener Text"));
  action.SetCaption(QStringLiteral("Trennen"));
  action.SetChecked(false);
  action.SetEnabled(false);
  action.SetHint(QStringLiteral("Hinweis"));
  EXPECT_EQ(button->Caption(), QStringLiteral("Trennen"));
  EXPECT_FALSE(button->GetDown());
  EXPECT_FALSE(button->Enabled());
  EXPECT_EQ(button->Hint(), QStringLiteral("Hinweis"));
  EXPECT_FALSE(button->ClicksDisabled());
  button->SetAction(nullptr);
}

TEST_F(ButtonControlTest, WhileLoadingAClickOnlyTogglesTheDownState) {
  TTestButton *button = MakeButton(FForm.get(), 0, 1);
  button->SetAllowAllUp(true);
  button->BeginLoading();
  button->Click();
  EXPECT_TRUE(button->GetDown());
  EXPECT_EQ(button->Clicks, 0);
  button->EndLoading();
  button->Click();
  EXPECT_FALSE(button->GetDown());
  EXPECT_EQ(button->Clicks, 1);
}

}  // namespace
