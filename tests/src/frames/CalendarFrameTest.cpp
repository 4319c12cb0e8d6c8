// The month calendar: its areas and size, clicks and drags on months, days, Today and the year buttons
// (with their repeat), the year menu's range, the arrow keys and the year range setters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "VclTestStartup.h"
#include "frames/CalendarFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

class Calendar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form = std::make_unique<TForm>(nullptr);
    form->AfterConstruction();
    form->SetBounds(0, 0, 400, 400);
    calendar = new TfmeCalendar(form.get());
    calendar->SetParent(form.get());
    calendar->OnChange = [this](TObject *, int32_t kind) { changes.push_back(kind); };
    form->Show();
  }

  // Sets the date, lays the calendar out and paints it once, which places every area.
  void ShowDate(int year, int month, int day) {
    calendar->SetDate(EncodeDate(year, month, day));
    calendar->MeasureLayout();
    calendar->PaintToImage();
  }

  void Mouse(QEvent::Type type, const TPoint &p, Qt::MouseButtons held) {
    QWidget *w = calendar->Handle();
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p.X, p.Y), QPointF(w->mapToGlobal(QPoint(p.X, p.Y))), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  static TPoint Centre(const THotSpot &spot) {
    return TPoint((spot.Rect.Left + spot.Rect.Right) / 2, (spot.Rect.Top + spot.Rect.Bottom) / 2);
  }
  void Press(const TPoint &p) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton); }
  void MoveHeld(const TPoint &p) { Mouse(QEvent::MouseMove, p, Qt::LeftButton); }
  void Release(const TPoint &p) { Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton); }
  void Click(const THotSpot &spot) {
    Press(Centre(spot));
    Release(Centre(spot));
  }
  const THotSpot &Day(int day) const {
    for (const auto &column : calendar->DaySpots)
      for (const THotSpot &spot : column)
        if (spot.Kind == THotSpot::hsDay && spot.Value == day) return spot;
    static const THotSpot none;
    ADD_FAILURE() << "no cell for day " << day;
    return none;
  }
  const THotSpot *EmptyDayCell() const {
    for (const auto &column : calendar->DaySpots)
      for (const THotSpot &spot : column)
        if (spot.Kind == THotSpot::hsEmpty) return &spot;
    return nullptr;
  }
  TDateTime Shown() const { return calendar->Date(); }

  std::unique_ptr<TForm> form;
  TfmeCalendar *calendar = nullptr;
  std::vector<int32_t> changes;
};

}  // namespace

TEST_F(Calendar, TheGridStartsOnMondayAndTheFrameFitsItsAreas) {
  ShowDate(2026, 12, 14);  // 1 December 2026 is a Tuesday
  EXPECT_EQ(calendar->DaySpots[0][0].Kind, THotSpot::hsEmpty);
  EXPECT_EQ(calendar->DaySpots[1][0].Value, 1);
  EXPECT_EQ(calendar->DaySpots[0][1].Value, 7);  // the next Monday opens the second row
  EXPECT_EQ(calendar->DaySpots[3][4].Value, 31);
  EXPECT_EQ(calendar->YearSpot.Value, 2026);
  EXPECT_EQ(calendar->MonthSpots[11].Value, 12);
  EXPECT_EQ(calendar->GridWidth, 6 * calendar->CellWidth - 5);
  EXPECT_EQ(calendar->Width(), 2 * ScaleValue(8) + calendar->GridWidth);
  // Every area lies inside the frame, the rows below one another.
  const TRect client(0, 0, calendar->Width(), calendar->Height());
  std::vector<const THotSpot *> spots = {&calendar->YearSpot, &calendar->PrevYearSpot,
                                         &calendar->NextYearSpot, &calendar->TodaySpot};
  for (const THotSpot &s : calendar->MonthSpots) spots.push_back(&s);
  for (const auto &column : calendar->DaySpots)
    for (const THotSpot &s : column) spots.push_back(&s);
  for (const THotSpot *s : spots) {
    EXPECT_GE(s->Rect.Left, 0) << s->Kind << " " << s->Value;
    EXPECT_GE(s->Rect.Top, 0) << s->Kind << " " << s->Value;
    EXPECT_LE(s->Rect.Right, client.Right) << s->Kind << " " << s->Value;
    EXPECT_LE(s->Rect.Bottom, client.Bottom) << s->Kind << " " << s->Value;
  }
  EXPECT_EQ(calendar->MonthSpots[6].Rect.Top, calendar->MonthSpots[0].Rect.Bottom - 1) << "shared line";
  EXPECT_GT(calendar->TodaySpot.Rect.Top, calendar->DaySpots[0][5].Rect.Bottom);
}

