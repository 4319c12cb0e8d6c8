// Tests of the edit's automatic selection on entering, of undo, redo and forgetting the undo history in
// edits and memos, and of the memo's scroll information (first line in view, line count, the position
// and range of both bars).
#include <QFontMetrics>
#include <QScrollBar>

#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

using EditUndoScrollTest = VclTest;

// A shown form with an edit above a memo.
class TEditMemoForm : public TTestForm {
 public:
  TEditMemoForm() {
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Memo = new TMemo(this);
    Memo->SetParent(this);
    Memo->SetTop(40);
    Show();
  }
  TEdit *Edit;
  TMemo *Memo;
};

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
  TEditMemoForm form;
  TEdit *edit = form.Edit;
  TMemo *memo = form.Memo;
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

TEST_F(EditUndoScrollTest, ClearUndoForgetsTheHistoryAndTheMemoRedoesWhatWasUndone) {
  TEditMemoForm form;
  TEdit *edit = form.Edit;
  TMemo *memo = form.Memo;
  edit->SetText(QStringLiteral("Praxis"));
  edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return edit->Focused(); }));
  SendKey(edit->Handle(), Qt::Key_End);
  SendKey(edit->Handle(), Qt::Key_X, QStringLiteral("x"));
  ASSERT_TRUE(edit->CanUndo());
  // The caret and the selection survive; the component text and OnChange stay quiet.
  edit->SetSelStart(1);
  edit->SetSelLength(3);
  int editChanges = 0;
  edit->OnChange = [&](TObject *) { ++editChanges; };
  edit->ClearUndo();
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_EQ(edit->Text(), QStringLiteral("Praxisx"));
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_EQ(editChanges, 0);
  edit->Undo();
  EXPECT_EQ(edit->Text(), QStringLiteral("Praxisx"));

  memo->Lines()->SetText(QStringLiteral("eins"));
  memo->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return memo->Focused(); }));
  auto *memoWidget = static_cast<QPlainTextEdit *>(memo->Handle());
  memoWidget->moveCursor(QTextCursor::End);
  SendKey(memoWidget, Qt::Key_Z, QStringLiteral("z"));
  EXPECT_FALSE(memo->CanRedo());
  memo->Undo();
  ASSERT_EQ(memo->Lines()->Strings(0), QStringLiteral("eins"));
  EXPECT_TRUE(memo->CanRedo());
  memo->Redo();
  EXPECT_EQ(memo->Lines()->Strings(0), QStringLiteral("einsz"));
  EXPECT_FALSE(memo->CanRedo());
  EXPECT_TRUE(memo->CanUndo());
  memo->Undo();
  memo->ClearUndo();
  EXPECT_FALSE(memo->CanUndo());
  EXPECT_FALSE(memo->CanRedo());
  memo->Redo();
  EXPECT_EQ(memo->Lines()->Strings(0), QStringLiteral("eins"));
}

TEST_F(EditUndoScrollTest, MemoReportsTheHorizontalBarInPixels) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetWordWrap(false);
  memo->SetScrollBars(ssBoth);
  EXPECT_EQ(memo->GetHorzScrollInfo().nMax, 0);  // no window yet
  form.Show();
  memo->Lines()->SetText(QStringLiteral("kurz"));
  Application->ProcessMessages();
  TScrollInfo info = memo->GetHorzScrollInfo();
  EXPECT_EQ(info.nPos, 0);
  EXPECT_LE(info.nMax - info.nPage + 1, 0);  // all of it fits

  memo->Lines()->SetText(QString(300, QLatin1Char('w')));
  Application->ProcessMessages();
  info = memo->GetHorzScrollInfo();
  ASSERT_GT(info.nPage, 0);
  const int lineWidth =
      QFontMetrics(memo->Handle()->font()).horizontalAdvance(QString(300, QLatin1Char('w')));
  // The range covers the whole line (and the document's small margins), the page is the visible width.
  EXPECT_GE(info.nMax + 1, lineWidth);
  EXPECT_LT(info.nMax + 1, lineWidth + 40);
  EXPECT_LT(info.nPage, memo->Width());
  auto *memoWidget = static_cast<QPlainTextEdit *>(memo->Handle());
  memoWidget->horizontalScrollBar()->setValue(120);
  EXPECT_EQ(memo->GetHorzScrollInfo().nPos, 120);
  // Wrapped lines never scroll sideways.
  memo->SetWordWrap(true);
  Application->ProcessMessages();
  info = memo->GetHorzScrollInfo();
  EXPECT_LE(info.nMax - info.nPage + 1, 0);
}

