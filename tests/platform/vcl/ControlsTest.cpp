// Tests of the control model: the align engine, the loading bracket, the dialog-key route, focus, mouse
// capture, messages, timers, exceptions at event entry points, forms and hints.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWindow>

#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

TPanel *MakePanel(TComponent *owner, TWinControl *parent, TAlign align, int w, int h) {
  auto *p = new TPanel(owner);
  p->SetBounds(0, 0, w, h);
  p->SetAlign(align);
  p->SetParent(parent);
  return p;
}

}  // namespace

using AlignTest = VclTest;

TEST_F(AlignTest, EdgesAreTakenInOrderAndTheClientGetsTheRest) {
  TTestForm form(300, 200);
  TPanel *client = MakePanel(&form, &form, alClient, 10, 10);
  TPanel *top = MakePanel(&form, &form, alTop, 10, 30);
  TPanel *bottom = MakePanel(&form, &form, alBottom, 10, 20);
  TPanel *left = MakePanel(&form, &form, alLeft, 50, 10);
  TPanel *right = MakePanel(&form, &form, alRight, 40, 10);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 300, 30));
  EXPECT_EQ(bottom->BoundsRect(), Rect(0, 180, 300, 200));
  EXPECT_EQ(left->BoundsRect(), Rect(0, 30, 50, 180));
  EXPECT_EQ(right->BoundsRect(), Rect(260, 30, 300, 180));
  EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 260, 180));

  // A second top control placed above the first one goes first; resizing the form realigns everything.
  TPanel *above = new TPanel(&form);
  above->SetBounds(0, 0, 10, 15);
  above->SetParent(&form);
  above->SetAlign(alTop);
  EXPECT_EQ(above->BoundsRect(), Rect(0, 0, 300, 15));
  EXPECT_EQ(top->BoundsRect(), Rect(0, 15, 300, 45));
  form.SetBounds(0, 0, 400, 300);
  EXPECT_EQ(right->BoundsRect(), Rect(360, 45, 400, 280));
  EXPECT_EQ(client->BoundsRect(), Rect(50, 45, 360, 280));

  // Hidden controls take no space.
  top->SetVisible(false);
  EXPECT_EQ(client->BoundsRect(), Rect(50, 15, 360, 280));
}

TEST_F(AlignTest, BordersConstraintsAnchorsAndAutoSize) {
  TTestForm form(200, 200);
  TPanel *outer = MakePanel(&form, &form, alClient, 10, 10);
  outer->SetBevelOuter(bvNone);
  outer->SetBorderWidth(5);
  TPanel *inner = MakePanel(&form, outer, alClient, 10, 10);
  EXPECT_EQ(inner->BoundsRect(), Rect(5, 5, 195, 195));  // AdjustClientRect takes the border off

  inner->Constraints()->SetMaxHeight(50);
  EXPECT_EQ(inner->Height(), 50);
  TPanel *tall = new TPanel(&form);
  tall->Constraints()->SetMinWidth(80);
  tall->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(tall->Width(), 80);

  // Anchored right and bottom: the button keeps its distance to those edges.
  TButton *button = new TButton(&form);
  button->SetParent(inner);
  inner->Constraints()->SetMaxHeight(0);
  inner->SetAlign(alNone);
  inner->SetBounds(0, 0, 100, 100);
  button->SetBounds(60, 70, 30, 20);
  button->SetAnchors(akRight | akBottom);
  inner->SetBounds(0, 0, 150, 120);
  EXPECT_EQ(button->BoundsRect(), Rect(110, 90, 140, 110));
  button->SetAnchors(akLeft | akRight | akTop);
  inner->SetBounds(0, 0, 170, 120);
  EXPECT_EQ(button->BoundsRect(), Rect(110, 90, 160, 110));

  // An auto-sized panel takes the height of its stacked children plus its borders; the width stays.
  TPanel *stack = MakePanel(&form, &form, alNone, 120, 10);
  stack->SetBevelOuter(bvNone);
  stack->SetBorderWidth(2);
  MakePanel(&form, stack, alTop, 10, 30);
  TPanel *second = MakePanel(&form, stack, alTop, 10, 25);
  stack->SetAutoSize(true);
  EXPECT_EQ(stack->Height(), 59);
  EXPECT_EQ(stack->Width(), 120);
  second->SetHeight(40);
  EXPECT_EQ(stack->Height(), 74);
}

// An aligned auto-sized row of buttons sizes only what its alignment leaves free: at the top or bottom it
// spans its parent whatever its buttons' width, also after the parent grows; at the left or without
// alignment it is as wide as its buttons.
TEST_F(AlignTest, AutoSizeOfAnAlignedRowKeepsTheSideItsAlignmentGives) {
  struct Case {
    TAlign align;
    bool spans;
  };
  const Case cases[] = {{alTop, true}, {alBottom, true}, {alClient, true}, {alLeft, false}, {alNone, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.align));
    TTestForm form(300, 200);
    TPanel *row = MakePanel(&form, &form, alNone, 120, 30);
    row->SetBevelOuter(bvNone);
    row->SetAutoSize(true);
    for (int width : {50, 60}) {
      TButton *button = new TButton(&form);
      button->SetParent(row);
      button->SetWidth(width);
      button->SetAlign(alRight);
    }
    row->SetAlign(c.align);
    form.SetClientWidth(400);
    EXPECT_EQ(row->Width(), c.spans ? form.ClientWidth() : 110);
  }
}