TEST_F(Calendar, TodayIsInParenthesesOnlyInTheCurrentMonth) {
  int year = 0, month = 0, day = 0;
  DecodeDate(::Date(), year, month, day);
  ShowDate(year, month, 1);
  EXPECT_EQ(Day(day).Text, QStringLiteral("(%1)").arg(day));
  ShowDate(year - 1, month, 1);
  EXPECT_EQ(Day(day).Text, QString::number(day));
  EXPECT_TRUE(calendar->TodaySpot.Text.startsWith(QStringLiteral(" Today: ")));
}

TEST_F(Calendar, ClicksOnMonthsDaysAndTodayChangeTheDate) {
  struct Case {
    const char *what;
    int kind;
    int value;  // the month or day clicked
    TDateTime expected;
  };
  const Case cases[] = {
      {"31 January, then February: the day is held to the month", THotSpot::hsMonth, 2,
       EncodeDate(2024, 2, 29)},
      {"a month of 31 days keeps the day", THotSpot::hsMonth, 3, EncodeDate(2024, 3, 31)},
      {"a day", THotSpot::hsDay, 17, EncodeDate(2024, 1, 17)},
      {"Today", THotSpot::hsToday, 0, ::Date()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ShowDate(2024, 1, 31);
    changes.clear();
    const THotSpot &spot = c.kind == THotSpot::hsMonth ? calendar->MonthSpots[size_t(c.value - 1)]
                           : c.kind == THotSpot::hsDay ? Day(c.value)
                                                       : calendar->TodaySpot;
    Click(spot);
    EXPECT_EQ(Shown(), c.expected);
    EXPECT_EQ(changes, std::vector<int32_t>{c.kind});
    EXPECT_EQ(calendar->PressedSpot, nullptr);
    EXPECT_EQ(calendar->HotSpot, nullptr);
  }
}

TEST_F(Calendar, DraggingMovesTheTargetAndOnlyLikeAreasCount) {
  ShowDate(2024, 5, 10);
  // From one day onto another: the second is chosen.
  Press(Centre(Day(3)));
  MoveHeld(Centre(Day(20)));
  EXPECT_EQ(calendar->HotSpot, &Day(20));
  Release(Centre(Day(20)));
  EXPECT_EQ(Shown(), EncodeDate(2024, 5, 20));
  // From a day onto a month, or off every area: nothing is chosen.
  for (const TPoint &end : {Centre(calendar->MonthSpots[0]), TPoint(1, 1)}) {
    changes.clear();
    Press(Centre(Day(3)));
    MoveHeld(end);
    EXPECT_EQ(calendar->HotSpot, nullptr);
    Release(end);
    EXPECT_EQ(Shown(), EncodeDate(2024, 5, 20));
    EXPECT_TRUE(changes.empty());
  }
  // A weekday name and an empty cell do not react at all.
  const THotSpot *empty = EmptyDayCell();
  ASSERT_NE(empty, nullptr);
  for (const THotSpot *spot : {static_cast<const THotSpot *>(&calendar->WeekDaySpots[2]), empty}) {
    Press(Centre(*spot));
    EXPECT_EQ(calendar->PressedSpot, nullptr);
    Release(Centre(*spot));
  }
  EXPECT_EQ(Shown(), EncodeDate(2024, 5, 20));
}

TEST_F(Calendar, HeldYearButtonsStepAtOnceThenRepeatWithinTheRange) {
  ShowDate(1901, 3, 15);
  Press(Centre(calendar->PrevYearSpot));
  EXPECT_EQ(Shown(), EncodeDate(1900, 3, 15)) << "the first step comes with the press";
  EXPECT_TRUE(calendar->RepeatTimer->Enabled());
  EXPECT_EQ(calendar->RepeatTimer->Interval(), 500);
  calendar->RepeatTimer->OnTimer(calendar->RepeatTimer);
  EXPECT_EQ(calendar->RepeatTimer->Interval(), 50);
  EXPECT_EQ(Shown(), EncodeDate(1900, 3, 15)) << "never below the first year";
  // Moved off the button, the repeat does nothing.
  MoveHeld(TPoint(1, 1));
  Release(TPoint(1, 1));
  EXPECT_FALSE(calendar->RepeatTimer->Enabled());
  EXPECT_EQ(changes, std::vector<int32_t>{THotSpot::hsPrevYear});

  // 29 February one year on is 28 February.
  ShowDate(2024, 2, 29);
  Press(Centre(calendar->NextYearSpot));
  Release(Centre(calendar->NextYearSpot));
  EXPECT_EQ(Shown(), EncodeDate(2025, 2, 28));
}

TEST_F(Calendar, TheYearMenuOffersFiftyYearsWithinTheRange) {
  struct Case {
    int year, minYear, maxYear;
    int first, last;
  };
  const Case cases[] = {
      {2026, 1900, 2100, 2000, 2049},
      {2095, 1900, 2100, 2051, 2100},  // the last year of the range is offered
      {1905, 1900, 2100, 1900, 1949},
      {2010, 2000, 2030, 2000, 2030},  // a range shorter than fifty years
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.year);
    calendar->SetMinYear(1);
    calendar->SetMaxYear(9999);
    calendar->SetMinYear(c.minYear);
    calendar->SetMaxYear(c.maxYear);
    calendar->SetDate(EncodeDate(c.year, 6, 1));
    calendar->YearMenu->OnPopup(calendar->YearMenu);
    TMenuItem *items = calendar->YearMenu->Items();
    ASSERT_EQ(items->Count(), c.last - c.first + 1);
    EXPECT_EQ(items->Items(0)->Tag(), c.first);
    EXPECT_EQ(items->Items(items->Count() - 1)->Tag(), c.last);
    for (int i = 0; i < items->Count(); ++i) {
      EXPECT_EQ(items->Items(i)->Checked(), items->Items(i)->Tag() == c.year);
      EXPECT_EQ(items->Items(i)->Break() == mbBarBreak, i > 0 && i % 10 == 0) << i;
    }
  }
  // Choosing a year keeps month and day where they exist.
  calendar->SetDate(EncodeDate(2024, 2, 29));
  calendar->YearMenu->OnPopup(calendar->YearMenu);
  changes.clear();
  calendar->YearMenu->Items()->Items(3)->Click();
  EXPECT_EQ(Shown(), EncodeDate(int(calendar->YearMenu->Items()->Items(3)->Tag()), 2, 28));
  EXPECT_EQ(changes, std::vector<int32_t>{THotSpot::hsYear});
}

