// The date edit: typed digits per part, two-digit years and the year range, the wrap-arounds of the arrow
// keys and spin buttons, the drop-down calendar's position, its choices and the clicks and keys the
// application passes to it while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include "VclTestStartup.h"
#include "frames/CalendarEditFrame.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

class CalendarEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form = std::make_unique<TForm>(nullptr);
    form->AfterConstruction();
    form->SetBounds(100, 100, 400, 300);
    edit = new TfmeCalendarEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(20, 20, 220, 21);
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(20, 200, 100, 21);
    int clicks = 0;
    other->OnMouseDown = [this, clicks](TObject *, TMouseButton, TShiftState, int, int) mutable {
      otherPresses = ++clicks;
    };
    edit->OnChange = [this](TObject *) { ++changes; };
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form.reset();
    Application->ProcessMessages();
  }

  void Key(WORD key, TShiftState shift = 0) { edit->Perform(WM_KEYDOWN, key, LPARAM(shift)); }
  void Type(const char *digits) {
    for (const char *p = digits; *p; ++p) Key(WORD(*p));
  }
  void Press(QWidget *w, const QPoint &p) {
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
  }

  std::unique_ptr<TForm> form;
  TfmeCalendarEdit *edit = nullptr;
  TEdit *other = nullptr;
  int changes = 0;
  int otherPresses = 0;
};

}  // namespace

