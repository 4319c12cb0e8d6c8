// The busy window: showing for a number of ticks or until a form is visible, its size and place, the
// quiet switch, the cancel question, and a screenshot.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdlib>

#include "Forms/TopInfoForm.h"
#include "InputSupport.h"
#include "KTTools/KTToolsProgram.h"
#include "KTToolsGui/KTTools.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "VclTestStartup.h"
#include "frames/QVProgressBarFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Dialogs.h"

using namespace KTTools;

namespace {

class BusyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    ASSERT_TRUE(TScopedForm<TForm_TopInfo>::CreateForm(Form_TopInfo, false));
    Window = Form_TopInfo;
  }
  void TearDown() override { Holder.Reset(); }
  // Runs the window's timer handler as the 200 ms timer would.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) Window->CloseTimerTimer(Window->CloseTimer);
  }
  TScopedPointerRef<TForm_TopInfo> Holder{&Form_TopInfo};
  TForm_TopInfo *Window = nullptr;
};

}  // namespace

TEST_F(BusyWindow, ShowsForItsTicksThenHides) {
  Window->ShowForTicks(QStringLiteral("Please wait"), 10);
  EXPECT_TRUE(Window->Visible());
  EXPECT_TRUE(Window->CloseTimer->Enabled());
  EXPECT_EQ(Window->CloseTimer->Interval(), 200);
  EXPECT_EQ(Window->Panel->Caption(), QStringLiteral("Please wait"));
  Tick(9);
  EXPECT_TRUE(Window->Visible());
  EXPECT_EQ(Window->TicksLeft(), 1);
  Tick();
  EXPECT_FALSE(Window->Visible());
  EXPECT_FALSE(Window->CloseTimer->Enabled());
  EXPECT_EQ(Window->TicksLeft(), 0);
}

TEST_F(BusyWindow, ShowsUntilTheWatchedFormIsVisible) {
  TForm watched(nullptr);
  watched.AfterConstruction();
  Window->ShowUntilVisible(QStringLiteral("Connecting"), &watched);
  EXPECT_TRUE(Window->CloseTimer->Enabled());
  Tick(3);
  EXPECT_TRUE(Window->Visible());
  watched.Show();
  Tick();
  EXPECT_FALSE(Window->Visible());
  EXPECT_EQ(Window->WatchedForm(), nullptr);

  // Already visible: hidden on the first tick.
  Window->ShowUntilVisible(QStringLiteral("Again"), &watched);
  EXPECT_TRUE(Window->Visible());
  Tick();
  EXPECT_FALSE(Window->Visible());
}

TEST_F(BusyWindow, AWatchedFormThatIsDestroyedCountsAsVisible) {
  auto *watched = new TForm(nullptr);
  watched->AfterConstruction();
  Window->ShowUntilVisible(QStringLiteral("Working"), watched);
  delete watched;
  Tick();
  EXPECT_FALSE(Window->Visible());
}

TEST_F(BusyWindow, ANewShowReplacesTheWatchAndTheText) {
  int hides = 0;
  Window->OnHide = [&](TObject *) { ++hides; };
  TForm watched(nullptr);
  watched.AfterConstruction();
  Window->ShowForTicks(QStringLiteral("First"), 5);
  Window->ShowUntilVisible(QStringLiteral("Second"), &watched);
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(Window->Visible());
  EXPECT_EQ(Window->Panel->Caption(), QStringLiteral("Second"));
  EXPECT_EQ(Window->TicksLeft(), 0);
  EXPECT_EQ(Window->WatchedForm(), &watched);
  Tick(6);
  EXPECT_TRUE(Window->Visible());
}

// The frame line is the window's edge (no white margin around it); without a form it belongs to, the
// window sits a third of the way down the screen.
TEST_F(BusyWindow, SizeFollowsTheTextAndSitsAThirdDown) {
  const QString text =
      QStringLiteral("A rather long text that widens the busy window well beyond its design");
  Window->ShowForTicks(text, 1);
  TCanvas *canvas = Window->Canvas();
  canvas->Font()->Assign(*Window->Font());
  const int textWidth = GetTextWidthW(canvas, text);
  EXPECT_EQ(Window->ClientWidth(), textWidth + 44);
  EXPECT_EQ(Window->Panel->Width(), textWidth + 40);
  EXPECT_EQ(Window->Panel->BoundsRect().TopLeft(), TPoint(2, 2));
  EXPECT_EQ(Window->ClientHeight(), Window->Panel->Height() + 4);
  EXPECT_EQ(Window->Shape->BoundsRect(), Bounds(0, 0, Window->ClientWidth(), Window->ClientHeight()));
  EXPECT_EQ(Window->Left(), (1024 - Window->Width()) / 2);
  EXPECT_EQ(Window->Top(), (768 - Window->Height()) / 3);
  EXPECT_EQ(Window->Panel->Font()->Color(), clQVDarkBlue);
  EXPECT_EQ(Window->Panel->Font()->Height(), ScaleValue(-19));

  // The progress part, once shown, adds its height and keeps room for two cancel buttons.
  Window->ProgressPanel->SetVisible(true);
  Window->SetText(QStringLiteral("x"));
  EXPECT_EQ(Window->Panel->Width(), 2 * Window->AbortBtnPanel->Width() + 40);
  EXPECT_EQ(Window->ClientHeight(), Window->Panel->Height() + Window->ProgressPanel->Height() + 4);
  EXPECT_EQ(Window->ProgressPanel->Top(), Window->Panel->Top() + Window->Panel->Height());
  Window->HideInfo();
  EXPECT_FALSE(Window->ProgressPanel->Visible());
}

