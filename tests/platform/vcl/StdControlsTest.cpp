// Tests of the standard controls: component state kept in step with the Qt controls, exclusive groups,
// grid cells and selection, pages, splitter, menus, image lists, and a painted form (saved as a picture
// when BRAMLIND_VCL_SCREENSHOT names a file).
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include "VclTestSupport.h"
#include "vcl/Buttons.h"
#include "vcl/CheckLst.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Grids.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

using StdControlsTest = VclTest;

TEST_F(StdControlsTest, RadioButtonsOfOneParentAreExclusiveAndCheckBoxesFollowClicks) {
  TTestForm form;
  auto *group1 = new TPanel(&form);
  group1->SetParent(&form);
  auto *group2 = new TPanel(&form);
  group2->SetParent(&form);
  auto *a = new TRadioButton(&form);
  auto *b = new TRadioButton(&form);
  auto *other = new TRadioButton(&form);
  a->SetParent(group1);
  b->SetParent(group1);
  other->SetParent(group2);
  int clicks = 0;
  b->OnClick = [&](TObject *) { ++clicks; };
  a->SetChecked(true);
  other->SetChecked(true);
  qobject_cast<QRadioButton *>(b->Handle())->click();
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(other->Checked());  // another parent, another group
  EXPECT_EQ(clicks, 1);
  qobject_cast<QRadioButton *>(b->Handle())->click();  // a checked radio button stays checked
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(qobject_cast<QRadioButton *>(a->Handle())->isChecked());

  auto *check = new TCheckBox(&form);
  check->SetParent(&form);
  int checkClicks = 0;
  check->OnClick = [&](TObject *) { ++checkClicks; };
  qobject_cast<QCheckBox *>(check->Handle())->click();
  EXPECT_TRUE(check->Checked());
  check->SetChecked(false);  // setting it runs OnClick as well
  EXPECT_EQ(checkClicks, 2);
  EXPECT_FALSE(qobject_cast<QCheckBox *>(check->Handle())->isChecked());
}

TEST_F(StdControlsTest, ItemsAndTextsStayInStepWithTheQtControls) {
  TTestForm form;
  auto *combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->Items()->SetCommaText(QStringLiteral("alpha,beta,gamma"));
  auto *qcombo = qobject_cast<QComboBox *>(combo->Handle());
  EXPECT_EQ(qcombo->count(), 3);
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), QStringLiteral("beta"));
  EXPECT_EQ(qcombo->currentText(), QStringLiteral("beta"));
  int changes = 0, selects = 0;
  combo->OnChange = [&](TObject *) { ++changes; };
  combo->OnSelect = [&](TObject *) { ++selects; };
  Q_EMIT qcombo->activated(2);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), QStringLiteral("gamma"));
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(changes, 1);
  combo->SetText(QStringLiteral("alpha"));
  EXPECT_EQ(combo->ItemIndex(), 0);
  combo->SetText(QStringLiteral("[PC1]@host"));
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(qcombo->currentText(), QStringLiteral("[PC1]@host"));

  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->Lines()->Add(QStringLiteral("Zeile 1"));
  memo->Lines()->Add(QStringLiteral("Zeile 2"));
  auto *qmemo = qobject_cast<QPlainTextEdit *>(memo->Handle());
  EXPECT_EQ(qmemo->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
  qmemo->setPlainText(QStringLiteral("eins\nzwei\ndrei"));
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_EQ(memo->Lines()->Strings(2), QStringLiteral("drei"));

  auto *list = new TListBox(&form);
  list->SetParent(&form);
  list->Items()->SetCommaText(QStringLiteral("a,b,c"));
  list->SetItemIndex(2);
  auto *qlist = qobject_cast<QListWidget *>(list->Handle());
  EXPECT_EQ(qlist->currentRow(), 2);
  qlist->setCurrentRow(0);
  EXPECT_EQ(list->ItemIndex(), 0);
  list->Items()->Delete(0);
  list->SetItemIndex(5);
  EXPECT_EQ(list->ItemIndex(), -1);

  auto *checks = new TCheckListBox(&form);
  checks->SetParent(&form);
  checks->Items()->SetCommaText(QStringLiteral("x,y"));
  int toggles = 0;
  checks->OnClickCheck = [&](TObject *) { ++toggles; };
  checks->SetChecked(1, true);
  EXPECT_EQ(toggles, 0);
  EXPECT_EQ(qobject_cast<QListWidget *>(checks->Handle())->item(1)->checkState(), Qt::Checked);
  qobject_cast<QListWidget *>(checks->Handle())->item(0)->setCheckState(Qt::Checked);  // as the user does
  EXPECT_TRUE(checks->Checked(0));
  EXPECT_EQ(toggles, 1);
  EXPECT_THROW(checks->Checked(9), EListError);
}

