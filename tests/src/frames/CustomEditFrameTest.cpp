// The edit frame: the hosted edit and what reaches it, the text area, the inner edit's events raised as the
// frame's own, the focus passed to the inner edit, the wheel reaching both, the watched messages of the
// inner edit, and the cursor over the text area.
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "ButtonFrameTestSupport.h"
#include "InputSupport.h"
#include "ToolsGui/GdiTools.h"
#include "frames/CustomEditFrame.h"
#include "vcl/StdCtrls.h"

namespace {

// An edit frame whose workspace leaves a 4-pixel margin; the inner edit can be hidden.
class TTestEdit : public TfmeCustomEdit {
 public:
  explicit TTestEdit(TComponent *owner) : TfmeCustomEdit(owner) {}
  bool ShowInnerEdit = true;
  bool GetEditVisible() override { return ShowInnerEdit; }

 protected:
  void DoMeasureWorkSpace(TRect &rect) override {
    rect.Inflate(-4, -4);
    TfmeCustomEdit::DoMeasureWorkSpace(rect);
  }
};

// A shown form: an edit, the frame, another edit, in this tab order.
class EditFrameTest : public FormFrameTest {
 protected:
  void SetUp() override {
    FormFrameTest::SetUp();
    Before = new TEdit(Form.get());
    Before->SetParent(Form.get());
    Before->SetBounds(10, 10, 100, 22);
    Frame = new TTestEdit(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetBounds(10, 50, 200, 40);
    After = new TEdit(Form.get());
    After->SetParent(Form.get());
    After->SetBounds(10, 110, 100, 22);
    Form->Show();
    QApplication::processEvents();
  }
  bool WaitForFocus(TWinControl *control) {
    return WaitFor([control] { return control->Focused(); });
  }
  int TextHeight() {
    TCanvas *canvas = Frame->GetCanvas();
    canvas->SetFont(*Frame->Font());
    return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }
  TEdit *Before = nullptr;
  TTestEdit *Frame = nullptr;
  TEdit *After = nullptr;
};

TEST_F(EditFrameTest, TheTextAreaIsCentredInTheWorkspaceAndTheInnerEditCoversIt) {
  const int th = TextHeight();
  ASSERT_GT(th, 0);
  const TRect expected = Bounds(4, 4 + (32 - th) / 2, 192, th);
  EXPECT_EQ(Frame->GetEditRect(), expected);
  EXPECT_EQ(Frame->InnerEdit()->BoundsRect(), expected);
  EXPECT_TRUE(Frame->InnerEdit()->Visible());

  // The measuring event may move the area; the inner edit follows it.
  Frame->OnMeasureEditSpace = [](TObject *, TRect &rect) { rect.Left += 20; };
  Frame->Remeasure();
  EXPECT_EQ(Frame->InnerEdit()->Left(), 24);
  EXPECT_EQ(Frame->GetEditRect().Left, 24);

  // A frame too low for a line still gets an area of no negative size.
  Frame->OnMeasureEditSpace = nullptr;
  Frame->SetBounds(10, 50, 6, 6);
  EXPECT_GE(Frame->GetEditRect().Width(), 0);
  EXPECT_GE(Frame->GetEditRect().Height(), 0);
}

TEST_F(EditFrameTest, PropertiesAndOperationsReachTheInnerEdit) {
  TEdit *inner = Frame->InnerEdit();
  Frame->SetAutoSelect(false);
  Frame->SetMaxLength(8);
  Frame->SetPasswordChar(QLatin1Char('*'));
  Frame->SetHideSelection(false);
  EXPECT_FALSE(inner->AutoSelect());
  EXPECT_FALSE(Frame->GetAutoSelect());
  EXPECT_EQ(inner->MaxLength(), 8);
  EXPECT_EQ(inner->PasswordChar(), QLatin1Char('*'));
  EXPECT_FALSE(inner->HideSelection());
  Frame->SetPasswordChar(QChar());

  Frame->SetText(QStringLiteral("Praxis"));
  EXPECT_EQ(inner->Text(), QStringLiteral("Praxis"));
  Frame->SetCharCase(ecUpperCase);
  EXPECT_EQ(Frame->GetText(), QStringLiteral("PRAXIS"));

  Frame->SetSelStart(2);
  Frame->SetSelLength(3);
  EXPECT_EQ(Frame->GetSelText(), QStringLiteral("AXI"));
  Frame->SetSelText(QStringLiteral("-"));
  EXPECT_EQ(Frame->GetText(), QStringLiteral("PR-S"));
  QChar buffer[3];
  Frame->SelectAll();
  Frame->GetSelTextBuf(buffer, 3);
  EXPECT_EQ(QString(buffer, 2), QStringLiteral("PR"));
  Frame->ClearSelection();
  EXPECT_EQ(Frame->GetText(), QString());

  // Text typed into the inner edit is the frame's text; setting the frame's old text again applies it.
  Frame->SetText(QStringLiteral("EINS"));
  Focus(Frame);
  PressKey(inner->Handle(), Qt::Key_End);
  PressKey(inner->Handle(), Qt::Key_S, QStringLiteral("s"));
  EXPECT_EQ(Frame->GetText(), QStringLiteral("EINSS"));
  EXPECT_TRUE(Frame->GetModified());
  EXPECT_TRUE(Frame->GetCanUndo());
  Frame->Undo();
  EXPECT_EQ(Frame->GetText(), QStringLiteral("EINS"));
  Frame->SetText(QStringLiteral("ZWEI"));
  EXPECT_EQ(inner->Text(), QStringLiteral("ZWEI"));
  EXPECT_FALSE(Frame->GetModified());
  EXPECT_FALSE(Frame->GetCanUndo());
}

TEST_F(EditFrameTest, TheInnerEditsEventsComeAsTheFramesOwn) {
  TEdit *inner = Frame->InnerEdit();
  std::vector<std::string> seen;
  auto who = [&](TObject *sender) { return sender == Frame ? "frame" : sender == inner ? "inner" : "other"; };
  Frame->OnChange = [&](TObject *s) { seen.push_back(std::string("change:") + who(s)); };
  Frame->OnKeyDown = [&](TObject *s, WORD &key, TShiftState) {
    seen.push_back(std::string("down:") + who(s) + ":" + std::to_string(key));
  };
  Frame->OnKeyPress = [&](TObject *s, QChar &key) {
    seen.push_back(std::string("press:") + who(s) + ":" + QString(key).toStdString());
  };
  Frame->OnKeyUp = [&](TObject *s, WORD &key, TShiftState) {
    seen.push_back(std::string("up:") + who(s) + ":" + std::to_string(key));
  };
  Frame->OnEnter = [&](TObject *s) { seen.push_back(std::string("enter:") + who(s)); };
  Frame->OnExit = [&](TObject *s) { seen.push_back(std::string("exit:") + who(s)); };

  Focus(Frame);
  EXPECT_FALSE(Frame->TabStop());
  PressKey(inner->Handle(), Qt::Key_A, QStringLiteral("a"));
  Frame->NotifyChange = false;
  PressKey(inner->Handle(), Qt::Key_B, QStringLiteral("b"));
  Frame->NotifyChange = true;
  Focus(After);
  EXPECT_TRUE(Frame->TabStop());

  const std::vector<std::string> expected = {"enter:inner",   "down:frame:65", "press:frame:a",
                                             "change:frame",  "up:frame:65",   "down:frame:66",
                                             "press:frame:b", "up:frame:66",   "exit:inner"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Frame->GetText(), QStringLiteral("ab"));
}

TEST_F(EditFrameTest, TabPutsTheCaretIntoTheInnerEditAndShiftTabLeavesTheControl) {
  TEdit *inner = Frame->InnerEdit();
  Focus(Before);
  PressKey(Before->Handle(), Qt::Key_Tab, QStringLiteral("\t"));
  ASSERT_TRUE(WaitForFocus(inner));
  EXPECT_TRUE(Frame->Focused());
  // Backwards the frame itself is no stop: the focus goes straight to the edit before it.
  PressKey(inner->Handle(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  ASSERT_TRUE(WaitForFocus(Before));
  // From the edit after it, backwards lands in the inner edit again.
  Focus(After);
  PressKey(After->Handle(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  ASSERT_TRUE(WaitForFocus(inner));
  // A hidden inner edit leaves the focus with the frame.
  Focus(Before);
  Frame->ShowInnerEdit = false;
  Frame->Remeasure();
  EXPECT_FALSE(inner->Visible());
  Frame->SetFocus();
  ASSERT_TRUE(WaitForFocus(Frame));
  EXPECT_TRUE(Frame->Handle()->hasFocus());
}

TEST_F(EditFrameTest, AWheelTurnOverTheInnerEditReachesTheFrameAndTheEditOnceEach) {
  TEdit *inner = Frame->InnerEdit();
  int frameTurns = 0, innerTurns = 0, formTurns = 0, watched = 0;
  Frame->OnMouseWheel = [&](TObject *, TShiftState shift, int delta, const TPoint &, bool &) {
    ++frameTurns;
    EXPECT_EQ(delta, -120);
    EXPECT_TRUE(shift & ssCtrl);
  };
  inner->OnMouseWheel = [&](TObject *, TShiftState, int, const TPoint &, bool &) { ++innerTurns; };
  Form->OnMouseWheel = [&](TObject *, TShiftState, int, const TPoint &, bool &) { ++formTurns; };
  Frame->OnHandledEditMessage = [&](TObject *sender, TMessage &message) {
    if (message.Msg == WM_MOUSEWHEEL && sender == Frame) ++watched;
  };
  const QPoint local(5, 5), global = inner->Handle()->mapToGlobal(local);
  QWheelEvent wheel(QPointF(local), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // Qt hands a wheel the edit's window leaves alone on to the parent window: the frame's.
  auto turn = [&] {
    QApplication::sendEvent(inner->Handle(), &wheel);
    QWheelEvent up(QPointF(local + inner->Handle()->pos()), QPointF(global), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    if (!wheel.isAccepted()) QApplication::sendEvent(Frame->Handle(), &up);
  };
  turn();
  EXPECT_EQ(frameTurns, 1);
  EXPECT_EQ(innerTurns, 1);
  EXPECT_EQ(watched, 1);
  // Nobody handled it: it goes on up to the form, once.
  EXPECT_EQ(formTurns, 1);

  // A frame that handles the wheel keeps it from the form; the edit still gets it.
  Frame->OnMouseWheel = [&](TObject *, TShiftState, int, const TPoint &, bool &handled) {
    ++frameTurns;
    handled = true;
  };
  wheel.setAccepted(false);
  turn();
  EXPECT_EQ(frameTurns, 2);
  EXPECT_EQ(innerTurns, 2);
  EXPECT_EQ(formTurns, 1);
}

TEST_F(EditFrameTest, TheInnerEditsMessagesAreWatchedWheneverItsWindowExists) {
  // Shown: the window exists, so the frame watches it without having been loaded.
  EXPECT_EQ(Frame->WatchedEditWindow(), Frame->InnerEdit());

  // A frame whose inner edit has no window yet watches nothing; the window's appearance attaches it.
  TButtonTestForm form;
  auto *frame = new TTestEdit(&form);
  frame->SetParent(&form);
  EXPECT_EQ(frame->WatchedEditWindow(), nullptr);
  form.Show();
  ASSERT_TRUE(frame->InnerEdit()->HandleAllocated());
  EXPECT_EQ(frame->WatchedEditWindow(), frame->InnerEdit());

  // The handler before the edit may keep a message from it.
  int innerKeys = 0;
  frame->InnerEdit()->OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++innerKeys; };
  QStringList before;
  frame->OnHandlingEditMessage = [&](TObject *, TMessage &message, bool &handled) {
    if (message.Msg == WM_KEYDOWN) {
      before << QString::number(message.WParam);
      handled = message.WParam == 'Q';
    }
  };
  frame->InnerEdit()->SendMessage(WM_KEYDOWN, 'Q');
  frame->InnerEdit()->SendMessage(WM_KEYDOWN, 'W');
  EXPECT_EQ(before, QStringList({QStringLiteral("81"), QStringLiteral("87")}));
  EXPECT_EQ(innerKeys, 1);
}

TEST_F(EditFrameTest, TheCursorShowsTheIBeamOverTheTextAreaAndTheUsersCursorElsewhere) {
  // With the inner edit hidden the text area is the frame's own.
  Frame->ShowInnerEdit = false;
  Frame->Remeasure();
  Frame->SetCursor(crHandPoint);
  const TRect area = Frame->GetEditRect();
  const TPoint inText(area.Left + 5, area.Top + 2), onBorder(1, 1);

  SendMouseAt(Frame, QEvent::MouseMove, inText);
  EXPECT_EQ(Frame->Cursor(), crIBeam);
  SendMouseAt(Frame, QEvent::MouseMove, onBorder);
  EXPECT_EQ(Frame->Cursor(), crHandPoint);
  // A cursor set while the I-beam shows is the one the border shows from then on.
  SendMouseAt(Frame, QEvent::MouseMove, inText);
  Frame->SetCursor(crCross);
  SendMouseAt(Frame, QEvent::MouseMove, inText);
  EXPECT_EQ(Frame->Cursor(), crIBeam);
  SendMouseAt(Frame, QEvent::MouseMove, onBorder);
  EXPECT_EQ(Frame->Cursor(), crCross);
  // Without the I-beam the user's cursor shows everywhere.
  Frame->IBeamOverEdit = false;
  SendMouseAt(Frame, QEvent::MouseMove, inText);
  EXPECT_EQ(Frame->Cursor(), crCross);
}

TEST_F(EditFrameTest, DisablingTheFrameDisablesTheInnerEdit) {
  Frame->SetEnabled(false);
  EXPECT_FALSE(Frame->InnerEdit()->Enabled());
  EXPECT_FALSE(Frame->CanFocus());
  Frame->SetEnabled(true);
  EXPECT_TRUE(Frame->InnerEdit()->Enabled());
  EXPECT_TRUE(Frame->CanFocus());
  EXPECT_EQ(Frame->Perform(WM_GETDLGCODE) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

}  // namespace
