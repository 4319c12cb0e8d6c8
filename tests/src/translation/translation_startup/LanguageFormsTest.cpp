// The language picker and the start-up's language list, driven like a user would: rows chosen, the
// hidden buttons clicked with and without Ctrl, OK and Cancel pressed while the window is modal.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <functional>

#include "InputSupport.h"
#include "StartupFixture.h"
#include "frames/QVDialogButtonsFrame.h"
#include "frames/QVInputQueryForm.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "translation/uqSelLangForm.h"
#include "vcl/Forms.h"

namespace {

const QStringList kLanguages = {"Deutsch", "English", "Русский", "Español",   "Italiano", "Français",
                                "Čeština", "Magyar",  "Polski",  "Português", "Norsk"};

// How many whole rows the open list shows, and whether it needs a scroll bar for the rest.
int VisibleRows(TListBox &list) {
  auto *area = qobject_cast<QAbstractScrollArea *>(list.Handle());
  if (!area) return -1;
  if (area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible()) return -2;
  return area->viewport()->height() / list.ItemHeight();
}

// The open list's rows as drawn on its viewport.
QImage ListPicture(TListBox &list) {
  auto *area = qobject_cast<QAbstractScrollArea *>(list.Handle());
  if (!area) return QImage();
  return area->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Puts a skin handler (or none) in place of the program's for the holder's life.
class TSkinHandlerSwap {
 public:
  explicit TSkinHandlerSwap(TSkinHandler *handler) : FPrevious(SkinHandler) { SkinHandler = handler; }
  ~TSkinHandlerSwap() { SkinHandler = FPrevious; }
  TSkinHandlerSwap(const TSkinHandlerSwap &) = delete;
  TSkinHandlerSwap &operator=(const TSkinHandlerSwap &) = delete;

 private:
  TSkinHandler *FPrevious;
};

bool IsUniform(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return false;
  return true;
}

// Runs the actions once the form is shown modal, then presses the button.
void WhenShown(TForm &form, std::function<void()> actions, TBitBtn *press) {
  form.OnShow = [actions = std::move(actions), press](TObject *) {
    QTimer::singleShot(0, [actions, press] {
      actions();
      press->Click();
    });
  };
}

// The input dialog that is open now, or null.
TfrmQVInputQuery *OpenChooser() {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto *form = dynamic_cast<TfrmQVInputQuery *>(Screen->Forms(i));
    if (form && form->Visible()) return form;
  }
  return nullptr;
}

// Runs the actions on the chooser once it is open, then presses OK or Cancel.
void WhenChooserOpen(std::function<void(TfrmQVInputQuery &)> actions, bool ok) {
  QTimer::singleShot(0, [actions = std::move(actions), ok] {
    TfrmQVInputQuery *form = nullptr;
    if (!WaitFor([&] { return (form = OpenChooser()) != nullptr; })) {
      ADD_FAILURE() << "the chooser did not open";
      return;
    }
    actions(*form);
    (ok ? form->fmeButtons->btnOK : form->fmeButtons->btnCancel)->Click();
  });
}

class SelLangFormTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    Application->SetTitle(QStringLiteral("Setup Title"));
    Form = std::make_unique<TfrmuqSelLang>(nullptr);
    Form->IsCtrlHeld = [this] { return Ctrl; };
  }
  void TearDown() override {
    Form.reset();
    StartupTest::TearDown();
  }
  int Run(const QStringList &names, std::function<void()> actions, bool ok = true) {
    WhenShown(*Form, std::move(actions), ok ? Form->OKBitBtn : Form->CancelBitBtn);
    return Form->Execute(names, {}, Mode);
  }
  std::unique_ptr<TfrmuqSelLang> Form;
  bool Ctrl = false;
  TuqUntransModi Mode = uqTMUseNative;
};

TEST_F(SelLangFormTest, AnswersTheChosenRowsLanguage) {
  int visibleRows = 0;
  QString caption;
  EXPECT_EQ(Run(kLanguages,
                [&] {
                  EXPECT_EQ(Form->LangListBox->ItemIndex(), 0);
                  visibleRows = VisibleRows(*Form->LangListBox);
                  caption = Form->Caption();
                  Form->LangListBox->SetItemIndex(2);
                }),
            3);
  EXPECT_EQ(visibleRows, 11);
  EXPECT_EQ(Form->LangListBox->ItemHeight(), 22);
  EXPECT_EQ(caption, QStringLiteral("Setup Title"));
}

