// The generic input dialog worked as a user would: values typed or chosen while it is open, then OK,
// Cancel or a double click; what the record holds afterwards.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "Dictionary/uqDictionary.h"
#include "InputSupport.h"
#include "SkinTestFrame.h"
#include "VclTestStartup.h"
#include "frames/CalendarEditFrame.h"
#include "frames/CustomButtonControlFrame.h"
#include "frames/QVColorPickerFrame.h"
#include "frames/QVDialogButtonsFrame.h"
#include "frames/QVEditFrame.h"
#include "frames/QVInputQueryForm.h"
#include "frames/QVLabelFrame.h"
#include "frames/QVMemoFrame.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "frames/QVSliderEditFrame.h"
#include "rtl/IniFiles.h"
#include "vcl/CheckLst.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

using namespace ZeltInput;

// The input dialog that is open now, or null.
TfrmQVInputQuery *OpenDialog() {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto *form = dynamic_cast<TfrmQVInputQuery *>(Screen->Forms(i));
    if (form && form->Visible()) return form;
  }
  return nullptr;
}

enum class TClose { Ok, Cancel, ByActions };

// Once the dialog is open: runs the actions, then presses OK or Cancel. A dialog still open after that is
// cancelled, so that a test that fails never waits for ever.
void WhenOpen(std::function<void(TfrmQVInputQuery &)> actions, TClose close = TClose::Ok) {
  QTimer::singleShot(0, [actions = std::move(actions), close] {
    TfrmQVInputQuery *form = nullptr;
    if (!WaitFor([&] { return (form = OpenDialog()) != nullptr; })) {
      ADD_FAILURE() << "the dialog did not open";
      return;
    }
    actions(*form);
    if (close == TClose::Ok) form->fmeButtons->btnOK->Click();
    if (close == TClose::Cancel) form->fmeButtons->btnCancel->Click();
    // The modal loop ends once this returns; a dialog still open a while later is a failure.
    QTimer::singleShot(2000, [guard = QPointer<TfrmQVInputQuery>(form)] {
      if (guard && guard->Visible()) {
        ADD_FAILURE() << "the dialog stayed open";
        guard->SetModalResult(mrCancel);
      }
    });
  });
}

QWidget *ListViewport(TCustomListBox *list) {
  auto *area = qobject_cast<QAbstractScrollArea *>(list->Handle());
  return area ? area->viewport() : list->Handle();
}

void ClickRow(TCustomListBox *list, int row) {
  const QPoint at = list->ItemRect(row).ToQt().center();
  SendMouse(ListViewport(list), QEvent::MouseButtonPress, at);
  SendMouse(ListViewport(list), QEvent::MouseButtonRelease, at);
}

void DoubleClickAt(TCustomListBox *list, const QPoint &at) {
  QWidget *viewport = ListViewport(list);
  SendMouse(viewport, QEvent::MouseButtonPress, at);
  SendMouse(viewport, QEvent::MouseButtonRelease, at);
  SendMouse(viewport, QEvent::MouseButtonDblClick, at);
  SendMouse(viewport, QEvent::MouseButtonRelease, at);
}

TQueryPickListItem *AddPick(TQueryPickList &list, const QString &caption, bool selected = false) {
  auto *item = new TQueryPickListItem(&list);
  item->Caption = caption;
  item->Selected = selected;
  list.Add(item);
  return item;
}

TQueryColorListItem ColorEntry(const QString &caption, TColor color, TColor defaultColor = clNone) {
  TQueryColorListItem entry;
  entry.Caption = caption;
  entry.Color = color;
  entry.DefaultColor = defaultColor;
  return entry;
}

// The colour pickers of the open dialog, in the order the list owns them.
std::vector<TfmeQVColorPicker *> Pickers(TfrmQVInputQuery &f) {
  std::vector<TfmeQVColorPicker *> pickers;
  for (int i = 0; i < f.pnlColorList->ComponentCount(); ++i)
    if (auto *picker = dynamic_cast<TfmeQVColorPicker *>(f.pnlColorList->Components(i)))
      pickers.push_back(picker);
  return pickers;
}

std::vector<TColor> Colors(const TQueryColorList &list) {
  std::vector<TColor> colors;
  for (int i = 0; i < list.GetCount(); ++i) colors.push_back(list.GetValues(i).Color);
  return colors;
}

class InputQueryDialog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::StartVclForTest()); }

  bool Run(TQueryParams &params) {
    TScopedInputQueryForm form(new TfrmQVInputQuery(nullptr));
    return form->Execute(params);
  }
};

// One kind: how the record is filled, what the user does in the open dialog and what the record holds
// after OK.
struct TRoundTrip {
  const char *name;
  std::function<void(TQueryParams &)> fill;
  std::function<void(TfrmQVInputQuery &)> user;
  std::function<void(const TQueryParams &)> check;
};

