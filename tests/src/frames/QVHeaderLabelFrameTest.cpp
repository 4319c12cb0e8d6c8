// The header label: its fixed height at 96 and 144 DPI, its check box and expand button under the mouse,
// and the relayout of automatically sized ancestors (after the first paint, never inside it).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "VclTestStartup.h"
#include "frames/QVHeaderLabelFrame.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

int BoldLineHeight(TfmeCustomControl &frame) {
  TCanvas *canvas = frame.GetCanvas();
  canvas->Font()->Assign(*frame.Font());
  canvas->Font()->SetStyle(fsBold);
  return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
}

// A plain (not skinned) control that publishes a ClientAlign beside its Align, as some containers do.
class TClientAlignedBox : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int ClientAlign MEMBER FClientAlign)

 public:
  using TWinControl::TWinControl;
  int FClientAlign = alNone;
};

class HeaderLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form.SetBounds(0, 0, 400, 300);
    header->SetParent(&form);
    header->SetCaption(QStringLiteral("Empf(ae)nger"));
    header->SetBounds(0, 0, 200, 40);
    header->OnButtonClick = [this](TObject *) { ++buttonClicks; };
    header->OnCheckBoxClick = [this](TObject *) { ++checkClicks; };
  }

  void Click(int x, int y, TShiftState shift = 0) {
    header->MouseMove(0, x, y);
    header->MouseDown(mbLeft, shift, x, y);
    header->MouseUp(mbLeft, 0, x, y);
  }

  TForm form{nullptr};
  TfmeQVHeaderLabel *header = new TfmeQVHeaderLabel(&form);
  int buttonClicks = 0, checkClicks = 0;
};

}  // namespace

TEST(HeaderLabelSize, HeightIsTheCaptionLineAndLinesWhateverTheFormAsks) {
  for (const int dpi : {96, 144}) {
    TScopedScreenDpi screen(dpi);
    ASSERT_TRUE(screen.Started);
    {
      TForm form(nullptr);
      auto *header = new TfmeQVHeaderLabel(&form);
      header->SetParent(&form);
      header->Borders()->SetBorders(false, false, false, true);
      header->SetBounds(0, 0, 200, 100);
      const int line = BoldLineHeight(*header);
      EXPECT_EQ(header->Height(), line + 7) << dpi;
      header->Spacers()->Top()->SetVisible(true);
      EXPECT_EQ(header->Height(), line + 7 + ScaleValue(6)) << dpi;
      header->Borders()->SetAllBorders(true);
      EXPECT_EQ(header->Height(), line + 8 + ScaleValue(6)) << dpi;
      EXPECT_EQ(header->CalcAutoWidth(), 2);
      header->SetWidth(300);
      EXPECT_EQ(header->Width(), 300);  // the width is the form's
    }
  }
}

TEST_F(HeaderLabel, DoubleClickTogglesOnlyWithTheButtonShown) {
  header->MouseDown(mbLeft, ssDouble, 20, 5);
  header->MouseUp(mbLeft, 0, 20, 5);
  EXPECT_TRUE(header->Expanded());
  EXPECT_EQ(buttonClicks, 0);

  header->SetShowButton(true);
  header->MouseDown(mbLeft, ssDouble, 20, 5);
  header->MouseUp(mbLeft, 0, 20, 5);
  EXPECT_FALSE(header->Expanded());
  EXPECT_EQ(buttonClicks, 1);
}