TEST_F(SelLangFormTest, RowsGrowToTheTallestText) {
  Form->Font()->SetHeight(-40);
  Run(kLanguages, [] {});
  EXPECT_GT(Form->LangListBox->ItemHeight(), 22);
}

TEST_F(SelLangFormTest, EmptyListAndCancel) {
  EXPECT_EQ(Run({}, [] {}), 0);
  EXPECT_EQ(Run(
                kLanguages, [] {}, false),
            -1);
}

TEST_F(SelLangFormTest, NativeToggleNeedsCtrl) {
  QString caption;
  // Without Ctrl the toggle springs back up.
  EXPECT_EQ(Run(kLanguages,
                [&] {
                  Form->NativeSpeedButton->Click();
                  EXPECT_FALSE(Form->NativeSpeedButton->Down());
                  caption = Form->Caption();
                }),
            1);
  EXPECT_EQ(caption, QStringLiteral("Setup Title"));

  Ctrl = true;
  EXPECT_EQ(Run(kLanguages,
                [&] {
                  Form->LangListBox->SetItemIndex(4);
                  Form->NativeSpeedButton->Click();
                  caption = Form->Caption();
                }),
            0);
  EXPECT_EQ(caption, QStringLiteral("Use Native"));

  // A second Ctrl-click releases it again; the next window starts released.
  EXPECT_EQ(Run(kLanguages,
                [&] {
                  EXPECT_FALSE(Form->NativeSpeedButton->Down());
                  Form->NativeSpeedButton->Click();
                  Form->NativeSpeedButton->Click();
                  caption = Form->Caption();
                }),
            1);
  EXPECT_EQ(caption, QStringLiteral("Setup Title"));
}

TEST_F(SelLangFormTest, ModeCyclesWithCtrlAndReachesTheCallerOnlyOnOk) {
  Ctrl = true;
  QStringList captions;
  Mode = uqTMAllLow;
  EXPECT_EQ(Run(kLanguages,
                [&] {
                  for (int click = 0; click < 7; ++click) {
                    Form->SpeedButton1->Click();
                    captions << Form->Caption();
                  }
                }),
            1);
  EXPECT_EQ(Mode, uqTMAllLow);
  const QStringList expected = {
      QStringLiteral("Mode3: \"UnTrAnSlaTeD\""),
      QStringLiteral("Mode4: \"@Untranslated@\""),
      QStringLiteral("Mode5: \"") + QString(14, QLatin1Char(' ')) + QLatin1Char('"'),
      QStringLiteral("Mode6: \"?Mark all?\""),
      QStringLiteral("Setup Title"),
      QStringLiteral("Mode1: \"UNTRANSLATED\""),
      QStringLiteral("Mode2: \"untranslated\"")};
  EXPECT_EQ(captions, expected);

  // A mode click releases the native toggle; Cancel keeps the caller's mode.
  EXPECT_EQ(Run(
                kLanguages,
                [&] {
                  Form->NativeSpeedButton->Click();
                  Form->SpeedButton1->Click();
                  EXPECT_FALSE(Form->NativeSpeedButton->Down());
                },
                false),
            -1);
  EXPECT_EQ(Mode, uqTMAllLow);

  EXPECT_EQ(Run(kLanguages, [&] { Form->SpeedButton1->Click(); }), 1);
  EXPECT_EQ(Mode, uqTMUpLow);

  // Without Ctrl the mode button does nothing.
  Ctrl = false;
  EXPECT_EQ(Run(kLanguages, [&] { Form->SpeedButton1->Click(); }), 1);
  EXPECT_EQ(Mode, uqTMUpLow);
}