TEST_F(StdControlsTest, StringGridCellsSelectionAndDrawing) {
  TTestForm form;
  auto *grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->SetBounds(0, 0, 300, 120);
  grid->SetColCount(3);
  grid->SetRowCount(4);
  grid->SetDefaultRowHeight(20);
  grid->SetColWidths(0, 100);
  grid->SetCells(0, 0, QStringLiteral("Servername"));
  grid->SetCells(1, 2, QStringLiteral("OK"));
  EXPECT_EQ(grid->Cells(1, 2), QStringLiteral("OK"));
  EXPECT_EQ(grid->CellRect(1, 2), Rect(101, 42, 165, 62));
  int col = 0, row = 0;
  ASSERT_TRUE(grid->MouseToCell(110, 50, col, row));
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(grid->MouseToCell(290, 110, col, row));
  grid->SetRowCount(2);  // rows that go lose their texts
  grid->SetRowCount(4);
  EXPECT_EQ(grid->Cells(1, 2), QString());
  grid->SetCells(1, 2, QStringLiteral("OK"));
  grid->SetCells(7, 1, QStringLiteral("outside"));
  EXPECT_EQ(grid->Cells(7, 1), QString());

  // Column 0 can never become the current cell.
  grid->OnSelectCell = [](TObject *, int c, int r, bool &can) { can = c >= 1 && r >= 1; };
  grid->SetRowCount(4);
  EXPECT_TRUE(grid->FocusCell(2, 3));
  EXPECT_FALSE(grid->FocusCell(0, 3));
  EXPECT_EQ(grid->Col(), 2);
  form.Show();
  SendMouse(grid->Handle(), QEvent::MouseButtonPress, QPoint(110, 25));
  SendMouse(grid->Handle(), QEvent::MouseButtonRelease, QPoint(110, 25));
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  WORD key = VK_DOWN;
  grid->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(grid->Row(), 2);
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(50, 50), QPointF(grid->Handle()->mapToGlobal(QPoint(50, 50))), QPoint(),
                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->Handle(), &e);
  };
  wheel(-120);
  EXPECT_EQ(grid->Row(), 3);
  wheel(120);
  wheel(120);
  EXPECT_EQ(grid->Row(), 1);
  // A wheel the grid's handler takes does not move the cell; nor does one over a control without use for it.
  int formWheels = 0;
  form.OnMouseWheel = [&](TObject *, TShiftState, int delta, TPoint, bool &handled) {
    formWheels += delta;
    handled = true;
  };
  grid->OnMouseWheel = [](TObject *, TShiftState, int, TPoint, bool &handled) { handled = true; };
  wheel(-120);
  EXPECT_EQ(grid->Row(), 1);
  grid->OnMouseWheel = nullptr;
  wheel(-120);
  EXPECT_EQ(grid->Row(), 2);
  auto *plain = new TPanel(&form);
  plain->SetParent(&form);
  QWheelEvent overPanel(QPointF(5, 5), QPointF(plain->Handle()->mapToGlobal(QPoint(5, 5))), QPoint(),
                        QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(plain->Handle(), &overPanel);
  EXPECT_EQ(formWheels, 240);  // passed on to the parent

  // Owner drawing gets every visible cell with its state; the default drawing paints fixed cells grey.
  std::vector<std::tuple<int, int, TGridDrawState>> drawn;
  grid->OnDrawCell = [&](TObject *, int c, int r, TRect, TGridDrawState s) { drawn.emplace_back(c, r, s); };
  const QImage picture = grid->PaintToImage();
  EXPECT_EQ(drawn.size(), 12u);
  EXPECT_EQ(std::get<2>(drawn.front()), gdFixed);
  EXPECT_TRUE(std::find(drawn.begin(), drawn.end(), std::make_tuple(1, 2, gdSelected | gdFocused)) !=
                  drawn.end() ||
              std::find(drawn.begin(), drawn.end(), std::make_tuple(1, 2, gdSelected)) != drawn.end());
  EXPECT_EQ(QColor(picture.pixel(50, 30)), ColorToQColor(clBtnFace));
  EXPECT_EQ(QColor(picture.pixel(200, 70)), ColorToQColor(clWindow));
  form.Hide();
}

