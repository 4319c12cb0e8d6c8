// The slider edit and its skinned form: rounding and range, refused values, the typed-character filter, the
// keys, the step buttons and their auto-repeat, the popup (opened by the slider button, dragged, ended by
// release, Escape or deactivation, the pointer left where it is), the change notification, and the skinned
// field's geometry and sizes.
#include <QCursor>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ButtonFrameTestSupport.h"
#include "InputSupport.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"
#include "frames/QVSliderEditFrame.h"
#include "vcl/StdCtrls.h"

namespace {

class SliderEditTest : public FormFrameTest {
 protected:
  void SetUp() override {
    FormFrameTest::SetUp();
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 120, 100, 22);
    Slider = new TfmeQVSliderEdit(Form.get());
    Slider->SetParent(Form.get());
    Slider->SetBounds(10, 20, 160, 30);
    Slider->OnChange = [this](TObject *sender) {
      if (sender == Slider) ++Changes;
    };
    // Read as a form is: the frames hook their form when loaded.
    Form->BeginLoading();
    Form->EndLoading();
    Form->Show();
    QApplication::processEvents();
  }
  TPoint Centre(const TCustomSliderEditButton *button) const {
    const TRect r = button->Bounds.GetRect();
    return TPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  QWidget *InnerWindow() { return Slider->InnerEdit()->Handle(); }
  TEdit *Other = nullptr;
  TfmeQVSliderEdit *Slider = nullptr;
  int Changes = 0;
};

TEST_F(SliderEditTest, PositionsAreClampedAndRoundedHalfToEvenAtTheDigits) {
  struct Case {
    int digits;
    float set;
    float position;
    const char *text;
  };
  const Case cases[] = {
      {0, 2.4f, 2.0f, "2"},       {0, 2.5f, 2.0f, "2"},
      {0, 3.5f, 4.0f, "4"},       {0, -3.0f, 0.0f, "0"},
      {0, 250.0f, 100.0f, "100"}, {2, 1.125f, 1.12f, "1.12"},
      {2, 7.0f, 7.0f, "7.00"},    {9, 1.234567f, 1.23457f, "1.23457"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.digits) + " " + std::to_string(c.set));
    Slider->SetPosition(50);
    Slider->SetDigits(c.digits);
    Slider->SetPosition(c.set);
    EXPECT_FLOAT_EQ(Slider->Position(), c.position);
    EXPECT_EQ(Slider->GetText(),
              QString::fromLatin1(c.text).replace(QLatin1Char('.'), SliderDecimalSeparator()));
  }
  EXPECT_EQ(Slider->Digits(), 5);
  // The same value again changes nothing and raises nothing.
  Slider->SetDigits(0);
  Slider->SetPosition(2.4f);
  const int before = Changes;
  Slider->SetPosition(2.4f);
  EXPECT_EQ(Changes, before);
}

TEST_F(SliderEditTest, TheRangeKeepsItsOrderAndRefusesWhatIsNoFiniteNumber) {
  Slider->SetRange(10, 0, 5);
  EXPECT_FLOAT_EQ(Slider->Min(), 0);
  EXPECT_FLOAT_EQ(Slider->Max(), 10);
  EXPECT_FLOAT_EQ(Slider->Position(), 5);
  Slider->SetMin(20);  // above Max: limited to Max, and the position follows
  EXPECT_FLOAT_EQ(Slider->Min(), 10);
  EXPECT_FLOAT_EQ(Slider->Position(), 10);
  Slider->SetMax(-5);  // below Min: limited to Min
  EXPECT_FLOAT_EQ(Slider->Max(), 10);
  Slider->SetRange(0, 100, 30);

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    Slider->SetMin(bad);
    Slider->SetMax(bad);
    Slider->SetPosition(bad);
    Slider->SetRange(bad, 50, 10);
    Slider->SetRange(0, bad, 10);
    Slider->SetRange(0, 50, bad);
    EXPECT_FLOAT_EQ(Slider->Min(), 0);
    EXPECT_FLOAT_EQ(Slider->Max(), 100);
    EXPECT_FLOAT_EQ(Slider->Position(), 30);
    Slider->SetStep(bad);
    EXPECT_FLOAT_EQ(Slider->Step(), 0);
    Slider->SetStep(2);
  }
  Slider->SetStep(-1);
  EXPECT_FLOAT_EQ(Slider->Step(), 0);
}