// Shown while a form of the program is active, the window lies centred on that form (its whole window,
// frame and all), with a short text and with a text wider than the form, with and without the progress part.
TEST_F(BusyWindow, LiesCentredOnTheFormItBelongsTo) {
  TForm owner(nullptr);
  owner.AfterConstruction();
  owner.SetBounds(180, 140, 450, 308);
  owner.Show();
  owner.Handle()->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &owner; }));
  struct TCase {
    const char *name;
    QString text;
    bool progress;
  };
  const TCase cases[] = {
      {"short", QStringLiteral("Verbindung zum Server BUSY aufbauen..."), false},
      {"wider than the form", QStringLiteral("Подключение к серверу PRAXIS-EMPFANG-2 ..."), false},
      {"with its progress part", QStringLiteral("Server overloaded, waiting for the login..."), true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    owner.Handle()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Screen->ActiveForm() == &owner; }));
    if (c.progress)
      Window->ShowWithCancel(c.text);
    else
      Window->ShowUntilVisible(c.text, nullptr);
    ASSERT_TRUE(Window->Visible());
    const QRect form = owner.Handle()->frameGeometry();
    const QRect busy = Window->Handle()->frameGeometry();
    if (c.text.startsWith(QStringLiteral("П"))) {
      EXPECT_GT(busy.width(), form.width());
    }
    EXPECT_LE(std::abs((busy.left() + busy.right()) - (form.left() + form.right())), 1);
    EXPECT_LE(std::abs((busy.top() + busy.bottom()) - (form.top() + form.bottom())), 1);
    Window->HideInfo();
  }
}

// A message box takes the busy window's place: the window goes before the box shows, so it never stands over
// or around it. Its own cancel question shows over it, and it stays when the answer is No.
TEST_F(BusyWindow, GoesBeforeAMessageBoxComes) {
  // The program's own box, the window layer's, answered by the script.
  TQtMessageBoxBackend<MessageTools::TMessageBoxBackend, MessageTools::TMessageBoxRequest,
                       MessageTools::TStdErrMessageBoxBackend>
      box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  TDialogScript::Clear();
  bool shownWithBox = true;
  Window->ShowUntilVisible(QStringLiteral("Verbindung zum Server aufbauen..."), nullptr);
  ASSERT_TRUE(Window->Visible());
  QTimer::singleShot(0, [&] { shownWithBox = Window->Visible() || Window->Handle()->isVisible(); });
  TDialogScript::QueueButton(MessageTools::IDOK);
  MessageTools::ShowMessageBox(MessageTools::MB_OK | MessageTools::MB_ICONERROR,
                               QStringLiteral("Der Server antwortet nicht."));
  EXPECT_FALSE(shownWithBox);
  EXPECT_FALSE(Window->Visible());

  Window->ShowWithCancel(QStringLiteral("Copying"));
  bool shownWithQuestion = false;
  QTimer::singleShot(0, [&] { shownWithQuestion = Window->Visible(); });
  TDialogScript::QueueButton(MessageTools::IDNO);
  Window->CancelBtn->Click();
  EXPECT_TRUE(shownWithQuestion);
  EXPECT_TRUE(Window->Visible());
  EXPECT_FALSE(Window->CancelConfirmed());
  Window->HideInfo();
  TDialogScript::Clear();
}

TEST_F(BusyWindow, QuietModeShowsNothing) {
  const bool saved = SilentMode;
  SilentMode = true;
  Window->ShowForTicks(QStringLiteral("Quiet"), 3);
  Window->ShowUntilVisible(QStringLiteral("Quiet"), nullptr);
  SilentMode = saved;
  EXPECT_FALSE(Window->Visible());
}