TEST_F(StdControlsTest, PageControlShowsOnePageAndAsksBeforeAClickChangesIt) {
  TTestForm form;
  auto *pages = new TPageControl(&form);
  pages->SetParent(&form);
  pages->SetBounds(0, 0, 300, 200);
  auto *config = new TTabSheet(&form);
  config->SetCaption(QStringLiteral("Konfiguration"));
  config->SetPageControl(pages);
  auto *list = new TTabSheet(&form);
  list->SetCaption(QStringLiteral("Serverliste"));
  list->SetPageControl(pages);
  auto *help = new TTabSheet(&form);
  help->SetCaption(QStringLiteral("Hilfe"));
  help->SetPageControl(pages);
  EXPECT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->ActivePage(), config);
  EXPECT_TRUE(config->Visible());
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(config->Top(), pages->TabRect(0).Bottom + 2);  // the sheet fills the area under the strip

  bool allow = false;
  int changes = 0;
  pages->OnChanging = [&](TObject *, bool &a) { a = allow; };
  pages->OnChange = [&](TObject *) { ++changes; };
  const TRect tab = pages->TabRect(1);
  pages->Perform(WM_LBUTTONDOWN, 0, MakeLParam(tab.Left + 2, tab.Top + 3));
  EXPECT_EQ(pages->ActivePage(), config);
  allow = true;
  pages->Perform(WM_LBUTTONDOWN, 0, MakeLParam(tab.Left + 2, tab.Top + 3));
  EXPECT_EQ(pages->ActivePage(), list);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(config->Visible());

  // A hidden tab keeps its page; setting the page directly asks nobody.
  list->SetTabVisible(false);
  EXPECT_EQ(list->TabIndex(), -1);
  EXPECT_EQ(help->TabIndex(), 1);
  pages->SetActivePage(help);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(pages->FindNextPage(help, true, true), config);
  delete help;  // removing the active page shows the next one
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), config);
}

TEST_F(StdControlsTest, SpeedButtonGroupsSplitterAndBitButtonKinds) {
  TTestForm form(400, 200);
  auto *s1 = new TSpeedButton(&form);
  auto *s2 = new TSpeedButton(&form);
  for (TSpeedButton *s : {s1, s2}) {
    s->SetParent(&form);
    s->SetGroupIndex(1);
  }
  s1->Click();
  EXPECT_TRUE(s1->Down());
  s2->Click();
  EXPECT_TRUE(s2->Down());
  EXPECT_FALSE(s1->Down());
  s2->Click();
  EXPECT_TRUE(s2->Down());  // one of the group stays down
  s2->SetAllowAllUp(true);
  s2->Click();
  EXPECT_FALSE(s2->Down());

  auto *left = new TPanel(&form);
  left->SetParent(&form);
  left->SetAlign(alLeft);
  left->SetWidth(100);
  auto *splitter = new TSplitter(&form);
  splitter->SetParent(&form);
  splitter->SetLeft(150);
  splitter->SetMinSize(40);
  EXPECT_EQ(splitter->Left(), 100);
  EXPECT_EQ(splitter->FindControl(), left);
  int moved = 0;
  splitter->OnMoved = [&](TObject *) { ++moved; };
  QWidget *w = form.Handle();
  SendMouse(w, QEvent::MouseButtonPress, QPoint(101, 50));
  SendMouse(w, QEvent::MouseMove, QPoint(141, 50));
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(141, 50));
  EXPECT_EQ(left->Width(), 140);
  EXPECT_EQ(splitter->Left(), 140);
  EXPECT_EQ(moved, 1);
  SendMouse(w, QEvent::MouseButtonPress, QPoint(141, 50));
  SendMouse(w, QEvent::MouseMove, QPoint(2, 50));
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(2, 50));
  EXPECT_EQ(left->Width(), 40);  // not below MinSize

  auto *cancel = new TBitBtn(&form);
  cancel->SetParent(&form);
  cancel->SetKind(bkCancel);
  EXPECT_EQ(cancel->ModalResult(), mrCancel);
  EXPECT_TRUE(cancel->Cancel());
  TImageList images(nullptr);
  images.SetSize(16, 16);
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  EXPECT_EQ(images.Add(red), 0);
  cancel->SetImages(&images);
  cancel->SetImageIndex(0);
  EXPECT_EQ(cancel->ShownImage().pixel(3, 3), qRgb(255, 0, 0));
  cancel->SetImageIndex(7);
  EXPECT_TRUE(cancel->ShownImage().isNull());
}