TEST_F(AlignTest, NothingAlignsInsideTheLoadingBracket) {
  int created = 0;
  auto *form = new TForm(nullptr);
  form->OnCreate = [&](TObject *) { ++created; };
  form->SetBounds(0, 0, 100, 100);
  TPanel *client = MakePanel(form, form, alClient, 10, 10);
  EXPECT_TRUE(form->IsLoading());
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 10, 10));
  EXPECT_EQ(created, 0);
  form->AfterConstruction();
  EXPECT_FALSE(form->IsLoading());
  EXPECT_EQ(client->BoundsRect(), Rect(0, 0, 100, 100));
  EXPECT_EQ(created, 1);
  form->AfterConstruction();
  EXPECT_EQ(created, 1);
  delete form;
}

using DialogKeyTest = VclTest;

TEST_F(DialogKeyTest, EnterAndEscapeReachDefaultAndCancelButtonsThroughContainers) {
  TTestForm form(300, 200);
  TPanel *top = MakePanel(&form, &form, alTop, 10, 100);
  TPanel *nested = MakePanel(&form, top, alClient, 10, 10);
  auto *edit = new TEdit(&form);
  edit->SetParent(nested);
  auto *memo = new TMemo(&form);
  memo->SetParent(nested);
  memo->SetLeft(130);
  TPanel *bottom = MakePanel(&form, &form, alBottom, 10, 40);
  TPanel *buttons = MakePanel(&form, bottom, alRight, 170, 10);
  auto *ok = new TButton(&form);
  ok->SetParent(buttons);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto *cancel = new TButton(&form);
  cancel->SetParent(buttons);
  cancel->SetLeft(90);
  cancel->SetCancel(true);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject *) { ++okClicks; };
  cancel->OnClick = [&](TObject *) { ++cancelClicks; };
  form.Show();  // hidden buttons cannot be pressed

  SendKey(edit->Handle(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(form.ModalResult(), mrOk);
  SendKey(edit->Handle(), Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_EQ(cancelClicks, 1);

  // A memo that wants its returns keeps Enter for itself, and hands Escape, which it has no use for, on to
  // the dialog's cancel button; without returns, Enter is the dialog's.
  SendKey(memo->Handle(), Qt::Key_Return, QStringLiteral("\r"));
  SendKey(memo->Handle(), Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(cancelClicks, 2);
  EXPECT_EQ(qobject_cast<QPlainTextEdit *>(memo->Handle())->toPlainText(),
            QStringLiteral("\n"));  // a new line
  memo->SetWantReturns(false);
  SendKey(memo->Handle(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(okClicks, 2);
  okClicks = 1;

  // The control's own key handler comes after the dialog: a handler that clears Enter neither stops the
  // default button nor sees the key. A disabled default button is not pressed; the handler sees Enter then.
  int editReturns = 0;
  edit->OnKeyDown = [&](TObject *, WORD &key, TShiftState) {
    if (key != VK_RETURN) return;
    ++editReturns;
    key = 0;
  };
  SendKey(edit->Handle(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(okClicks, editReturns), std::pair(2, 0));
  ok->SetEnabled(false);
  SendKey(edit->Handle(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(std::pair(okClicks, editReturns), std::pair(2, 1));
  edit->OnKeyDown = nullptr;
  form.Hide();
}

TEST_F(DialogKeyTest, KeyPressCanDropOrReplaceCharacters) {
  TTestForm form;
  auto *edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->OnKeyPress = [](TObject *, QChar &key) {
    if (key == QChar('x')) key = QChar('y');
    if (!key.isDigit() && key != QChar('y') && key != QChar(8)) key = QChar();
  };
  QWidget *w = edit->Handle();
  SendKey(w, Qt::Key_1, QStringLiteral("1"));
  SendKey(w, Qt::Key_A, QStringLiteral("a"));
  SendKey(w, Qt::Key_X, QStringLiteral("x"));
  SendKey(w, Qt::Key_2, QStringLiteral("2"));
  EXPECT_EQ(edit->Text(), QStringLiteral("1y2"));
  SendKey(w, Qt::Key_Backspace, QStringLiteral("\b"));
  EXPECT_EQ(edit->Text(), QStringLiteral("1y"));
}

using FocusTest = VclTest;

TEST_F(FocusTest, SetFocusAndTabFollowTheTabOrder) {
  TTestForm form;
  form.SetBounds(10, 10, 300, 200);
  TPanel *panel = MakePanel(&form, &form, alClient, 10, 10);
  auto *a = new TEdit(&form);
  a->SetParent(panel);
  auto *b = new TEdit(&form);
  b->SetParent(panel);
  b->SetTop(30);
  auto *c = new TEdit(&form);
  c->SetParent(panel);
  c->SetTop(60);
  c->SetTabOrder(0);  // c comes first now: c, a, b
  std::vector<QString> log;
  for (TEdit *e : {a, b, c}) {
    e->SetName(e == a ? QStringLiteral("a") : e == b ? QStringLiteral("b") : QStringLiteral("c"));
    e->OnEnter = [&log](TObject *s) {
      log.push_back(QStringLiteral("enter ") + static_cast<TComponent *>(s)->Name());
    };
    e->OnExit = [&log](TObject *s) {
      log.push_back(QStringLiteral("exit ") + static_cast<TComponent *>(s)->Name());
    };
  }
  EXPECT_EQ(form.FindNextControl(c, true, true, false), nullptr);  // nothing can take the focus yet
  form.Show();
  EXPECT_EQ(form.FindNextControl(c, true, true, false), a);
  EXPECT_EQ(form.FindNextControl(c, false, true, false), b);
  ASSERT_TRUE(WaitFor([&] { return c->Focused(); })) << "the first control in tab order gets the focus";
  EXPECT_EQ(form.ActiveControl(), c);
  b->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return b->Focused(); }));
  EXPECT_EQ(form.ActiveControl(), b);
  SendKey(b->Handle(), Qt::Key_Tab, QStringLiteral("\t"));
  ASSERT_TRUE(WaitFor([&] { return c->Focused(); }));  // wraps round to the first
  SendKey(c->Handle(), Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  ASSERT_TRUE(WaitFor([&] { return b->Focused(); }));
  const std::vector<QString> expected = {QStringLiteral("enter c"), QStringLiteral("exit c"),
                                         QStringLiteral("enter b"), QStringLiteral("exit b"),
                                         QStringLiteral("enter c"), QStringLiteral("exit c"),
                                         QStringLiteral("enter b")};
  EXPECT_EQ(log, expected);

  a->SetEnabled(false);
  EXPECT_FALSE(a->CanFocus());
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  form.Hide();
}

using MouseTest = VclTest;

TEST_F(MouseTest, AGraphicControlKeepsTheMouseWhilePressedAndClicksOnlyWhenReleasedInside) {
  TTestForm form(200, 200);
  auto *box = new TPaintBox(&form);
  box->SetParent(&form);
  box->SetBounds(20, 20, 50, 50);
  std::vector<std::string> events;
  box->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int x, int y) {
    events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnMouseMove = [&](TObject *, TShiftState, int x, int y) {
    events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int x, int y) {
    events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnClick = [&](TObject *) { events.push_back("click"); };
  int formMoves = 0;
  form.OnMouseMove = [&](TObject *, TShiftState, int, int) { ++formMoves; };
  QWidget *w = form.Handle();

  SendMouse(w, QEvent::MouseButtonPress, QPoint(30, 30));
  EXPECT_TRUE(box->MouseCapture());
  SendMouse(w, QEvent::MouseMove, QPoint(150, 160));  // outside the box, still the box's
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(150, 160));
  EXPECT_FALSE(box->MouseCapture());
  EXPECT_EQ(GetCaptureControl(), nullptr);
  const std::vector<std::string> dragged = {"down 10,10", "move 130,140", "up 130,140"};
  EXPECT_EQ(events, dragged);
  EXPECT_EQ(formMoves, 0);

  events.clear();
  SendMouse(w, QEvent::MouseButtonPress, QPoint(25, 25));
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(26, 26));
  const std::vector<std::string> clicked = {"down 5,5", "click", "up 6,6"};
  EXPECT_EQ(events, clicked);

  // Without capture, moves over the form go to the form, and entering the box is announced once.
  int entered = 0, left = 0;
  box->OnMouseEnter = [&](TObject *) { ++entered; };
  box->OnMouseLeave = [&](TObject *) { ++left; };
  SendMouse(w, QEvent::MouseMove, QPoint(150, 150));
  EXPECT_EQ(formMoves, 1);
  SendMouse(w, QEvent::MouseMove, QPoint(30, 30));
  SendMouse(w, QEvent::MouseMove, QPoint(31, 31));
  SendMouse(w, QEvent::MouseMove, QPoint(150, 150));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
}

namespace {

// Records the messages it sees and answers CM_DIALOGKEY with its configured result.
class TProbe : public TPanel {
 public:
  TProbe(TComponent *owner, LRESULT answer, std::vector<UINT> *seen)
      : TPanel(owner), FAnswer(answer), FSeen(seen) {}
  UINT RegisteredMsg = 0;

 protected:
  void Dispatch(TMessage &m) override {
    if (m.Msg == WM_TIMER || m.Msg == RegisteredMsg || m.Msg == WM_USER + 1) {
      FSeen->push_back(m.Msg == WM_TIMER ? UINT(m.WParam) : m.Msg);
      return;
    }
    TPanel::Dispatch(m);
  }
  void CMDialogKey(TMessage &m) override {
    FSeen->push_back(CM_DIALOGKEY);
    m.Result = FAnswer;
  }

 private:
  LRESULT FAnswer;
  std::vector<UINT> *FSeen;
};

}  // namespace

using MessageTest = VclTest;

TEST_F(MessageTest, BroadcastStopsAtTheFirstAnswerAndWindowProcCanBeReplaced) {
  TTestForm form;
  std::vector<UINT> seen1, seen2, seen3;
  auto *p1 = new TProbe(&form, 0, &seen1);
  auto *p2 = new TProbe(&form, 1, &seen2);
  auto *p3 = new TProbe(&form, 0, &seen3);
  for (TProbe *p : {p1, p2, p3}) p->SetParent(&form);
  TMessage m{CM_DIALOGKEY, VK_RETURN, 0, 0};
  form.Broadcast(m);
  EXPECT_EQ(m.Result, 1);
  EXPECT_EQ(seen1.size(), 1u);
  EXPECT_EQ(seen2.size(), 1u);
  EXPECT_TRUE(seen3.empty());

  // A replaced window procedure sees every message first and may pass it on.
  std::vector<UINT> hooked;
  auto previous = p3->WindowProc;
  p3->WindowProc = [&](TMessage &msg) {
    hooked.push_back(msg.Msg);
    if (msg.Msg == WM_USER + 5) {
      msg.Result = 42;
      return;
    }
    previous(msg);
  };
  EXPECT_EQ(p3->Perform(WM_USER + 5), 42);
  p3->Perform(WM_USER + 1);
  EXPECT_EQ(hooked, (std::vector<UINT>{WM_USER + 5, WM_USER + 1}));
  EXPECT_EQ(seen3, (std::vector<UINT>{WM_USER + 1}));

  // Registered messages: one number per name, ignoring case, from 0xC000 on.
  const UINT a = RegisterWindowMessage(QStringLiteral("{CC031B47-549A-4522-8F17-95AEE408B795}"));
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessage(QStringLiteral("{cc031b47-549a-4522-8f17-95aee408b795}")), a);
  EXPECT_NE(RegisterWindowMessage(QStringLiteral("{F076466A-EB9A-4022-B6F1-3FF4ED964FC0}")), a);

  // A posted message arrives through the event loop, and not at all once its control is gone.
  p1->RegisteredMsg = a;
  p1->PostMessage(a);
  EXPECT_EQ(seen1.size(), 1u);
  Application->ProcessMessages();
  EXPECT_EQ(seen1.back(), a);
  p2->RegisteredMsg = a;
  p2->PostMessage(a);
  delete p2;
  Application->ProcessMessages();
}

TEST_F(MessageTest, ControlTimersDeliverTheirIds) {
  TTestForm form;
  std::vector<UINT> seen;
  auto *probe = new TProbe(&form, 0, &seen);
  probe->SetParent(&form);
  ASSERT_TRUE(probe->SetTimer(7, 5));
  ASSERT_TRUE(probe->SetTimer(9, 5));
  ASSERT_TRUE(WaitFor([&] {
    return std::count(seen.begin(), seen.end(), 7u) >= 2 && std::count(seen.begin(), seen.end(), 9u) >= 1;
  }));
  EXPECT_TRUE(probe->KillTimer(7));
  EXPECT_FALSE(probe->KillTimer(7));
  EXPECT_TRUE(probe->KillTimer(9));
  seen.clear();
  QApplication::processEvents(QEventLoop::AllEvents, 30);
  EXPECT_TRUE(seen.empty());
}

using ExceptionTest = VclTest;

TEST_F(ExceptionTest, AnExceptionInAHandlerGoesToOnExceptionAndNeverCrossesTheEventLoop) {
  TTestForm form;
  auto *button = new TButton(&form);
  button->SetParent(&form);
  std::vector<QString> reported;
  Application->OnException = [&](TObject *, Exception &e) {
    reported.push_back(e.ClassName() + ": " + e.Message());
  };
  button->OnClick = [](TObject *) {
    throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
  };
  qobject_cast<QPushButton *>(button->Handle())->click();
  button->OnClick = [](TObject *) { throw EAbort(QStringLiteral("silent")); };
  qobject_cast<QPushButton *>(button->Handle())->click();
  button->OnClick = [](TObject *) { throw std::runtime_error("plain"); };
  qobject_cast<QPushButton *>(button->Handle())->click();
  const std::vector<QString> expected = {QStringLiteral("EConvertError: 'x' is not a valid integer value"),
                                         QStringLiteral("Exception: plain")};
  EXPECT_EQ(reported, expected);

  // A timer's handler is an event entry point as well.
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  timer.SetOnTimer([&](TObject *) {
    ++ticks;
    throw Exception(QStringLiteral("tick"));
  });
  ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }));
  timer.SetEnabled(false);
  EXPECT_EQ(reported.back(), QStringLiteral("Exception: tick"));
}

// A timer's interval is a wait its handler can count on: a tick never comes before the interval has passed
// since the timer was switched on (a state machine that switches its timer off in each tick and on again
// after its step waits exactly one interval between steps). Timers of a few intervals, each started anew.
TEST_F(MessageTest, ATimerNeverTicksBeforeItsInterval) {
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  QElapsedTimer clock;
  QString early;
  for (const int interval : {40, 60, 100, 150}) {
    for (int round = 0; round < 4; ++round) {
      qint64 firstTick = -1;
      timer.SetInterval(interval);
      timer.SetOnTimer([&](TObject *) {
        if (firstTick < 0) firstTick = clock.nsecsElapsed();
        timer.SetEnabled(false);
      });
      clock.start();
      timer.SetEnabled(true);
      ASSERT_TRUE(WaitFor([&] { return firstTick >= 0; }));
      if (firstTick < qint64(interval) * 1000000)
        early += QStringLiteral(" %1 us of %2 ms").arg(firstTick / 1000).arg(interval);
    }
  }
  EXPECT_TRUE(early.isEmpty()) << "ticks that came early:" << qPrintable(early);
}

using FormTest = VclTest;

// A control that asks for its window before its form has one gets its form's and parents' windows made
// first, and with them its own: it keeps that one window, in its parent's.
TEST_F(FormTest, AWindowAskedForFromTheChildUpIsMadeOnce) {
  TForm form(nullptr);
  form.AfterConstruction();
  TPanel *panel = MakePanel(&form, &form, alClient, 10, 10);
  auto *edit = new TEdit(&form);
  edit->SetParent(panel);
  QWidget *handle = edit->Handle();
  EXPECT_EQ(handle, edit->Handle());
  EXPECT_EQ(handle->parentWidget(), panel->Handle());
  int windows = 0;
  for (QWidget *w : form.Handle()->findChildren<QWidget *>()) {
    if (w->property("_vcl_control").value<QObject *>() == edit) ++windows;
  }
  EXPECT_EQ(windows, 1);
}

TEST_F(FormTest, ShowModalRunsUntilAModalResultThatMayClose) {
  TTestForm form;
  auto *ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetModalResult(mrOk);
  int queries = 0;
  // Press the button from the event loop; the first close is refused, and only then is it pressed again
  // (two presses queued at once could both land before the loop looks at the first).
  const auto press = [ok] {
    QWidget *w = ok->Handle();
    QTimer::singleShot(0, w, [w] { qobject_cast<QPushButton *>(w)->click(); });
  };
  form.OnCloseQuery = [&](TObject *, bool &canClose) {
    canClose = ++queries > 1;
    if (!canClose) press();
  };
  form.OnShow = [&](TObject *) { press(); };
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Modal());

  // Closing a modal form (the close box) answers mrCancel.
  form.OnCloseQuery = nullptr;
  form.OnShow = [&](TObject *) {
    QWidget *w = form.Handle();
    QTimer::singleShot(0, w, [w] {
      QCloseEvent close;
      QApplication::sendEvent(w, &close);
    });
  };
  EXPECT_EQ(form.ShowModal(), mrCancel);
  form.OnShow = nullptr;
  form.Show();
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);
  form.Hide();
}

