// The skinned memo: its bars in their places with the corner filled, the memo and the bars kept in step
// both ways (also beyond 16-bit positions), bars disabled when everything fits, and disabling that reaches
// the memo and the bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "InputSupport.h"
#include "SkinColors/QVSkinColors.h"
#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "VclTestStartup.h"
#include "frames/QVMemoFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Clipbrd.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

class SkinnedMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 300);
    Memo = new TfmeQVMemo(Form.get());
    Memo->SetParent(Form.get());
    Memo->SetBounds(10, 10, 240, 120);
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(ssBoth);
    Form->Show();
    Application->ProcessMessages();
    // Every scroll request the memo receives, as (request, position).
    TMemo *inner = Memo->InnerEdit();
    auto frameProc = inner->WindowProc;
    inner->WindowProc = [this, frameProc](TMessage &m) {
      if (m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL)
        Requests.push_back({int(m.Msg), int(m.WParam & 0xFFFF), int64_t(m.WParam >> 16)});
      frameProc(m);
    };
  }
  void TearDown() override { Form.reset(); }

  void SetText(const QString &text) {
    Memo->Lines()->SetText(text);
    Application->ProcessMessages();
  }
  static QString ManyLines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i) lines << QStringLiteral("Zeile %1").arg(i);
    return lines.join(QLatin1Char('\n'));
  }
  QPlainTextEdit *Editor() const { return static_cast<QPlainTextEdit *>(Memo->InnerEdit()->Handle()); }

  struct TRequest {
    int Msg, Code;
    int64_t Position;
  };
  std::unique_ptr<TForm> Form;
  TfmeQVMemo *Memo = nullptr;
  std::vector<TRequest> Requests;
};

TEST_F(SkinnedMemo, BothBarsTakeTheirStripsAndTheCornerIsFilled) {
  TfmeCustomScrollBar *horizontal = Memo->HorzScrollBar();
  TfmeCustomScrollBar *vertical = Memo->VertScrollBar();
  ASSERT_TRUE(horizontal && vertical);
  EXPECT_TRUE(horizontal->Visible());
  EXPECT_TRUE(vertical->Visible());
  EXPECT_EQ(horizontal->Kind(), sbHorizontal);
  EXPECT_EQ(vertical->Kind(), sbVertical);
  const int size = Memo->ScrollBarSize();
  EXPECT_EQ(size, vertical->ButtonSize());
  const TRect work = Memo->GetWorkspace();
  // The memo's text area ends where the bars begin.
  const TRect memo = Memo->InnerEdit()->BoundsRect();
  EXPECT_EQ(memo.Left + Memo->InnerEdit()->ClientWidth(), vertical->Left());
  EXPECT_EQ(memo.Top + Memo->InnerEdit()->ClientHeight(), horizontal->Top());
  // The workspace is what the bars leave.
  EXPECT_EQ(vertical->Left(), work.Right);
  EXPECT_EQ(horizontal->Top(), work.Bottom);
  EXPECT_EQ(horizontal->Width(), vertical->Left() - work.Left);
  EXPECT_EQ(vertical->Height(), horizontal->Top() - work.Top);

  // The memo's own bars lie outside the region that shows it.
  EXPECT_EQ(Memo->InnerEdit()->Handle()->window(), Form->Handle());
  const TRect client = Memo->InnerEdit()->ClientRect();
  EXPECT_EQ(Memo->InnerEdit()->Handle()->mask(), QRegion(0, 0, client.Width(), client.Height()));
  EXPECT_LT(client.Width(), memo.Width());
  EXPECT_LT(client.Height(), memo.Height());

  const QImage picture = Memo->PaintToImage();
  const QPoint corner(vertical->Left() + size / 2, horizontal->Top() + size / 2);
  const TColor rgb = ColorToRGB(clQVAppWorkSpace);
  EXPECT_EQ(picture.pixelColor(corner), QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));

  Memo->SetScrollBars(ssVertical);
  EXPECT_FALSE(horizontal->Visible());
  EXPECT_TRUE(vertical->Visible());
  EXPECT_EQ(vertical->Height(), Memo->GetWorkspace().Height());
  EXPECT_EQ(vertical->Left(), Memo->GetWorkspace().Right);
}

TEST_F(SkinnedMemo, KeysMoveTheBarAndTheBarMovesTheMemo) {
  SetText(ManyLines(80));
  TfmeCustomScrollBar *vertical = Memo->VertScrollBar();
  const TScrollInfo info = Memo->InnerEdit()->GetVertScrollInfo();
  ASSERT_GT(info.nPage, 1);
  EXPECT_EQ(vertical->Max(), 80 - info.nPage);
  EXPECT_EQ(vertical->Position(), 0);
  EXPECT_EQ(vertical->LargeChange(), info.nPage - 1);
  EXPECT_TRUE(vertical->Enabled());

  // The memo scrolls by itself (Ctrl+End); the bar follows once the memo is done.
  Memo->InnerEdit()->SetFocus();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(Editor(), &end);
  Application->ProcessMessages();
  EXPECT_EQ(Memo->InnerEdit()->FirstVisibleLine(), 80 - info.nPage);
  EXPECT_EQ(vertical->Position(), 80 - info.nPage);
  // Following the memo sends nothing back to it.
  Memo->UpdateScrollBars();
  EXPECT_TRUE(Requests.empty());

  vertical->SetPosition(5);
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Msg, int(WM_VSCROLL));
  EXPECT_EQ(Requests[0].Code, SB_THUMBPOSITION);
  EXPECT_EQ(Requests[0].Position, 5);
  EXPECT_EQ(Memo->InnerEdit()->FirstVisibleLine(), 5);
}