TEST_F(StdControlsTest, ImageListsAndPopupMenus) {
  TImageList images(nullptr);
  images.SetSize(8, 8);
  QImage blue(16, 16, QImage::Format_ARGB32);
  blue.fill(Qt::blue);
  EXPECT_EQ(images.Add(blue), 0);  // scaled to the list's size
  EXPECT_EQ(images.Image(0).size(), QSize(8, 8));
  TBitmap masked(8, 8);
  masked.Canvas()->Brush()->SetColor(clFuchsia);
  masked.Canvas()->FillRect(Rect(0, 0, 8, 8));
  masked.Canvas()->Brush()->SetColor(clGreen);
  masked.Canvas()->FillRect(Rect(0, 0, 4, 4));
  EXPECT_EQ(images.AddMasked(&masked, clFuchsia), 1);
  TBitmap target(8, 8);
  images.Draw(target.Canvas(), 0, 0, 1);
  EXPECT_EQ(target.Canvas()->Pixel(1, 1), clGreen);
  EXPECT_EQ(target.Canvas()->Pixel(6, 6), clWhite);  // the mask colour is left out
  images.Draw(target.Canvas(), 0, 0, 0, false);
  const TColor grey = target.Canvas()->Pixel(6, 6);
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);  // drawn grey
  images.Draw(target.Canvas(), 0, 0, 99);      // a bad index draws nothing and does not fail

  TPopupMenu menu(nullptr);
  std::vector<QString> clicked;
  for (const char *caption : {"Kopieren", "-", "Einf\xC3\xBCgen"}) {
    auto *item = new TMenuItem(&menu);
    item->SetCaption(QString::fromUtf8(caption));
    item->OnClick = [&clicked](TObject *s) { clicked.push_back(static_cast<TMenuItem *>(s)->Caption()); };
    menu.Items()->Add(item);
  }
  menu.Items()->Items(2)->SetEnabled(false);
  menu.Popup(10, 10);
  ASSERT_NE(menu.Menu(), nullptr);
  const QList<QAction *> actions = menu.Menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[2]->isEnabled());
  actions[0]->trigger();
  menu.Items()->Items(2)->Click();  // disabled: nothing
  EXPECT_EQ(clicked, (std::vector<QString>{QStringLiteral("Kopieren")}));
  menu.CloseMenu();

  auto *r1 = new TMenuItem(&menu);
  auto *r2 = new TMenuItem(&menu);
  for (TMenuItem *r : {r1, r2}) {
    r->SetRadioItem(true);
    menu.Items()->Add(r);
  }
  r1->SetChecked(true);
  r2->SetChecked(true);
  EXPECT_FALSE(r1->Checked());
}

