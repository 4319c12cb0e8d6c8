// Tests of menu item shortcuts (built from keys, written for the user, taken from actions), the line
// reduction of popup menus and item pictures.
#include <QBoxLayout>
#include <QFrame>
#include <QToolButton>
#include <QWidgetAction>

#include "VclTestSupport.h"
#include "vcl/ActnList.h"
#include "vcl/Menus.h"

namespace {

using MenuItemTest = VclTest;

TEST_F(MenuItemTest, ShortcutsAreBuiltFromKeysAndWrittenAsQtWritesKeySequences) {
  struct Case {
    WORD key;
    TShiftState shift;
    TShortCut expected;
    const char *text;
  };
  const Case cases[] = {
      {'S', ssCtrl, TShortCut(scCtrl | 'S'), "Ctrl+S"},
      {VK_DELETE, ssShift, TShortCut(scShift | VK_DELETE), "Shift+Del"},
      {VK_F4, 0, VK_F4, "F4"},
      {'1', ssCtrl | ssAlt | ssLeft, TShortCut(scCtrl | scAlt | '1'), "Ctrl+Alt+1"},
      {VK_RETURN, 0, VK_RETURN, "Return"},
      {0x1FF, ssCtrl, scNone, ""},  // not a key
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortCut(c.key, c.shift), c.expected);
    EXPECT_EQ(ShortCutToText(c.expected), QString::fromLatin1(c.text));
  }
}

