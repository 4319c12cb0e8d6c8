// Tests of owner-drawn popup menus: items measure themselves, draw on the menu's canvas with their state
// (selected, disabled, checked), the handlers are chosen in their order, and the menu opens and closes
// without waiting for the user.
#include <QPainter>

#include "VclTestSupport.h"
#include "vcl/Menus.h"

namespace {

using OwnerDrawMenuTest = VclTest;

struct TDrawCall {
  TRect Rect;
  TOwnerDrawState State = 0;
};

TEST_F(OwnerDrawMenuTest, ItemsMeasureAndPaintThemselvesWithTheirState) {
  TPopupMenu menu(nullptr);
  menu.SetOwnerDraw(true);
  std::map<QString, std::vector<TDrawCall>> calls;
  auto add = [&](const QString &caption) {
    auto *item = new TMenuItem(&menu);
    item->SetCaption(caption);
    menu.Items()->Add(item);
    return item;
  };
  TMenuItem *open = add(QStringLiteral("Öffnen"));
  open->OnMeasureItem = [](TObject *, TCanvas *canvas, int &width, int &height) {
    EXPECT_NE(canvas, nullptr);
    width = 150;
    height = 30;
  };
  TMenuItem *locked = add(QStringLiteral("Gesperrt"));
  locked->SetEnabled(false);
  TMenuItem *marked = add(QStringLiteral("Markiert"));
  marked->SetChecked(true);
  add(QStringLiteral("-"));
  add(QStringLiteral("Standard"));
  for (TMenuItem *item : {open, locked, marked}) {
    item->OnAdvancedDrawItem = [&calls, item](TObject *sender, TCanvas *canvas, const TRect &rect,
                                              TOwnerDrawState state) {
      EXPECT_EQ(sender, item);
      calls[item->Caption()].push_back({rect, state});
      canvas->Brush()->SetColor(state & odSelected ? clRed : clBlue);
      canvas->FillRect(rect);
    };
  }
  // The older handler gets only the selection; the advanced one wins when both are there.
  std::vector<bool> markedSelected;
  marked->OnDrawItem = [&](TObject *, TCanvas *, const TRect &, bool) { markedSelected.push_back(true); };

  menu.Popup(100, 100);
  QMenu *qmenu = menu.Menu();
  ASSERT_NE(qmenu, nullptr);
  ASSERT_TRUE(WaitFor([&] { return qmenu->isVisible(); }));
  const QList<QAction *> actions = qmenu->actions();
  ASSERT_EQ(actions.size(), 5);

  // Sizes: the measured height, at least the measured width; the default size fits the caption.
  const QRect openGeometry = qmenu->actionGeometry(actions[0]);
  EXPECT_EQ(openGeometry.height(), 30);
  EXPECT_GE(openGeometry.width(), 150);
  const QRect lineGeometry = qmenu->actionGeometry(actions[3]);
  const QRect plainGeometry = qmenu->actionGeometry(actions[4]);
  EXPECT_GT(plainGeometry.height(), lineGeometry.height());
  EXPECT_GT(lineGeometry.height(), 0);

  QImage picture = qmenu->grab().toImage();
  ASSERT_EQ(calls[QStringLiteral("Öffnen")].size(), 1u);
  const TDrawCall first = calls[QStringLiteral("Öffnen")].back();
  EXPECT_EQ(first.Rect, TRect(openGeometry.left(), openGeometry.top(), openGeometry.right() + 1,
                              openGeometry.bottom() + 1));
  EXPECT_EQ(first.State & (odSelected | odDisabled | odChecked), 0u);
  EXPECT_EQ(picture.pixelColor(openGeometry.center()), QColor(Qt::blue));
  ASSERT_FALSE(calls[QStringLiteral("Gesperrt")].empty());
  EXPECT_TRUE(calls[QStringLiteral("Gesperrt")].back().State & odDisabled);
  ASSERT_FALSE(calls[QStringLiteral("Markiert")].empty());
  EXPECT_TRUE(calls[QStringLiteral("Markiert")].back().State & odChecked);
  EXPECT_TRUE(markedSelected.empty());
  // Items without handlers get the default look: the menu colour, not Qt's own item painting.
  EXPECT_EQ(picture.pixelColor(plainGeometry.left() + 2, plainGeometry.top() + 2), ColorToQColor(clMenu));

  // The item under the keyboard or mouse is drawn selected.
  qmenu->setActiveAction(actions[0]);
  picture = qmenu->grab().toImage();
  EXPECT_TRUE(calls[QStringLiteral("Öffnen")].back().State & odSelected);
  EXPECT_EQ(picture.pixelColor(openGeometry.center()), QColor(Qt::red));

  // Choosing an item still clicks it.
  int clicks = 0;
  open->OnClick = [&](TObject *) { ++clicks; };
  actions[0]->trigger();
  EXPECT_EQ(clicks, 1);
  menu.CloseMenu();
  EXPECT_EQ(menu.Menu(), nullptr);
}

TEST_F(OwnerDrawMenuTest, ADrawHandlerAloneMakesTheMenuOwnerDrawnAndAnExceptionStaysInsideThePaint) {
  TPopupMenu menu(nullptr);
  auto *item = new TMenuItem(&menu);
  item->SetCaption(QStringLiteral("Fehler"));
  menu.Items()->Add(item);
  auto *sub = new TMenuItem(&menu);
  sub->SetCaption(QStringLiteral("Untermenü"));
  menu.Items()->Add(sub);
  auto *inner = new TMenuItem(&menu);
  inner->SetCaption(QStringLiteral("Innen"));
  sub->Add(inner);
  std::vector<bool> innerSelected;
  inner->OnDrawItem = [&](TObject *, TCanvas *canvas, const TRect &rect, bool selected) {
    innerSelected.push_back(selected);
    canvas->Brush()->SetColor(clLime);
    canvas->FillRect(rect);
  };
  item->OnAdvancedDrawItem = [](TObject *, TCanvas *, const TRect &, TOwnerDrawState) {
    throw Exception(QStringLiteral("Zeichnen fehlgeschlagen"));
  };
  QString caught;
  Application->OnException = [&](TObject *, Exception &e) { caught = e.Message(); };

  menu.Popup(50, 50);
  ASSERT_NE(menu.Menu(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return menu.Menu()->isVisible(); }));
  menu.Menu()->grab();
  EXPECT_EQ(caught, QStringLiteral("Zeichnen fehlgeschlagen"));

  QMenu *subMenu = menu.Menu()->actions()[1]->menu();
  ASSERT_NE(subMenu, nullptr);
  subMenu->setActiveAction(subMenu->actions().front());
  const QImage picture = subMenu->grab().toImage();
  ASSERT_FALSE(innerSelected.empty());
  EXPECT_TRUE(innerSelected.back());
  EXPECT_EQ(picture.pixelColor(subMenu->actionGeometry(subMenu->actions().front()).center()),
            QColor(Qt::green));
  menu.CloseMenu();
}

}  // namespace
