// The skinned colour picker: which part a click or key reaches, what the colour dialog's answer does, the
// colour box's look, where the check part lies and how the picker sizes itself.
#include <QImage>
#include <optional>
#include <string>

#include "ButtonFrameTestSupport.h"
#include "SkinColors/QVSkinColors.h"
#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVColorPickerFrame.h"
#include "vcl/Dialogs.h"

namespace {

// A shown form with one picker of 80 pixels' width and the scripted colour dialog in place.
class ColorPickerTest : public FormFrameTest {
 protected:
  void SetUp() override {
    FormFrameTest::SetUp();
    FPrevious = SetColorDialogBackend(&Dialog);
    Picker = new TfmeQVColorPicker(Form.get());
    Picker->SetParent(Form.get());
    Picker->SetBounds(10, 10, 80, 30);
    Picker->SetPickedColor(clRed);
    Picker->OnClickCheckBox = [this](TObject *) { ++CheckClicks; };
    Picker->OnClickColorBox = [this](TObject *) { ++ColorClicks; };
    Form->Show();
    QApplication::processEvents();
  }
  void TearDown() override {
    SetColorDialogBackend(FPrevious);
    FormFrameTest::TearDown();
  }
  // A left click: the mouse moves to `down`, presses, moves to `up` (the button held) and releases.
  void Click(TPoint down, TPoint up) {
    SendMouseAt(Picker, QEvent::MouseMove, down);
    SendMouseAt(Picker, QEvent::MouseButtonPress, down, Qt::LeftButton);
    SendMouseAt(Picker, QEvent::MouseMove, up, Qt::LeftButton);
    SendMouseAt(Picker, QEvent::MouseButtonRelease, up);
  }
  TPoint CheckCentre() const {
    const GenericTools::TBounds &b = Picker->CheckBounds();
    return TPoint(b.GetLeft() + b.GetWidth() / 2, b.GetTop() + b.GetHeight() / 2);
  }
  TPoint BoxPoint() const {
    const GenericTools::TBounds &b = Picker->ColorBounds();
    return TPoint(b.GetLeft() + 4, b.GetTop() + 4);
  }

  TScriptedColorDialogBackend Dialog;
  TfmeQVColorPicker *Picker = nullptr;
  int CheckClicks = 0;
  int ColorClicks = 0;

 private:
  TColorDialogBackend *FPrevious = nullptr;
};

}  // namespace

