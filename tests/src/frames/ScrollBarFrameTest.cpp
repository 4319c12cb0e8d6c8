// The scroll bar: the layout of its parts, the range rules of its properties, presses with their repeat,
// dragging the thumb, and the skinned bar's size and look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>

#include "VclTestStartup.h"
#include "frames/QVScrollBarFrame.h"
#include "frames/QVSkinHandler.h"

namespace {

class ScrollBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 300);
    Bar = new TfmeCustomScrollBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetBounds(10, 10, 200, 16);
    Bar->OnChange = [this](TObject *) { ++Changes; };
  }
  void TearDown() override { Form.reset(); }

  // Presses the left button over a client point and keeps it held.
  void Press(int x, int y) { Bar->MouseDown(mbLeft, ssLeft, x, y); }
  void Release(int x, int y) { Bar->MouseUp(mbLeft, 0, x, y); }
  void Tick() {
    TMessage m{WM_TIMER, WPARAM(TfmeCustomScrollBar::kRepeatTimerId), 0, 0};
    Bar->WndProc(m);
  }
  // Puts the mouse cursor over a client point of the bar.
  void PointAt(int x, int y) {
    const TPoint p = Bar->ClientToScreen(TPoint(x, y));
    QCursor::setPos(p.X, p.Y);
  }
  static std::vector<int> Along(const TScrollBarButton *part, bool horizontal) {
    return horizontal ? std::vector<int>{part->Left, part->Width} : std::vector<int>{part->Top, part->Height};
  }

  std::unique_ptr<TForm> Form;
  TfmeCustomScrollBar *Bar = nullptr;
  int Changes = 0;
};

}  // namespace

