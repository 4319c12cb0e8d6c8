// Tests of the memo's look: the alignment of its lines, the text area left inside its edge and bars, and
// the state its bars report (hidden, nothing to scroll, disabled).
#include <QPlainTextEdit>
#include <QTextCursor>

#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

using MemoLookTest = VclTest;

TEST_F(MemoLookTest, LinesArePlacedByTheAlignmentAlsoWhenSetBeforeTheWindowExists) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(0, 0, 300, 100);
  memo->SetAlignment(taRightJustify);
  memo->Lines()->SetText(QStringLiteral("kurz"));
  form.Show();
  Application->ProcessMessages();
  auto *editor = static_cast<QPlainTextEdit *>(memo->Handle());
  const auto endOfLine = [&] {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::EndOfLine);
    return editor->cursorRect(cursor).center().x();
  };
  const auto startOfLine = [&] {
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::StartOfLine);
    return editor->cursorRect(cursor).center().x();
  };
  const int width = editor->viewport()->width();
  EXPECT_GT(startOfLine(), width / 2);
  EXPECT_GE(endOfLine(), width - 12);

  memo->SetAlignment(taCenter);
  Application->ProcessMessages();
  EXPECT_LT(startOfLine(), width / 2);
  EXPECT_GT(endOfLine(), width / 2);

  memo->SetAlignment(taLeftJustify);
  Application->ProcessMessages();
  EXPECT_LE(startOfLine(), 12);
  EXPECT_EQ(memo->Alignment(), taLeftJustify);
}

TEST_F(MemoLookTest, TheTextAreaIsWhatTheEdgeAndTheShownBarsLeave) {
  struct Case {
    TFormBorderStyle Border;
    TScrollStyle Bars;
  };
  for (const Case &c : {Case{bsNone, ssNone}, Case{bsNone, ssBoth}, Case{bsSingle, ssVertical},
                        Case{bsSingle, ssHorizontal}}) {
    SCOPED_TRACE(testing::Message() << "border " << c.Border << ", bars " << c.Bars);
    TTestForm form;
    auto *memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(0, 0, 200, 120);
    memo->SetBorderStyle(c.Border);
    memo->SetScrollBars(c.Bars);
    form.Show();
    Application->ProcessMessages();
    const QWidget *viewport = static_cast<QPlainTextEdit *>(memo->Handle())->viewport();
    // The window system's own layout of the text area is the measure.
    EXPECT_EQ(memo->ClientRect().Width(), viewport->width());
    EXPECT_EQ(memo->ClientRect().Height(), viewport->height());
    if (c.Border == bsNone && c.Bars == ssBoth) {
      EXPECT_EQ(memo->ClientRect().Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
      EXPECT_EQ(memo->ClientRect().Height(), 120 - GetSystemMetrics(SM_CYHSCROLL));
    }
  }
}

TEST_F(MemoLookTest, BarsReportWhetherTheyAreShownAndWhetherThereIsAnythingToScroll) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(0, 0, 200, 100);
  memo->SetWordWrap(false);
  memo->SetScrollBars(ssVertical);
  TScrollBarInfo info;
  info.rgstate[0] = 77;
  EXPECT_FALSE(memo->GetScrollBarInfo(OBJID_VSCROLL, info));  // no window yet
  EXPECT_EQ(info.rgstate[0], 77u);
  form.Show();
  Application->ProcessMessages();
  EXPECT_FALSE(memo->GetScrollBarInfo(0, info));

  QStringList many;
  for (int i = 0; i < 40; ++i) many << QString(60, QLatin1Char('w'));
  struct Case {
    const char *Why;
    QString Text;
    bool Enabled;
    int Object;
    uint32_t State;
  };
  const Case cases[] = {
      {"everything fits", QStringLiteral("a\nb"), true, OBJID_VSCROLL, STATE_SYSTEM_UNAVAILABLE},
      {"more lines than fit", many.join('\n'), true, OBJID_VSCROLL, 0},
      {"disabled", many.join('\n'), false, OBJID_VSCROLL, STATE_SYSTEM_UNAVAILABLE},
      // Not shown, yet the range of the long lines is there.
      {"the hidden bar", many.join('\n'), true, OBJID_HSCROLL, STATE_SYSTEM_INVISIBLE},
      {"the hidden bar, all fits", QStringLiteral("a"), true, OBJID_HSCROLL,
       STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Why);
    memo->Lines()->SetText(c.Text);
    memo->SetEnabled(c.Enabled);
    Application->ProcessMessages();
    ASSERT_TRUE(memo->GetScrollBarInfo(c.Object, info));
    EXPECT_EQ(info.rgstate[0], c.State);
  }
  // The hidden horizontal bar still knows its range, which a skinned bar in its place relies on.
  memo->Lines()->SetText(many.join('\n'));
  Application->ProcessMessages();
  const TScrollInfo horizontal = memo->GetHorzScrollInfo();
  EXPECT_GT(horizontal.nMax - horizontal.nPage + 1, 0);
}

}  // namespace