TEST_F(ColorPickerTest, ClicksReachTheCheckPartOrTheColourBox) {
  enum TWhere { kCheck, kBox, kOutside };
  struct Case {
    const char *what;
    TWhere down, up;
    std::optional<std::optional<TColor>> answer;  // a dialog is expected when set; its answer
    bool checked;
    TColor picked;
    int checkClicks, colorClicks;
  };
  const Case cases[] = {
      {"in the centre the check part toggles", kCheck, kCheck, std::nullopt, true, clRed, 1, 0},
      {"elsewhere the dialog opens; confirmed", kBox, kBox, std::optional<TColor>(clBlue), true, clBlue, 0,
       1},
      {"cancelled: nothing changes, no event", kBox, kBox, std::optional<TColor>(), false, clRed, 0, 0},
      {"pressed on the box, released outside", kBox, kOutside, std::nullopt, false, clRed, 0, 0},
      {"pressed on the check part, released on the box", kCheck, kBox, std::nullopt, false, clRed, 0, 0},
      {"pressed on the box, released on the check part", kBox, kCheck, std::nullopt, false, clRed, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Picker->SetChecked(false);
    Picker->SetPickedColor(clRed);
    CheckClicks = ColorClicks = 0;
    const size_t requests = Dialog.Requests().size();
    if (c.answer) Dialog.QueueAnswer(*c.answer);
    const auto point = [this](TWhere w) {
      return w == kCheck ? CheckCentre() : w == kBox ? BoxPoint() : TPoint(Picker->Width() + 20, 5);
    };
    Click(point(c.down), point(c.up));
    EXPECT_EQ(Dialog.Requests().size(), requests + (c.answer ? 1 : 0));
    if (c.answer) {
      EXPECT_EQ(Dialog.Requests().back().Color, clRed);  // the dialog starts at the picked colour
    }
    EXPECT_EQ(Picker->Checked(), c.checked);
    EXPECT_EQ(Picker->PickedColor(), c.picked);
    EXPECT_EQ(CheckClicks, c.checkClicks);
    EXPECT_EQ(ColorClicks, c.colorClicks);
    EXPECT_FALSE(Picker->CheckPressed() || Picker->ColorPressed());
    SendMouseAt(Picker, QEvent::MouseMove, TPoint(Picker->Width() + 40, 40));
  }
}

TEST_F(ColorPickerTest, WithoutTheDialogAColourBoxClickOnlyRaisesTheEvent) {
  Picker->SetShowColorDialog(false);
  Click(BoxPoint(), BoxPoint());
  EXPECT_TRUE(Dialog.Requests().empty());
  EXPECT_EQ(ColorClicks, 1);
  EXPECT_FALSE(Picker->Checked());
}

TEST_F(ColorPickerTest, KeysOfTheFocusedPicker) {
  struct Case {
    const char *what;
    bool showCheckBox;
    int key;
    const char *text;
    bool dialog;
    bool checked;
  };
  const Case cases[] = {
      {"Enter opens the dialog", true, Qt::Key_Return, "\r", true, true},
      {"Space toggles the check part", true, Qt::Key_Space, " ", false, true},
      {"Space without check part does nothing", false, Qt::Key_Space, " ", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Picker->SetChecked(false);
    Picker->SetShowCheckBox(c.showCheckBox);
    const size_t requests = Dialog.Requests().size();
    if (c.dialog) Dialog.QueueAnswer(clGreen);
    Focus(Picker);
    PressKey(Picker->Handle(), c.key, QString::fromLatin1(c.text));
    EXPECT_EQ(Dialog.Requests().size(), requests + (c.dialog ? 1 : 0));
    EXPECT_EQ(Picker->Checked(), c.checked);
    EXPECT_EQ(CheckClicks, c.checked && !c.dialog ? 1 : 0);
    CheckClicks = 0;
  }
}

TEST_F(ColorPickerTest, KeyDownShowsThePartPressedAndKeyUpClicksIt) {
  struct Case {
    const char *what;
    bool showCheckBox;
    WORD key;
    bool checkPressed, colorPressed;  // after the key went down
    int checkClicks, dialogs;         // after it came up
  };
  const Case cases[] = {
      {"Enter", true, VK_RETURN, false, true, 0, 1},
      {"Space", true, VK_SPACE, true, false, 1, 0},
      {"Space without check part", false, VK_SPACE, false, false, 0, 0},
      {"another key", true, 'A', false, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Picker->SetShowCheckBox(c.showCheckBox);
    CheckClicks = 0;
    const size_t requests = Dialog.Requests().size();
    if (c.dialogs) Dialog.QueueAnswer(std::nullopt);
    WORD key = c.key;
    Picker->KeyDown(key, 0);
    EXPECT_EQ(Picker->CheckPressed(), c.checkPressed);
    EXPECT_EQ(Picker->CheckHot(), c.checkPressed);
    EXPECT_EQ(Picker->ColorPressed(), c.colorPressed);
    EXPECT_EQ(Picker->ColorHot(), c.colorPressed);
    key = c.key;
    Picker->KeyUp(key, 0);
    EXPECT_FALSE(Picker->CheckPressed() || Picker->ColorPressed());
    EXPECT_EQ(CheckClicks, c.checkClicks);
    EXPECT_EQ(Dialog.Requests().size(), requests + size_t(c.dialogs));
  }
}

TEST_F(ColorPickerTest, TheColourBoxShowsThePickedColourOnlyWhenCheckedAndEnabled) {
  struct Case {
    bool checked, enabled;
    TColor fill;
  };
  const Case cases[] = {
      {true, true, clRed},
      {false, true, clQVBtnFace},
      {true, false, clQVBtnFace},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.checked) + std::to_string(c.enabled));
    Picker->SetChecked(c.checked);
    Picker->SetEnabled(c.enabled);
    const QImage image = PaintFrameImage(*Picker);
    const TRect box = Picker->ColorBounds().GetRect();
    EXPECT_EQ(PixelAt(image, box.Left + 4, box.Top + 4), ColorToRGB(c.fill));
    EXPECT_EQ(PixelAt(image, box.Left, box.Top + 4), ColorToRGB(clQVBtnShadow));
  }
}

TEST_F(ColorPickerTest, HotPenIsHalvedPressedBoxShrinksFocusIsOutlined) {
  Picker->SetChecked(true);
  const TRect box = Picker->ColorBounds().GetRect();
  const TColor shadow = ColorToRGB(clQVBtnShadow);
  const TColor halved = RGB((shadow & 0xFF) / 2, ((shadow >> 8) & 0xFF) / 2, ((shadow >> 16) & 0xFF) / 2);
  SendMouseAt(Picker, QEvent::MouseMove, BoxPoint());
  ASSERT_TRUE(Picker->ColorHot());
  QImage image = PaintFrameImage(*Picker);
  EXPECT_EQ(PixelAt(image, box.Left, box.Top + 4), halved);
  // Held down on the box, it draws one pixel smaller.
  SendMouseAt(Picker, QEvent::MouseButtonPress, BoxPoint(), Qt::LeftButton);
  ASSERT_TRUE(Picker->ColorPressed());
  image = PaintFrameImage(*Picker);
  EXPECT_NE(PixelAt(image, box.Left, box.Top + 4), halved);
  EXPECT_EQ(PixelAt(image, box.Left + 1, box.Top + 4), halved);
  // Releasing outside leaves the box as it was; the press gave the picker the focus.
  SendMouseAt(Picker, QEvent::MouseMove, TPoint(Picker->Width() + 20, 5), Qt::LeftButton);
  SendMouseAt(Picker, QEvent::MouseButtonRelease, TPoint(Picker->Width() + 20, 5));
  EXPECT_TRUE(Dialog.Requests().empty());
  for (int i = 0; i < 200 && !Picker->Focused(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(Picker->Focused());
  image = PaintFrameImage(*Picker);
  // The focus frame's dots lie two pixels inside the box, on the picked colour.
  int dotted = 0;
  for (int x = box.Left + 2; x < box.Left + 8; ++x) dotted += PixelAt(image, x, box.Top + 2) != clRed;
  EXPECT_GT(dotted, 0);
  EXPECT_EQ(PixelAt(image, box.Left + 4, box.Top + 4), clRed);
}

TEST_F(ColorPickerTest, TheCheckPartIsTheGlyphCentredOnTheBox) {
  const TRect w = Picker->GetWorkspace();
  const GenericTools::TBounds &check = Picker->CheckBounds();
  EXPECT_EQ(Picker->ColorBounds().GetRect(), w);
  EXPECT_EQ(check.GetWidth(), 13);
  EXPECT_EQ(check.GetHeight(), 13);
  EXPECT_EQ(check.GetLeft(), w.Left + (w.Width() - 13) / 2);
  EXPECT_EQ(check.GetTop(), w.Top + (w.Height() - 13) / 2);
  // Left and top edges belong to the part, right and bottom ones do not.
  EXPECT_TRUE(Picker->IsPointInCheck(check.GetLeft(), check.GetTop()));
  EXPECT_FALSE(Picker->IsPointInCheck(check.GetRight(), check.GetTop()));
  EXPECT_FALSE(Picker->IsPointInCheck(check.GetLeft(), check.GetTop() + 13));
  EXPECT_FALSE(Picker->IsPointInColor(w.Right, w.Top));
  // Without the check part its bounds are all zero and no point lies in it.
  Picker->SetShowCheckBox(false);
  EXPECT_EQ(Picker->CheckBounds().GetRect(), TRect());
  EXPECT_FALSE(Picker->IsPointInCheck(0, 0));
  EXPECT_TRUE(Picker->IsPointInColor(w.Left, w.Top));
}

TEST_F(ColorPickerTest, AtOneAndAHalfTimesTheGlyphIsRoundedNotCut) {
  TScopedScreenDpi dpi(144);
  ASSERT_TRUE(dpi.Started);
  TButtonTestForm form;
  auto *picker = new TfmeQVColorPicker(&form);
  picker->SetParent(&form);
  picker->SetBounds(10, 10, 80, 40);
  form.Show();
  // 13 x 1.5 = 19.5 is drawn 20 pixels wide.
  EXPECT_EQ(picker->GetGlyphSize(), 20);
  EXPECT_EQ(picker->CheckBounds().GetWidth(), 20);
}

TEST_F(ColorPickerTest, HeightFollowsTheContentWidthGrowsButNotBelowTheEdges) {
  TCanvas *canvas = Picker->GetCanvas();
  canvas->SetFont(*Picker->Font());
  const int content = std::max(GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 8, 13);
  EXPECT_EQ(Picker->Height(), content);
  Picker->SetHeight(100);
  EXPECT_EQ(Picker->Height(), content);
  Picker->SetHeight(3);
  EXPECT_EQ(Picker->Height(), content);
  // Spacers, a prefix and a suffix beside the box: the width never drops below them.
  Picker->Spacers()->Bottom()->SetSize(12);
  Picker->Spacers()->Bottom()->SetVisible(true);
  Picker->Spacers()->Left()->SetSize(5);
  Picker->Spacers()->Left()->SetVisible(true);
  Picker->Prefix()->SetPosition(TQVFramePrefixPosition::Left);
  Picker->Prefix()->SetCaption(QStringLiteral("Hintergrund"));
  Picker->Prefix()->SetVisible(true);
  Picker->Suffix()->SetCaption(QStringLiteral("RGB"));
  Picker->Suffix()->SetVisible(true);
  const int edges = 5 + Picker->Prefix()->GetWidth() + Picker->Suffix()->GetWidth();
  ASSERT_GT(Picker->Prefix()->GetWidth(), 0);
  ASSERT_GT(Picker->Suffix()->GetWidth(), 0);
  Picker->SetHeight(1);
  EXPECT_EQ(Picker->Height(), content + 12);
  Picker->SetWidth(300);
  EXPECT_EQ(Picker->Width(), 300);
  Picker->SetWidth(1);
  EXPECT_EQ(Picker->Width(), edges);
  // A prefix above the box adds its height.
  Picker->Prefix()->SetPosition(TQVFramePrefixPosition::Top);
  ASSERT_GT(Picker->Prefix()->MeasureHeight(), 0);
  Picker->SetHeight(1);
  EXPECT_EQ(Picker->Height(), content + 12 + Picker->Prefix()->MeasureHeight());
}