TEST(LanguageRow, TextSitsAtTheSamePlaceWithOrWithoutAFlag) {
  TBitmap flag;
  flag.SetSize(20, 14);
  flag.Canvas()->Brush()->SetColor(clRed);
  flag.Canvas()->FillRect(TRect(0, 0, 20, 14));

  auto drawRow = [&](const TBitmap *rowFlag) {
    TBitmap row;
    row.SetSize(160, 22);
    row.Canvas()->Brush()->SetColor(clWhite);
    row.Canvas()->Font()->SetColor(clBlack);
    DrawLanguageRow(*row.Canvas(), TRect(0, 0, 160, 22), rowFlag, QStringLiteral("Norsk"),
                    row.Canvas()->TextHeight(QStringLiteral("Norsk")));
    return row.Image().copy();
  };
  const QImage withFlag = drawRow(&flag);
  const QImage without = drawRow(nullptr);
  EXPECT_EQ(withFlag.copy(29, 0, 131, 22), without.copy(29, 0, 131, 22));
  EXPECT_EQ(QColor(withFlag.pixel(4, 4)), QColor(Qt::red));
  EXPECT_EQ(QColor(withFlag.pixel(23, 17)), QColor(Qt::red));
  EXPECT_EQ(QColor(withFlag.pixel(4, 3)), QColor(Qt::white));
  EXPECT_EQ(QColor(without.pixel(4, 4)), QColor(Qt::white));
  // Some text was drawn right of the flag area.
  bool ink = false;
  for (int x = 29; x < 160 && !ink; ++x) {
    for (int y = 0; y < 22 && !ink; ++y) ink = QColor(without.pixel(x, y)) != QColor(Qt::white);
  }
  EXPECT_TRUE(ink);
}

TEST_F(StartupTest, TheStartupListShowsEveryLanguageAndReturnsTheChoice) {
  TLanguageChoiceList items = MakeStartupLanguageList();
  int preselected = -2;
  int visibleRows = 0;
  QString caption;
  WhenChooserOpen(
      [&](TfrmQVInputQuery &form) {
        preselected = form.lbxChoices->ItemIndex();
        visibleRows = VisibleRows(*form.lbxChoices);
        caption = form.Caption();
        form.lbxChoices->SetItemIndex(5);
      },
      true);
  EXPECT_TRUE(ChooseLanguageInDialog(ProductCaption(), items));
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(visibleRows, 11);
  EXPECT_EQ(caption, ProductCaption());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Selected, i == 5) << i;

  TLanguageChoiceList unchanged = MakeStartupLanguageList();
  WhenChooserOpen([&](TfrmQVInputQuery &form) { form.lbxChoices->SetItemIndex(3); }, false);
  EXPECT_FALSE(ChooseLanguageInDialog(ProductCaption(), unchanged));
  EXPECT_TRUE(unchanged[0].Selected);
  EXPECT_FALSE(unchanged[3].Selected);
}

TEST_F(StartupTest, WithoutADisplayTheChooserTakesThePreselectedRow) {
  TVclLanguageChoiceBackend chooser;
  TLanguageChoiceList items = MakeStartupLanguageList();
  EXPECT_TRUE(chooser.Execute(ProductCaption(), items));
  EXPECT_TRUE(items[0].Selected);
}

// The start-up list with flags from the skin handler's library, at the screen's scale: the flag fills a
// square of 24 design pixels at x = 4, the rows are as high as that square (or the text, if higher) and
// every row of a language shows its own flag.
struct TChooserScaleCase {
  int pixelsPerInch;
  int iconSize;
};

class StartupListFlagsTest : public StartupTest, public ::testing::WithParamInterface<TChooserScaleCase> {};