TEST_F(FormTest, CloseHidesOrFreesLaterAsTheHandlerDecides) {
  QPointer<TForm> form = new TForm(nullptr);
  form->AfterConstruction();
  form->Show();
  TCloseAction chosen = caHide;
  bool allow = false;
  form->OnCloseQuery = [&](TObject *, bool &canClose) { canClose = allow; };
  form->OnClose = [&](TObject *, TCloseAction &action) { action = chosen; };
  form->Close();
  EXPECT_TRUE(form->Visible());  // refused
  allow = true;
  form->Close();
  EXPECT_FALSE(form->Visible());
  form->Show();
  chosen = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  chosen = caFree;
  form->Close();
  ASSERT_FALSE(form.isNull());  // freed only once the queued events are handled
  Application->ProcessMessages();
  EXPECT_TRUE(form.isNull());
}

TEST_F(FormTest, CentredFormsGoToTheMonitorOfTheActiveForm) {
  Screen->SetMonitors({{TRect(0, 0, 1000, 800), TRect(0, 0, 1000, 760), true},
                       {TRect(1000, 0, 1600, 500), TRect(1000, 0, 1600, 480), false}});
  TForm owner(nullptr);
  owner.AfterConstruction();
  owner.SetPosition(poDesigned);
  owner.SetBounds(1100, 50, 200, 100);
  EXPECT_EQ(owner.Monitor()->MonitorNum(), 1);

  struct Case {
    TPosition position;
    TDefaultMonitor monitor;
    TRect expected;
  };
  const Case cases[] = {
      {poScreenCenter, dmPrimary, Rect(400, 350, 600, 450)},
      {poScreenCenter, dmActiveForm, Rect(1200, 200, 1400, 300)},
      {poDesktopCenter, dmActiveForm, Rect(700, 350, 900, 450)},
      {poOwnerFormCenter, dmActiveForm, Rect(1100, 50, 1300, 150)},
  };
  owner.Show();
  for (const Case &c : cases) {
    // With the active form's monitor asked for, the owner form stands in as the active one.
    TForm form(&owner);
    form.AfterConstruction();
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(c.position);
    form.SetDefaultMonitor(c.monitor == dmActiveForm ? dmMainForm : c.monitor);
    Application->SetMainForm(&owner);
    form.Show();
    EXPECT_EQ(form.BoundsRect(), c.expected) << c.position;
    form.Hide();
  }
  Application->SetMainForm(nullptr);
  owner.Hide();
  Screen->SetMonitors({{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}});
}

