// Tests of the focus-change broadcast (CM_FOCUSCHANGED) and the child-key message (CM_CHILDKEY) that a
// key pressed in a control sends up through its parents before anyone else handles the key.
#include <functional>
#include <utility>
#include <vector>

#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "VclTestSupport.h"

namespace {

// A panel that notes the focus changes and child keys it hears and answers child keys of one key code.
class TListeningPanel : public TPanel {
 public:
  using TPanel::TPanel;
  std::vector<TControl *> FocusChanges;
  std::vector<std::pair<WORD, TControl *>> ChildKeys;
  std::vector<TShiftState> ChildKeyShifts;
  WORD Swallow = 0;
  std::function<void()> OnHeard;

  void WndProc(TMessage &m) override {
    if (m.Msg == CM_FOCUSCHANGED) FocusChanges.push_back(reinterpret_cast<TControl *>(m.LParam));
    if (m.Msg == CM_CHILDKEY) {
      if (OnHeard) OnHeard();
      ChildKeys.emplace_back(WORD(m.WParam), reinterpret_cast<TControl *>(m.LParam));
      ChildKeyShifts.push_back(KeyboardStateToShiftState());
      if (Swallow != 0 && m.WParam == Swallow) {
        m.Result = 1;
        return;
      }
    }
    TPanel::WndProc(m);
  }
};

using FocusChangeChildKeyTest = VclTest;

TEST_F(FocusChangeChildKeyTest, EveryControlOfTheFormHearsWhichControlTookTheFocus) {
  TTestForm form;
  auto *outer = new TPanel(&form);
  outer->SetParent(&form);
  outer->SetBounds(0, 0, 300, 200);
  auto *listener = new TListeningPanel(&form);  // two windows deep, no edit inside
  listener->SetParent(outer);
  listener->SetBounds(0, 100, 300, 50);
  auto *a = new TEdit(&form);
  a->SetParent(outer);
  auto *b = new TEdit(&form);
  b->SetParent(&form);
  b->SetTop(160);
  form.Show();
  ASSERT_TRUE(WaitFor([&] { return a->Focused(); }));
  QApplication::processEvents();  // the form's own focusing after it appeared
  b->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return b->Focused(); }));
  // Focusing the same control again says nothing new.
  b->SetFocus();
  QApplication::processEvents();
  const std::vector<TControl *> expected = {a, b};
  EXPECT_EQ(listener->FocusChanges, expected);
  form.Hide();
}

TEST_F(FocusChangeChildKeyTest, AKeyGoesUpThroughTheParentsFirstAndAnAnswerTakesIt) {
  TTestForm form;
  auto *listener = new TListeningPanel(&form);
  listener->SetParent(&form);
  listener->SetAlign(alClient);
  auto *edit = new TEdit(&form);
  edit->SetParent(listener);
  auto *button = new TButton(&form);  // the form's default button: Enter would click it
  button->SetParent(&form);
  button->SetTop(100);
  button->SetDefault(true);
  int clicks = 0, editKeys = 0;
  button->OnClick = [&](TObject *) { ++clicks; };
  edit->OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++editKeys; };
  form.Show();
  edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
  QWidget *w = edit->Handle();

  // Unanswered, the key goes its usual way: the edit sees it and Enter reaches the default button.
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(1, 0));  // with shift keys held no button clicks
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(2, 1));
  // Answered, nobody else sees it.
  listener->Swallow = VK_RETURN;
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(2, 1));

  ASSERT_EQ(listener->ChildKeys.size(), 3u);
  for (const auto &[key, from] : listener->ChildKeys) {
    EXPECT_EQ(key, VK_RETURN);
    EXPECT_EQ(from, edit);
  }
  // While the parent handles it, the key state is that of the key's message.
  EXPECT_EQ(listener->ChildKeyShifts[0] & (ssCtrl | ssShift | ssAlt), ssCtrl | ssShift);
  EXPECT_EQ(listener->ChildKeyShifts[1] & (ssCtrl | ssShift | ssAlt), 0u);
  form.Hide();
}

}  // namespace

TEST_F(FocusChangeChildKeyTest, AKeyReadsHeldFromItsPressToItsRelease) {
  TTestForm form;
  auto *panel = new TListeningPanel(&form);
  panel->SetParent(&form);
  auto *edit = new TEdit(&form);
  edit->SetParent(panel);
  form.Show();
  edit->SetFocus();
  // The panel hears the press through the child key, before the edit handles it: the key is down there.
  bool heldDuringPress = false;
  panel->OnHeard = [&] { heldDuringPress = IsVirtualKeyDown(VK_ESCAPE); };
  EXPECT_FALSE(IsVirtualKeyDown(VK_ESCAPE));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit->Handle(), &press);
  EXPECT_TRUE(heldDuringPress);
  EXPECT_TRUE(IsVirtualKeyDown(VK_ESCAPE));
  EXPECT_FALSE(IsVirtualKeyDown(VK_RETURN));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit->Handle(), &release);
  EXPECT_FALSE(IsVirtualKeyDown(VK_ESCAPE));
  EXPECT_FALSE(IsVirtualKeyDown(0xFFFF));  // no such key
  form.Hide();
}