TEST_F(SliderEditTest, TypedTextIsFilteredToANumberAndTakenOverOnEnter) {
  const QString sep = SliderDecimalSeparator();
  Slider->SetDigits(2);
  Focus(Slider);
  struct Case {
    const char *name;
    QString typed;
    QString shown;
  };
  const Case cases[] = {
      {"letters, comma and full stop", QStringLiteral("1a2,5.3"),
       QStringLiteral("12") + sep + QStringLiteral("53")},
      {"a later minus", QStringLiteral("4-2"), QStringLiteral("42")},
      {"a leading minus", QStringLiteral("-7"), QStringLiteral("-7")},
      {"blanks", QStringLiteral(" 8 "), QStringLiteral("8")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Slider->SelectAll();
    for (const QChar ch : c.typed) {
      // Typed as keys: the key filter lets the number characters through...
      PressKey(InnerWindow(), 0, QString(ch));
    }
    // ...and the change filter cleans what arrives otherwise (a paste, for one).
    Slider->InnerEdit()->SetText(c.typed);
    EXPECT_EQ(Slider->InnerEdit()->Text(), c.shown);
  }
  // 12.125 lies exactly half way: it goes to the even neighbour.
  Slider->InnerEdit()->SetText(QStringLiteral("12") + sep + QStringLiteral("125"));
  PressKey(InnerWindow(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_FLOAT_EQ(Slider->Position(), 12.12f);
  EXPECT_EQ(Slider->GetText(), QStringLiteral("12") + sep + QStringLiteral("12"));
}

TEST_F(SliderEditTest, KeysStepTheValueAndEscapeThrowsTheTypedTextAway) {
  Slider->SetPosition(10);
  Focus(Slider);
  Changes = 0;
  PressKey(InnerWindow(), Qt::Key_Up);
  EXPECT_FLOAT_EQ(Slider->Position(), 11);
  PressKey(InnerWindow(), Qt::Key_Down);
  PressKey(InnerWindow(), Qt::Key_Down);
  EXPECT_FLOAT_EQ(Slider->Position(), 9);
  EXPECT_EQ(Changes, 3);

  Slider->InnerEdit()->SetText(QStringLiteral("55"));
  PressKey(InnerWindow(), Qt::Key_Escape, QStringLiteral("\x1b"));
  EXPECT_EQ(Slider->GetText(), QStringLiteral("9"));
  EXPECT_EQ(Slider->GetSelLength(), 1);
  EXPECT_FLOAT_EQ(Slider->Position(), 9);
  // Leaving the field takes the typed text over.
  Slider->InnerEdit()->SetText(QStringLiteral("42"));
  Focus(Other);
  EXPECT_FLOAT_EQ(Slider->Position(), 42);
}

TEST_F(SliderEditTest, HoldingAStepButtonRepeatsAfterTheDelayAndStopsAtTheEnd) {
  Slider->SetRange(0, 5, 2);
  TCustomSliderEditButton *up = Slider->UpButton();
  TTimer *timer = Slider->RepeatTimer();
  SendMouseAt(Slider, QEvent::MouseMove, Centre(up));
  SendMouseAt(Slider, QEvent::MouseButtonPress, Centre(up), Qt::LeftButton);
  EXPECT_FLOAT_EQ(Slider->Position(), 3);  // one step at once
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 300);
  timer->OnTimer(timer);
  EXPECT_EQ(timer->Interval(), 30);
  EXPECT_FLOAT_EQ(Slider->Position(), 4);
  // Off the button the repeat pauses; back on it, it goes on.
  SendMouseAt(Slider, QEvent::MouseMove, TPoint(2, 2), Qt::LeftButton);
  timer->OnTimer(timer);
  EXPECT_FLOAT_EQ(Slider->Position(), 4);
  SendMouseAt(Slider, QEvent::MouseMove, Centre(up), Qt::LeftButton);
  timer->OnTimer(timer);
  EXPECT_FLOAT_EQ(Slider->Position(), 5);
  EXPECT_FALSE(timer->Enabled());  // at Max
  SendMouseAt(Slider, QEvent::MouseButtonRelease, Centre(up));
  EXPECT_EQ(Slider->PressedButton(), nullptr);

  // A repeat interval of 0 turns the repeat off.
  Slider->SetRepeatInterval(0);
  SendMouseAt(Slider, QEvent::MouseMove, Centre(Slider->DownButton()));
  SendMouseAt(Slider, QEvent::MouseButtonPress, Centre(Slider->DownButton()), Qt::LeftButton);
  EXPECT_FLOAT_EQ(Slider->Position(), 4);
  EXPECT_FALSE(timer->Enabled());
  SendMouseAt(Slider, QEvent::MouseButtonRelease, Centre(Slider->DownButton()));
}

TEST_F(SliderEditTest, WithoutImmediateTheChangeComesAtTheEndOfAGesture) {
  Slider->SetImmediate(false);
  Focus(Slider);
  Changes = 0;
  SendKeyEvent(InnerWindow(), QEvent::KeyPress, Qt::Key_Up);
  EXPECT_FLOAT_EQ(Slider->Position(), 1);
  EXPECT_EQ(Changes, 0);
  SendKeyEvent(InnerWindow(), QEvent::KeyRelease, Qt::Key_Up);
  EXPECT_EQ(Changes, 1);
  // A Max below the position changes the value and tells so.
  Slider->SetMax(0);
  EXPECT_FLOAT_EQ(Slider->Position(), 0);
  EXPECT_EQ(Changes, 2);
}

TEST_F(SliderEditTest, ThePopupDragsFromWhereThePointerIsAndEndsOnReleaseEscapeOrDeactivation) {
  Slider->SetRange(0, 100, 50);
  TCustomSliderEditButton *sliderButton = Slider->SliderButton();
  const TPoint press = Centre(sliderButton);
  struct Case {
    const char *name;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"release", [&] { SendMouseAt(Slider, QEvent::MouseButtonRelease, press); }},
      {"Escape in the field", [&] { PressKey(InnerWindow(), Qt::Key_Escape, QStringLiteral("\x1b")); }},
      {"deactivation", [&] { Form->SendMessage(WM_ACTIVATE, 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Focus(Slider);
    Slider->SetPosition(50);
    int before = 0, after = 0;
    Slider->OnBeforeCloseUp = [&](TObject *) { ++before; };
    Slider->OnAfterCloseUp = [&](TObject *) { ++after; };
    SendMouseAt(Slider, QEvent::MouseMove, press);
    const QPoint pointer = QCursor::pos();
    SendMouseAt(Slider, QEvent::MouseButtonPress, press, Qt::LeftButton);
    ASSERT_TRUE(Slider->IsPopupVisible());
    EXPECT_EQ(QCursor::pos(), pointer);  // the pointer stays where it is
    EXPECT_TRUE(sliderButton->IsDown());
    // The popup stands under the field's workspace, 21 pixels high.
    EXPECT_EQ(Slider->Popup()->Height(), 21);
    EXPECT_EQ(Slider->PopupBounds().Top, Slider->ClientToScreen(TPoint(0, Slider->Height())).Y - 1);
    // Dragging right by a quarter of the track moves the value by a quarter of the range.
    const TRect track = Slider->SliderRect();
    const int quarter = track.Width() / 4;
    const TPoint start = Slider->Popup()->ScreenToClient(TPoint::FromQt(pointer));
    SendMouse(Slider->Popup()->Handle(), QEvent::MouseMove, QPoint(start.X + quarter, start.Y),
              Qt::LeftButton);
    EXPECT_NEAR(Slider->Position(), 75, 2);
    c.end();
    EXPECT_FALSE(Slider->IsPopupVisible());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    Slider->OnBeforeCloseUp = nullptr;
    Slider->OnAfterCloseUp = nullptr;
    QApplication::processEvents();
    SendMouseAt(Slider, QEvent::MouseButtonRelease, press);
  }
}

TEST_F(SliderEditTest, ThePopupsTrackMapsItsEndsToMinAndMax) {
  Slider->SetRange(-10, 10, 0);
  Slider->SetDigits(1);
  SendMouseAt(Slider, QEvent::MouseMove, Centre(Slider->SliderButton()));
  SendMouseAt(Slider, QEvent::MouseButtonPress, Centre(Slider->SliderButton()), Qt::LeftButton);
  ASSERT_TRUE(Slider->IsPopupVisible());
  const TRect track = Slider->SliderRect();
  EXPECT_FLOAT_EQ(Slider->PositionFromX(track.Left - 5), -10);
  EXPECT_FLOAT_EQ(Slider->PositionFromX(track.Right + 5), 10);
  EXPECT_FLOAT_EQ(Slider->PositionFromX(track.Right - 1), 10);
  TPoint thumb;
  Slider->ThumbPoint(thumb);
  EXPECT_EQ(thumb.X, Slider->PopupBounds().Left + track.Left +
                         GenericTools::RoundFloat(static_cast<float>(track.Width()) / 2.0f));
  Slider->CloseUp();
  SendMouseAt(Slider, QEvent::MouseButtonRelease, Centre(Slider->SliderButton()));
}

TEST_F(SliderEditTest, TheSkinnedFieldPacksItsButtonsFromTheRightAndKeepsItsHeight) {
  const int s = 17;
  TRect w = Slider->GetWorkspace();
  const int h = w.Height();
  EXPECT_EQ(Slider->SliderButton()->Bounds.GetRect(), Bounds(w.Right - s, w.Top, s, h));
  EXPECT_EQ(Slider->UpButton()->Bounds.GetRect(), Bounds(w.Right - 2 * s - 1, w.Top, s, h / 2));
  EXPECT_EQ(Slider->DownButton()->Bounds.GetRect(), Bounds(w.Right - 2 * s - 1, w.Bottom - h / 2, s, h / 2));
  EXPECT_EQ(Slider->GetEditRect().Right, w.Right - 2 * s - 1 - ScaleValue(2));

  // Without buttons and borders the text takes the whole workspace.
  Slider->SetShowUpDown(false);
  Slider->SetShowSlider(false);
  Slider->SetShowBorders(false);
  w = Slider->GetWorkspace();
  EXPECT_EQ(Slider->GetEditRect(), w);
  EXPECT_TRUE(Slider->UpButton()->Bounds.GetRect().IsEmpty());
  EXPECT_EQ(Slider->ButtonAt(w.Right - 1, w.Top), nullptr);

  const int required = Slider->GetRequiredHeight();
  Slider->SetHeight(required + 30);
  EXPECT_EQ(Slider->Height(), required);
}

TEST_F(SliderEditTest, AutoWidthFollowsTheLongestValueAndDigitsKeepTheCaret) {
  Slider->SetMax(100);
  Slider->SetDigits(2);
  EXPECT_EQ(Slider->WidthSample(), QStringLiteral("000") + SliderDecimalSeparator() + QStringLiteral("00"));
  Slider->SetMin(-1000);
  EXPECT_EQ(Slider->WidthSample(), QStringLiteral("-0000") + SliderDecimalSeparator() + QStringLiteral("00"));
  Slider->SetMin(0);
  Slider->SetAutoWidth(true);
  const int narrow = Slider->Width();
  EXPECT_EQ(narrow, Slider->GetMinimumWidth());
  Slider->SetMax(100000);
  EXPECT_GT(Slider->Width(), narrow);
  Slider->SetWidth(500);
  EXPECT_EQ(Slider->Width(), Slider->GetMinimumWidth());

  Slider->SetPosition(12.5f);
  Slider->SetSelStart(2);
  Slider->SetDigits(3);
  EXPECT_EQ(Slider->GetText(), QStringLiteral("12") + SliderDecimalSeparator() + QStringLiteral("500"));
  EXPECT_EQ(Slider->GetSelStart(), 2);
}

TEST_F(SliderEditTest, InvertedTextTakesWhiteOnDarkAndBlackOnLight) {
  Slider->SetColor(0x202020);
  Slider->SetInvertText(true);
  EXPECT_EQ(Slider->Font()->Color(), TColor{0xDFDFDF});
  Slider->SetColor(0x101010);
  EXPECT_EQ(Slider->Font()->Color(), clQVHighlightText);
  Slider->SetColor(0xF0F0F0);
  EXPECT_EQ(Slider->Font()->Color(), clQVWindowText);
}

}  // namespace