// A centred window is centred with the frame the window system puts around it (as last seen on a shown
// form): its frame's corner is its place. A window without a border has no frame to count.
TEST_F(FormTest, ACentredFormCentresItsWholeWindowWithItsFrame) {
  struct Case {
    const char *name;
    TFormBorderStyle border;
    QMargins frame;
    TPoint expected;
  };
  const Case cases[] = {
      {"no frame known yet", bsSizeable, QMargins(), TPoint(412, 334)},
      {"title bar and edges", bsSizeable, QMargins(4, 24, 4, 4), TPoint(408, 320)},
      {"a dialog's frame", bsDialog, QMargins(1, 21, 1, 1), TPoint(411, 323)},
      {"no border", bsNone, QMargins(4, 24, 4, 4), TPoint(412, 334)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Screen->SetFrameMargins(c.frame);
    TForm form(nullptr);
    form.AfterConstruction();
    form.SetBorderStyle(c.border);
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(poScreenCenter);
    form.Show();
    EXPECT_EQ(TPoint(form.Left(), form.Top()), c.expected);
    EXPECT_EQ(form.Handle()->pos(), QPoint(c.expected.X, c.expected.Y));
    form.Hide();
  }
  Screen->SetFrameMargins(QMargins());
}

namespace {

class TCountingControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int Paints = 0;

 protected:
  void Paint() override {
    ++Paints;
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(ClientRect());
  }
};

}  // namespace

