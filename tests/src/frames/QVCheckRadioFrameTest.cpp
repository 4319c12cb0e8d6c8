// The skinned check box and radio button: the check box's state cycle, the radio buttons' exclusive
// checked state and tab stop, and the sizes of both.
#include <QImage>
#include <string>
#include <vector>

#include "ButtonFrameTestSupport.h"
#include "SkinColors/QVSkinColors.h"
#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVCheckBoxFrame.h"
#include "frames/QVColorPickerFrame.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVRadioButtonFrame.h"
#include "vcl/StdCtrls.h"

namespace {

using StateFrameTest = ButtonFrameTest;

// A panel with three radio buttons and an edit before them in the tab order.
struct TRadioForm {
  TRadioForm() : Form(300, 200) {
    Panel = new TfmeQVPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetAlign(alClient);
    Edit = new TEdit(&Form);
    Edit->SetParent(Panel);
    Edit->SetBounds(10, 10, 100, 22);
    for (int i = 0; i < 3; ++i) {
      auto *r = new TfmeQVRadioButton(&Form);
      r->SetParent(Panel);
      r->SetBounds(10, 40 + 25 * i, 150, 17);
      r->SetCaption(QStringLiteral("Modus %1").arg(i));
      r->OnClick = [this, i](TObject *) { Clicks.push_back(i); };
      Radios.push_back(r);
    }
  }
  std::vector<bool> Checked() const {
    std::vector<bool> v;
    for (auto *r : Radios) v.push_back(r->GetDown());
    return v;
  }
  std::vector<bool> TabStops() const {
    std::vector<bool> v;
    for (auto *r : Radios) v.push_back(r->TabStop());
    return v;
  }
  TButtonTestForm Form;
  TfmeQVPanel *Panel;
  TEdit *Edit;
  std::vector<TfmeQVRadioButton *> Radios;
  std::vector<int> Clicks;
};

}  // namespace

TEST_F(StateFrameTest, CheckBoxTogglesThroughItsStates) {
  struct Case {
    bool allowGrayed;
    std::vector<TCheckBoxState> states;  // after each click, from unchecked
  };
  const Case cases[] = {
      {true, {cbGrayed, cbChecked, cbUnchecked, cbGrayed}},
      {false, {cbChecked, cbUnchecked, cbChecked}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.allowGrayed);
    TButtonTestForm form;
    auto *box = new TfmeQVCheckBox(&form);
    box->SetParent(&form);
    box->SetAllowGrayed(c.allowGrayed);
    int clicks = 0;
    box->OnClick = [&clicks](TObject *) { ++clicks; };
    form.Show();
    for (size_t i = 0; i < c.states.size(); ++i) {
      box->Click();
      EXPECT_EQ(box->State(), c.states[i]) << i;
      EXPECT_EQ(box->GetDown(), c.states[i] == cbChecked) << i;  // a grayed box reads unchecked
    }
    EXPECT_EQ(clicks, int(c.states.size()));
  }
}