TEST_F(HeaderLabel, ButtonsClickOnlyWhenPressedAndReleasedOnTheSamePart) {
  header->SetShowButton(true);
  header->SetShowCheckBox(true);
  const TRect box = header->CheckBoxButton()->BoundsRect();
  const TRect button = header->ExpandButton()->BoundsRect();
  ASSERT_FALSE(box.IsEmpty());
  ASSERT_FALSE(button.IsEmpty());
  // The button is a square at the right end inside the border lines; the check box is inset from the left
  // by the distance that centres it.
  EXPECT_EQ(button.Right, 200 - 1 - 1);
  EXPECT_EQ(button.Width(), button.Height());
  EXPECT_EQ(box.Left, box.Top);
  EXPECT_EQ(box.Width(), 13);
  const TPoint inBox(box.Left + 3, box.Top + 3), inButton(button.Left + 3, button.Top + 3);
  EXPECT_EQ(header->HitTestPart(inBox.X, inBox.Y), header->CheckBoxButton());
  EXPECT_EQ(header->HitTestPart(inButton.X, inButton.Y), header->ExpandButton());
  EXPECT_EQ(header->HitTestPart(100, 5), nullptr);

  Click(inBox.X, inBox.Y);
  EXPECT_TRUE(header->Checked());
  EXPECT_EQ(checkClicks, 1);
  Click(inButton.X, inButton.Y);
  EXPECT_FALSE(header->Expanded());
  EXPECT_EQ(buttonClicks, 1);

  // Pressed on the check box, released over the button: nothing.
  header->MouseMove(0, inBox.X, inBox.Y);
  header->MouseDown(mbLeft, 0, inBox.X, inBox.Y);
  header->MouseMove(ssLeft, inButton.X, inButton.Y);
  header->MouseUp(mbLeft, 0, inButton.X, inButton.Y);
  // Pressed on the button, moved away and back: clicks.
  header->MouseDown(mbLeft, 0, inButton.X, inButton.Y);
  header->MouseMove(ssLeft, 100, 5);
  header->MouseMove(ssLeft, inButton.X, inButton.Y);
  header->MouseUp(mbLeft, 0, inButton.X, inButton.Y);
  EXPECT_EQ(std::tuple(checkClicks, buttonClicks), std::tuple(1, 2));
  EXPECT_TRUE(header->Checked());
  EXPECT_TRUE(header->Expanded());
  EXPECT_EQ(header->PressedPart(), nullptr);

  // A disabled frame, or a disabled part, does not click.
  header->SetEnabled(false);
  Click(inBox.X, inBox.Y);
  header->SetEnabled(true);
  header->ExpandButton()->SetEnabled(false);
  Click(inButton.X, inButton.Y);
  EXPECT_EQ(std::tuple(checkClicks, buttonClicks), std::tuple(1, 2));
  // Without the button shown, a click where it was does nothing either.
  header->ExpandButton()->SetEnabled(true);
  header->SetShowButton(false);
  Click(inButton.X, inButton.Y);
  EXPECT_EQ(buttonClicks, 2);
}

TEST_F(HeaderLabel, RelayoutReachesEveryAutoSizedAncestorAfterThePaint) {
  // form > outer (skinned, auto height) > plain (fixed) > inner (skinned, auto height) > header
  auto *outer = new TfmeQVPanel(&form);
  outer->SetParent(&form);
  outer->SetAlign(alTop);
  auto *plain = new TPanel(&form);
  plain->SetParent(outer);
  plain->SetBounds(13, 13, 200, 120);
  auto *inner = new TfmeQVPanel(&form);
  inner->SetParent(plain);
  inner->SetAlign(alTop);
  header->SetParent(inner);
  header->SetAlign(alTop);
  outer->SetAutoHeight(true);
  inner->SetAutoHeight(true);
  const int innerHeight = inner->Height(), outerHeight = outer->Height();
  int outerAsked = 0, plainAsked = 0, innerAsked = 0;
  outer->OnConstrainedResize = [&](TObject *, int &, int &, int &, int &) { ++outerAsked; };
  plain->OnConstrainedResize = [&](TObject *, int &, int &, int &, int &) { ++plainAsked; };
  inner->OnConstrainedResize = [&](TObject *, int &, int &, int &, int &) { ++innerAsked; };

  // The first paint leaves the relayout for after itself.
  ASSERT_TRUE(header->RelayoutPending());
  PaintFrameImage(*header);
  EXPECT_FALSE(header->RelayoutPending());
  EXPECT_EQ(std::tuple(outerAsked, plainAsked, innerAsked), std::tuple(0, 0, 0));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(std::tuple(outerAsked, plainAsked, innerAsked), std::tuple(1, 0, 1));
  EXPECT_EQ(inner->Height(), innerHeight);  // one pixel lower, then its content height again
  EXPECT_EQ(outer->Height(), outerHeight);

  // Later paints do not; a change of Expanded does, at once.
  PaintFrameImage(*header);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(std::tuple(outerAsked, innerAsked), std::tuple(1, 1));
  header->SetExpanded(false);
  EXPECT_EQ(std::tuple(outerAsked, plainAsked, innerAsked), std::tuple(2, 0, 2));
  EXPECT_EQ(inner->Height(), innerHeight);
}