TEST_P(StartupListFlagsTest, EachRowShowsItsLanguagesFlag) {
  const TChooserScaleCase &c = GetParam();
  TVclStartupOptions options;
  options.PixelsPerInch = c.pixelsPerInch;
  options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
  ASSERT_TRUE(InitializeVcl(options));
  // A handler made now reads the scale of this screen, as the program's own does at start-up.
  TSkinHandler handler;
  TSkinHandlerSwap swap(&handler);
  ASSERT_EQ(ScaleValue(24), c.iconSize);

  TLanguageChoiceList items = MakeStartupLanguageList();
  for (const TLanguageChoiceItem &item : items) {
    EXPECT_NE(item.Icon, nullptr) << item.Caption.toStdString();
    EXPECT_EQ(item.Icon, handler.GetIconLibrary()->FindByIndex(item.IconIndex));
  }
  QImage list;
  int visibleRows = 0;
  int rowHeight = 0;
  WhenChooserOpen(
      [&](TfrmQVInputQuery &form) {
        list = ListPicture(*form.lbxChoices);
        visibleRows = VisibleRows(*form.lbxChoices);
        rowHeight = form.lbxChoices->ItemHeight();
      },
      true);
  EXPECT_TRUE(ChooseLanguageInDialog(ProductCaption(), items));

  EXPECT_GE(rowHeight, c.iconSize);
  EXPECT_EQ(visibleRows, 11);
  ASSERT_GE(list.height(), 11 * rowHeight);
  // Row 0 is selected; the others show their flag on the rows' icon strip, a small margin in from the
  // left. Each flag square shows the row's icon drawn at the scaled size, and no two languages show the
  // same picture.
  const int margin = ScaleValue(3);
  std::vector<QImage> flags;
  for (int row = 1; row < 11; ++row) {
    const int top = row * rowHeight + (rowHeight - c.iconSize) / 2;
    const QImage flag = list.copy(margin, top, c.iconSize, c.iconSize);
    EXPECT_FALSE(IsUniform(flag)) << "row " << row;
    TBitmap expected;
    expected.SetSize(c.iconSize, c.iconSize);
    expected.Canvas()->Brush()->SetColor(QColorToColor(QColor(list.pixel(0, top))));
    expected.Canvas()->FillRect(TRect(0, 0, c.iconSize, c.iconSize));
    items[size_t(row)].Icon->Draw(expected.Canvas(), 0, 0, float(c.iconSize), float(c.iconSize), true, true,
                                  false);
    EXPECT_TRUE(flag == expected.Image().convertToFormat(QImage::Format_RGB32)) << "row " << row;
    for (size_t other = 0; other < flags.size(); ++other) {
      EXPECT_TRUE(flag != flags[other]) << "rows " << row << " and " << other + 1;
    }
    flags.push_back(flag);
  }
  // Left of the flags the rows are empty.
  EXPECT_TRUE(IsUniform(list.copy(0, rowHeight, margin, 10 * rowHeight)));
}

INSTANTIATE_TEST_SUITE_P(Scale, StartupListFlagsTest,
                         ::testing::Values(TChooserScaleCase{96, 24}, TChooserScaleCase{144, 36}),
                         [](const ::testing::TestParamInfo<TChooserScaleCase> &tested) {
                           return std::to_string(tested.param.pixelsPerInch) + "dpi";
                         });