TEST_F(ScrollBar, Layout) {
  struct Case {
    const char *what;
    TScrollBarKind kind;
    int width, height, buttonSize, pageSize, position;
    int button;  // length of each button along the bar
    int trackStart, trackLength;
    int thumbStart, thumbLength;
    bool thumbVisible;
  } cases[] = {
      {"whole page: the thumb fills the track", sbHorizontal, 200, 16, 16, 100, 50, 16, 16, 168, 16, 168,
       true},
      {"a quarter page in the middle", sbHorizontal, 200, 16, 16, 25, 50, 16, 16, 168, 16 + 63, 42, true},
      {"at the end", sbHorizontal, 200, 16, 16, 25, 100, 16, 16, 168, 16 + 126, 42, true},
      {"vertical", sbVertical, 16, 120, 20, 50, 100, 20, 20, 80, 20 + 40, 40, true},
      {"the thumb keeps 8 pixels", sbHorizontal, 200, 16, 16, 1, 0, 16, 16, 168, 16, 8, true},
      {"buttons share a short bar", sbHorizontal, 20, 16, 16, 100, 0, 10, 16, -12, 16, 0, false},
      {"a track below 8 pixels has no thumb", sbHorizontal, 38, 16, 16, 1, 0, 16, 16, 6, 16, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bar->SetKind(c.kind);
    Bar->SetBounds(0, 0, c.width, c.height);
    Bar->SetButtonSize(c.buttonSize);
    Bar->SetPageSize(c.pageSize);
    Bar->SetPosition(c.position);
    Bar->Remeasure();
    const bool horizontal = c.kind == sbHorizontal;
    EXPECT_EQ(Along(Bar->DecreaseButton(), horizontal), (std::vector<int>{0, c.button}));
    EXPECT_EQ(Along(Bar->IncreaseButton(), horizontal),
              (std::vector<int>{(horizontal ? c.width : c.height) - c.button, c.button}));
    EXPECT_EQ(Along(Bar->Track(), horizontal), (std::vector<int>{c.trackStart, c.trackLength}));
    EXPECT_EQ(Along(Bar->Thumb(), horizontal)[1], c.thumbLength);
    if (c.thumbVisible) {
      EXPECT_EQ(Along(Bar->Thumb(), horizontal)[0], c.thumbStart);
    }
    EXPECT_EQ(Bar->Thumb()->Visible, c.thumbVisible);
    // Across the bar every part fills it.
    EXPECT_EQ(horizontal ? Bar->DecreaseButton()->Height : Bar->DecreaseButton()->Width,
              horizontal ? c.height : c.width);
    if (c.thumbVisible) {
      // The page areas fill the gaps between buttons and thumb.
      const auto pageDec = Along(Bar->PageDecrease(), horizontal),
                 pageInc = Along(Bar->PageIncrease(), horizontal);
      EXPECT_EQ(pageDec, (std::vector<int>{c.button, c.thumbStart - c.button}));
      EXPECT_EQ(pageInc[0], c.thumbStart + c.thumbLength);
      EXPECT_EQ(pageInc[0] + pageInc[1], (horizontal ? c.width : c.height) - c.button);
    }
  }
}

TEST_F(ScrollBar, HitTestOrder) {
  Bar->SetPageSize(25);
  Bar->SetPosition(50);
  EXPECT_EQ(Bar->HitTestPart(3, 5), Bar->DecreaseButton());
  EXPECT_EQ(Bar->HitTestPart(198, 5), Bar->IncreaseButton());
  EXPECT_EQ(Bar->HitTestPart(90, 5), Bar->Thumb());  // thumb before the track it lies on
  EXPECT_EQ(Bar->HitTestPart(30, 5), Bar->PageDecrease());
  EXPECT_EQ(Bar->HitTestPart(150, 5), Bar->PageIncrease());
  EXPECT_EQ(Bar->HitTestPart(200, 5), nullptr);
  EXPECT_EQ(Bar->HitTestPart(30, 16), nullptr);
}

TEST_F(ScrollBar, RangeRules) {
  struct Case {
    const char *what;
    std::function<void(TfmeCustomScrollBar &)> change;
    int min, max, position, changes;
  } cases[] = {
      {"Min above Max raises Max, pulls Position silently", [](auto &b) { b.SetMin(150); }, 150, 150, 150, 0},
      {"Max below Min lowers Min", [](auto &b) { b.SetMax(-5); }, -5, -5, -5, 0},
      {"Position below Min stores Min", [](auto &b) { b.SetPosition(-20); }, 0, 100, 0, 1},
      {"Position above Max stores Max", [](auto &b) { b.SetPosition(1000); }, 0, 100, 100, 1},
      {"the same Position changes nothing", [](auto &b) { b.SetPosition(10); }, 0, 100, 10, 0},
      {"Min inside keeps Position", [](auto &b) { b.SetMin(5); }, 5, 100, 10, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bar->SetMin(0);
    Bar->SetMax(100);
    Bar->SetPosition(10);
    Changes = 0;
    c.change(*Bar);
    EXPECT_EQ(Bar->Min(), c.min);
    EXPECT_EQ(Bar->Max(), c.max);
    EXPECT_EQ(Bar->Position(), c.position);
    EXPECT_EQ(Changes, c.changes);
  }
  struct Clamp {
    int given, page, step;
  } clamps[] = {{0, 1, 0}, {-3, 1, 1}, {150, 100, 150}, {42, 42, 42}};
  for (const Clamp &c : clamps) {
    Bar->SetPageSize(c.given);
    Bar->SetSmallChange(c.given);
    Bar->SetLargeChange(c.given);
    EXPECT_EQ(Bar->PageSize(), c.page) << c.given;
    EXPECT_EQ(Bar->SmallChange(), c.step) << c.given;
    EXPECT_EQ(Bar->LargeChange(), c.step) << c.given;
  }
}

TEST_F(ScrollBar, AnEmptyRangeLeavesTheThumbWhereItWas) {
  Bar->SetPageSize(25);
  Bar->SetPosition(50);
  const int left = Bar->Thumb()->Left;
  ASSERT_EQ(left, 79);
  Bar->SetMax(0);
  ASSERT_EQ(Bar->Position(), 0);
  Bar->SetBounds(10, 10, 220, 16);
  EXPECT_EQ(Bar->Thumb()->Left, left);
  EXPECT_EQ(Bar->Thumb()->Width, 47);  // the length follows the new track
  // Dragging changes nothing either.
  Press(left + 2, 5);
  Bar->MouseMove(ssLeft, left + 40, 5);
  EXPECT_EQ(Bar->Position(), 0);
  Release(left + 40, 5);
}

TEST_F(ScrollBar, PressesStepAndPageClicks) {
  Bar->SetPageSize(25);
  Bar->SetPosition(50);
  struct Case {
    int x, position;
  } cases[] = {{3, 49}, {198, 51}, {30, 40}, {150, 60}};
  for (const Case &c : cases) {
    Bar->SetPosition(50);
    Changes = 0;
    Press(c.x, 5);
    EXPECT_EQ(Bar->Position(), c.position) << c.x;
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Bar->Repeating());
    Release(c.x, 5);
    EXPECT_FALSE(Bar->Repeating());
    EXPECT_EQ(Bar->PressedPart(), nullptr);
  }
  // At the end already: no step and no timer.
  Bar->SetPosition(0);
  Press(3, 5);
  EXPECT_EQ(Bar->Position(), 0);
  EXPECT_FALSE(Bar->Repeating());
  Release(3, 5);
  // The right button presses nothing.
  Bar->SetPosition(50);
  Bar->MouseDown(mbRight, 0, 198, 5);
  EXPECT_EQ(Bar->Position(), 50);
  EXPECT_EQ(Bar->PressedPart(), nullptr);
}

TEST_F(ScrollBar, AutoRepeat) {
  Form->Show();
  Bar->SetPageSize(25);
  Bar->SetPosition(50);
  PointAt(198, 5);
  Press(198, 5);
  ASSERT_EQ(Bar->Position(), 51);
  // Ten ticks wait out the 300 ms, then every tick steps.
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Bar->Position(), 51);
  Tick();
  EXPECT_EQ(Bar->Position(), 52);
  Tick();
  EXPECT_EQ(Bar->Position(), 53);
  // Off the pressed part the repeat holds but keeps its timer.
  PointAt(30, 5);
  Tick();
  EXPECT_EQ(Bar->Position(), 53);
  EXPECT_TRUE(Bar->Repeating());
  PointAt(198, 5);
  Tick();
  EXPECT_EQ(Bar->Position(), 54);
  Release(198, 5);

  // One below Max: the press reaches Max; the first repeat tick changes nothing and ends the timer.
  Bar->SetPosition(99);
  Press(198, 5);
  EXPECT_EQ(Bar->Position(), 100);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_TRUE(Bar->Repeating());
  Tick();
  EXPECT_EQ(Bar->Position(), 100);
  EXPECT_FALSE(Bar->Repeating());
  Release(198, 5);

  // A step of 0 runs until the release.
  Bar->SetSmallChange(0);
  Bar->SetPosition(50);
  Press(198, 5);
  for (int i = 0; i < 15; ++i) Tick();
  EXPECT_EQ(Bar->Position(), 50);
  EXPECT_TRUE(Bar->Repeating());
  Release(198, 5);
  EXPECT_FALSE(Bar->Repeating());
}

