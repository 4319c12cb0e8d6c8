// Tests of the edit's automatic selection on entering and of undo in edits and memos, and of the memo's
// scroll information (first line in view, line count, the vertical bar's position and range).
#include "StdCtrls.h"
#include "VclTestSupport.h"

namespace {

using EditUndoScrollTest = VclTest;

TEST_F(EditUndoScrollTest, AutoSelectSelectsAllWhenEnteredByCodeOrKeysButNotByAClick) {
  TTestForm form;
  auto *first = new TEdit(&form);
  first->SetParent(&form);
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetTop(40);
  edit->SetText(QStringLiteral("Praxis Nord"));
  form.Show();
  ASSERT_TRUE(WaitFor([&] { return first->Focused(); }));

  struct Case {
    const char *name;
    bool autoSelect;
    std::function<void()> enter;
    int expectedSelLength;
  };
  const int all = int(edit->Text().size());
  const std::vector<Case> cases = {
      {"by code", true, [&] { edit->SetFocus(); }, all},
      {"by tab", true, [&] { SendKey(first->Handle(), Qt::Key_Tab, QStringLiteral("\t")); }, all},
      {"by click", true, [&] { edit->Handle()->setFocus(Qt::MouseFocusReason); }, 0},
      {"off, by code", false, [&] { edit->SetFocus(); }, 0},
      {"off, by tab", false, [&] { SendKey(first->Handle(), Qt::Key_Tab, QStringLiteral("\t")); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    first->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return first->Focused(); }));
    edit->SetSelStart(2);
    edit->SetSelLength(0);
    edit->SetAutoSelect(c.autoSelect);
    c.enter();
    ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
    EXPECT_EQ(edit->SelLength(), c.expectedSelLength);
  }
}

TEST_F(EditUndoScrollTest, UndoTakesBackTheUsersEditAndKeepsTheComponentTextInStep) {
  TTestForm form;
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetTop(40);
  form.Show();
  edit->SetText(QStringLiteral("alt"));
  memo->Lines()->SetText(QStringLiteral("eins"));
  // Text set by code cannot be undone.
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_FALSE(memo->CanUndo());
  edit->Undo();
  EXPECT_EQ(edit->Text(), QStringLiteral("alt"));

  int editChanges = 0, memoChanges = 0;
  edit->OnChange = [&](TObject *) { ++editChanges; };
  memo->OnChange = [&](TObject *) { ++memoChanges; };
  edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
  edit->Handle()->setFocus();
  SendKey(edit->Handle(), Qt::Key_End);
  SendKey(edit->Handle(), Qt::Key_X, QStringLiteral("x"));
  ASSERT_EQ(edit->Text(), QStringLiteral("altx"));
  EXPECT_TRUE(edit->CanUndo());
  editChanges = 0;
  edit->Undo();
  EXPECT_EQ(edit->Text(), QStringLiteral("alt"));
  EXPECT_EQ(editChanges, 1);

  memo->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return memo->Focused(); }));
  auto *memoWidget = static_cast<QPlainTextEdit *>(memo->Handle());
  memoWidget->moveCursor(QTextCursor::End);
  SendKey(memoWidget, Qt::Key_Z, QStringLiteral("z"));
  ASSERT_EQ(memo->Lines()->Strings(0), QStringLiteral("einsz"));
  EXPECT_TRUE(memo->CanUndo());
  memoChanges = 0;
  memo->Undo();
  EXPECT_EQ(memo->Lines()->Strings(0), QStringLiteral("eins"));
  EXPECT_GE(memoChanges, 1);
}

TEST_F(EditUndoScrollTest, MemoReportsTheLinesInViewAndTheVerticalBar) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetWordWrap(false);
  memo->SetScrollBars(ssVertical);
  EXPECT_EQ(memo->FirstVisibleLine(), 0);  // no window yet
  form.Show();
  Application->ProcessMessages();

  // Fewer lines than fit: nothing to scroll.
  memo->Lines()->SetText(QStringLiteral("a\nb\nc"));
  Application->ProcessMessages();
  EXPECT_EQ(memo->LineCount(), 3);
  TScrollInfo info = memo->GetVertScrollInfo();
  EXPECT_EQ(info.nPos, 0);
  EXPECT_GE(info.nMax - info.nMin + 1, 3);
  EXPECT_LE(info.nMax - info.nPage + 1, 0);

  QStringList many;
  for (int i = 0; i < 60; ++i) many << QStringLiteral("Zeile %1").arg(i);
  memo->Lines()->SetText(many.join(QLatin1Char('\n')));
  Application->ProcessMessages();
  EXPECT_EQ(memo->LineCount(), 60);
  info = memo->GetVertScrollInfo();
  ASSERT_GT(info.nPage, 0);
  EXPECT_LT(info.nPage, 60);
  EXPECT_EQ(info.nMax, 59);  // the range covers every line
  memo->ScrollToLine(10);
  EXPECT_EQ(memo->FirstVisibleLine(), 10);
  EXPECT_EQ(memo->GetVertScrollInfo().nPos, 10);
  // Past the end, the last page stays in view.
  memo->ScrollToLine(1000);
  EXPECT_EQ(memo->FirstVisibleLine(), 60 - info.nPage);

  // A wrapped line counts once per screen line.
  memo->SetWordWrap(true);
  memo->Lines()->SetText(QString(400, QLatin1Char('w')));
  Application->ProcessMessages();
  EXPECT_GT(memo->LineCount(), 1);
}

}  // namespace
