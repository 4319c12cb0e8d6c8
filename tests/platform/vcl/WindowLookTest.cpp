// How forms and controls look on the screen: where a centred form lands once its OnShow has sized it, the
// title the window system is given, the window decorations a border style asks for, and disabled controls.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include "Tools/MessageTools.h"
#include "VclTestSupport.h"
#include "vcl/Buttons.h"
#include "vcl/StdCtrls.h"

using WindowLookTest = VclTest;

namespace {

// How many pixels of the picture are nearly black.
int DarkPixels(const QImage &image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)).lightness() < 60) ++dark;
  return dark;
}

}  // namespace

// A centred form is centred with the size it has when it appears, also when its OnShow lays it out anew
// (smaller or larger than designed).
TEST_F(WindowLookTest, ACentredFormIsCentredWithTheSizeItsOnShowGivesIt) {
  const struct { int shownWidth, shownHeight; } cases[] = {{450, 180}, {700, 600}};
  for (const auto &c : cases) {
    TTestForm form(450, 308);
    form.SetBorderStyle(bsSingle);
    form.SetPosition(poScreenCenter);
    form.OnShow = [&](TObject *) { form.SetBounds(form.Left(), form.Top(), c.shownWidth, c.shownHeight); };
    form.Show();
    EXPECT_EQ(form.BoundsRect(),
              Rect((1024 - c.shownWidth) / 2, (768 - c.shownHeight) / 2,
                   (1024 - c.shownWidth) / 2 + c.shownWidth, (768 - c.shownHeight) / 2 + c.shownHeight))
        << c.shownWidth << " x " << c.shownHeight;
    form.Hide();
  }
}

// The window system shows a form's caption as it is. Qt's platform windows append the application's
// display name to every title they are given, so the application title must not become that name; the
// message box still carries the application title.
TEST_F(WindowLookTest, TheTitleIsTheCaptionAlone) {
  const QString applicationTitle = QStringLiteral("Bramlind - Client Setup");
  const QString caption = QStringLiteral("Bramlind - Arbeitsplatz aktualisieren");
  const QString displayName = QGuiApplication::applicationDisplayName();
  Application->SetTitle(applicationTitle);
  TTestForm form;
  form.SetCaption(caption);
  form.Show();
  ASSERT_TRUE(form.Handle()->windowHandle());
  EXPECT_EQ(form.Handle()->windowHandle()->title(), caption);
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayName);
  EXPECT_NE(QGuiApplication::applicationDisplayName(), applicationTitle);
  EXPECT_EQ(MessageTools::GetApplicationTitle(), applicationTitle);
  form.Hide();
  Application->SetTitle(QString());
}

// The boxes of the title bar follow the border style and border icons: a close box only with the system
// menu, a maximise box only on a sizeable border. A window that would be given no box at all gets Qt's
// "every function" on X11, the close box included: a dialog without a system menu keeps its minimise box,
// which its icons name, so that it gets none of the others.
TEST_F(WindowLookTest, TitleBarBoxesFollowTheBorder) {
  const struct {
    const char *label;
    TFormBorderStyle border;
    TBorderIcons icons;
    bool close, minimise, maximise;
  } cases[] = {
      {"dialog, minimise and maximise icons only", bsDialog, biMinimize | biMaximize, false, true, false},
      {"dialog with system menu", bsDialog, biSystemMenu, true, false, false},
      {"single, system menu and minimise", bsSingle, biSystemMenu | biMinimize, true, true, false},
      {"sizeable with every icon", bsSizeable, biSystemMenu | biMinimize | biMaximize, true, true, true},
  };
  for (const auto &c : cases) {
    TTestForm form;
    form.SetBorderStyle(c.border);
    form.SetBorderIcons(c.icons);
    form.Show();
    const Qt::WindowFlags flags = form.Handle()->windowHandle()->flags();
    EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.close) << c.label;
    EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimise) << c.label;
    EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), c.maximise) << c.label;
    form.Hide();
  }
}

// A disabled control writes its caption in grey, whatever its font colour; enabled again it writes in
// its font colour.
TEST_F(WindowLookTest, DisabledControlsWriteInGrey) {
  TTestForm form(300, 200);
  form.SetColor(clWhite);
  auto *button = new TButton(&form);
  auto *bitButton = new TBitBtn(&form);
  auto *check = new TCheckBox(&form);
  const struct {
    const char *label;
    TWinControl *control;
  } cases[] = {{"button", button}, {"bit button", bitButton}, {"check box", check}};
  int top = 8;
  for (const auto &c : cases) {
    c.control->SetParent(&form);
    c.control->SetBounds(8, top, 200, 40);
    c.control->SetCaption(QStringLiteral("MMMMMMMM"));
    c.control->Font()->SetColor(clBlack);
    c.control->Font()->SetHeight(-16);
    c.control->Font()->SetStyle(fsBold);
    top += 50;
  }
  form.Show();
  for (const auto &c : cases) {
    c.control->SetEnabled(true);
    const int enabledInk = DarkPixels(c.control->Handle()->grab().toImage());
    c.control->SetEnabled(false);
    const int disabledInk = DarkPixels(c.control->Handle()->grab().toImage());
    EXPECT_GT(enabledInk, 20) << c.label;
    EXPECT_EQ(disabledInk, 0) << c.label;
  }
  form.Hide();
}