TEST_F(FormTest, InvalidateWaitsForTheLoopAndUpdatePaintsAtOnce) {
  TTestForm form(100, 100);
  auto *c = new TCountingControl(&form);
  c->SetParent(&form);
  c->SetBounds(0, 0, 50, 50);
  form.Show();
  ASSERT_TRUE(WaitFor([&] { return c->Paints > 0; }));
  Application->ProcessMessages();
  const int before = c->Paints;
  c->Invalidate();
  EXPECT_EQ(c->Paints, before);
  c->Update();
  EXPECT_EQ(c->Paints, before + 1);
  c->Update();  // nothing marked: nothing painted
  EXPECT_EQ(c->Paints, before + 1);
  c->Repaint();
  EXPECT_EQ(c->Paints, before + 2);
  form.Hide();
}

namespace {

class TFixedHintWindow : public THintWindow {
 public:
  using THintWindow::THintWindow;
  TRect CalcHintRect(int, const QString &, void *) override { return TRect(0, 0, 200, 40); }
};

class TNoHintPanel : public TPanel {
 public:
  using TPanel::TPanel;

 protected:
  void CMHintShow(TMessage &m) override { m.Result = 1; }
};

}  // namespace

TEST_F(FormTest, HintsGoThroughHintShowAndTheHintWindowClass) {
  TTestForm form(300, 200);
  TPanel *panel = MakePanel(&form, &form, alLeft, 100, 10);
  panel->SetHint(QStringLiteral("Kurz|Lange Beschreibung"));
  panel->SetShowHint(true);
  form.Show();
  ASSERT_TRUE(Application->ActivateHintFor(panel, TPoint(5, 5)));
  ASSERT_NE(Application->HintWindow(), nullptr);
  EXPECT_EQ(Application->HintWindow()->Caption(), QStringLiteral("Kurz"));
  Application->HintMouseMessage(panel, TPoint(500, 5));  // left the cursor rectangle
  EXPECT_EQ(Application->HintWindow(), nullptr);

  // The window class decides the size; the layer adds the 4 pixels of the window's frame.
  auto previous = Application->HintWindowClass;
  Application->HintWindowClass = [] { return new TFixedHintWindow(nullptr); };
  ASSERT_TRUE(Application->ActivateHintFor(panel, TPoint(5, 5)));
  EXPECT_EQ(Application->HintWindow()->Width(), 200);
  EXPECT_EQ(Application->HintWindow()->Height(), 44);
  Application->CancelHint();
  Application->HintWindowClass = previous;

  auto *quiet = new TNoHintPanel(&form);
  quiet->SetParent(&form);
  quiet->SetHint(QStringLiteral("never"));
  quiet->SetShowHint(true);
  EXPECT_FALSE(Application->ActivateHintFor(quiet, TPoint(1, 1)));
  panel->SetShowHint(false);
  EXPECT_FALSE(Application->ActivateHintFor(panel, TPoint(1, 1)));
  form.Hide();
}