// A row whose flag is missing, from the library or because there is no library, shows its text alone in
// the place where the flag would be, and the dialog works as usual.
TEST_F(StartupTest, RowsWithoutAFlagShowNone) {
  ASSERT_NE(SkinHandler, nullptr);
  TSkinHandler withoutLibrary(false);

  TLanguageChoiceList missing;
  AddLanguageItem(missing, QStringLiteral("Deutsch - German"), false, 423, 1);
  AddLanguageItem(missing, QStringLiteral("Nowhere"), true, 99999, 7);
  AddLanguageItem(missing, QStringLiteral("None"), false, -1, 8);
  EXPECT_NE(missing[0].Icon, nullptr);
  EXPECT_EQ(missing[1].Icon, nullptr);
  EXPECT_EQ(missing[2].Icon, nullptr);

  TLanguageChoiceList noLibrary;
  TLanguageChoiceList noHandler;
  {
    TSkinHandlerSwap swap(&withoutLibrary);
    noLibrary = MakeStartupLanguageList();
  }
  {
    TSkinHandlerSwap swap(nullptr);
    noHandler = MakeStartupLanguageList();
  }
  for (size_t i = 0; i < noLibrary.size(); ++i) {
    EXPECT_EQ(noLibrary[i].Icon, nullptr) << i;
    EXPECT_EQ(noHandler[i].Icon, nullptr) << i;
    EXPECT_EQ(noHandler[i].IconIndex, noLibrary[i].IconIndex) << i;
  }

  struct TCase {
    const char *name;
    TSkinHandler *handler;  // the one in place while the dialog is open
    TLanguageChoiceList *items;
    std::vector<int> emptyRows;  // unselected rows whose flag square must be empty
    int chooseRow;
  };
  const TCase cases[] = {{"missing entry", SkinHandler, &missing, {2}, 2},
                         {"no library", &withoutLibrary, &noLibrary, {1, 5, 10}, 10},
                         {"no skin handler", nullptr, &noHandler, {1, 4}, 4}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TSkinHandlerSwap swap(c.handler);
    QImage list;
    int rowHeight = 0;
    WhenChooserOpen(
        [&](TfrmQVInputQuery &form) {
          list = ListPicture(*form.lbxChoices);
          rowHeight = form.lbxChoices->ItemHeight();
          form.lbxChoices->SetItemIndex(c.chooseRow);
        },
        true);
    EXPECT_TRUE(ChooseLanguageInDialog(ProductCaption(), *c.items));
    EXPECT_TRUE((*c.items)[size_t(c.chooseRow)].Selected);
    for (int row : c.emptyRows) {
      EXPECT_TRUE(IsUniform(list.copy(0, row * rowHeight, LanguageRowTextLeft(24), rowHeight)))
          << "row " << row;
    }
  }
  // The row with a flag beside them still shows it.
  QImage list;
  int rowHeight = 0;
  WhenChooserOpen(
      [&](TfrmQVInputQuery &form) {
        list = ListPicture(*form.lbxChoices);
        rowHeight = form.lbxChoices->ItemHeight();
      },
      false);
  EXPECT_FALSE(ChooseLanguageInDialog(ProductCaption(), missing));
  EXPECT_FALSE(IsUniform(list.copy(ScaleValue(3), (rowHeight - 24) / 2, 24, 24)));
}

}  // namespace

namespace {

// The start-up's list dialog worked by keyboard as a person would: once it is open, notes whether a busy
// text still shows, where the focus is and which row is current, then presses Down twice and Enter.
class TKeyboardChooser : public TLanguageChoiceBackend {
 public:
  explicit TKeyboardChooser(std::function<bool()> busyShowing) : FBusyShowing(std::move(busyShowing)) {}
  bool Execute(const QString &caption, TLanguageChoiceList &items) override {
    QTimer::singleShot(0, [&] {
      BusyShowingAtOpen = FBusyShowing();
      TfrmQVInputQuery *form = nullptr;
      QWidget *focused = nullptr;
      const bool hasFocus = WaitFor([&] {
        form = OpenChooser();
        focused = QApplication::focusWidget();
        return form && focused && form->Handle()->isAncestorOf(focused);
      });
      if (!hasFocus) {
        if (form) form->fmeButtons->btnCancel->Click();
        return;
      }
      QWidget *list = form->lbxChoices->Handle();
      FocusOnList = focused == list || list->isAncestorOf(focused);
      RowAtOpen = form->lbxChoices->ItemIndex();
      SendKey(focused, Qt::Key_Down);
      SendKey(focused, Qt::Key_Down);
      SendKey(focused, Qt::Key_Return, QStringLiteral("\r"));
    });
    return ChooseLanguageInDialog(caption, items);
  }
  bool BusyShowingAtOpen = true, FocusOnList = false;
  int RowAtOpen = -1;

 private:
  std::function<bool()> FBusyShowing;
};

}  // namespace

// "-Lang=X" asks in plain sight: the busy text has stepped aside when the list opens, the list has the
// keyboard focus on the preselected row, the arrow keys move through it and Enter takes the row.
TEST_F(StartupTest, TheLanguageListIsAskedInPlainSightAndByKeyboard) {
  TKeyboardChooser chooser([this] { return BusyTexts.size() > BusyCloses; });
  TLanguageChoiceBackend *previous = SetLanguageChoiceBackend(&chooser);
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-Lang=X")});
  SetLanguageChoiceBackend(previous);
  EXPECT_EQ(BusyTexts.size(), 1);
  EXPECT_FALSE(chooser.BusyShowingAtOpen);
  EXPECT_TRUE(chooser.FocusOnList);
  EXPECT_EQ(chooser.RowAtOpen, 0);
  EXPECT_TRUE(Result);
  EXPECT_EQ(Language(), 3);  // German, English, Russian
}
