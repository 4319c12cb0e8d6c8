// The language picker and the start-up's language list, driven like a user would: rows chosen, the
// hidden buttons clicked with and without Ctrl, OK and Cancel pressed while the window is modal.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <functional>

#include "Forms.h"
#include "StartupFixture.h"
#include "StartupLanguageForm.h"
#include "uqSelLangForm.h"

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

// Runs the actions once the form is shown modal, then presses the button.
void WhenShown(TForm &form, std::function<void()> actions, TBitBtn *press) {
  form.OnShow = [actions = std::move(actions), press](TObject *) {
    QTimer::singleShot(0, [actions, press] {
      actions();
      press->Click();
    });
  };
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
  TfrmStartupLanguage form(nullptr);
  TLanguageChoiceList items = MakeStartupLanguageList();
  int preselected = -2;
  int visibleRows = 0;
  WhenShown(
      form,
      [&] {
        preselected = form.LangListBox->ItemIndex();
        visibleRows = form.LangListBox->ClientHeight() / form.LangListBox->ItemHeight();
        form.LangListBox->SetItemIndex(5);
      },
      form.OKBitBtn);
  EXPECT_TRUE(form.Execute(ProductCaption(), items));
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(visibleRows, 11);
  EXPECT_EQ(form.Caption(), ProductCaption());
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].Selected, i == 5) << i;

  TLanguageChoiceList unchanged = MakeStartupLanguageList();
  WhenShown(
      form, [&] { form.LangListBox->SetItemIndex(3); }, form.CancelBitBtn);
  EXPECT_FALSE(form.Execute(ProductCaption(), unchanged));
  EXPECT_TRUE(unchanged[0].Selected);
  EXPECT_FALSE(unchanged[3].Selected);
}

TEST_F(StartupTest, WithoutADisplayTheChooserTakesThePreselectedRow) {
  TVclLanguageChoiceBackend chooser;
  TLanguageChoiceList items = MakeStartupLanguageList();
  EXPECT_TRUE(chooser.Execute(ProductCaption(), items));
  EXPECT_TRUE(items[0].Selected);
}

}  // namespace