TEST_F(Calendar, ArrowKeysStayInTheMonth) {
  struct Case {
    int day;
    WORD key;
    int expected;
  };
  const Case cases[] = {{5, VK_UP, 5},   {8, VK_UP, 1},   {25, VK_DOWN, 25},  {24, VK_DOWN, 31},
                        {1, VK_LEFT, 1}, {2, VK_LEFT, 1}, {31, VK_RIGHT, 31}, {30, VK_RIGHT, 31}};
  for (const Case &c : cases) {
    ShowDate(2024, 1, c.day);
    changes.clear();
    calendar->Perform(WM_KEYDOWN, c.key);
    EXPECT_EQ(Shown(), EncodeDate(2024, 1, c.expected)) << c.day << " key " << c.key;
    EXPECT_TRUE(changes.empty());
  }
  calendar->Perform(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(changes, std::vector<int32_t>{THotSpot::hsDay});
  int closes = 0;
  calendar->OnClose = [&](TObject *) { ++closes; };
  calendar->Perform(WM_KILLFOCUS);
  EXPECT_EQ(closes, 1);
}

TEST_F(Calendar, YearRangeSetters) {
  struct Case {
    int minYear, maxYear;  // set in this order, from 1900..2100
    int storedMin, storedMax;
  };
  const Case cases[] = {
      {1950, 2050, 1950, 2050}, {2200, 2300, 2099, 2300},  {0, 2100, 1, 2100},
      {1900, 1800, 1900, 1901}, {1900, 10000, 1900, 9999}, {-5, 0, 1, 2},
  };
  for (const Case &c : cases) {
    TfmeCalendar fresh(nullptr);
    fresh.SetMinYear(c.minYear);
    fresh.SetMaxYear(c.maxYear);
    EXPECT_EQ(fresh.MinYear(), c.storedMin) << c.minYear << ".." << c.maxYear;
    EXPECT_EQ(fresh.MaxYear(), c.storedMax) << c.minYear << ".." << c.maxYear;
  }
  EXPECT_EQ(TfmeCalendar::SafeEncodeDate(0, 13, 40), EncodeDate(1, 12, 31));
  EXPECT_EQ(TfmeCalendar::SafeEncodeDate(10000, 0, 0), EncodeDate(9999, 1, 1));
}