TEST_F(DialogKeyTest, AltLettersAndFramesFollowTheSameRoute) {
  TTestForm form(300, 200);
  auto *frame = new TFrame(&form);
  frame->SetParent(&form);
  frame->SetAlign(alClient);
  auto *edit = new TEdit(&form);
  edit->SetParent(frame);
  auto *port = new TEdit(&form);
  port->SetParent(frame);
  port->SetTop(40);
  auto *label = new TLabel(&form);
  label->SetParent(frame);
  label->SetCaption(QStringLiteral("&Port:"));
  label->SetFocusControl(port);
  auto *start = new TButton(&form);
  start->SetParent(frame);
  start->SetTop(80);
  start->SetCaption(QStringLiteral("&Start"));
  start->SetDefault(true);
  int clicks = 0;
  start->OnClick = [&](TObject *) { ++clicks; };
  form.Show();
  SendKey(edit->Handle(), Qt::Key_Return, QStringLiteral("\r"));  // the default button inside a frame
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(form.Perform(CM_DIALOGCHAR, 'S', ssAlt), 1);
  EXPECT_EQ(clicks, 2);
  // From the keyboard the button's own mnemonic may take the key first; either way it is pressed once.
  SendKey(edit->Handle(), Qt::Key_S, QStringLiteral("s"), Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return clicks == 3; }));
  SendKey(edit->Handle(), Qt::Key_P, QStringLiteral("p"), Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return port->Focused(); }));
  SendKey(edit->Handle(), Qt::Key_X, QStringLiteral("x"), Qt::AltModifier);  // no control marks x
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(IsAccel(QChar('s'), QStringLiteral("&Start")));
  EXPECT_FALSE(IsAccel(QChar('&'), QStringLiteral("A && B")));
  EXPECT_FALSE(IsAccel(QChar('S'), QStringLiteral("Start")));
  form.Hide();
}