TEST_F(ScrollBar, TheRepeatEndsWhenTheBarIsDisabledOrGoes) {
  Form->Show();
  Bar->SetPosition(50);
  Press(198, 5);
  ASSERT_TRUE(Bar->Repeating());
  Bar->SetEnabled(false);
  EXPECT_FALSE(Bar->Repeating());

  // A bar destroyed while its button is held gets no tick afterwards (the sanitizers watch the memory).
  Bar->SetEnabled(true);
  Press(198, 5);
  ASSERT_TRUE(Bar->Repeating());
  delete Bar;
  Bar = nullptr;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 120) QApplication::processEvents();
  SUCCEED();
}

TEST_F(ScrollBar, DraggingTheThumb) {
  Bar->SetPageSize(25);  // thumb 42 on a track of 168 from 16: it moves between 16 and 142
  Bar->SetPosition(0);
  ASSERT_EQ(Bar->Thumb()->Left, 16);
  Press(20, 5);  // 4 pixels into the thumb
  EXPECT_TRUE(Bar->Dragging());
  struct Step {
    int mouseX, thumbLeft, position;
  } steps[] = {
      {20 + 63, 16 + 63, 50},  // half of the free 126 pixels
      {500, 142, 100},         // held at the increase button
      {-300, 16, 0},           // held at the decrease button
      {20 + 1, 16 + 1, 1},     // 100 / 126 per pixel, rounded
  };
  for (const Step &s : steps) {
    Bar->MouseMove(ssLeft, s.mouseX, 5);
    EXPECT_EQ(Bar->Thumb()->Left, s.thumbLeft) << s.mouseX;
    EXPECT_EQ(Bar->Position(), s.position) << s.mouseX;
  }
  Release(21, 5);
  EXPECT_FALSE(Bar->Dragging());
  // Moving without the button changes nothing.
  Bar->MouseMove(0, 100, 5);
  EXPECT_EQ(Bar->Position(), 1);

  // A whole page: no free length, so dragging cannot move the position.
  Bar->SetPageSize(100);
  Press(50, 5);
  Bar->MouseMove(ssLeft, 150, 5);
  EXPECT_EQ(Bar->Position(), 1);
  Release(150, 5);

  // Vertical: the same along y.
  Bar->SetKind(sbVertical);
  Bar->SetBounds(10, 10, 16, 200);
  Bar->SetPageSize(25);
  Bar->SetPosition(0);
  Press(5, 20);
  Bar->MouseMove(ssLeft, 5, 20 + 126);
  EXPECT_EQ(Bar->Position(), 100);
  EXPECT_EQ(Bar->Thumb()->Top, 142);
  Release(5, 146);
}