// A plain auto-sized ancestor (neither frame nor form) is asked to re-size when Expanded changes only when
// it is aligned to the top or the bottom, or its ClientAlign is.
TEST_F(HeaderLabel, APlainAncestorIsAskedByItsAlignOrItsClientAlign) {
  struct TCase {
    const char *name;
    TAlign align;
    int clientAlign;
    bool autoSize, asked;
  };
  const TCase cases[] = {
      {"aligned to the bottom", alBottom, alNone, true, true},
      {"aligned to the top", alTop, alNone, true, true},
      {"aligned to the left", alLeft, alNone, true, false},
      {"not aligned", alNone, alNone, true, false},
      {"client-aligned to the bottom", alNone, alBottom, true, true},
      {"client-aligned to the top", alNone, alTop, true, true},
      {"client-aligned to the right", alNone, alRight, true, false},
      {"aligned to the bottom, not auto-sized", alBottom, alNone, false, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto box = std::make_unique<TClientAlignedBox>(nullptr);
    box->SetParent(&form);
    box->SetBounds(0, 100, 300, 60);
    box->SetAlign(c.align);
    box->FClientAlign = c.clientAlign;
    box->SetAutoSize(c.autoSize);
    header->SetParent(box.get());
    header->SetBounds(0, 0, 200, 24);
    PaintFrameImage(*header);  // the first paint's relayout is done with
    QCoreApplication::sendPostedEvents();
    int asked = 0;
    box->OnConstrainedResize = [&](TObject *, int &, int &, int &, int &) { ++asked; };
    header->SetExpanded(!header->Expanded());
    EXPECT_EQ(asked > 0, c.asked);
    header->SetParent(&form);
  }
}

// A right-aligned caption too long for the strip is clipped at its left, never shortened: two captions
// that differ only in the order of their first digits (as wide either way) look the same. A left-aligned
// one is shortened at its end, so there the difference shows.
TEST_F(HeaderLabel, ARightAlignedCaptionThatDoesNotFitIsClipped) {
  header->SetBounds(0, 0, 120, 24);
  const QString tail = QStringLiteral(" der Empf(ae)nger dieser Nachricht am Ende");
  const auto picture = [this](TAlignment alignment, const QString &caption) {
    header->SetAlignment(alignment);
    header->SetCaption(caption);
    return PaintFrameImage(*header);
  };
  PaintFrameImage(*header);  // the first paint, which renews the ancestors' layout, is done with
  EXPECT_EQ(picture(taRightJustify, QStringLiteral("1234") + tail),
            picture(taRightJustify, QStringLiteral("4321") + tail));
  EXPECT_NE(picture(taLeftJustify, QStringLiteral("1234") + tail),
            picture(taLeftJustify, QStringLiteral("4321") + tail));
}

TEST_F(HeaderLabel, PaintsTheGradientCaptionAndChevron) {
  header->SetShowButton(true);
  header->Borders()->SetBorders(false, false, false, true);
  const QImage image = PaintFrameImage(*header);
  const int h = header->Height();
  EXPECT_EQ(PixelAt(image, 100, h - 1), clQVBtnShadow);  // the bottom line
  // The gradient runs from the face colour down to the work space's grey.
  const QColor top = image.pixelColor(100, 0), bottom = image.pixelColor(100, h - 2);
  EXPECT_NEAR(top.green(), 0xEA, 3);
  EXPECT_LT(bottom.green(), top.green() - 10);
  // Dark ink of the caption at the left, of the chevron at the right, none in between.
  const auto darkIn = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < h - 1; ++y)
      for (int x = x0; x < x1; ++x) n += QColor(image.pixel(x, y)).lightness() < 100;
    return n;
  };
  const TRect button = header->ExpandButton()->BoundsRect();
  EXPECT_GT(darkIn(0, 60), 0);
  EXPECT_EQ(darkIn(110, button.Left), 0);
  EXPECT_GT(darkIn(button.Left, button.Right), 0);
}

#include "QVHeaderLabelFrameTest.moc"