TEST_F(CalendarEdit, TypedDigitsFillTheFocusedPart) {
  struct Case {
    const char *what;
    int part;
    const char *digits;
    bool leave;  // the edit loses the focus afterwards
    TDateTime expected;
    int focusAfter;
  };
  const Case cases[] = {
      {"3, 1 into the day of February: held to its last day", TfmeCalendarEdit::dpDay, "31", false,
       EncodeDate(2023, 2, 28), TfmeCalendarEdit::dpMonth},
      {"two digits of a month move on to the year", TfmeCalendarEdit::dpMonth, "07", false,
       EncodeDate(2023, 7, 15), TfmeCalendarEdit::dpYear},
      {"2, 5 and leaving: 2025", TfmeCalendarEdit::dpYear, "25", true, EncodeDate(2025, 2, 15),
       TfmeCalendarEdit::dpYear},
      {"7, 5 and leaving: 1975", TfmeCalendarEdit::dpYear, "75", true, EncodeDate(1975, 2, 15),
       TfmeCalendarEdit::dpYear},
      {"1, 8, 9, 9: held to the first year at once", TfmeCalendarEdit::dpYear, "1899", false,
       EncodeDate(1900, 2, 15), TfmeCalendarEdit::dpDay},
      {"one digit and leaving commits it", TfmeCalendarEdit::dpDay, "4", true, EncodeDate(2023, 2, 4),
       TfmeCalendarEdit::dpDay},
      {"a year past the last is held to it", TfmeCalendarEdit::dpYear, "2345", false, EncodeDate(2100, 2, 15),
       TfmeCalendarEdit::dpDay},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetDate(EncodeDate(2023, 2, 15));
    edit->FocusedPart = c.part;
    changes = 0;
    Type(c.digits);
    if (c.leave) edit->Perform(WM_KILLFOCUS);
    EXPECT_EQ(edit->Date(), c.expected);
    EXPECT_EQ(edit->FocusedPart, c.focusAfter);
    EXPECT_EQ(edit->TypingPart, TfmeCalendarEdit::dpNone);
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(CalendarEdit, ArrowKeysMoveTheFocusAndStepWithWrapArounds) {
  struct Case {
    TDateTime start;
    int part;
    WORD key;
    TDateTime expected;
  };
  const Case cases[] = {
      {EncodeDate(2024, 1, 31), TfmeCalendarEdit::dpDay, VK_UP, EncodeDate(2024, 1, 1)},
      {EncodeDate(2024, 1, 1), TfmeCalendarEdit::dpDay, VK_DOWN, EncodeDate(2024, 1, 31)},
      {EncodeDate(2024, 1, 10), TfmeCalendarEdit::dpMonth, VK_DOWN, EncodeDate(2024, 12, 10)},
      {EncodeDate(2024, 12, 10), TfmeCalendarEdit::dpMonth, VK_UP, EncodeDate(2024, 1, 10)},
      {EncodeDate(2024, 1, 31), TfmeCalendarEdit::dpMonth, VK_UP, EncodeDate(2024, 2, 29)},
      {EncodeDate(1900, 5, 5), TfmeCalendarEdit::dpYear, VK_DOWN, EncodeDate(2100, 5, 5)},
      {EncodeDate(2100, 5, 5), TfmeCalendarEdit::dpYear, VK_UP, EncodeDate(1900, 5, 5)},
  };
  for (const Case &c : cases) {
    edit->SetDate(c.start);
    edit->FocusedPart = c.part;
    Key(c.key);
    EXPECT_EQ(edit->Date(), c.expected) << c.part << " key " << c.key;
  }
  edit->FocusedPart = TfmeCalendarEdit::dpYear;
  Key(VK_RIGHT);
  EXPECT_EQ(edit->FocusedPart, TfmeCalendarEdit::dpDay);
  Key(VK_LEFT);
  EXPECT_EQ(edit->FocusedPart, TfmeCalendarEdit::dpYear);
  EXPECT_EQ(edit->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(CalendarEdit, SpinButtonsStepTheirPartAndRepeatWhileHeldOnThem) {
  edit->SetDate(EncodeDate(2024, 3, 31));
  edit->UpdateLayout();
  QCursor::setPos(edit->MonthDownButton->ClientToScreen(TPoint(2, 2)).X,
                  edit->MonthDownButton->ClientToScreen(TPoint(2, 2)).Y);
  if (GetCursorPos() != edit->MonthDownButton->ClientToScreen(TPoint(2, 2)))
    GTEST_SKIP() << "this platform cannot place the pointer";
  edit->MonthDownButton->OnMouseDown(edit->MonthDownButton, mbLeft, ssLeft, 2, 2);
  EXPECT_EQ(edit->Date(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(edit->FocusedPart, TfmeCalendarEdit::dpMonth);
  EXPECT_EQ(edit->RepeatTimer->Interval(), 500);
  edit->RepeatTimer->OnTimer(edit->RepeatTimer);
  EXPECT_EQ(edit->RepeatTimer->Interval(), 50);
  EXPECT_EQ(edit->Date(), EncodeDate(2024, 1, 29));
  edit->MonthDownButton->OnMouseUp(edit->MonthDownButton, mbLeft, 0, 2, 2);
  EXPECT_FALSE(edit->RepeatTimer->Enabled());
  EXPECT_EQ(edit->PressedSpinButton, nullptr);
}

TEST_F(CalendarEdit, TheDropDownSitsBelowTheEditByItsAlignment) {
  edit->UpdateLayout();
  const TPoint origin = edit->ClientToScreen(TPoint(0, 0));
  for (int alignment : {0, 1, 2}) {
    edit->DropDownAlignment = alignment;
    edit->OpenDropDown();
    ASSERT_TRUE(edit->DroppedDown());
    TCalendarEditForm *dropDown = edit->DropDownForm.data();
    const int calendarWidth = edit->Calendar->Width();
    const int expected = alignment == 0   ? origin.X
                         : alignment == 1 ? origin.X + edit->Width() - calendarWidth
                                          : origin.X + (edit->Width() - calendarWidth) / 2;
    EXPECT_EQ(dropDown->Left(), expected) << alignment;
    EXPECT_EQ(dropDown->Top(), origin.Y + edit->Height()) << alignment;
    EXPECT_EQ(dropDown->Width(), calendarWidth);
    EXPECT_TRUE(dropDown->NoActivate());
    // A window of the edit's form: a modal form's modality does not keep the mouse from it.
    ASSERT_NE(dropDown->Handle()->windowHandle(), nullptr);
    EXPECT_EQ(dropDown->Handle()->windowHandle()->transientParent(), form->Handle()->windowHandle());
    edit->CloseDropDown();
    EXPECT_FALSE(edit->DroppedDown());
  }
}

TEST_F(CalendarEdit, MonthsKeepTheDropDownOpenADayClosesIt) {
  edit->SetDate(EncodeDate(2024, 1, 31));
  edit->OpenDropDown();
  ASSERT_TRUE(edit->Calendar);
  TfmeCalendar *calendar = edit->Calendar.data();
  calendar->PaintToImage();
  changes = 0;
  const auto click = [&](const THotSpot &spot) {
    Press(calendar->Handle(),
          QPoint((spot.Rect.Left + spot.Rect.Right) / 2, (spot.Rect.Top + spot.Rect.Bottom) / 2));
  };
  click(calendar->MonthSpots[1]);
  EXPECT_EQ(edit->Date(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(edit->DroppedDown());
  calendar->PaintToImage();
  const THotSpot *tenth = nullptr;
  for (const auto &column : calendar->DaySpots)
    for (const THotSpot &spot : column)
      if (spot.Kind == THotSpot::hsDay && spot.Value == 10) tenth = &spot;
  ASSERT_NE(tenth, nullptr);
  click(*tenth);
  EXPECT_EQ(edit->Date(), EncodeDate(2024, 2, 10));
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(changes, 2);
  Application->ProcessMessages();  // the closed pop-up frees itself
}

TEST_F(CalendarEdit, WhileOpenClicksElsewhereCloseItAndKeysGoToTheCalendar) {
  edit->SetDate(EncodeDate(2024, 5, 10));
  edit->OpenDropDown();
  ASSERT_TRUE(edit->DroppedDown());
  // A key of the application reaches the calendar, not its own target.
  other->Perform(WM_KEYDOWN, VK_RIGHT);
  ASSERT_TRUE(edit->Calendar);
  EXPECT_EQ(edit->Calendar->Date(), EncodeDate(2024, 5, 11));
  EXPECT_TRUE(edit->DroppedDown());
  // Escape closes it.
  other->Perform(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_FALSE(edit->DroppedDown());

  // A press on another control closes it and is swallowed.
  edit->OpenDropDown();
  ASSERT_TRUE(edit->DroppedDown());
  Press(other->Handle(), QPoint(5, 5));
  EXPECT_FALSE(edit->DroppedDown());
  EXPECT_EQ(otherPresses, 0);
  // Closed, the same press reaches its target.
  Press(other->Handle(), QPoint(5, 5));
  EXPECT_EQ(otherPresses, 1);

  // Ctrl+Down on the edit opens it, Ctrl+Up closes it; the application's deactivation closes it too.
  edit->Perform(WM_KEYDOWN, VK_DOWN, LPARAM(ssCtrl));
  EXPECT_TRUE(edit->DroppedDown());
  other->Perform(WM_KEYDOWN, VK_UP, LPARAM(ssCtrl));
  EXPECT_FALSE(edit->DroppedDown());
  edit->OpenDropDown();
  ASSERT_TRUE(edit->AppEvents->OnDeactivate);
  edit->AppEvents->OnDeactivate(Application);
  EXPECT_FALSE(edit->DroppedDown());
  Application->ProcessMessages();
}

TEST_F(CalendarEdit, DisablingTheEditDisablesItsButtons) {
  edit->SetEnabled(false);
  for (TSpeedButton *button :
       {edit->DayUpButton, edit->YearDownButton, edit->TodayButton, edit->DropDownButton})
    EXPECT_FALSE(button->Enabled());
  EXPECT_FALSE(edit->PaintBox->Enabled());
  edit->SetEnabled(true);
  EXPECT_TRUE(edit->DropDownButton->Enabled());
}