TEST_F(MenuItemTest, AnItemShowsTheShortcutOfItsActionAndAnOwnerDrawnItemMakesRoomForIt) {
  TAction action(nullptr);
  action.SetCaption(QStringLiteral("Speichern"));
  TPopupMenu menu(nullptr);
  menu.SetOwnerDraw(true);
  auto *item = new TMenuItem(&menu);
  menu.Items()->Add(item);
  item->SetAction(&action);
  TCanvas canvas;
  int plainWidth = 0, height = 0;
  item->MeasureItem(&canvas, plainWidth, height);

  action.SetShortCut(ShortCut('S', ssCtrl));
  EXPECT_EQ(item->ShortCut(), TShortCut(scCtrl | 'S'));
  int width = 0;
  item->MeasureItem(&canvas, width, height);
  EXPECT_GE(width, plainWidth + canvas.TextWidth(QStringLiteral("Ctrl+S")));
  menu.Popup(20, 20);
  ASSERT_NE(menu.Menu(), nullptr);
  EXPECT_EQ(menu.Menu()->actions().front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  menu.CloseMenu();
}

TEST_F(MenuItemTest, AutomaticLineReductionDropsSeparatorsAtTheEndsAndRepeatedOnes) {
  TPopupMenu menu(nullptr);
  for (const char *caption : {"-", "Kopieren", "-", "-", "Einfügen", "-"}) {
    auto *item = new TMenuItem(&menu);
    item->SetCaption(QString::fromUtf8(caption));
    menu.Items()->Add(item);
  }
  auto shownKinds = [&] {
    menu.Popup(20, 20);
    QString kinds;
    for (QAction *a : menu.Menu()->actions()) kinds += a->isSeparator() ? QLatin1Char('-') : QLatin1Char('x');
    menu.CloseMenu();
    return kinds;
  };
  EXPECT_EQ(shownKinds(), QStringLiteral("x-x"));
  menu.SetAutoLineReduction(maManual);
  EXPECT_EQ(shownKinds(), QStringLiteral("-x--x-"));
  // A hidden item between two separators leaves one separator.
  menu.SetAutoLineReduction(maAutomatic);
  menu.Items()->Items(4)->SetVisible(false);
  EXPECT_EQ(shownKinds(), QStringLiteral("x"));
}

TEST_F(MenuItemTest, AnItemsBitmapIsItsPictureWhenTheImageListGivesNone) {
  TPopupMenu menu(nullptr);
  auto *withPicture = new TMenuItem(&menu);
  withPicture->SetCaption(QStringLiteral("Bild"));
  menu.Items()->Add(withPicture);
  auto *without = new TMenuItem(&menu);
  without->SetCaption(QStringLiteral("Ohne"));
  menu.Items()->Add(without);
  EXPECT_TRUE(without->Bitmap()->Image().isNull());
  withPicture->Bitmap()->SetSize(16, 16);
  withPicture->Bitmap()->Canvas()->Brush()->SetColor(clRed);
  withPicture->Bitmap()->Canvas()->FillRect(TRect(0, 0, 16, 16));
  menu.Popup(20, 20);
  const QList<QAction *> actions = menu.Menu()->actions();
  ASSERT_EQ(actions.size(), 2);
  ASSERT_FALSE(actions[0]->icon().isNull());
  EXPECT_EQ(actions[0]->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_TRUE(actions[1]->icon().isNull());
  menu.CloseMenu();
}

TEST_F(MenuItemTest, APopupMenuLiesAtItsPointByItsAlignment) {
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  item->SetCaption(QStringLiteral("Server suchen"));
  menu.Items()->Add(item);
  EXPECT_EQ(menu.Alignment(), paLeft);
  struct Case {
    TPopupAlignment alignment;
    const char *name;
  };
  for (const Case c : {Case{paLeft, "left"}, Case{paRight, "right"}, Case{paCenter, "center"}}) {
    SCOPED_TRACE(c.name);
    menu.SetAlignment(c.alignment);
    menu.Popup(400, 200);
    ASSERT_NE(menu.Menu(), nullptr);
    const QRect shown = menu.Menu()->geometry();
    EXPECT_EQ(shown.top(), 200);
    const int at = c.alignment == paLeft    ? shown.left()
                   : c.alignment == paRight ? shown.right() + 1
                                            : shown.center().x();
    EXPECT_NEAR(at, 400, 1);
    menu.CloseMenu();
  }
}

}  // namespace

namespace {

// The buttons of a menu with column breaks, column by column, and the bars between the columns.
struct TMenuColumns {
  std::vector<QStringList> Columns;
  int Bars = 0;
};

TMenuColumns ColumnsOf(QMenu *menu) {
  TMenuColumns result;
  const QList<QAction *> actions = menu->actions();
  if (actions.size() != 1) return result;
  auto *panel = qobject_cast<QWidgetAction *>(actions.first());
  if (!panel || !panel->defaultWidget()) return result;
  auto *row = qobject_cast<QHBoxLayout *>(panel->defaultWidget()->layout());
  for (int i = 0; row && i < row->count(); ++i) {
    if (auto *bar = qobject_cast<QFrame *>(row->itemAt(i)->widget())) {
      if (bar->frameShape() == QFrame::VLine) ++result.Bars;
      continue;
    }
    auto *column = qobject_cast<QVBoxLayout *>(row->itemAt(i)->layout());
    if (!column) continue;
    QStringList captions;
    for (int j = 0; j < column->count(); ++j)
      if (auto *button = qobject_cast<QToolButton *>(column->itemAt(j)->widget()))
        captions << button->text() + (button->isChecked() ? QStringLiteral("*") : QString());
    result.Columns.push_back(captions);
  }
  return result;
}

}  // namespace

TEST_F(MenuItemTest, ColumnBreaksLayTheItemsOutInColumns) {
  TPopupMenu menu(nullptr);
  int clicked = 0;
  const struct {
    const char *caption;
    TMenuBreak brk;
    bool checked;
  } items[] = {{"a", mbNone, false},
               {"b", mbNone, true},
               {"c", mbBarBreak, false},
               {"d", mbNone, false},
               {"e", mbBreak, false}};
  for (const auto &i : items) {
    auto *item = new TMenuItem(&menu);
    item->SetCaption(QString::fromLatin1(i.caption));
    item->SetBreak(i.brk);
    item->SetChecked(i.checked);
    item->OnClick = [&clicked, item](TObject *sender) { clicked += sender == item ? 1 : 100; };
    menu.Items()->Add(item);
  }
  menu.Popup(10, 10);
  ASSERT_NE(menu.Menu(), nullptr);
  const TMenuColumns columns = ColumnsOf(menu.Menu());
  ASSERT_EQ(columns.Columns.size(), 3u);
  EXPECT_EQ(columns.Columns[0], (QStringList{"a", "b*"}));
  EXPECT_EQ(columns.Columns[1], (QStringList{"c", "d"}));
  EXPECT_EQ(columns.Columns[2], (QStringList{"e"}));
  EXPECT_EQ(columns.Bars, 1) << "only the bar break draws a line";

  // A button runs its item's click and closes the menu.
  auto *panel = qobject_cast<QWidgetAction *>(menu.Menu()->actions().first());
  const QList<QToolButton *> buttons = panel->defaultWidget()->findChildren<QToolButton *>();
  ASSERT_EQ(buttons.size(), 5);
  buttons[3]->click();
  EXPECT_EQ(clicked, 1);
  EXPECT_FALSE(menu.Menu() && menu.Menu()->isVisible());

  // Without breaks the menu keeps its ordinary actions.
  for (int i = 0; i < menu.Items()->Count(); ++i) menu.Items()->Items(i)->SetBreak(mbNone);
  menu.Popup(10, 10);
  ASSERT_NE(menu.Menu(), nullptr);
  EXPECT_EQ(menu.Menu()->actions().size(), 5);
}