TEST_F(SkinnedMemo, LongLinesScrollSidewaysByTheirFullPosition) {
  SetText(QString(9000, QLatin1Char('w')));
  TfmeCustomScrollBar *horizontal = Memo->HorzScrollBar();
  ASSERT_GT(horizontal->Max(), 70000);
  EXPECT_TRUE(horizontal->Enabled());
  TCanvas *canvas = Memo->GetCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(horizontal->SmallChange(), GdiTools::GetTextWidth(canvas, QStringLiteral("a")));
  EXPECT_GT(horizontal->SmallChange(), 1);

  horizontal->SetPosition(66000);  // above 65535: a 16-bit position would land at 464
  EXPECT_EQ(Editor()->horizontalScrollBar()->value(), 66000);
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Msg, int(WM_HSCROLL));
  EXPECT_EQ(Requests[0].Position, 66000);
}

TEST_F(SkinnedMemo, BarsAreDisabledWhenAllFitsOrTheFrameIsDisabled) {
  struct Case {
    const char *Why;
    QString Text;
    bool FrameEnabled;
    bool Vertical, Horizontal;
  };
  const Case cases[] = {
      {"everything fits", QStringLiteral("kurz"), true, false, false},
      {"more lines than fit", ManyLines(40), true, true, false},
      {"long lines too", ManyLines(40) + "\n" + QString(200, QLatin1Char('w')), true, true, true},
      {"the frame disabled", ManyLines(40) + "\n" + QString(200, QLatin1Char('w')), false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Why);
    Memo->SetEnabled(c.FrameEnabled);
    SetText(c.Text);
    EXPECT_EQ(Memo->InnerEdit()->Enabled(), c.FrameEnabled);
    EXPECT_EQ(Memo->VertScrollBar()->Enabled(), c.Vertical);
    EXPECT_EQ(Memo->HorzScrollBar()->Enabled(), c.Horizontal);
  }
  // Enabled again, the bars come back with the frame.
  Memo->SetEnabled(true);
  EXPECT_TRUE(Memo->InnerEdit()->Enabled());
  EXPECT_TRUE(Memo->VertScrollBar()->Enabled());
}

TEST_F(SkinnedMemo, FocusGivenToTheFrameGoesToTheMemoAndTypingRaisesOnChange) {
  int changes = 0;
  Memo->OnChange = [&](TObject *) { ++changes; };
  QApplication::processEvents();  // the form's own focusing after it appeared comes first
  Memo->SetFocus();
  for (int i = 0; i < 100 && !Memo->InnerEdit()->Focused(); ++i) QApplication::processEvents();
  EXPECT_TRUE(Memo->InnerEdit()->Focused());
  EXPECT_TRUE(Memo->Focused());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(Editor(), &key);
  Application->ProcessMessages();
  EXPECT_EQ(Memo->Lines()->Text().trimmed(), "a");
  EXPECT_GE(changes, 1);
}

// The memo's context menu sits on the inner memo only, with the edit's eight items; a command is enabled
// only when it can act, "Select All" while not all of the text (line breaks counted) is selected; the
// commands act on the memo's selection.
TEST_F(SkinnedMemo, TheContextMenuEnablesAndRunsTheCommandsThatCanAct) {
  TPopupMenu *menu = Memo->ContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Memo->InnerEdit()->PopupMenu(), menu);
  EXPECT_EQ(Memo->PopupMenu(), nullptr);
  ASSERT_EQ(menu->Items()->Count(), 8);
  QStringList captions;
  for (int i = 0; i < 8; ++i) captions << menu->Items()->Items(i)->Caption();
  EXPECT_EQ(captions, QStringList({"Undo", "-", "Cut", "~Kopieren", "Paste", "Delete", "-", "Select All"}));

  struct Case {
    const char *name;
    bool selectAll, readOnly, clipboardText;
    const char *enabled;  // Undo, Cut, Copy, Paste, Delete, Select All
  };
  const Case cases[] = {
      {"nothing selected", false, false, true, "---P-A"},
      {"all selected", true, false, true, "-CCPD-"},
      {"empty clipboard", true, false, false, "-CC-D-"},
      {"read-only", true, true, true, "--C---"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Memo->SetReadOnly(false);
    SetText(QStringLiteral("eins\nzwei"));
    Memo->SetReadOnly(c.readOnly);
    if (c.clipboardText)
      Clipboard()->SetAsText(QStringLiteral("Ablage"));
    else
      Clipboard()->Clear();
    if (c.selectAll) Memo->SelectAll();
    menu->Popup(20, 20);
    std::string enabled;
    const int commands[] = {0, 2, 3, 4, 5, 7};
    const char marks[] = {'U', 'C', 'C', 'P', 'D', 'A'};
    for (int i = 0; i < 6; ++i) enabled += menu->Items()->Items(commands[i])->Enabled() ? marks[i] : '-';
    menu->CloseMenu();
    EXPECT_EQ(enabled, c.enabled);
  }

  // As a person uses it: the menu opens (and enables its items) before each command.
  const auto run = [menu](int index) {
    menu->Popup(20, 20);
    menu->Items()->Items(index)->Click();
    menu->CloseMenu();
  };
  Memo->SetReadOnly(false);
  SetText(QStringLiteral("eins\nzwei"));
  run(7);  // select all
  EXPECT_EQ(Memo->GetSelLength(), 10);
  run(3);  // copy
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("eins\r\nzwei"));
  run(5);  // delete
  EXPECT_EQ(Memo->GetSelLength(), 0);
  EXPECT_TRUE(Editor()->toPlainText().isEmpty());
  run(4);  // paste
  EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("eins\nzwei"));
  run(0);  // undo
  EXPECT_TRUE(Editor()->toPlainText().isEmpty());
}