TEST_F(InputQueryDialog, EachKindHandsTheUsersValueBackOnOk) {
  QStringList entries{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
  TStringList items;
  items.SetText(entries.join('\n'));
  const TRoundTrip cases[] = {
      {"text",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Text;
         p.Caption = "Rename";
         p.Prompt = "Name";
         p.Message = "The new name of the picture:";
         p.Value = "before";
       },
       [](TfrmQVInputQuery &f) {
         EXPECT_EQ(f.edtValue->GetText(), "before");
         f.edtValue->SetText("typed");
       },
       [](const TQueryParams &p) { EXPECT_EQ(p.Value, "typed"); }},
      {"log-in",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Login;
         p.Caption = "Log in";
         p.Prompt = "User";
         p.Credentials.Password = "old";
       },
       [](TfrmQVInputQuery &f) {
         EXPECT_TRUE(f.edtPassword->Visible());
         EXPECT_EQ(f.edtPassword->GetPasswordChar(), QChar(0x25CF));
         EXPECT_EQ(f.edtPassword->GetText(), "old");
         f.edtValue->SetText("anna");
         f.edtPassword->SetText("s3cret");
       },
       [](const TQueryParams &p) {
         EXPECT_EQ(p.Credentials.UserName, "anna");
         EXPECT_EQ(p.Credentials.Password, "s3cret");
         // The user name never lands in Value.
         EXPECT_TRUE(p.Value.isEmpty());
       }},
      {"number",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Float;
         p.FloatDigits = 1;
         p.FloatMin = -5;
         p.FloatMax = 5;
         p.FloatStep = 0.5f;
         p.FloatValue = 2.5f;
       },
       [](TfrmQVInputQuery &f) {
         EXPECT_FLOAT_EQ(f.edtFloatValue->Position(), 2.5f);
         // Beyond the range: held at the maximum.
         f.edtFloatValue->SetPosition(9.0f);
       },
       [](const TQueryParams &p) { EXPECT_FLOAT_EQ(p.FloatValue, 5.0f); }},
      {"list by index",
       [&items](TQueryParams &p) {
         p.Kind = TQueryKind::ListComboByIndex;
         p.Items = &items;
         p.ItemIndex = 0;
       },
       [](TfrmQVInputQuery &f) { f.cbxValue->SetItemIndex(2); },
       [](const TQueryParams &p) { EXPECT_EQ(p.ItemIndex, 2); }},
      {"list by text",
       [&items](TQueryParams &p) {
         p.Kind = TQueryKind::ListComboByText;
         p.Message = "The colour of the measurements:";
         p.Items = &items;
         p.Value = "green";
       },
       [](TfrmQVInputQuery &f) {
         EXPECT_EQ(f.cbxValue->ItemIndex(), 1);
         f.cbxValue->SetItemIndex(2);
       },
       [](const TQueryParams &p) { EXPECT_EQ(p.Value, "blue"); }},
      {"memo",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Memo;
         p.Text = "one";
       },
       [](TfrmQVInputQuery &f) { f.memValue->Lines()->SetText("one\ntwo"); },
       [](const TQueryParams &p) {
         EXPECT_EQ(p.Text.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
                   QStringList({"one", "two"}));
       }},
      {"date",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Date;
         p.Date = 45000.0;
       },
       [](TfrmQVInputQuery &f) {
         EXPECT_DOUBLE_EQ(f.edtDate->Date(), 45000.0);
         // The calendar opens below the edit, their left edges in line.
         f.edtDate->OpenDropDown();
         ASSERT_TRUE(f.edtDate->DroppedDown());
         EXPECT_EQ(f.edtDate->DropDownForm->Left(), f.edtDate->ClientToScreen(TPoint(0, 0)).X);
         f.edtDate->CloseDropDown();
         f.edtDate->SetDate(45010.0);
       },
       [](const TQueryParams &p) { EXPECT_DOUBLE_EQ(p.Date, 45010.0); }},
  };
  for (const TRoundTrip &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryParams params;
    c.fill(params);
    WhenOpen(c.user, TClose::Ok);
    EXPECT_TRUE(Run(params));
    c.check(params);
  }
}