TEST_F(StdControlsTest, APaintedFormShowsItsControls) {
  TForm form(nullptr);
  form.SetCaption(QStringLiteral("Client Setup"));
  form.SetBounds(0, 0, 360, 220);
  form.SetColor(RGB(0xC8, 0xC8, 0xC8));
  form.Font()->SetName(QStringLiteral("Tahoma"));
  form.Font()->SetHeight(-11);
  auto *head = new TPanel(&form);
  head->SetParent(&form);
  head->SetAlign(alTop);
  head->SetHeight(40);
  head->SetColor(RGB(0x42, 0x54, 0x9C));
  head->SetBevelOuter(bvNone);
  head->Font()->SetColor(clWhite);
  head->Font()->SetHeight(-16);
  head->Font()->SetStyle(fsBold);
  head->SetCaption(QStringLiteral("Client Setup"));
  auto *body = new TPanel(&form);
  body->SetParent(&form);
  body->SetAlign(alClient);
  body->SetBorderWidth(8);
  body->SetColor(RGB(0xEA, 0xEA, 0xEA));
  auto *label = new TLabel(&form);
  label->SetParent(body);
  label->SetBounds(52, 14, 10, 10);
  label->SetCaption(QStringLiteral("Installationsverzeichnis w\u00e4hlen"));
  auto *shape = new TShape(&form);
  shape->SetParent(body);
  shape->SetBounds(14, 12, 28, 28);
  shape->SetShape(stEllipse);
  shape->Brush()->SetColor(RGB(0x42, 0x54, 0x9C));
  auto *edit = new TEdit(&form);
  edit->SetParent(body);
  edit->SetBounds(52, 36, 260, 22);
  edit->SetText(QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  auto *check = new TCheckBox(&form);
  check->SetParent(body);
  check->SetBounds(52, 66, 260, 20);
  check->SetCaption(QStringLiteral("Verbindungsdialog immer anzeigen"));
  check->SetChecked(true);
  auto *bottom = new TPanel(&form);
  bottom->SetParent(&form);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(44);
  bottom->SetBevelOuter(bvNone);
  bottom->SetParentColor(true);
  auto *ok = new TButton(&form);
  ok->SetParent(bottom);
  ok->SetBounds(150, 10, 95, 25);
  ok->SetCaption(QStringLiteral("Start"));
  ok->SetDefault(true);
  auto *cancel = new TButton(&form);
  cancel->SetParent(bottom);
  cancel->SetBounds(255, 10, 95, 25);
  cancel->SetCaption(QStringLiteral("Abbrechen"));
  cancel->SetCancel(true);
  form.AfterConstruction();

  EXPECT_EQ(label->Width(), label->Canvas()->TextWidth(label->Caption()));  // auto-sized to its text
  const QImage picture = form.PaintToImage();
  ASSERT_EQ(picture.size(), QSize(360, 220));
  EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(0x42, 0x54, 0x9C));      // header
  EXPECT_EQ(QColor(picture.pixel(340, 100)), QColor(0xEA, 0xEA, 0xEA));  // body
  EXPECT_EQ(QColor(picture.pixel(28, 66)), QColor(0x42, 0x54, 0x9C));    // the ellipse's middle
  EXPECT_EQ(QColor(picture.pixel(5, 200)), QColor(0xC8, 0xC8, 0xC8));    // the bottom panel takes the form's
  int ink = 0;  // the header caption is drawn in white
  for (int x = 100; x < 260; ++x) {
    for (int y = 10; y < 30; ++y) ink += QColor(picture.pixel(x, y)) == QColor(Qt::white) ? 1 : 0;
  }
  EXPECT_GT(ink, 40);
}

TEST_F(StdControlsTest, BitButtonGlyphsLeaveOutTheirBottomLeftColour) {
  TForm form(nullptr);
  auto *button = new TBitBtn(&form);
  button->SetParent(&form);
  TBitmap glyph(4, 4);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(Rect(0, 0, 4, 4));
  glyph.Canvas()->Brush()->SetColor(clNavy);
  glyph.Canvas()->FillRect(Rect(1, 1, 3, 3));
  button->SetGlyph(glyph);
  const QImage shown = button->ShownImage();
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 0, 0x80));
  EXPECT_FALSE(qobject_cast<QPushButton *>(button->Handle())->icon().isNull());
}

