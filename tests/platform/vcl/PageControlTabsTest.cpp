// Tests of the page control's tab row: tabs that wrap into rows, a row that scrolls, the tab rectangles
// the tab control answers for, and the keys that move between tabs.
#include <vector>

#include "VclTestSupport.h"
#include "vcl/ComCtrls.h"

namespace {

class PageControlTabsTest : public VclTest {
 protected:
  // A page control of the given width with one page per caption.
  TPageControl *MakePages(TTestForm &form, int width, const std::vector<QString> &captions) {
    auto *pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, width, 150);
    for (const QString &caption : captions) {
      auto *sheet = new TTabSheet(&form);
      sheet->SetCaption(caption);
      sheet->SetPageControl(pages);
      Sheets.push_back(sheet);
    }
    return pages;
  }
  std::vector<TTabSheet *> Sheets;
};

const std::vector<QString> kFiveTabs = {QStringLiteral("Konfiguration"), QStringLiteral("Serverliste"),
                                        QStringLiteral("Verbindungen"), QStringLiteral("Protokoll"),
                                        QStringLiteral("Hilfe")};

TEST_F(PageControlTabsTest, TabsThatDoNotFitWrapIntoRowsOrScrollInOne) {
  TTestForm form(400, 300);
  TPageControl *pages = MakePages(form, 200, kFiveTabs);
  const int rowHeight = pages->TabRect(0).Height();
  const int lastRight = pages->TabRect(4).Right;
  ASSERT_GT(lastRight, 200);  // one row, wider than the control
  EXPECT_EQ(pages->TabRect(4).Top, pages->TabRect(0).Top);

  pages->SetMultiLine(true);
  int bottom = 0;
  for (int i = 0; i < 5; ++i) {
    const TRect r = pages->TabRect(i);
    EXPECT_LE(r.Right, 198) << i;
    EXPECT_EQ(r.Height(), rowHeight);
    bottom = std::max(bottom, r.Bottom);
  }
  EXPECT_GE(bottom - pages->TabRect(0).Top, 2 * rowHeight);  // two rows at least
  EXPECT_EQ(Sheets[0]->Top(), bottom + 2);                   // the pages start below the last row
  pages->ScrollTabs(1);                                      // a wrapped strip does not scroll
  EXPECT_EQ(pages->FirstShownTab(), 0);

  pages->SetMultiLine(false);
  EXPECT_EQ(Sheets[0]->Top(), pages->TabRect(0).Bottom + 2);
  const int firstWidth = pages->TabRect(0).Width();
  pages->ScrollTabs(1);
  EXPECT_EQ(pages->FirstShownTab(), 1);
  EXPECT_EQ(pages->TabRect(1).Left, 2);
  EXPECT_EQ(pages->TabRect(0).Right, 2);
  EXPECT_EQ(pages->TabRect(4).Right, lastRight - firstWidth);
  // Scrolling stops once the last tab ends inside the control (one tab less and it would not), and at the
  // first tab.
  pages->ScrollTabs(100);
  const int last = pages->FirstShownTab();
  EXPECT_LE(pages->TabRect(4).Right, 198);
  pages->ScrollTabs(1);
  EXPECT_EQ(pages->FirstShownTab(), last);
  pages->ScrollTabs(-1);
  EXPECT_GT(pages->TabRect(4).Right, 198);
  pages->ScrollTabs(-100);
  EXPECT_EQ(pages->FirstShownTab(), 0);
  EXPECT_EQ(pages->TabRect(0).Left, 2);
  // The part of a tab scrolled out of the control cannot be clicked.
  pages->ScrollTabs(1);
  EXPECT_EQ(pages->IndexOfTabAt(pages->TabRect(0).Left + 1, 3), -1);
  // Showing a page brings its tab into the row.
  pages->ScrollTabs(-100);
  pages->SetActivePage(Sheets[4]);
  EXPECT_LE(pages->TabRect(4).Right, 198);
  EXPECT_GT(pages->FirstShownTab(), 0);
  pages->SetActivePage(Sheets[0]);
  EXPECT_EQ(pages->FirstShownTab(), 0);
  EXPECT_GT(GetSystemMetrics(SM_CXHTHUMB), 0);
}

TEST_F(PageControlTabsTest, TheItemRectRequestAnswersForShownTabsOnly) {
  TTestForm form;
  TPageControl *pages = MakePages(form, 300, {QStringLiteral("Eins"), QStringLiteral("Zwei")});
  Sheets[0]->SetTabVisible(false);
  struct Case {
    int index;
    LRESULT result;
  };
  for (const Case c : {Case{0, 1}, Case{1, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.index);
    TRect r(7, 7, 7, 7);
    EXPECT_EQ(pages->Perform(TCM_GETITEMRECT, WPARAM(c.index), LPARAM(&r)), c.result);
    EXPECT_EQ(r, c.result ? pages->TabRect(c.index) : TRect(7, 7, 7, 7));
  }
  EXPECT_EQ(pages->Perform(TCM_GETITEMRECT, 0, 0), 1);  // no rectangle to fill: only the answer
}

TEST_F(PageControlTabsTest, ArrowHomeAndEndKeysChangeTheTabAsAClickDoes) {
  TTestForm form;
  TPageControl *pages = MakePages(
      form, 300, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
  Sheets[2]->SetTabVisible(false);  // skipped by the keys
  bool allow = true;
  int changes = 0;
  pages->OnChanging = [&](TObject *, bool &a) { a = allow; };
  pages->OnChange = [&](TObject *) { ++changes; };
  struct Case {
    WORD key;
    int page;
  };
  const Case cases[] = {{VK_RIGHT, 1}, {VK_DOWN, 3}, {VK_RIGHT, 3}, {VK_HOME, 0},
                        {VK_UP, 0},    {VK_END, 3},  {VK_LEFT, 1}};
  int expectedChanges = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    const TTabSheet *before = pages->ActivePage();
    pages->SendMessage(WM_KEYDOWN, c.key);
    EXPECT_EQ(pages->ActivePage(), Sheets[size_t(c.page)]);
    if (pages->ActivePage() != before) ++expectedChanges;
    EXPECT_EQ(changes, expectedChanges);
  }
  allow = false;
  pages->SendMessage(WM_KEYDOWN, VK_END);
  EXPECT_EQ(pages->ActivePage(), Sheets[1]);
  EXPECT_EQ(changes, expectedChanges);
}

}  // namespace
