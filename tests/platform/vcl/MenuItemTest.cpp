// Tests of menu item shortcuts (built from keys, written for the user, taken from actions), the line
// reduction of popup menus and item pictures.
#include "ActnList.h"
#include "Menus.h"
#include "VclTestSupport.h"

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
    const int at = c.alignment == paLeft ? shown.left() : c.alignment == paRight ? shown.right() + 1
                                                                                  : shown.center().x();
    EXPECT_NEAR(at, 400, 1);
    menu.CloseMenu();
  }
}

}  // namespace
