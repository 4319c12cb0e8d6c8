// A form's border width: a frame in the form's colour around the client area, which the client size
// excludes and aligned controls stay inside of, also when the form sizes itself to its controls.
#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"

namespace {

using FormBorderWidthTest = VclTest;

TEST_F(FormBorderWidthTest, TheClientAreaLiesInsideTheBorder) {
  TTestForm form;
  form.SetBorderStyle(bsDialog);
  form.SetColor(TColor{0x00FF00});
  auto *panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(TColor{0x0000FF});
  panel->SetAlign(alClient);

  form.SetBorderWidth(6);
  form.SetClientWidth(100);
  form.SetClientHeight(50);
  EXPECT_EQ(form.Width(), 112);
  EXPECT_EQ(form.Height(), 62);
  EXPECT_EQ(form.ClientRect(), TRect(0, 0, 100, 50));
  EXPECT_EQ(panel->BoundsRect(), TRect(6, 6, 106, 56));

  form.Show();
  QApplication::processEvents();
  const QImage shot = form.Handle()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(0, 255, 0));     // the border shows the form's colour
  EXPECT_EQ(shot.pixelColor(109, 59), QColor(0, 255, 0));  // on every side
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(255, 0, 0));   // the client area the panel's (BGR colours)
  form.Hide();

  // Changing the border keeps the window and gives the client area what the border no longer takes.
  form.SetBorderWidth(0);
  EXPECT_EQ(form.Width(), 112);
  EXPECT_EQ(panel->BoundsRect(), TRect(0, 0, 112, 62));
  form.SetBorderWidth(-3);  // no negative border
  EXPECT_EQ(form.BorderWidth(), 0);
}

TEST_F(FormBorderWidthTest, AnAutoSizedFormAddsTheBorderAroundItsControls) {
  TTestForm form;
  form.SetBorderWidth(4);
  auto *top = new TPanel(&form);
  top->SetParent(&form);
  top->SetAlign(alTop);
  top->SetHeight(30);
  auto *bottom = new TPanel(&form);
  bottom->SetParent(&form);
  bottom->SetAlign(alTop);
  bottom->SetTop(100);
  bottom->SetHeight(20);
  form.SetAutoSize(true);
  EXPECT_EQ(form.ClientHeight(), 50);
  EXPECT_EQ(form.Height(), 58);
  EXPECT_EQ(top->Top(), 4);
  EXPECT_EQ(bottom->Top(), 34);
}

}  // namespace