TEST_F(FormTest, RunEndsWhenTheMainFormClosesAndDataModulesHaveTheirEvents) {
  TApplication *saved = Application;
  Application = new TApplication(nullptr);
  auto *main = Application->CreateForm<TForm>();
  EXPECT_EQ(Application->MainForm(), main);
  int shown = 0;
  main->OnShow = [&](TObject *) {
    ++shown;
    QWidget *w = main->Handle();
    QTimer::singleShot(0, w, [main] { main->Close(); });
  };
  Application->Run();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(Application->Terminated());
  delete Application;
  Application = saved;

  std::vector<std::string> events;
  QPointer<TTimer> owned;
  {
    auto *module = new TDataModule(nullptr);
    module->OnCreate = [&](TObject *) { events.push_back("create"); };
    module->OnDestroy = [&](TObject *) { events.push_back("destroy"); };
    owned = new TTimer(module);
    EXPECT_TRUE(module->HasState(csLoading));
    module->AfterConstruction();
    EXPECT_FALSE(module->HasState(csLoading));
    delete module;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"create", "destroy"}));
  EXPECT_TRUE(owned.isNull());
}

TEST_F(FormTest, WindowRegionsAndStyles) {
  TTestForm form(100, 60);
  auto *panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 50, 30);
  // The skin's inset region: 2 pixels off every side.
  panel->SetWindowRegion(QRegion(2, 2, 46, 26));
  EXPECT_EQ(panel->Handle()->mask(), QRegion(2, 2, 46, 26));
  panel->SetWindowRegion(QRegion());
  EXPECT_TRUE(panel->Handle()->mask().isEmpty());

  form.SetFormStyle(fsStayOnTop);
  form.SetBorderStyle(bsToolWindow);
  EXPECT_TRUE(form.Handle()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.Handle()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  form.SetBorderStyle(bsNone);
  EXPECT_TRUE(form.Handle()->windowFlags() & Qt::FramelessWindowHint);
  form.SetCaption(QStringLiteral("%A - Serververbindung"));
  EXPECT_EQ(form.Handle()->windowTitle(), QStringLiteral("%A - Serververbindung"));
}

TEST_F(DialogKeyTest, AKeyReachesThePreviewingFormOnceAndNeverTheParents) {
  TTestForm form;
  form.SetKeyPreview(true);
  TPanel *panel = MakePanel(&form, &form, alClient, 10, 10);
  auto *edit = new TEdit(&form);
  edit->SetParent(panel);
  auto *grid = new TPanel(&form);  // a painted control of the layer that ignores keys
  grid->SetParent(panel);
  grid->SetTop(40);
  int formKeys = 0, panelKeys = 0, editKeys = 0;
  form.OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++formKeys; };
  panel->OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++panelKeys; };
  edit->OnKeyDown = [&](TObject *, WORD &, TShiftState) { ++editKeys; };
  form.Show();
  SendKey(edit->Handle(), Qt::Key_Return, QStringLiteral("\r"));  // no default button: nobody takes it
  SendKey(edit->Handle(), Qt::Key_A, QStringLiteral("a"));
  SendKey(grid->Handle(), Qt::Key_B, QStringLiteral("b"));
  EXPECT_EQ(formKeys, 3);
  EXPECT_EQ(editKeys, 2);
  EXPECT_EQ(panelKeys, 0);
  EXPECT_EQ(edit->Text(), QStringLiteral("a"));
  form.Hide();
}