TEST_F(StdControlsTest, ContextMenusDoubleClicksAndPaintingIntoOtherContexts) {
  TTestForm form(200, 100);
  auto *label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(10, 10, 60, 20);
  label->SetAutoSize(false);
  label->SetCaption(QStringLiteral("Server"));
  int doubles = 0;
  label->OnDblClick = [&](TObject *) { ++doubles; };
  TPopupMenu menu(nullptr);
  int popups = 0;
  menu.OnPopup = [&](TObject *) { ++popups; };
  label->SetPopupMenu(&menu);
  QWidget *w = form.Handle();
  SendMouse(w, QEvent::MouseButtonDblClick, QPoint(15, 15));
  EXPECT_EQ(doubles, 1);

  QContextMenuEvent onLabel(QContextMenuEvent::Mouse, QPoint(15, 15), w->mapToGlobal(QPoint(15, 15)));
  QApplication::sendEvent(w, &onLabel);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(menu.PopupComponent(), label);
  bool handledByControl = true;
  label->OnContextPopup = [&](TObject *, TPoint p, bool &handled) {
    EXPECT_EQ(p, TPoint(5, 5));
    handled = handledByControl;
  };
  QApplication::sendEvent(w, &onLabel);
  EXPECT_EQ(popups, 1);  // the handler took it
  QContextMenuEvent offLabel(QContextMenuEvent::Mouse, QPoint(150, 60), w->mapToGlobal(QPoint(150, 60)));
  QApplication::sendEvent(w, &offLabel);
  EXPECT_EQ(popups, 1);  // the form has no menu
  menu.CloseMenu();
  auto *gone = new TPopupMenu(nullptr);
  form.SetPopupMenu(gone);
  delete gone;
  EXPECT_EQ(form.PopupMenu(), nullptr);  // a freed menu is forgotten

  // PaintTo draws the control's picture shifted into another context, clipped to its size.
  auto *panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(100, 10, 30, 20);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clRed);
  TBitmap target(80, 60);
  panel->PaintTo(target.Canvas()->Handle(), 10, 20);
  EXPECT_EQ(target.Canvas()->Pixel(10, 20), clRed);
  EXPECT_EQ(target.Canvas()->Pixel(39, 39), clRed);
  EXPECT_EQ(target.Canvas()->Pixel(40, 39), clWhite);
  EXPECT_EQ(target.Canvas()->Pixel(9, 20), clWhite);

  // BitBlt copies from a bitmap canvas's context.
  TBitmap back(10, 10);
  back.Canvas()->Brush()->SetColor(clGreen);
  back.Canvas()->FillRect(Rect(0, 0, 10, 10));
  EXPECT_TRUE(BitBlt(target.Canvas()->Handle(), 0, 0, 5, 5, back.Canvas()->Handle(), 2, 2));
  EXPECT_EQ(target.Canvas()->Pixel(4, 4), clGreen);
  EXPECT_EQ(target.Canvas()->Pixel(5, 5), clWhite);
  TCanvas noPicture;
  EXPECT_FALSE(BitBlt(target.Canvas()->Handle(), 0, 0, 5, 5, noPicture.Handle(), 0, 0));
}

// Tab in a memo moves the focus to the next control in tab order unless the memo wants tabs; that it wants
// Enter does not make it take Tab. Enter, which it wants, stays in the memo as a line break.
TEST_F(StdControlsTest, TabLeavesAMemoThatWantsReturnsButNotTabs) {
  for (bool wantTabs : {false, true}) {
    SCOPED_TRACE(wantTabs);
    TTestForm form;
    auto *memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(0, 0, 200, 80);
    memo->SetWantTabs(wantTabs);
    auto *made = new TEdit(&form);
    made->SetParent(&form);
    made->SetTop(100);
    // Made last, but next in tab order.
    auto *next = new TEdit(&form);
    next->SetParent(&form);
    next->SetTop(130);
    next->SetTabOrder(1);
    form.Show();
    memo->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return memo->Focused(); }));
    SendKey(memo->Handle(), Qt::Key_A, QStringLiteral("a"));
    SendKey(memo->Handle(), Qt::Key_Return, QStringLiteral("\r"));
    SendKey(memo->Handle(), Qt::Key_B, QStringLiteral("b"));
    SendKey(memo->Handle(), Qt::Key_Tab, QStringLiteral("\t"));
    if (wantTabs) {
      QApplication::processEvents();
      EXPECT_TRUE(memo->Focused());
    } else {
      EXPECT_TRUE(WaitFor([&] { return next->Focused() || made->Focused(); }));
      EXPECT_TRUE(next->Focused());
    }
    EXPECT_EQ(memo->Lines()->Text().contains(QLatin1Char('\t')), wantTabs);
    EXPECT_EQ(memo->Lines()->Count(), 2);
  }
}