TEST_F(BusyWindow, PercentAndTheCancelQuestion) {
  Window->SetPercent(150);
  EXPECT_EQ(Window->ProgressBar->Position(), 100);
  EXPECT_EQ(Window->CountLabel->Caption(), QStringLiteral("150%"));
  Window->ZipTotalPercentDone(nullptr, 42.7);
  EXPECT_EQ(Window->ProgressBar->Position(), 42);
  Window->ProgressBar->SetMax(-5);
  EXPECT_EQ(std::tuple(Window->ProgressBar->Min(), Window->ProgressBar->Position()), std::tuple(-5, -5));

  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  Window->ShowForTicks(QStringLiteral("Copying"), 50);
  // The cancel button sits on the progress part: hidden with it, it asks nothing.
  Window->CancelBtn->Click();
  EXPECT_EQ(box.Requests().size(), 0u);
  Window->ProgressPanel->SetVisible(true);
  box.QueueAnswer(MessageTools::IDNO);
  Window->CancelBtn->Click();
  EXPECT_TRUE(Window->Visible());
  box.QueueAnswer(MessageTools::IDYES);
  Window->CancelBtn->Click();
  EXPECT_FALSE(Window->Visible());
  ASSERT_EQ(box.Requests().size(), 2u);
  EXPECT_EQ(box.Requests()[0].Flags & 0xFF, 0x24u);
  EXPECT_TRUE(box.Requests()[0].Text.startsWith(QStringLiteral("Copying\r\n\r\n")));
}

// A wait a person may end, as shown with its Cancel button: Return on the focused button and Escape anywhere
// in the window both ask the cancel question; Yes ends the wait.
TEST_F(BusyWindow, ReturnAndEscapeAskTheCancelQuestion) {
  struct TCase {
    const char *name;
    int key;
    bool onButton;
  };
  const TCase cases[] = {{"Return on Cancel", Qt::Key_Return, true},
                         {"Escape on Cancel", Qt::Key_Escape, true},
                         {"Escape on the window", Qt::Key_Escape, false}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    MessageTools::TScriptedMessageBoxBackend box;
    MessageTools::TScopedMessageBoxBackend scoped(box);
    Window->ShowWithCancel(QStringLiteral("The server is busy, waiting for the login..."));
    ASSERT_TRUE(Window->Visible());
    Window->CancelBtn->SetFocus();
    box.QueueAnswer(MessageTools::IDYES);
    SendKey(c.onButton ? Window->CancelBtn->Handle() : Window->Handle(), c.key);
    ASSERT_EQ(box.Requests().size(), 1u);
    EXPECT_EQ(box.Requests()[0].Flags & 0xFF, 0x24u);
    EXPECT_TRUE(Window->CancelConfirmed());
    EXPECT_FALSE(Window->Visible());
  }
}

// Saves what the window looks like in the test root, and also into BRAMLIND_SCREENSHOT_DIR when that is set.
TEST_F(BusyWindow, Screenshot) {
  Window->ShowForTicks(QStringLiteral("Bramlind Client Setup already working..."), 10);
  const QImage picture = Window->PaintToImage();
  ASSERT_EQ(picture.size(), QSize(Window->Width(), Window->Height()));
  // The frame line in the skin's dark blue along the window's edges, the inside white.
  for (const QPoint &edge :
       {QPoint(0, picture.height() / 2), QPoint(picture.width() - 1, picture.height() / 2),
        QPoint(picture.width() / 2, 0), QPoint(picture.width() / 2, picture.height() - 1)})
    EXPECT_EQ(QColorToColor(picture.pixelColor(edge)), clQVDarkBlue) << edge.x() << "," << edge.y();
  EXPECT_EQ(QColorToColor(picture.pixelColor(picture.width() / 2, 10)), clWhite);
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("shot"));
  ASSERT_TRUE(picture.save(folder + QStringLiteral("/busy-window.png")));
  if (const char *dir = std::getenv("BRAMLIND_SCREENSHOT_DIR"))
    picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("busy-window.png")));
}

// The window with its progress part at half: the bar is the skin's progress bar, filled to half in the
// skin's blue. The picture goes to BRAMLIND_SCREENSHOT_DIR when that is set.
TEST_F(BusyWindow, ProgressAtHalfway) {
  Window->ShowForTicks(QStringLiteral("Bramlind Client Setup already working..."), 50);
  Window->ProgressPanel->SetVisible(true);
  Window->SetText(QStringLiteral("Bramlind Client Setup already working..."));
  Window->SetPercent(50);
  const QImage bar = Window->ProgressBar->PaintToImage();
  const int y = bar.height() * 3 / 4;  // below the gloss
  auto blue = [&](int x) {
    const QColor c = bar.pixelColor(x, y);
    return c.blue() > c.red() + 40 && c.blue() > c.green() + 20;
  };
  EXPECT_TRUE(blue(bar.width() / 4));
  EXPECT_FALSE(blue(bar.width() * 3 / 4));
  EXPECT_EQ(Window->CountLabel->Caption(), QStringLiteral("50%"));
  const QImage picture = Window->PaintToImage();
  if (const char *dir = std::getenv("BRAMLIND_SCREENSHOT_DIR"))
    picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("busy-window-progress.png")));
  Window->HideInfo();
}
