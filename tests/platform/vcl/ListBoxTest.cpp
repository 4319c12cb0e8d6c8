// Tests of the list box's client area: the rows fill the area inside the edge, exactly as many as fit are
// shown, there is no horizontal scroll bar, and item rectangles, hit tests and mouse positions share the
// client coordinates the rows are drawn in.
#include <QListWidget>
#include <QScrollBar>

#include "VclTestSupport.h"
#include "vcl/CheckLst.h"
#include "vcl/StdCtrls.h"

using ListBoxTest = VclTest;

TEST_F(ListBoxTest, RowsFillTheClientAreaWithoutHorizontalScrollBar) {
  struct Case {
    const char *name;
    TListBoxStyle style;
    bool checkList;
  };
  const Case cases[] = {{"owner-drawn", lbOwnerDrawFixed, false},
                        {"standard", lbStandard, false},
                        {"check list", lbOwnerDrawFixed, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TTestForm form(300, 300);
    TCustomListBox *list =
        c.checkList ? static_cast<TCustomListBox *>(new TCheckListBox(&form)) : new TListBox(&form);
    list->SetParent(&form);
    list->SetBounds(10, 10, 150, 100);
    EXPECT_EQ(list->ClientRect(), TRect(0, 0, 146, 96));  // inside the sunken edge, before any window
    list->SetStyle(c.style);
    list->SetItemHeight(20);
    std::map<int, TRect> drawn;
    if (c.style != lbStandard) {
      list->OnDrawItem = [&](TWinControl *, int index, TRect rect, TOwnerDrawState) {
        drawn[index] = rect;
        list->Canvas()->FillRect(rect);
      };
    }
    // Longer than the list is wide: a list box cuts the text, it does not scroll sideways.
    for (int i = 0; i < 5; ++i)
      list->Items()->Add(QStringLiteral("Installationsverzeichnis Nummer %1").arg(i));
    list->SetClientHeight(5 * 20);
    EXPECT_EQ(list->Height(), 104);
    std::vector<TPoint> downs;
    list->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int x, int y) { downs.emplace_back(x, y); };
    form.Show();
    auto *qlist = qobject_cast<QListWidget *>(list->Handle());
    ASSERT_NE(qlist, nullptr);
    ASSERT_TRUE(WaitFor([&] { return qlist->viewport()->isVisible(); }));
    QApplication::processEvents();

    EXPECT_FALSE(qlist->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(qlist->verticalScrollBar()->isVisible());
    EXPECT_EQ(qlist->viewport()->size(), QSize(list->ClientWidth(), list->ClientHeight()));
    if (c.style != lbStandard) {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(list->ItemRect(i), TRect(0, i * 20, 146, (i + 1) * 20)) << i;
      list->Repaint();
      qlist->viewport()->repaint();
      ASSERT_EQ(drawn.size(), 5u);
      // A check list keeps its check cell at the row's left and hands over the rest of the row.
      const int cell = c.checkList ? static_cast<TCheckListBox *>(list)->CheckWidth() : 0;
      if (c.checkList) {
        EXPECT_EQ(cell, 15);
      }
      for (const auto &[index, rect] : drawn) {
        TRect row = list->ItemRect(index);
        row.Left += cell;
        EXPECT_EQ(rect, row) << index;
      }
    }
    // Hit tests and mouse messages in the same coordinates as the item rectangles.
    const TRect third = list->ItemRect(2);
    const TPoint middle((third.Left + third.Right) / 2, (third.Top + third.Bottom) / 2);
    EXPECT_EQ(list->ItemAtPos(middle, true), 2);
    EXPECT_EQ(list->ItemAtPos(TPoint(5, list->ClientHeight() + 30), true), -1);
    EXPECT_EQ(list->ItemAtPos(TPoint(5, list->ClientHeight() + 30), false), 5);
    SendMouse(qlist->viewport(), QEvent::MouseButtonPress, middle.ToQt());
    SendMouse(qlist->viewport(), QEvent::MouseButtonRelease, middle.ToQt());
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0], middle);
    const TPoint onScreen = list->ClientToScreen(middle);
    EXPECT_EQ(onScreen.ToQt(), qlist->viewport()->mapToGlobal(middle.ToQt()));
    EXPECT_EQ(list->ScreenToClient(onScreen), middle);
    form.Hide();
  }
}

// Selection: without MultiSelect the one selected row is ItemIndex's; with it a click toggles a row, the
// rows chosen before the window exists are selected in it, and new items start unselected.
TEST_F(ListBoxTest, SelectsOneOrSeveralRows) {
  TTestForm form(300, 300);
  auto *list = new TListBox(&form);
  list->SetParent(&form);
  list->SetBounds(10, 10, 150, 100);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(20);
  for (int i = 0; i < 4; ++i) list->Items()->Add(QString::number(i));

  list->SetSelected(2, true);
  EXPECT_EQ(list->ItemIndex(), 2);
  EXPECT_EQ(list->SelCount(), 1);
  list->SetSelected(1, false);  // not the selected row: nothing changes
  EXPECT_EQ(list->ItemIndex(), 2);
  list->SetSelected(2, false);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->SelCount(), 0);

  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->SetSelected(3, true);
  list->SetSelected(9, true);  // no such row
  form.Show();
  auto *qlist = qobject_cast<QListWidget *>(list->Handle());
  ASSERT_NE(qlist, nullptr);
  ASSERT_TRUE(WaitFor([&] { return qlist->viewport()->isVisible(); }));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qlist->item(i)->isSelected(), i == 0 || i == 3) << i;

  const QPoint row1 = list->ItemRect(1).ToQt().center();
  for (bool expected : {true, false}) {
    SendMouse(qlist->viewport(), QEvent::MouseButtonPress, row1);
    SendMouse(qlist->viewport(), QEvent::MouseButtonRelease, row1);
    EXPECT_EQ(list->Selected(1), expected);
    EXPECT_EQ(list->SelCount(), expected ? 3 : 2);
  }
  EXPECT_TRUE(list->Selected(0));

  list->Items()->Add(QStringLiteral("4"));
  EXPECT_FALSE(list->Selected(4));
  list->Items()->Clear();
  list->Items()->Add(QStringLiteral("again"));
  EXPECT_EQ(list->SelCount(), 0);
}