TEST_F(EditUndoScrollTest, ScrollMessagesMoveTheMemoAsItsBarsWould) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetWordWrap(false);
  TScrollInfo info;
  EXPECT_FALSE(memo->GetScrollInfo(SB_VERT, info));  // no window yet
  form.Show();
  QStringList lines;
  for (int i = 0; i < 60; ++i) lines << QStringLiteral("Zeile %1 ").arg(i) + QString(200, QLatin1Char('w'));
  memo->Lines()->SetText(lines.join(QLatin1Char('\n')));
  Application->ProcessMessages();
  const int page = memo->GetVertScrollInfo().nPage;
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 60);
  auto scroll = [&](UINT msg, int request, int position = 0) {
    memo->Perform(msg, WPARAM(request) | (WPARAM(position) << 16));
  };
  auto vertPos = [&] { return memo->GetVertScrollInfo().nPos; };
  auto horzPos = [&] { return memo->GetHorzScrollInfo().nPos; };

  struct Case {
    const char *name;
    UINT msg;
    int request, position;
    std::function<int()> pos;
    int expected;
  };
  const int lastTop = 60 - page;
  const int lastLeft = memo->GetHorzScrollInfo().nMax - memo->GetHorzScrollInfo().nPage + 1;
  ASSERT_GT(lastLeft, 100);
  const std::vector<Case> cases = {
      {"to line 10", WM_VSCROLL, SB_THUMBPOSITION, 10, vertPos, 10},
      {"a line down", WM_VSCROLL, SB_LINEDOWN, 0, vertPos, 11},
      {"a page down", WM_VSCROLL, SB_PAGEDOWN, 0, vertPos, 11 + page},
      {"a line up", WM_VSCROLL, SB_LINEUP, 0, vertPos, 10 + page},
      {"to the top", WM_VSCROLL, SB_TOP, 0, vertPos, 0},
      {"a page up at the top", WM_VSCROLL, SB_PAGEUP, 0, vertPos, 0},
      {"to the bottom", WM_VSCROLL, SB_BOTTOM, 0, vertPos, lastTop},
      {"tracking past the end", WM_VSCROLL, SB_THUMBTRACK, 1000, vertPos, lastTop},
      {"sideways to 50", WM_HSCROLL, SB_THUMBPOSITION, 50, horzPos, 50},
      {"to the right end", WM_HSCROLL, SB_RIGHT, 0, horzPos, lastLeft},
      {"to the left end", WM_HSCROLL, SB_LEFT, 0, horzPos, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scroll(c.msg, c.request, c.position);
    EXPECT_EQ(c.pos(), c.expected);
  }
  EXPECT_EQ(memo->FirstVisibleLine(), lastTop);  // the vertical position is the first line in view
  scroll(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_GT(horzPos(), 0);

  ASSERT_TRUE(memo->GetScrollInfo(SB_HORZ, info));
  EXPECT_EQ(info.nPos, horzPos());
  EXPECT_EQ(info.nMax, memo->GetHorzScrollInfo().nMax);
  ASSERT_TRUE(memo->GetScrollInfo(SB_VERT, info));
  EXPECT_EQ(info.nPage, page);
  EXPECT_FALSE(memo->GetScrollInfo(2, info));
}

}  // namespace
