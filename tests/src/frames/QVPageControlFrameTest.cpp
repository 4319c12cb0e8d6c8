// The skin's tab strip over a page control: pages moved in and back, tab rectangles, clicks that ask the
// page control, scroll buttons and keys.
#include <QImage>
#include <memory>

#include "ButtonFrameTestSupport.h"
#include "frames/QVPageControlFrame.h"
#include "frames/QVSkinHandler.h"

namespace {

class TabStripTest : public ButtonFrameTest {
 protected:
  void SetUp() override {
    ButtonFrameTest::SetUp();
    Form = std::make_unique<TButtonTestForm>(400, 260);
    Pages = new TPageControl(Form.get());
    Pages->SetParent(Form.get());
    Pages->SetBounds(0, 0, 400, 260);
    for (const char *caption : {"Verbindung", "Server", "Protokoll"}) {
      auto *sheet = new TTabSheet(Form.get());
      sheet->SetCaption(QString::fromLatin1(caption));
      sheet->SetPageControl(Pages);
      Sheets.push_back(sheet);
    }
    Frame = new TfmeQVPageControl(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(alClient);
  }
  void TearDown() override {
    Form.reset();
    ButtonFrameTest::TearDown();
  }
  // The middle of a tab in the strip's coordinates.
  TPoint TabMiddle(int record) const {
    const TRect r = Frame->Tabs(record).TabRect;
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void ClickStrip(const TPoint &down, const TPoint &up) {
    TPaintBox *strip = Frame->TabStrip();
    SendMouseAt(strip, QEvent::MouseMove, down);
    SendMouseAt(strip, QEvent::MouseButtonPress, down, Qt::LeftButton);
    SendMouseAt(strip, QEvent::MouseMove, up, Qt::LeftButton);
    SendMouseAt(strip, QEvent::MouseButtonRelease, up);
  }
  std::unique_ptr<TButtonTestForm> Form;
  TPageControl *Pages = nullptr;
  std::vector<TTabSheet *> Sheets;
  TfmeQVPageControl *Frame = nullptr;
};

TEST_F(TabStripTest, AttachingMovesThePagesInAndDetachingGivesThemBack) {
  EXPECT_EQ(Frame->TabStrip()->Height(), 4);  // without a page control only the band
  EXPECT_FALSE(Frame->ScrollNeeded());
  Frame->AttachPageControl(Pages);
  ASSERT_EQ(Frame->TabCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Sheets[size_t(i)]->Parent(), Frame->ClientPanel());
    // The page control's rectangle, one pixel lower, overlapping its left neighbour by one pixel.
    const TRect from = Pages->TabRect(i);
    const TRect r = Frame->Tabs(i).TabRect;
    EXPECT_EQ(r.Bottom, from.Bottom + 1);
    EXPECT_EQ(r.Left, i == 0 ? from.Left : from.Left - 1);
    EXPECT_EQ(r.Right, from.Right);
  }
  EXPECT_EQ(Frame->TabStrip()->Height(), Pages->TabRect(0).Bottom + 1 + 3);
  Frame->DetachPageControl();
  EXPECT_EQ(Frame->TabCount(), 0);
  for (TTabSheet *sheet : Sheets) EXPECT_EQ(sheet->Parent(), Pages);
  EXPECT_EQ(Frame->TabStrip()->Height(), 4);
}

TEST_F(TabStripTest, AClickOnAShownTabAsksThePageControlAndAHiddenTabCannotBeHit) {
  Frame->AttachPageControl(Pages);
  Form->Show();
  bool allow = true;
  int asked = 0, changes = 0;
  Pages->OnChanging = [&](TObject *sender, bool &a) {
    EXPECT_EQ(sender, Pages);
    ++asked;
    a = allow;
  };
  Pages->OnChange = [&](TObject *) { ++changes; };

  struct Case {
    const char *what;
    int downOn, upOn;  // records; -1: below the tabs, on the band
    bool allow;
    int active, asked, changes;
  };
  const Case cases[] = {
      {"press, move off, release", 1, -1, true, 0, 0, 0},
      {"refused", 1, 1, false, 0, 1, 0},
      {"allowed", 1, 1, true, 1, 2, 1},
      {"the active tab", 1, 1, true, 1, 2, 1},
      {"pressed on one, released on another", 2, 0, true, 1, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    allow = c.allow;
    const TPoint band(Frame->TabStrip()->Width() / 2, Frame->TabStrip()->Height() - 2);
    ClickStrip(TabMiddle(c.downOn), c.upOn < 0 ? band : TabMiddle(c.upOn));
    EXPECT_EQ(Pages->ActivePage(), Sheets[size_t(c.active)]);
    EXPECT_EQ(std::pair(asked, changes), std::pair(c.asked, c.changes));
    EXPECT_EQ(Frame->PressedTab(), nullptr);
  }

  Sheets[2]->SetTabVisible(false);
  Frame->Refresh();
  EXPECT_TRUE(Frame->Tabs(2).TabRect.IsEmpty());
  const TRect last = Frame->Tabs(1).TabRect;
  ClickStrip(TPoint(last.Right + 10, last.Top + 3), TPoint(last.Right + 10, last.Top + 3));
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
  EXPECT_EQ(asked, 2);
  Form->Hide();
}

TEST_F(TabStripTest, TabsWiderThanTheStripGetScrollButtonsThatScrollThePageControl) {
  Form->SetBounds(0, 0, 140, 200);
  Pages->SetBounds(0, 0, 140, 200);
  Frame->AttachPageControl(Pages);
  Form->Show();
  ASSERT_TRUE(Frame->ScrollNeeded());
  Frame->Handle()->grab();  // the scroll buttons are placed when the strip paints
  const TRect right = Frame->ScrollRightRect();
  const TRect left = Frame->ScrollLeftRect();
  const int thumb = GetSystemMetrics(SM_CXHTHUMB);
  EXPECT_EQ(right, TRect(Frame->TabStrip()->Width() - (thumb + 2), 0, Frame->TabStrip()->Width(),
                         Frame->TabStrip()->Height() - 3));
  EXPECT_EQ(left.Right, right.Right - (thumb + 1));

  const int firstLeft = Frame->Tabs(1).TabRect.Left;
  const TPoint onRight((right.Left + right.Right) / 2, right.Top + 3);
  const TPoint onLeft((left.Left + left.Right) / 2, left.Top + 3);
  ClickStrip(onRight, onLeft);  // released on the other button: nothing
  EXPECT_EQ(Pages->FirstShownTab(), 0);
  ClickStrip(onRight, onRight);
  EXPECT_EQ(Pages->FirstShownTab(), 1);
  EXPECT_LT(Frame->Tabs(1).TabRect.Left, firstLeft);  // the rectangles were read again
  ClickStrip(onLeft, onLeft);
  EXPECT_EQ(Pages->FirstShownTab(), 0);

  // Wrapped tabs need no scrolling.
  Pages->SetMultiLine(true);
  Frame->Refresh();
  EXPECT_FALSE(Frame->ScrollNeeded());
  Form->Hide();
}

TEST_F(TabStripTest, NavigationKeysGoToThePageControlAndTheFrameKeepsTheArrows) {
  Frame->AttachPageControl(Pages);
  EXPECT_EQ(Frame->Perform(WM_GETDLGCODE), DLGC_WANTARROWS);
  int changes = 0;
  Pages->OnChange = [&](TObject *) { ++changes; };
  Frame->Perform(WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
  Frame->Perform(WM_KEYDOWN, VK_END);
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  Frame->Perform(WM_KEYDOWN, 'A');
  EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
  EXPECT_EQ(changes, 2);
}

TEST_F(TabStripTest, TheStripPaintsTheActiveTabOpenTowardsItsPage) {
  Frame->AttachPageControl(Pages);
  Form->Show();
  const QImage picture = Frame->PaintToImage();
  const TRect active = Frame->Tabs(0).TabRect;
  const TRect other = Frame->Tabs(1).TabRect;
  // Inside the active tab the page's colour, inside another the workspace colour, and no line between
  // the active tab and the band below it.
  EXPECT_EQ(QColor(picture.pixel(active.Left + 3, active.Top + 2)), ColorToQColor(clQVBtnFace));
  EXPECT_EQ(QColor(picture.pixel(other.Left + 3, other.Top + 2)), ColorToQColor(clQVAppWorkSpace));
  EXPECT_EQ(QColor(picture.pixel(active.Left + 3, active.Bottom - 1)), ColorToQColor(clQVBtnFace));
  EXPECT_EQ(QColor(picture.pixel(other.Left + 3, other.Bottom - 1)), ColorToQColor(clQVBtnShadow));
  Form->Hide();
}

}  // namespace