// The frame's length limit reaches the memo: what the user types, breaks or pastes goes in only as far as
// the limit allows (a line break counting two), text set from code is not cut, and 0 sets no limit.
TEST_F(SkinnedMemo, MaxLengthLimitsWhatTheUserBringsIn) {
  enum TAction { Type, Paste, MenuPaste };
  struct TCase {
    const char *name;
    int limit;
    const char *start;
    TAction action;
    const char *input;  // "\n" types Enter
    const char *expected;
  };
  const TCase cases[] = {
      {"typing stops at the limit", 5, "", Type, "abcdefg", "abcde"},
      {"a break counts two", 5, "abc", Type, "\nx", "abc\n"},
      {"a break that does not fit", 4, "abc", Type, "\n", "abc"},
      {"a paste is cut to fit", 4, "", Paste, "123456", "1234"},
      {"the menu's paste too", 6, "ab", MenuPaste, "1\n23", "ab1\n2"},
      {"no limit", 0, "", Type, "abcdefg", "abcdefg"},
  };
  QApplication::processEvents();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    Memo->SetMaxLength(0);
    SetText(QString::fromLatin1(c.start));
    Memo->SetMaxLength(c.limit);
    EXPECT_EQ(Memo->MaxLength(), c.limit);
    EXPECT_EQ(Memo->InnerEdit()->MaxLength(), c.limit);
    Memo->SetFocus();
    Editor()->moveCursor(QTextCursor::End);
    const QString input = QString::fromLatin1(c.input);
    if (c.action == Type) {
      for (const QChar ch : input) {
        if (ch == QLatin1Char('\n'))
          SendKey(Editor(), Qt::Key_Return, QStringLiteral("\r"));
        else
          SendKey(Editor(), ch.toUpper().unicode(), QString(ch));
      }
    } else {
      Clipboard()->SetAsText(input);
      if (c.action == Paste) {
        SendKey(Editor(), Qt::Key_V, QString(), Qt::ControlModifier);
      } else {
        Memo->ContextMenu()->Popup(20, 20);
        Memo->ContextMenu()->Items()->Items(4)->Click();
        Memo->ContextMenu()->CloseMenu();
      }
    }
    Application->ProcessMessages();
    EXPECT_EQ(Editor()->toPlainText(), QString::fromLatin1(c.expected));
  }
  // Set from code, a longer text stays whole.
  Memo->SetMaxLength(3);
  SetText(QStringLiteral("longer than three"));
  EXPECT_EQ(Editor()->toPlainText(), QStringLiteral("longer than three"));
}

// The frame's HideSelection reaches the memo: the selection shows while the memo has the focus and, once
// the focus has gone to another field, only when HideSelection is off.
TEST_F(SkinnedMemo, HideSelectionDecidesWhetherTheSelectionShowsWithoutTheFocus) {
  auto *other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(10, 200, 100, 21);
  QApplication::processEvents();
  for (bool hide : {true, false}) {
    SCOPED_TRACE(hide);
    Memo->SetHideSelection(hide);
    EXPECT_EQ(Memo->HideSelection(), hide);
    EXPECT_EQ(Memo->InnerEdit()->HideSelection(), hide);
    SetText(QStringLiteral("eins zwei drei\nvier"));
    Memo->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return Memo->InnerEdit()->Focused(); }));
    Memo->SelectAll();
    Application->ProcessMessages();
    EXPECT_GT(HighlightPixels(Editor()->viewport()), 0);
    other->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return other->Focused(); }));
    Application->ProcessMessages();
    EXPECT_EQ(Memo->GetSelLength(), 20);
    if (hide)
      EXPECT_EQ(HighlightPixels(Editor()->viewport()), 0);
    else
      EXPECT_GT(HighlightPixels(Editor()->viewport()), 0);
  }
}

}  // namespace