// Whatever the user changed, Cancel leaves the record as the caller filled it.
TEST_F(InputQueryDialog, CancelLeavesTheRecordAsItWas) {
  TQueryPickList picks;
  AddPick(picks, "a", true);
  AddPick(picks, "b");
  struct TCase {
    const char *name;
    TQueryKind kind;
    std::function<void(TfrmQVInputQuery &)> user;
  };
  const TCase cases[] = {
      {"text", TQueryKind::Text, [](TfrmQVInputQuery &f) { f.edtValue->SetText("changed"); }},
      {"log-in", TQueryKind::Login,
       [](TfrmQVInputQuery &f) {
         f.edtValue->SetText("changed");
         f.edtPassword->SetText("changed");
       }},
      {"memo", TQueryKind::Memo, [](TfrmQVInputQuery &f) { f.memValue->Lines()->SetText("changed"); }},
      {"number", TQueryKind::Float, [](TfrmQVInputQuery &f) { f.edtFloatValue->SetPosition(42); }},
      {"date", TQueryKind::Date, [](TfrmQVInputQuery &f) { f.edtDate->SetDate(50000); }},
      {"choice", TQueryKind::Choice, [](TfrmQVInputQuery &f) { ClickRow(f.lbxChoices, 1); }},
      {"colour", TQueryKind::Color, [](TfrmQVInputQuery &f) { Pickers(f).at(0)->SetPickedColor(clLime); }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryParams params;
    params.Kind = c.kind;
    params.Value = "value";
    params.Text = "text";
    params.FloatValue = 3;
    params.Date = 45000;
    params.Credentials.Password = "pw";
    params.PickList = &picks;
    params.ColorList.AddValue(ColorEntry("Hintergrund", clRed));
    WhenOpen(c.user, TClose::Cancel);
    EXPECT_FALSE(Run(params));
    EXPECT_EQ(params.Value, "value");
    EXPECT_EQ(params.Text, "text");
    EXPECT_FLOAT_EQ(params.FloatValue, 3);
    EXPECT_DOUBLE_EQ(params.Date, 45000);
    EXPECT_TRUE(params.Credentials.UserName.isEmpty());
    EXPECT_EQ(params.Credentials.Password, "pw");
    EXPECT_TRUE(picks.GetItem(0)->Selected);
    EXPECT_FALSE(picks.GetItem(1)->Selected);
    EXPECT_EQ(Colors(params.ColorList), std::vector<TColor>{clRed});
  }
}

// Whether the control is a button or lies on one: Enter on a focused button clicks that button.
bool OnAButton(const TControl *c) {
  for (; c; c = c->Parent())
    if (dynamic_cast<const TfmeCustomButtonControl *>(c) || dynamic_cast<const TButton *>(c)) return true;
  return false;
}

// With the focus in each field of each kind, reached by Tab as a person would, Enter is OK and Escape is
// Cancel; only a memo that takes returns keeps Enter (a new line), and hands Escape on to the dialog. The
// number kind closes with the value typed.
TEST_F(InputQueryDialog, EnterIsOkAndEscapeIsCancelInEveryField) {
  TQueryPickList picks;
  AddPick(picks, "first", true);
  AddPick(picks, "second");
  TQueryCheckList checks;
  for (const char *caption : {"one", "two"}) {
    auto *item = new TQueryCheckListItem;
    item->Caption = caption;
    checks.Add(item);
  }
  TStringList items;
  items.SetText("red\ngreen");
  struct TCase {
    const char *name;
    std::function<void(TQueryParams &)> fill;
    bool memoKeepsKeys;
  };
  const TCase cases[] = {
      {"text", [](TQueryParams &p) { p.Kind = TQueryKind::Text; }, false},
      {"log-in", [](TQueryParams &p) { p.Kind = TQueryKind::Login; }, false},
      {"number", [](TQueryParams &p) { p.Kind = TQueryKind::Float; }, false},
      {"date", [](TQueryParams &p) { p.Kind = TQueryKind::Date; }, false},
      {"list",
       [&items](TQueryParams &p) {
         p.Kind = TQueryKind::ListComboByIndex;
         p.Items = &items;
       },
       false},
      {"choice",
       [&picks](TQueryParams &p) {
         p.Kind = TQueryKind::Choice;
         p.PickList = &picks;
       },
       false},
      {"multiple choice",
       [&checks](TQueryParams &p) {
         p.Kind = TQueryKind::MultiChoice;
         p.CheckList = &checks;
       },
       false},
      {"memo without returns",
       [](TQueryParams &p) {
         p.Kind = TQueryKind::Memo;
         p.TextOptions.WantReturns = false;
       },
       false},
      {"memo with returns", [](TQueryParams &p) { p.Kind = TQueryKind::Memo; }, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryParams params;
    c.fill(params);
    int fields = 0;
    WhenOpen(
        [&](TfrmQVInputQuery &f) {
          ASSERT_TRUE(WaitFor([] { return QApplication::focusWidget() != nullptr; }));
          std::vector<QWidget *> seen;
          for (int step = 0; step < 20; ++step) {
            QWidget *focus = QApplication::focusWidget();
            if (std::find(seen.begin(), seen.end(), focus) != seen.end()) break;
            seen.push_back(focus);
            const TControl *control = FindControlOfWidget(focus);
            if (!OnAButton(control)) {
              ++fields;
              const bool keeps = c.memoKeepsKeys && f.memValue->ContainsControl(control);
              const char *kind = control->metaObject()->className();
              SendKey(focus, Qt::Key_Return, QStringLiteral("\r"));
              EXPECT_EQ(f.ModalResult(), keeps ? mrNone : mrOk) << "Enter in " << kind;
              f.SetModalResult(mrNone);
              SendKey(focus, Qt::Key_Escape, QStringLiteral("\x1b"));
              EXPECT_EQ(f.ModalResult(), mrCancel) << "Escape in " << kind;
              f.SetModalResult(mrNone);
            }
            SendKey(QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"));
          }
        },
        TClose::Cancel);
    EXPECT_FALSE(Run(params));
    EXPECT_GE(fields, 1);
  }

  // ShowInputDialog's number: typed, then Enter.
  TQueryParams number;
  number.Kind = TQueryKind::Float;
  number.FloatDigits = 1;
  number.FloatValue = 2;
  WhenOpen(
      [](TfrmQVInputQuery &) {
        ASSERT_TRUE(WaitFor([] { return QApplication::focusWidget() != nullptr; }));
        QWidget *field = QApplication::focusWidget();
        SendKey(field, Qt::Key_A, QString(), Qt::ControlModifier);
        SendKey(field, Qt::Key_7, QStringLiteral("7"));
        SendKey(field, Qt::Key_Return, QStringLiteral("\r"));
      },
      TClose::ByActions);
  EXPECT_TRUE(Run(number));
  EXPECT_FLOAT_EQ(number.FloatValue, 7.0f);
}

TEST_F(InputQueryDialog, AMessageOrAMissingListGivesFalse) {
  TQueryParams message;
  message.Message = "Hello";
  bool shown = false;
  WhenOpen([&](TfrmQVInputQuery &f) { shown = f.lblMessage->Visible(); });
  EXPECT_FALSE(Run(message));
  EXPECT_TRUE(shown);

  // Without their list nothing is shown: the dialog would wait for a user otherwise.
  for (TQueryKind kind : {TQueryKind::Choice, TQueryKind::MultiChoice}) {
    TQueryParams params;
    params.Kind = kind;
    EXPECT_FALSE(Run(params));
    EXPECT_EQ(OpenDialog(), nullptr);
  }
}

TEST_F(InputQueryDialog, AnEmptyChoiceKeepsOkDisabled) {
  TQueryPickList empty;
  bool okEnabled = true;
  int listHeight = -1;
  WhenOpen(
      [&](TfrmQVInputQuery &f) {
        okEnabled = f.fmeButtons->btnOK->Enabled();
        listHeight = f.lbxChoices->ClientHeight();
        SendKey(f.Handle(), Qt::Key_Escape);
      },
      TClose::ByActions);
  EXPECT_FALSE(QueryChoiceList("Caption", "", &empty, ""));
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(listHeight, 0);
}

TEST_F(InputQueryDialog, ADoubleClickClosesWithOkOnlyOnASelectedRow) {
  TQueryPickList picks;
  AddPick(picks, "first");
  AddPick(picks, "second");
  AddPick(picks, "third");
  bool openAfterEmptyDoubleClick = false;
  bool okBeforeChoice = true;
  WhenOpen(
      [&](TfrmQVInputQuery &f) {
        okBeforeChoice = f.fmeButtons->btnOK->Enabled();
        // Below the last row: nothing is selected, the dialog stays.
        DoubleClickAt(f.lbxChoices, QPoint(10, f.lbxChoices->ItemRect(2).Bottom + 3));
        QApplication::processEvents();
        openAfterEmptyDoubleClick = OpenDialog() != nullptr;
        DoubleClickAt(f.lbxChoices, f.lbxChoices->ItemRect(1).ToQt().center());
      },
      TClose::ByActions);
  EXPECT_TRUE(QueryChoiceList("Caption", "", &picks, ""));
  EXPECT_FALSE(okBeforeChoice);
  EXPECT_TRUE(openAfterEmptyDoubleClick);
  EXPECT_FALSE(picks.GetItem(0)->Selected);
  EXPECT_TRUE(picks.GetItem(1)->Selected);
  EXPECT_FALSE(picks.GetItem(2)->Selected);
}

// A row chosen by keys enables OK as a click does, and Enter then closes the dialog with that row: End
// chooses the last row, Home the first, and Down the one after the current row.
TEST_F(InputQueryDialog, ARowChosenByKeysIsTakenWithEnter) {
  struct TCase {
    const char *name;
    std::vector<Qt::Key> keys;
    int chosen;
  };
  const TCase cases[] = {
      {"End", {Qt::Key_End}, 3},
      {"End, then Home", {Qt::Key_End, Qt::Key_Home}, 0},
      {"End, then Up", {Qt::Key_End, Qt::Key_Up}, 2},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryPickList picks;
    for (const char *caption : {"Panorama", "Ceph", "Intraoral", "Model"}) AddPick(picks, caption);
    bool okBefore = true, okAfter = false;
    WhenOpen(
        [&](TfrmQVInputQuery &f) {
          ASSERT_TRUE(WaitFor([&] { return f.lbxChoices->Handle()->hasFocus(); }));
          okBefore = f.fmeButtons->btnOK->Enabled();
          for (Qt::Key key : c.keys) SendKey(f.lbxChoices->Handle(), key);
          okAfter = f.fmeButtons->btnOK->Enabled();
          SendKey(f.lbxChoices->Handle(), Qt::Key_Return, QStringLiteral("\r"));
        },
        TClose::ByActions);
    EXPECT_TRUE(QueryChoiceList("Caption", "", &picks, ""));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    for (int i = 0; i < picks.GetCount(); ++i) EXPECT_EQ(picks.GetItem(i)->Selected, i == c.chosen) << i;
  }
}

// Dark pixels (text) inside a rectangle of the dialog's picture.
int InkIn(const QImage &image, const TRect &rect) {
  int ink = 0;
  for (int y = std::max(0, rect.Top); y < std::min(image.height(), rect.Bottom); ++y)
    for (int x = std::max(0, rect.Left); x < std::min(image.width(), rect.Right); ++x)
      ink += QColor(image.pixel(x, y)).lightness() < 100;
  return ink;
}

// Every kind shows its message above the value, written in its band.
TEST_F(InputQueryDialog, EveryKindShowsItsMessage) {
  TStringList items;
  items.SetText("Panorama\nCeph\nIntraoral");
  TQueryPickList picks;
  AddPick(picks, "Panorama", true);
  TQueryCheckList checks;
  checks.Add(new TQueryCheckListItem{"Panorama", false});
  const struct {
    const char *name;
    TQueryKind kind;
  } cases[] = {
      {"text", TQueryKind::Text},
      {"list by text", TQueryKind::ListComboByText},
      {"list by index", TQueryKind::ListComboByIndex},
      {"edit combo", TQueryKind::EditCombo},
      {"memo", TQueryKind::Memo},
      {"choice", TQueryKind::Choice},
      {"multi-choice", TQueryKind::MultiChoice},
      {"number", TQueryKind::Float},
      {"date", TQueryKind::Date},
      {"log-in", TQueryKind::Login},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryParams params;
    params.Kind = c.kind;
    params.Caption = "Bramlind";
    params.Message = "Die Aufnahmeart des Bildes:";
    params.Prompt = "Wert";
    params.Items = &items;
    params.Value = "Ceph";
    params.PickList = &picks;
    params.CheckList = &checks;
    bool visible = false;
    int height = 0, ink = 0;
    WhenOpen(
        [&](TfrmQVInputQuery &f) {
          Application->ProcessMessages();
          visible = f.lblMessage->Visible();
          height = f.lblMessage->Height();
          const QImage picture = f.Handle()->grab().toImage();
          const TPoint at = f.lblMessage->ClientToScreen(TPoint(0, 0));
          const TPoint origin = f.ClientToScreen(TPoint(0, 0));
          ink =
              InkIn(picture, TRect(at.X - origin.X, at.Y - origin.Y, at.X - origin.X + f.lblMessage->Width(),
                                   at.Y - origin.Y + f.lblMessage->Height()));
        },
        TClose::Cancel);
    EXPECT_FALSE(Run(params));
    EXPECT_TRUE(visible);
    EXPECT_GT(height, 12);
    EXPECT_GT(ink, 20);
  }
}

// The choice and the multi-choice lists have no edge: each is as high as its rows, and the last row ends on
// the list's last pixel row, where a click chooses it (with an edge, the rows were cut short and the
// click landed below them). Also with the eleven language rows at 96 and 144 DPI.
TEST_F(InputQueryDialog, TheListsAreAsHighAsTheirRowsAndTheLastRowIsWhole) {
  struct TCase {
    const char *name;
    TQueryKind kind;
    int rows, pixelsPerInch;
  };
  const TCase cases[] = {
      {"four choices", TQueryKind::Choice, 4, 96},
      {"the languages", TQueryKind::Choice, 11, 96},
      {"the languages at 144 dpi", TQueryKind::Choice, 11, 144},
      {"four checks", TQueryKind::MultiChoice, 4, 96},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TScopedScreenDpi dpi(c.pixelsPerInch);
    ASSERT_TRUE(dpi.Started);
    TQueryPickList picks;
    picks.IconSize = picks.ItemHeight = ScaleValue(24);
    picks.VisibleRows = c.rows;
    TQueryCheckList checks;
    for (int i = 0; i < c.rows; ++i) {
      AddPick(picks, QStringLiteral("Sprache %1").arg(i), i == 0);
      checks.Add(new TQueryCheckListItem{QStringLiteral("Art %1").arg(i), false});
    }
    TQueryParams params;
    params.Kind = c.kind;
    params.PickList = &picks;
    params.CheckList = &checks;
    int height = -1, rowsHeight = -2, lastBottom = -3;
    bool scrolls = true;
    TRect client;
    WhenOpen([&](TfrmQVInputQuery &f) {
      TCustomListBox *list = c.kind == TQueryKind::Choice ? static_cast<TCustomListBox *>(f.lbxChoices)
                                                          : static_cast<TCustomListBox *>(f.clbChoices);
      Application->ProcessMessages();
      height = list->Height();
      rowsHeight = list->ItemHeight() * c.rows;
      lastBottom = list->ItemRect(c.rows - 1).Bottom;
      client = list->ClientRect();
      auto *area = qobject_cast<QAbstractScrollArea *>(list->Handle());
      scrolls = area && area->verticalScrollBar()->isVisible();
      // The person clicks the list's lowest pixel row (and ticks that row with Space in the check list).
      const QPoint bottom(list->Width() / 2, list->Height() - 1);
      QWidget *viewport = ListViewport(list);
      const QPoint at = viewport->mapFrom(list->Handle(), bottom);
      SendMouse(viewport, QEvent::MouseButtonPress, at);
      SendMouse(viewport, QEvent::MouseButtonRelease, at);
      Application->ProcessMessages();
      if (c.kind == TQueryKind::MultiChoice) SendKey(list->Handle(), Qt::Key_Space, QStringLiteral(" "));
    });
    EXPECT_TRUE(Run(params));
    EXPECT_EQ(height, rowsHeight);
    EXPECT_EQ(lastBottom, rowsHeight);
    EXPECT_EQ(client, TRect(0, 0, client.Right, rowsHeight));
    EXPECT_FALSE(scrolls);
    if (c.kind == TQueryKind::Choice)
      EXPECT_TRUE(picks.GetItem(c.rows - 1)->Selected);
    else
      EXPECT_TRUE(checks.GetItem(c.rows - 1)->Checked);
  }
}

// The list kind's combo shows its text whole inside the skin's border, at 96 and at 144 DPI: what the border
// leaves of it (2 pixels in on every side) is as high as the style needs for the combo's font, so the
// descenders of "Ceph" neither touch the border nor are cut.
TEST_F(InputQueryDialog, TheListComboShowsItsTextWhole) {
  TStringList items;
  items.SetText("Ceph\nPanorama");
  for (const int pixelsPerInch : {96, 144}) {
    SCOPED_TRACE(pixelsPerInch);
    TScopedScreenDpi dpi(pixelsPerInch);
    ASSERT_TRUE(dpi.Started);
    TQueryParams params;
    params.Kind = TQueryKind::ListComboByIndex;
    params.Items = &items;
    params.ItemIndex = 0;
    int shown = -1, needed = 0, panelBottom = -1, valueBottom = 0;
    WhenOpen([&](TfrmQVInputQuery &f) {
      Application->ProcessMessages();
      QWidget *combo = f.cbxValue->Handle();
      shown = combo->mask().isEmpty() ? combo->height() : combo->mask().boundingRect().height();
      needed = combo->sizeHint().height();
      // The panel grew inside the dialog: the value panel still holds it.
      panelBottom = f.pnlCombo->Top() + f.pnlCombo->Height();
      valueBottom = f.pnlValue->ClientHeight();
    });
    EXPECT_TRUE(Run(params));
    EXPECT_GE(shown, needed);
    EXPECT_LE(panelBottom, valueBottom);
  }
}

// The memo kind's memo hides its selection once the focus has left it, as the memo frame's HideSelection
// (on by default) asks.
TEST_F(InputQueryDialog, TheMemoHidesItsSelectionWithoutTheFocus) {
  TQueryParams params;
  params.Kind = TQueryKind::Memo;
  params.Text = "Befund: unauffällig\nKontrolle in sechs Monaten";
  int focused = -1, unfocused = -1;
  WhenOpen(
      [&](TfrmQVInputQuery &f) {
        TMemo *memo = f.memValue->InnerEdit();
        // The dialog is the active window, as it is for a person in front of it.
        f.Handle()->activateWindow();
        if (!WaitFor([&] { return f.Handle()->isActiveWindow(); }))
          ADD_FAILURE() << "the dialog is not active";
        f.memValue->SetFocus();
        if (!WaitFor([&] { return memo->Handle()->hasFocus(); })) ADD_FAILURE() << "the memo took no focus";
        f.memValue->SelectAll();
        Application->ProcessMessages();
        focused = HighlightPixels(qobject_cast<QAbstractScrollArea *>(memo->Handle())->viewport());
        // Tab takes the focus on to the buttons (the memo takes no tabs).
        SendKey(memo->Handle(), Qt::Key_Tab, QStringLiteral("\t"));
        if (!WaitFor([&] { return !memo->Handle()->hasFocus(); }))
          ADD_FAILURE() << "the focus stayed in the memo";
        Application->ProcessMessages();
        unfocused = HighlightPixels(qobject_cast<QAbstractScrollArea *>(memo->Handle())->viewport());
      },
      TClose::Cancel);
  EXPECT_FALSE(Run(params));
  EXPECT_GT(focused, 0);
  EXPECT_EQ(unfocused, 0);
}

// VisibleRows 0 shows ten rows and stays 10, even after Cancel; a list shorter than its rows shows them all.
TEST_F(InputQueryDialog, TheChoiceListShowsItsVisibleRows) {
  struct TCase {
    int count;
    int visibleRows;
    int shownRows;
    int rowsAfter;
  };
  for (const TCase &c : {TCase{15, 0, 10, 10}, TCase{15, -3, 10, 10}, TCase{4, 6, 4, 6}, TCase{8, 5, 5, 5}}) {
    SCOPED_TRACE(c.count * 100 + c.visibleRows);
    TQueryPickList picks;
    picks.VisibleRows = c.visibleRows;
    for (int i = 0; i < c.count; ++i) AddPick(picks, QString::number(i), i == 0);
    int shown = -1;
    WhenOpen([&](TfrmQVInputQuery &f) { shown = f.lbxChoices->ClientHeight() / f.lbxChoices->ItemHeight(); },
             TClose::Cancel);
    EXPECT_FALSE(QueryChoiceList("Caption", "", &picks, ""));
    EXPECT_EQ(shown, c.shownRows);
    EXPECT_EQ(picks.VisibleRows, c.rowsAfter);
  }
}

TEST_F(InputQueryDialog, SelectAllAndNoneOnAMultipleChoice) {
  TQueryPickList picks;
  picks.MultiSelect = true;
  for (int i = 0; i < 4; ++i) AddPick(picks, QString::number(i), i == 1);
  WhenOpen([&](TfrmQVInputQuery &f) {
    EXPECT_TRUE(f.fmeButtons->btnAdd->Visible());
    EXPECT_TRUE(f.fmeButtons->btnEdit->Visible());
    f.fmeButtons->btnEdit->Click();
    EXPECT_FALSE(f.fmeButtons->btnOK->Enabled());
    f.fmeButtons->btnAdd->Click();
    EXPECT_TRUE(f.fmeButtons->btnOK->Enabled());
    ClickRow(f.lbxChoices, 2);  // toggles row 2 off
  });
  EXPECT_TRUE(QueryChoiceList("Caption", "", &picks, ""));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(picks.GetItem(i)->Selected, i != 2) << i;
}

TEST_F(InputQueryDialog, MultiChoiceWritesTheChecksBack) {
  TQueryCheckList checks;
  for (int i = 0; i < 3; ++i) {
    auto *item = new TQueryCheckListItem;
    item->Caption = QString::number(i);
    item->Checked = i == 0;
    checks.Add(item);
  }
  TQueryParams params;
  params.Kind = TQueryKind::MultiChoice;
  params.CheckList = &checks;
  WhenOpen([](TfrmQVInputQuery &f) {
    EXPECT_TRUE(f.clbChoices->Checked(0));
    f.fmeButtons->btnEdit->Click();  // Select None
    f.clbChoices->SetChecked(2, true);
  });
  EXPECT_TRUE(Run(params));
  EXPECT_FALSE(checks.GetItem(0)->Checked);
  EXPECT_FALSE(checks.GetItem(1)->Checked);
  EXPECT_TRUE(checks.GetItem(2)->Checked);

  // Cancel writes nothing.
  WhenOpen([](TfrmQVInputQuery &f) { f.fmeButtons->btnAdd->Click(); }, TClose::Cancel);
  EXPECT_FALSE(Run(params));
  EXPECT_FALSE(checks.GetItem(0)->Checked);
}

TEST_F(InputQueryDialog, AMemoShowsAtLeastTwoLines) {
  struct TCase {
    int lines;
    int linesAfter;
  };
  int oneLine = 0;
  for (const TCase &c : {TCase{1, 2}, TCase{-4, 2}, TCase{2, 2}, TCase{5, 5}}) {
    SCOPED_TRACE(c.lines);
    TQueryParams params;
    params.Kind = TQueryKind::Memo;
    params.TextOptions.Lines = c.lines;
    int height = 0;
    WhenOpen([&](TfrmQVInputQuery &f) { height = f.memValue->Height(); }, TClose::Cancel);
    EXPECT_FALSE(Run(params));
    EXPECT_EQ(params.TextOptions.Lines, c.linesAfter);
    if (c.lines == 2) oneLine = (height - 8) / 2;
    if (c.lines == 5) {
      EXPECT_EQ(height, oneLine * 5 + 8);
    }
  }
}

// A sizeable memo opens at the given size with the memo filling the window above the buttons; with an ini
// section the size the user left is stored when the dialog closes, after Cancel as after OK, and found again
// by the next one.
TEST_F(InputQueryDialog, ASizeableMemoKeepsItsPlacement) {
  TMemIniFile ini{QString()};
  TQueryParams params;
  params.Kind = TQueryKind::Memo;
  params.Text = "text";
  params.TextOptions.Sizeable = true;
  params.TextOptions.Width = 500;
  params.TextOptions.Height = 400;
  params.TextOptions.PlacementIni = &ini;
  params.TextOptions.PlacementSection = "Notes";
  TRect opened, memo, buttons;
  TFormBorderStyle border = bsDialog;
  WhenOpen(
      [&](TfrmQVInputQuery &f) {
        opened = f.BoundsRect();
        border = f.BorderStyle();
        memo = f.memValue->BoundsRect();
        buttons = f.fmeButtons->BoundsRect();
        f.SetBounds(f.Left(), f.Top(), 620, 450);
      },
      TClose::Cancel);
  EXPECT_FALSE(Run(params));
  EXPECT_EQ(border, bsSizeable);
  EXPECT_EQ(opened.Width(), 500);
  EXPECT_EQ(opened.Height(), 400);
  EXPECT_GT(memo.Height(), 200);
  EXPECT_GT(buttons.Top, 300);
  EXPECT_TRUE(ini.SectionExists("Notes"));

  TRect reopened;
  WhenOpen([&](TfrmQVInputQuery &f) { reopened = f.BoundsRect(); }, TClose::Ok);
  EXPECT_TRUE(Run(params));
  EXPECT_EQ(reopened.Width(), 620);
  EXPECT_EQ(reopened.Height(), 450);
}

TEST_F(InputQueryDialog, ListByIndexClampsTheIndexBeforeShowing) {
  TStringList items;
  items.SetText("a\nb\nc");
  TQueryParams params;
  params.Kind = TQueryKind::ListComboByIndex;
  params.Items = &items;
  params.ItemIndex = 7;
  int shown = -2;
  WhenOpen([&](TfrmQVInputQuery &f) { shown = f.cbxValue->ItemIndex(); }, TClose::Cancel);
  EXPECT_FALSE(Run(params));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(params.ItemIndex, 2);
}

// On a low work area the dialog stays on the monitor: the list or memo gives up the difference, never
// below nothing.
TEST_F(InputQueryDialog, OnALowScreenTheValueShrinksAndOkStaysOnIt) {
  for (int workHeight : {300, 200}) {
    ASSERT_TRUE(testsupport::StartVclForTest(
        {{TRect(0, 0, 1024, workHeight + 28), TRect(0, 0, 1024, workHeight), true}}));
    for (TQueryKind kind : {TQueryKind::Choice, TQueryKind::Memo}) {
      SCOPED_TRACE(int(kind) * 1000 + workHeight);
      TQueryPickList picks;
      picks.VisibleRows = 30;
      picks.ItemHeight = 24;
      for (int i = 0; i < 30; ++i) AddPick(picks, QString::number(i), i == 0);
      TQueryParams params;
      params.Kind = kind;
      params.PickList = &picks;
      params.TextOptions.Lines = 60;
      TRect bounds;
      int valueHeight = -1;
      WhenOpen(
          [&](TfrmQVInputQuery &f) {
            bounds = f.BoundsRect();
            valueHeight = kind == TQueryKind::Choice ? f.lbxChoices->Height() : f.memValue->Height();
          },
          TClose::Cancel);
      EXPECT_FALSE(Run(params));
      EXPECT_GE(bounds.Top, 0);
      EXPECT_LE(bounds.Bottom, workHeight);
      EXPECT_GE(valueHeight, 0);
    }
  }
  ASSERT_TRUE(testsupport::StartVclForTest());
}

}  // namespace

// One picker per entry, stacked in order under its caption; the colours the user picks land in the
// entries on OK.
TEST_F(InputQueryDialog, TheColourKindHandsThePickedColoursBack) {
  TScriptedColorDialogBackend dialog;
  TColorDialogBackend *previous = SetColorDialogBackend(&dialog);
  TQueryParams params;
  params.Kind = TQueryKind::Color;
  params.Caption = "Colours";
  params.Message = "Colours of the picture's overlay:";
  params.ColorList.AddValue(ColorEntry("Background", clNavy, clWhite));
  params.ColorList.AddValue(ColorEntry("Text", clBlack));
  params.ColorList.AddValue(ColorEntry("Frame", clMaroon, clGray));
  WhenOpen(
      [&](TfrmQVInputQuery &f) {
        const std::vector<TfmeQVColorPicker *> pickers = Pickers(f);
        ASSERT_EQ(pickers.size(), 3u);
        const QString captions[] = {"Background", "Text", "Frame"};
        const TColor colors[] = {clNavy, clBlack, clMaroon};
        for (int i = 0; i < 3; ++i) {
          SCOPED_TRACE(i);
          TfmeQVColorPicker *p = pickers[size_t(i)];
          EXPECT_TRUE(p->Visible());
          EXPECT_EQ(p->Prefix()->Caption(), captions[i]);
          EXPECT_EQ(p->PickedColor(), colors[i]);
          EXPECT_TRUE(p->Checked());
          EXPECT_FALSE(p->ShowCheckBox());
          EXPECT_EQ(p->Tag(), i);
          // A gap below every picker but the last.
          EXPECT_EQ(p->Spacers()->Bottom()->Visible(), i < 2);
          if (i > 0) {
            EXPECT_EQ(p->Top(), pickers[size_t(i - 1)]->Top() + pickers[size_t(i - 1)]->Height());
          }
        }
        // The boxes line up: the captions share the widest one's width.
        EXPECT_EQ(pickers[0]->GetWorkspace().Left, pickers[1]->GetWorkspace().Left);
        EXPECT_EQ(f.ActiveControl(), f.fmeButtons->btnOK);
        EXPECT_TRUE(f.fmeButtons->btnUserG->Visible());
        // The second box clicked: the colour dialog starts at its colour, the user takes teal.
        dialog.QueueAnswer(clTeal);
        pickers[1]->ClickColorBox();
        ASSERT_EQ(dialog.Requests().size(), 1u);
        EXPECT_EQ(dialog.Requests()[0].Color, clBlack);
      },
      TClose::Ok);
  EXPECT_TRUE(Run(params));
  SetColorDialogBackend(previous);
  EXPECT_EQ(Colors(params.ColorList), (std::vector<TColor>{clNavy, clTeal, clMaroon}));
  // The defaults and captions stay as they were.
  EXPECT_EQ(params.ColorList.GetValues(0).DefaultColor, clWhite);
  EXPECT_EQ(params.ColorList.GetValues(1).DefaultColor, clNone);
  EXPECT_EQ(params.ColorList.GetValues(2).Caption, "Frame");
}

TEST_F(InputQueryDialog, ResetDefaultReturnsOnlyThePickersWithADefault) {
  TQueryParams params;
  params.Kind = TQueryKind::Color;
  params.ColorList.AddValue(ColorEntry("Background", clNavy, clWhite));
  params.ColorList.AddValue(ColorEntry("Text", clBlack));
  params.ColorList.AddValue(ColorEntry("Frame", clMaroon, clGray));
  WhenOpen([](TfrmQVInputQuery &f) {
    for (TfmeQVColorPicker *p : Pickers(f)) p->SetPickedColor(clLime);
    f.fmeButtons->btnUserG->Click();
  });
  EXPECT_TRUE(Run(params));
  EXPECT_EQ(Colors(params.ColorList), (std::vector<TColor>{clWhite, clLime, clGray}));
}

TEST_F(InputQueryDialog, WithoutAnyDefaultResetDefaultStaysHidden) {
  TQueryParams params;
  params.Kind = TQueryKind::Color;
  params.ColorList.AddValue(ColorEntry("Background", clNavy));
  params.ColorList.AddValue(ColorEntry("Text", clBlack));
  bool resetShown = true;
  int formWidth = 0;
  WhenOpen([&](TfrmQVInputQuery &f) {
    resetShown = f.fmeButtons->btnUserG->Visible();
    formWidth = f.ClientWidth();
  });
  EXPECT_TRUE(Run(params));
  EXPECT_FALSE(resetShown);
  EXPECT_EQ(formWidth, 350);
  EXPECT_EQ(Colors(params.ColorList), (std::vector<TColor>{clNavy, clBlack}));
}

// A colour list that no longer holds a picker for every entry, or a picker that names no entry, is read
// back not at all: OK gives false and every entry keeps its colour.
TEST_F(InputQueryDialog, AColourListThatDoesNotMatchTheEntriesWritesNothing) {
  struct TCase {
    const char *name;
    std::function<void(TfrmQVInputQuery &)> user;
  };
  const TCase cases[] = {
      {"a label in a picker's place",
       [](TfrmQVInputQuery &f) {
         std::vector<TfmeQVColorPicker *> pickers = Pickers(f);
         pickers[1]->SetPickedColor(clLime);
         delete pickers[0];
         auto *label = new TfmeQVLabel(f.pnlColorList);
         label->SetParent(f.pnlColorList);
       }},
      {"a picker naming no entry",
       [](TfrmQVInputQuery &f) {
         std::vector<TfmeQVColorPicker *> pickers = Pickers(f);
         pickers[0]->SetPickedColor(clLime);
         pickers[1]->SetTag(7);
       }},
      {"a picker naming a negative entry",
       [](TfrmQVInputQuery &f) {
         std::vector<TfmeQVColorPicker *> pickers = Pickers(f);
         pickers[0]->SetPickedColor(clLime);
         pickers[1]->SetTag(-1);
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryParams params;
    params.Kind = TQueryKind::Color;
    params.ColorList.AddValue(ColorEntry("Background", clNavy));
    params.ColorList.AddValue(ColorEntry("Text", clBlack));
    WhenOpen(c.user);
    EXPECT_FALSE(Run(params));
    EXPECT_EQ(Colors(params.ColorList), (std::vector<TColor>{clNavy, clBlack}));
  }
}

// The texts the dialog shows of its own are those of the language in use when it is made.
TEST_F(InputQueryDialog, ItsOwnTextsFollowTheLanguage) {
  TuqDictionary dictionary;
  ASSERT_TRUE(dictionary.InitFromUTF8String(
      2,
      QByteArrayLiteral("uqDictionary\n5\n2\nDeutsch\n\nEnglish\n\nCaption;Hint;\n3\n"
                        "Reset Default\nStandard wiederherstellen\nReset to default\n"
                        "Today\nHeute\nToday's date\n"
                        "Undo\nRueckgaengig\nUndo it\n"),
      -1));
  TScopedInputQueryForm form(new TfrmQVInputQuery(nullptr));
  EXPECT_EQ(form->fmeButtons->btnUserG->Caption(), "Reset to default");
  EXPECT_EQ(form->edtDate->TodayButton->Caption(), "Today's date");
  // The fields' context menus too: the form has no translator that would do it.
  for (TPopupMenu *menu :
       {form->edtValue->ContextMenu(), form->edtPassword->ContextMenu(), form->memValue->ContextMenu()}) {
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Items()->Items(0)->Caption(), "Undo it");
    EXPECT_EQ(menu->Items()->Items(1)->Caption(), "-");
  }
}