TEST_F(MouseTest, AClickOnANestedControlIsNotTheParentsClickToo) {
  TTestForm form(200, 200);
  TPanel *outer = MakePanel(&form, &form, alClient, 10, 10);
  TPanel *inner = MakePanel(&form, outer, alNone, 50, 50);
  inner->SetBounds(20, 20, 50, 50);
  int formDowns = 0, outerDowns = 0, innerDowns = 0, innerClicks = 0;
  form.OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) { ++formDowns; };
  outer->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) { ++outerDowns; };
  inner->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) { ++innerDowns; };
  inner->OnClick = [&](TObject *) { ++innerClicks; };
  form.Handle();
  SendMouse(inner->Handle(), QEvent::MouseButtonPress, QPoint(5, 5));
  SendMouse(inner->Handle(), QEvent::MouseButtonRelease, QPoint(5, 5));
  EXPECT_EQ(innerDowns, 1);
  EXPECT_EQ(innerClicks, 1);
  EXPECT_EQ(outerDowns, 0);
  EXPECT_EQ(formDowns, 0);
}

TEST_F(MessageTest, SubclassProceduresSeeTheWindowsMessagesFirstAndItsEnd) {
  std::vector<std::string> seen;
  auto *form = new TForm(nullptr);
  form->AfterConstruction();
  form->SetBounds(0, 0, 100, 100);
  auto previous = form->WindowProc;
  form->WindowProc = [&, previous](TMessage &m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_CLOSE) seen.push_back("form " + std::to_string(m.Msg));
    previous(m);
  };
  QObject frame1, frame2;
  auto *frame3 = new QObject;
  form->SetWindowSubclass(&frame1, [&](const TMessage &m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_DESTROY) seen.push_back("hook1 " + std::to_string(m.Msg));
  });
  form->SetWindowSubclass(&frame2, [&](const TMessage &m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_DESTROY) seen.push_back("hook2 " + std::to_string(m.Msg));
  });
  form->SetWindowSubclass(frame3, [&](const TMessage &) { seen.push_back("gone"); });
  delete frame3;  // its procedure is skipped from now on
  SendMouse(form->Handle(), QEvent::MouseButtonPress, QPoint(5, 5));
  SendMouse(form->Handle(), QEvent::MouseButtonRelease, QPoint(5, 5));
  form->Perform(WM_LBUTTONDOWN);  // Perform goes to WindowProc only
  EXPECT_EQ(seen, (std::vector<std::string>{"hook2 513", "hook1 513", "form 513", "form 513"}));
  seen.clear();
  EXPECT_TRUE(form->RemoveWindowSubclass(&frame2));
  EXPECT_FALSE(form->RemoveWindowSubclass(&frame2));
  delete form;
  EXPECT_EQ(seen, (std::vector<std::string>{"hook1 2"}));
}

TEST_F(AlignTest, FormsLaidOutAtOneDpiGrowWithTheScreen) {
  struct Case {
    int a, b, c, result;
  };
  for (const Case &k : {Case{10, 120, 96, 13}, Case{-11, 120, 96, -14}, Case{5, 1, 2, 3}, Case{-5, 1, 2, -3},
                        Case{7, 0, 3, 0}, Case{1, 2, 0, -1}, Case{13, 144, 96, 20}}) {
    EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.result) << k.a << "*" << k.b << "/" << k.c;
  }
  TVclStartupOptions options;
  options.PixelsPerInch = 120;
  InitializeVcl(options);
  {
    TForm form(nullptr);
    form.SetDesignPixelsPerInch(96);
    form.SetBounds(50, 60, 300, 200);
    form.Font()->SetHeight(-11);
    TPanel *panel = MakePanel(&form, &form, alNone, 100, 40);
    panel->SetBounds(10, 20, 100, 40);
    TPanel *top = MakePanel(&form, &form, alTop, 10, 30);
    auto *label = new TLabel(&form);
    label->SetParent(panel);
    label->SetAutoSize(false);
    label->SetBounds(4, 4, 40, 16);
    label->Font()->SetHeight(-16);  // a font of its own
    form.AfterConstruction();
    EXPECT_EQ(form.BoundsRect(), Rect(50, 60, 425, 310));
    EXPECT_EQ(form.Font()->Height(), -14);
    EXPECT_EQ(panel->BoundsRect(), Rect(13, 25, 138, 75));
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 375, 38));  // realigned to the scaled width
    EXPECT_EQ(label->BoundsRect(), Rect(5, 5, 55, 25));
    EXPECT_EQ(label->Font()->Height(), -20);
    EXPECT_EQ(panel->Font()->Height(), -14);  // parent fonts follow the form's
  }
  {
    TForm codeBuilt(nullptr);  // no design DPI: nothing is scaled
    codeBuilt.SetBounds(0, 0, 300, 200);
    codeBuilt.AfterConstruction();
    EXPECT_EQ(codeBuilt.Width(), 300);
  }
  options.PixelsPerInch = 96;
  InitializeVcl(options);
}