TEST_F(StateFrameTest, CheckBoxStateFromCodeClicksOncePerChange) {
  TButtonTestForm form;
  auto *box = new TfmeQVCheckBox(&form);
  box->SetParent(&form);
  int clicks = 0;
  box->OnClick = [&clicks](TObject *) { ++clicks; };
  box->SetState(cbGrayed);  // also without AllowGrayed
  EXPECT_EQ(box->State(), cbGrayed);
  box->SetState(cbGrayed);
  box->SetChecked(true);
  box->SetChecked(true);
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(clicks, 2);
  // The command notification and the Space key toggle as a click does.
  box->Perform(CN_COMMAND, 0, 0);
  EXPECT_EQ(box->State(), cbUnchecked);
  form.Show();
  box->SetFocus();
  for (int i = 0; i < 100 && !box->Focused(); ++i) QApplication::processEvents();
  ASSERT_TRUE(box->Focused());
  PressKey(box->Handle(), Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(clicks, 4);
}

TEST_F(StateFrameTest, CheckBoxGlyphShowsGrayedCheckedAndThePressedBox) {
  // A glyph drawn by the skin handler directly is the reference for each state.
  struct Case {
    const char *what;
    TCheckBoxState state;
    bool pressed;
    bool grayed, checked;  // what the glyph must be drawn with
  };
  const Case cases[] = {
      {"unchecked", cbUnchecked, false, false, false},
      {"checked", cbChecked, false, false, true},
      {"grayed", cbGrayed, false, true, true},
      {"unchecked held down", cbUnchecked, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TButtonTestForm form;
    auto *box = new TfmeQVCheckBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 60, 20);
    box->SetState(c.state);
    form.Show();
    if (c.pressed) {
      SendMouseAt(box, QEvent::MouseMove, TPoint(5, 8));
      SendMouseAt(box, QEvent::MouseButtonPress, TPoint(5, 8), Qt::LeftButton);
      ASSERT_TRUE(box->Pressed() && box->Hot());
    }
    const QImage painted = PaintFrameImage(*box);
    const TRect w = box->GetWorkspace();
    const int g = box->GetGlyphSize();
    TBitmap reference;
    reference.SetSize(g, g);
    reference.Canvas()->Brush()->SetColor(clQVBtnFace);
    reference.Canvas()->FillRect(TRect(0, 0, g, g));
    SkinHandler->DrawCheckBoxGlyph(reference.Canvas(), 0, 0, c.grayed, c.checked, true, 0);
    const int y0 = w.Top + (w.Height() - g) / 2;
    int differing = 0;
    for (int y = 0; y < g; ++y)
      for (int x = 0; x < g; ++x)
        differing +=
            PixelAt(painted, w.Left + x, y0 + y) != QColorToColor(reference.ToImage().pixelColor(x, y));
    EXPECT_EQ(differing, 0);
    if (c.pressed) SendMouseAt(box, QEvent::MouseButtonRelease, TPoint(5, 8));
  }
}

TEST_F(StateFrameTest, SizesFollowGlyphAndCaption) {
  TButtonTestForm form;
  auto *box = new TfmeQVCheckBox(&form);
  box->SetParent(&form);
  auto *radio = new TfmeQVRadioButton(&form);
  radio->SetParent(&form);
  form.Show();
  TCanvas *canvas = box->GetCanvas();
  canvas->SetFont(*box->Font());
  const int line = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 4;
  // Without caption: the check box as wide as its glyph, the radio button one pixel wider.
  EXPECT_EQ(box->GetGlyphSize(), 13);
  EXPECT_EQ(box->GetContentWidth(), 13);
  EXPECT_EQ(radio->GetContentWidth(), 13);
  // The height never drops below the line and follows the content whatever is asked.
  EXPECT_EQ(box->Height(), std::max(line, 13));
  box->SetHeight(5);
  radio->SetHeight(60);
  EXPECT_EQ(box->Height(), std::max(line, 13));
  EXPECT_EQ(radio->Height(), std::max(line, 12));
  // A caption adds the spacing, its width and one pixel; AutoWidth takes it.
  box->SetCaption(QStringLiteral("Immer anzeigen"));
  const int tw = GdiTools::GetTextExtent(canvas, box->Caption(), false).cx;
  EXPECT_EQ(box->GetContentWidth(), 13 + 4 + tw + 1);
  box->SetAutoWidth(true);
  EXPECT_EQ(box->Width(), 13 + 4 + tw + 1);
  // A visible badge adds its width and four pixels.
  box->Badge()->SetCaption(QStringLiteral("neu"));
  box->Badge()->SetVisible(true);
  EXPECT_EQ(box->Width(), 13 + 4 + tw + 1 + box->Badge()->GetWidth() + 4);
}

// At 144 DPI the check box's glyph of 13 x 1.5 = 19.5 pixels is cut to 19, where the colour picker's
// check part rounds the same metric to 20.
TEST_F(StateFrameTest, AtOneAndAHalfTimesTheCheckBoxGlyphIsCut) {
  TScopedScreenDpi dpi(144);
  ASSERT_TRUE(dpi.Started);
  TButtonTestForm form;
  auto *box = new TfmeQVCheckBox(&form);
  box->SetParent(&form);
  auto *picker = new TfmeQVColorPicker(&form);
  picker->SetParent(&form);
  picker->SetBounds(10, 40, 80, 40);
  form.Show();
  EXPECT_EQ(box->GetGlyphSize(), 19);
  EXPECT_EQ(box->GetContentWidth(), 19);
  EXPECT_EQ(picker->GetGlyphSize(), 20);
}

TEST_F(StateFrameTest, RadioButtonsOfOneParentAreCheckedExclusively) {
  TRadioForm f;
  f.Form.Show();
  EXPECT_EQ(f.TabStops(), (std::vector<bool>{false, false, false}));
  f.Radios[1]->SetChecked(true);
  EXPECT_EQ(f.Checked(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(f.TabStops(), (std::vector<bool>{false, true, false}));
  f.Radios[2]->Click();
  EXPECT_EQ(f.Checked(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(f.TabStops(), (std::vector<bool>{false, false, true}));
  f.Radios[2]->SetChecked(true);  // already checked: nothing raised
  EXPECT_EQ(f.Clicks, (std::vector<int>{1, 2}));
  // A radio button of another parent is left alone.
  auto *other = new TfmeQVRadioButton(&f.Form);
  other->SetParent(&f.Form);
  other->SetChecked(true);
  EXPECT_EQ(f.Checked(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(other->GetDown());
}

TEST_F(StateFrameTest, TabReachesOnlyTheCheckedRadioButtonAndEnteringItKeepsTheChoice) {
  TRadioForm f;
  f.Radios[2]->SetChecked(true);
  f.Clicks.clear();
  f.Form.Show();
  QApplication::processEvents();
  f.Edit->SetFocus();
  for (int i = 0; i < 100 && !f.Edit->Focused(); ++i) QApplication::processEvents();
  ASSERT_TRUE(f.Edit->Focused());
  PressKey(f.Edit->Handle(), Qt::Key_Tab);
  for (int i = 0; i < 100 && !f.Radios[2]->Focused(); ++i) QApplication::processEvents();
  EXPECT_TRUE(f.Radios[2]->Focused());
  EXPECT_EQ(f.Checked(), (std::vector<bool>{false, false, true}));
  EXPECT_TRUE(f.Clicks.empty());
  // Focusing an unchecked one (as a click or its accelerator does) checks it.
  f.Radios[0]->SetFocus();
  for (int i = 0; i < 100 && !f.Radios[0]->Focused(); ++i) QApplication::processEvents();
  EXPECT_EQ(f.Checked(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(f.Clicks, (std::vector<int>{0}));
}
