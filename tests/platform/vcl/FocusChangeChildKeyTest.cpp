// Tests of the focus-change broadcast (CM_FOCUSCHANGED) and the child-key message (CM_CHILDKEY) that a
// key pressed in a control sends up through its parents before anyone else handles the key.
#include <functional>
#include <utility>
#include <vector>

#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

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

  // Unanswered, the key goes its usual way: Enter reaches the default button, which takes it from the
  // edit; with shift keys held no button clicks and the edit sees it.
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(1, 0));
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(1, 1));
  // Answered, nobody else sees it.
  listener->Swallow = VK_RETURN;
  SendKey(w, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(editKeys, clicks), std::pair(1, 1));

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

// An edit that asks for one special key by CM_WANTSPECIALKEY, as a control does that needs a dialog key
// for itself.
class TKeyWantingEdit : public TEdit {
 public:
  using TEdit::TEdit;
  WORD Wanted = 0;
  void WndProc(TMessage &m) override {
    if (m.Msg == CM_WANTSPECIALKEY && m.WParam == Wanted) {
      m.Result = 1;
      return;
    }
    TEdit::WndProc(m);
  }
};

// The order a key takes: up the parents as a child key, then Tab, the arrows, Enter and Escape to the form
// as a dialog key (default and cancel button) unless the focused control asks for the key, and only then
// to the control's own key handler. The controls' handlers here take every key they see, as an edit that
// commits its value on Enter or reverts it on Escape does.
TEST_F(FocusChangeChildKeyTest, DialogKeysReachTheFormBeforeTheControlsOwnHandler) {
  TTestForm form;
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  auto *wanting = new TKeyWantingEdit(&form);
  wanting->SetParent(&form);
  wanting->SetTop(30);
  wanting->Wanted = VK_RETURN;
  auto *memo = new TMemo(&form);  // takes Enter for a new line
  memo->SetParent(&form);
  memo->SetTop(60);
  memo->SetWantReturns(true);
  auto *plainMemo = new TMemo(&form);
  plainMemo->SetParent(&form);
  plainMemo->SetTop(130);
  plainMemo->SetWantReturns(false);
  auto *ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetBounds(10, 200, 75, 25);
  ok->SetDefault(true);
  auto *cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->SetBounds(100, 200, 75, 25);
  cancel->SetCancel(true);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject *) { ++okClicks; };
  cancel->OnClick = [&](TObject *) { ++cancelClicks; };
  std::vector<std::pair<TWinControl *, WORD>> handled;
  for (TWinControl *c : std::vector<TWinControl *>{edit, wanting, memo, plainMemo}) {
    c->OnKeyDown = [&handled, c](TObject *, WORD &key, TShiftState) {
      handled.emplace_back(c, key);
      key = 0;
    };
  }
  form.Show();
  ASSERT_TRUE(WaitFor([&] { return form.Handle()->isVisible(); }));

  struct TCase {
    const char *name;
    TWinControl *focus;
    int key;
    QString text;
    int okClicks, cancelClicks;
    bool controlSees;
    TWinControl *focusAfter;
  };
  const TCase cases[] = {
      {"Enter in an edit", edit, Qt::Key_Return, "\r", 1, 0, false, edit},
      {"Escape in an edit", edit, Qt::Key_Escape, "\x1b", 0, 1, false, edit},
      {"Tab in an edit", edit, Qt::Key_Tab, "\t", 0, 0, false, wanting},
      {"an arrow in an edit, which wants arrows", edit, Qt::Key_Down, "", 0, 0, true, edit},
      {"Enter asked for by CM_WANTSPECIALKEY", wanting, Qt::Key_Return, "\r", 0, 0, true, wanting},
      {"Escape not asked for", wanting, Qt::Key_Escape, "\x1b", 0, 1, false, wanting},
      {"Enter in a memo that takes returns", memo, Qt::Key_Return, "\r", 0, 0, true, memo},
      {"Escape in a memo that takes returns", memo, Qt::Key_Escape, "\x1b", 0, 0, true, memo},
      {"Enter in a memo without returns", plainMemo, Qt::Key_Return, "\r", 1, 0, false, plainMemo},
      {"a letter", edit, Qt::Key_A, "a", 0, 0, true, edit},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    c.focus->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return c.focus->Focused(); }));
    okClicks = cancelClicks = 0;
    handled.clear();
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    SendKey(target, c.key, c.text);
    EXPECT_EQ(okClicks, c.okClicks);
    EXPECT_EQ(cancelClicks, c.cancelClicks);
    EXPECT_EQ(!handled.empty() && handled.front().first == c.focus, c.controlSees);
    EXPECT_TRUE(c.focusAfter->Focused());
  }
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