TEST_F(ScrollBar, HotPartFollowsTheMouse) {
  Bar->SetPageSize(25);
  Bar->MouseMove(0, 198, 5);
  EXPECT_EQ(Bar->HotPart(), Bar->IncreaseButton());
  TMessage leave{WM_MOUSELEAVE, 0, 0, 0};
  Bar->WndProc(leave);
  EXPECT_EQ(Bar->HotPart(), nullptr);
}

TEST(SkinnedScrollBar, SizeColourAndLook) {
  struct Case {
    int dpi, buttonSize;
  } cases[] = {{96, 17}, {120, 21}, {144, 25}};
  for (const Case &c : cases) {
    // A new start makes the skin handler anew at the screen's DPI.
    FinalizeVcl();
    ASSERT_TRUE(testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, c.dpi));
    TfmeQVScrollBar bar(nullptr);
    EXPECT_EQ(bar.ButtonSize(), c.buttonSize) << c.dpi;
    EXPECT_EQ(bar.IsButtonSizeStored(), c.dpi != 96) << c.dpi;
  }
  FinalizeVcl();
  ASSERT_TRUE(testsupport::StartVclForTest());
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 100);
  TfmeQVScrollBar bar(&form);
  bar.SetParent(&form);
  EXPECT_EQ(bar.Height(), 17);
  EXPECT_EQ(bar.Color(), clQVAppWorkSpace);
  bar.SetBounds(0, 0, 200, 17);
  bar.SetPageSize(25);
  bar.SetPosition(50);
  form.Show();
  const QImage enabled = bar.PaintToImage();
  const int thumbMiddle = bar.Thumb()->Left + bar.Thumb()->Width / 2;
  const int trackSpot = bar.Thumb()->Left - 10;
  // The thumb stands out from the track beside it; the arrows are black.
  EXPECT_NE(enabled.pixelColor(thumbMiddle, 4), enabled.pixelColor(trackSpot, 4));
  bar.SetEnabled(false);
  const QImage disabled = bar.PaintToImage();
  // Disabled: no thumb; the track shows through where it was, and the arrows turn grey.
  EXPECT_EQ(disabled.pixelColor(thumbMiddle, 4), disabled.pixelColor(trackSpot, 4));
  int black = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) black += enabled.pixelColor(x, y) == QColor(Qt::black);
  EXPECT_GT(black, 3);
  black = 0;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) black += disabled.pixelColor(x, y) == QColor(Qt::black);
  EXPECT_EQ(black, 0);
}
