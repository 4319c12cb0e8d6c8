// Tests of the dialogs through their scripted interfaces (the real Qt dialogs answered from a queue, the
// headless fallbacks, the message-box backend adapter) and of the ordered start-up.
#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <map>

#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "VclTestSupport.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"

using DialogTest = VclTest;

TEST_F(DialogTest, ButtonKindsAndDefaultsFollowTheMessageBoxFlags) {
  struct Case {
    unsigned flags;
    std::vector<int> buttons;
    int defaultButton;
  };
  const Case cases[] =
      {
          {0x00, {1}, 1},     {0x10, {1}, 1},    {0x01, {1, 2}, 1},    {0x14, {6, 7}, 6},
          {0x114, {6, 7}, 7}, {0x24, {6, 7}, 6}, {0x32, {3, 4, 5}, 3}, {0x223, {6, 7, 2}, 2},
          {0x305, {4, 2}, 4},  // a default button beyond the box's buttons falls back to the first
      };
  for (const Case &c : cases) {
    EXPECT_EQ(MessageBoxButtonsOf(c.flags), c.buttons) << std::hex << c.flags;
    EXPECT_EQ(MessageBoxDefaultButtonOf(c.flags), c.defaultButton) << std::hex << c.flags;
  }
}

TEST_F(DialogTest, TheQtBoxIsAnsweredFromTheQueueAndHeadlessTakesTheDefault) {
  TDialogScript::Clear();
  ASSERT_FALSE(HasDisplay());
  // Headless, nothing queued: printed, default taken, no window.
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("Titel"), QStringLiteral("Trotzdem fortfahren?"), 0x114), 7);
  EXPECT_EQ(TDialogScript::Shown(),
            (std::vector<QString>{QStringLiteral("Titel"), QStringLiteral("Trotzdem fortfahren?")}));

  // Queued answers go to the real dialog, which is opened and answered by its own button.
  TDialogScript::QueueButton(7);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Frage"), 0x24), 7);
  TDialogScript::QueueButton(4);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Fehler"), 0x32), 4);
  // An answer the box does not have closes it: Cancel where there is one, else the default.
  TDialogScript::QueueButton(4);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Info"), 0x40), 1);
  TDialogScript::QueueButton(6);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("OK?"), 0x01), 2);
  EXPECT_FALSE(TDialogScript::HasAnswer());

  // The owner of a box is the first form of the screen: the one activated last.
  EXPECT_EQ(GetMessageBoxOwnerForm(), nullptr);
  TForm form(nullptr);
  EXPECT_EQ(GetMessageBoxOwnerForm(), &form);
  TForm second(nullptr);
  EXPECT_EQ(GetMessageBoxOwnerForm(), &form);
  second.Perform(CM_ACTIVATE);
  EXPECT_EQ(GetMessageBoxOwnerForm(), &second);
  EXPECT_EQ(Screen->FormCount(), 2);
  TDialogScript::Clear();
}

namespace {

// A translator for Qt's button texts, as the program's start-up installs one.
class TButtonTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    static const std::map<QString, QString> german = {
        {QStringLiteral("OK"), QStringLiteral("OK")},
        {QStringLiteral("Cancel"), QStringLiteral("Abbrechen")},
        {QStringLiteral("&Yes"), QStringLiteral("&Ja")},
        {QStringLiteral("&No"), QStringLiteral("&Nein")},
        {QStringLiteral("Abort"), QStringLiteral("Abbruch")},
        {QStringLiteral("Retry"), QStringLiteral("Wiederholen")},
        {QStringLiteral("Ignore"), QStringLiteral("Ignorieren")},
        {QStringLiteral("Try Again"), QStringLiteral("Erneut versuchen")},
        {QStringLiteral("Continue"), QStringLiteral("Weiter")}};
    if (QLatin1String(context) != QLatin1String("QPlatformTheme")) return QString();
    const auto it = german.find(QString::fromUtf8(sourceText));
    return it == german.end() ? QString() : it->second;
  }
};

// Notes the button texts of every message box when it appears.
class TBoxButtonReader : public QObject {
 public:
  std::vector<QStringList> Seen;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show) {
      if (auto *box = qobject_cast<QMessageBox *>(watched)) {
        QStringList texts;
        for (QAbstractButton *b : box->buttons()) texts << b->text();
        texts.sort();
        Seen.push_back(texts);
      }
    }
    return false;
  }
};

}  // namespace

TEST_F(DialogTest, BoxButtonsGoThroughTheInstalledTranslator) {
  TDialogScript::Clear();
  TBoxButtonReader reader;
  qApp->installEventFilter(&reader);
  struct Case {
    unsigned flags;
    int answer;
    QStringList english, german;  // sorted
  };
  const Case cases[] = {
      {0x01, 2, {"Cancel", "OK"}, {"Abbrechen", "OK"}},
      {0x02, 4, {"Abort", "Ignore", "Retry"}, {"Abbruch", "Ignorieren", "Wiederholen"}},
      {0x04, 7, {"&No", "&Yes"}, {"&Ja", "&Nein"}},
      {0x06, 11, {"Cancel", "Continue", "Try Again"}, {"Abbrechen", "Erneut versuchen", "Weiter"}},
  };
  for (const Case &c : cases) {
    reader.Seen.clear();
    TDialogScript::QueueButton(c.answer);
    EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Frage"), c.flags), c.answer);
    ASSERT_EQ(reader.Seen.size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(reader.Seen[0], c.english) << std::hex << c.flags;

    TButtonTranslator translator;
    QCoreApplication::installTranslator(&translator);
    reader.Seen.clear();
    TDialogScript::QueueButton(c.answer);
    // The scripted answer is still the button's id, whatever its label says.
    EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Frage"), c.flags), c.answer);
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(reader.Seen.size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(reader.Seen[0], c.german) << std::hex << c.flags;
  }
  qApp->removeEventFilter(&reader);
  TDialogScript::Clear();
}

TEST_F(DialogTest, TheQtBoxPlugsInBehindTheMessageToolsBackend) {
  using TQtBox = TQtMessageBoxBackend<MessageTools::TMessageBoxBackend, MessageTools::TMessageBoxRequest,
                                      MessageTools::TStdErrMessageBoxBackend>;
  TQtBox qt;
  MessageTools::TScopedMessageBoxBackend scoped(qt);
  MessageTools::MessageBoxCaption = QStringLiteral("Setup");
  TDialogScript::Clear();
  EXPECT_EQ(MessageTools::ShowMessageBox(0x14, QStringLiteral("Weiter?")), 6);  // headless: default
  TDialogScript::QueueButton(7);
  EXPECT_EQ(MessageTools::ShowMessageBox(0x14, QStringLiteral("Weiter?")), 7);  // through the Qt box
  EXPECT_EQ(TDialogScript::Shown().front(), QStringLiteral("Setup"));
  MessageTools::MessageBoxCaption.clear();
  TDialogScript::Clear();
}

TEST_F(DialogTest, FolderDialogAnswersChoicesAndCancels) {
  TDialogScript::Clear();
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("pick"));
  TQtFolderDialogBackend qt;
  TDialogScript::QueueFolder(folder);
  const auto chosen =
      qt.Execute({QStringLiteral("Installationsverzeichnis w(ae)hlen"), QDir::tempPath(), nullptr});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(QDir(*chosen).canonicalPath(), QDir(folder).canonicalPath());
  TDialogScript::QueueFolder(QString());
  EXPECT_FALSE(qt.Execute({QStringLiteral("x"), folder, nullptr}).has_value());
  EXPECT_FALSE(qt.Execute({QStringLiteral("headless"), folder, nullptr}).has_value());  // nothing queued

  // Callers go through the exchangeable backend; the scripted one keeps the requests.
  TScriptedFolderDialogBackend scripted;
  scripted.QueueAnswer(QStringLiteral("/opt/x"));
  scripted.QueueAnswer(QString());
  TFolderDialogBackend *previous = SetFolderDialogBackend(&scripted);
  EXPECT_EQ(SelectFolderDialog(QStringLiteral("a"), nullptr, QStringLiteral("/start")),
            QStringLiteral("/opt/x"));
  EXPECT_FALSE(SelectFolderDialog(QStringLiteral("b"), nullptr, QString()).has_value());
  EXPECT_FALSE(SelectFolderDialog(QStringLiteral("c"), nullptr, QString()).has_value());
  ASSERT_EQ(scripted.Requests().size(), 3u);
  EXPECT_EQ(scripted.Requests()[0].StartFolder, QStringLiteral("/start"));
  SetFolderDialogBackend(previous);
  EXPECT_EQ(&GetFolderDialogBackend(), previous ? previous : &GetFolderDialogBackend());
  TDialogScript::Clear();
}

TEST_F(DialogTest, ColorDialogTakesTheChosenColourAndKeepsItsOwnOnCancel) {
  TDialogScript::Clear();
  TColorDialog dialog(nullptr);
  dialog.SetColor(clRed);
  dialog.SetOptions(cdFullOpen | cdAnyColor);

  // The real Qt dialog, answered from the queue: a colour is taken, a cancel keeps the old one.
  TDialogScript::QueueColor(TColor{0x336699});
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), TColor{0x336699});
  TDialogScript::QueueColor(std::nullopt);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), TColor{0x336699});
  // Headless and nothing queued: the caption goes to standard error and the dialog cancels.
  dialog.SetTitle(QStringLiteral("Farbe der Markierung"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dialog.Execute());
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Farbe der Markierung"), std::string::npos);
  EXPECT_EQ(dialog.Color(), TColor{0x336699});
  EXPECT_EQ(TDialogScript::Shown().back(), QStringLiteral("Farbe der Markierung"));

  // Callers go through the exchangeable backend; the request carries the start colour, the caption and
  // the form that owns the dialog.
  TScriptedColorDialogBackend scripted;
  scripted.QueueAnswer(clLime);
  scripted.QueueAnswer(std::nullopt);
  TColorDialogBackend *previous = SetColorDialogBackend(&scripted);
  TForm form(nullptr);
  auto *owned = new TColorDialog(&form);
  owned->SetColor(clNavy);
  EXPECT_TRUE(owned->Execute());
  EXPECT_EQ(owned->Color(), clLime);
  EXPECT_FALSE(owned->Execute());
  EXPECT_EQ(owned->Color(), clLime);
  ASSERT_EQ(scripted.Requests().size(), 2u);
  EXPECT_EQ(scripted.Requests()[0].Color, clNavy);
  EXPECT_EQ(scripted.Requests()[0].Owner, &form);
  EXPECT_EQ(scripted.Requests()[1].Color, clLime);
  SetColorDialogBackend(previous);
  EXPECT_NE(&GetColorDialogBackend(), &scripted);
}

TEST_F(DialogTest, ExceptionsWithoutAHandlerAreShownInTheMessageBox) {
  TDialogScript::Clear();
  Application->SetTitle(QStringLiteral("Zelt3 Client Setup"));
  TTestForm form;
  auto *panel = new TCustomControl(&form);
  panel->SetParent(&form);
  panel->OnClick = [](TObject *) { throw Exception(QStringLiteral("Etwas ging schief")); };
  SafeCall([&] { panel->Click(); });
  EXPECT_EQ(TDialogScript::Shown(), (std::vector<QString>{QStringLiteral("Zelt3 Client Setup"),
                                                          QStringLiteral("Etwas ging schief.")}));
  Application->SetTitle(QString());
  TDialogScript::Clear();
}

using StartupTest = VclTest;

TEST_F(StartupTest, RunsInOrderTakesTheInjectedDpiAndSubstitutesFonts) {
  const std::vector<QString> log = StartupLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], QStringLiteral("fonts"));
  EXPECT_EQ(log[1], QStringLiteral("screen"));
  EXPECT_EQ(log[2], QStringLiteral("application"));
  // Steps stay registered for later start-ups of this program, so they keep what they write alive.
  static std::vector<QString> ran;
  ran.clear();
  AddStartupStep(QStringLiteral("messages"), [] { ran.push_back(QStringLiteral("messages")); });
  AddStartupStep(QStringLiteral("skin"), [] { ran.push_back(QStringLiteral("skin")); });
  EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("messages"), QStringLiteral("skin")}));
  EXPECT_EQ(StartupLog().back(), QStringLiteral("skin"));

  TVclStartupOptions options;
  options.PixelsPerInch = 120;
  ASSERT_TRUE(InitializeVcl(options));
  EXPECT_EQ(Screen->PixelsPerInch(), 120);
  EXPECT_EQ(TFont().Height(), -13);  // 8 points at 120 pixels per inch
  EXPECT_EQ(TFont().Size(), 8);
  EXPECT_EQ(ran.size(), 2u);  // a second call runs no step again
  options.PixelsPerInch = 96;
  InitializeVcl(options);
  EXPECT_EQ(TFont().Height(), -11);

  struct Case {
    const char *name, *standIn;
  };
  for (const Case &c : {Case{"Tahoma", "DejaVu Sans"}, Case{"Arial Black", "DejaVu Sans"},
                        Case{"Courier New", "DejaVu Sans Mono"}}) {
    EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.name))).family(), QString::fromLatin1(c.standIn))
        << c.name;
    TCanvas named, standIn;
    named.Font()->SetName(QString::fromLatin1(c.name));
    standIn.Font()->SetName(QString::fromLatin1(c.standIn));
    EXPECT_EQ(named.TextWidth(QStringLiteral("Installationsverzeichnis")),
              standIn.TextWidth(QStringLiteral("Installationsverzeichnis")));
  }
}

TEST_F(StartupTest, StepsOfTheFirstStartUpSeeTheOptions) {
  // A unit's step (the skin handler) reads the screen's pixels per inch and monitors when it runs.
  struct Seen {
    int ppi = 0, fontHeight = 0, monitors = 0;
  };
  static Seen seen;
  FinalizeVcl();
  AddStartupStep(QStringLiteral("reads the screen"), [] {
    seen = {Screen->PixelsPerInch(), TFont().Height(), Screen->MonitorCount()};
  });
  TVclStartupOptions options;
  options.PixelsPerInch = 144;
  options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true},
                      {TRect(1024, 0, 2048, 768), TRect(1024, 0, 2048, 768), false}};
  ASSERT_TRUE(InitializeVcl(options));
  EXPECT_EQ(seen.ppi, 144);
  EXPECT_EQ(seen.fontHeight, -16);  // 8 points at 144 pixels per inch
  EXPECT_EQ(seen.monitors, 2);

  // Back to the fixture's screen for the rest of the program.
  FinalizeVcl();
  options.PixelsPerInch = 96;
  options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
  ASSERT_TRUE(InitializeVcl(options));
  EXPECT_EQ(seen.ppi, 96);
}

// The font configuration read ahead on a thread of its own is the one the fonts the forms name are then
// found in: each still measures as its stand-in. A second start does nothing, and a wait after the thread
// was joined returns at once.
TEST_F(StartupTest, TheFontConfigurationReadAheadServesTheFormsFonts) {
  StartFontConfigurationLoad();
  StartFontConfigurationLoad();
  EXPECT_TRUE(WaitForFontConfigurationLoad());
  EXPECT_TRUE(WaitForFontConfigurationLoad());
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Tahoma"))).family(), QStringLiteral("DejaVu Sans"));
  TCanvas named, standIn;
  named.Font()->SetName(QStringLiteral("Tahoma"));
  standIn.Font()->SetName(QStringLiteral("DejaVu Sans"));
  EXPECT_GT(named.TextWidth(QStringLiteral("Installationsverzeichnis")), 0);
  EXPECT_EQ(named.TextWidth(QStringLiteral("Installationsverzeichnis")),
            standIn.TextWidth(QStringLiteral("Installationsverzeichnis")));
}

// A text of long tabbed lines (a command line's help) keeps each line whole in the box: the text's label
// is at least as wide as the widest line, so no line wraps into the next.
TEST_F(DialogTest, TheBoxKeepsLongLinesWhole) {
  TDialogScript::Clear();
  const QString text = QStringLiteral(
      "Supported Command Line Parameters:\n\n\t-?          \tThis message\n"
      "\t-Lang=  \t# Language: GE=1 EN=2 RU=3 ES=4 IT=5 FR=6 CZ=7 HU=8\n"
      "\t-Server=\tServer Name [SERVER]@SERVER\n\t-Path=    \tLocal destination path or 'DEFAULT'\n");
  int labelWidth = -1, unwrappedWidth = 0;
  QTimer::singleShot(0, [&] {
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *box = qobject_cast<QMessageBox *>(w);
      if (!box || !box->isVisible()) continue;
      auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
      if (!label) continue;
      labelWidth = label->width();
      QLabel unwrapped(text);
      unwrapped.setFont(label->font());
      unwrappedWidth = unwrapped.sizeHint().width();
    }
  });
  TDialogScript::QueueButton(1);
  EXPECT_EQ(ShowVclMessageBox(QStringLiteral("ZeltClientSetup"), text, 0), 1);
  EXPECT_GT(unwrappedWidth, 0);
  EXPECT_GE(labelWidth, unwrappedWidth);
  TDialogScript::Clear();
}

// Escape and the close box, as a person tries them on each kind of box: they answer Cancel where the box
// has it and OK on a box of OK alone; a Yes/No or Abort/Retry/Ignore box stays open (and is then closed by
// the script, which takes its default, not No), and it offers no close box to the window manager.
TEST_F(DialogTest, EscapeAndTheCloseBoxAnswerOnlyABoxThatCanBeCancelled) {
  enum TTry { Escape, CloseBox };
  struct TCase {
    const char *name;
    unsigned flags;
    TTry attempt;
    int expected;
    bool staysOpen;
  };
  const TCase cases[] = {
      {"yes/no, Escape", 0x24, Escape, 6, true},
      {"yes/no, close box", 0x14, CloseBox, 6, true},
      {"abort/retry/ignore, Escape", 0x32, Escape, 3, true},
      {"abort/retry/ignore, close box", 0x32, CloseBox, 3, true},
      {"ok/cancel, Escape", 0x01, Escape, 2, false},
      {"yes/no/cancel, close box", 0x23, CloseBox, 2, false},
      {"ok alone, Escape", 0x40, Escape, 1, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TDialogScript::Clear();
    bool found = false, openAfter = false, offersClosing = false;
    // Runs before the queued answer, once the box is open.
    QTimer::singleShot(0, [&] {
      for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible()) continue;
        found = true;
        // What the window manager is told (the frame's close box and the window menu's Close).
        const Qt::WindowFlags flags = box->windowHandle() ? box->windowHandle()->flags() : box->windowFlags();
        offersClosing = !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
        if (c.attempt == Escape)
          SendKey(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        else
          box->close();
        openAfter = box->isVisible();
      }
    });
    // An answer no box has: the script closes a box still open without pressing a button.
    TDialogScript::QueueButton(11);
    EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Programm beenden?"), c.flags),
              c.expected);
    EXPECT_TRUE(found);
    EXPECT_EQ(openAfter, c.staysOpen);
    EXPECT_EQ(offersClosing, !c.staysOpen);
  }
  TDialogScript::Clear();
}

// A box is on the screen and painted before any timer of the program runs, also one that was due when the
// box came: such a timer may wait long (for a server), and the box must not stay blank meanwhile. It
// counts as open while its loop runs, and it takes Return for its default button.
TEST_F(DialogTest, ABoxPaintsBeforeTheProgramsTimersRunAndTakesReturn) {
  struct TTick {
    int OpenBoxes;
    bool BoxPainted;
  };
  bool boxPainted = false;
  TEventSpy paints([&](QObject *target, QEvent *event) {
    if (event->type() == QEvent::Paint && qobject_cast<QMessageBox *>(target)) boxPainted = true;
  });
  const struct {
    const char *name;
    unsigned flags;
    int expected;
  } cases[] = {
      {"OK alone", 0x10, 1},
      {"Yes and No, Yes first", 0x14, 6},
      {"Yes and No, No the default", 0x114, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TDialogScript::Clear();
    boxPainted = false;
    std::vector<TTick> ticks;
    TTimer timer(nullptr);
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject *) { ticks.push_back({OpenMessageBoxes(), boxPainted}); });
    // The timer is due before the box comes.
    const QDeadlineTimer due(20);
    while (!due.hasExpired()) QThread::msleep(1);
    TDialogScript::QueueKey(Qt::Key_Return);
    EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Text"), c.flags), c.expected);
    timer.SetEnabled(false);
    EXPECT_EQ(OpenMessageBoxes(), 0);
    ASSERT_FALSE(ticks.empty()) << "the timer had its turn inside the box";
    for (const TTick &tick : ticks) {
      EXPECT_EQ(tick.OpenBoxes, 1);
      EXPECT_TRUE(tick.BoxPainted) << "a timer ran before the box was painted";
    }
  }
  TDialogScript::Clear();
}

// A box is placed over its owner's window while that window is on the screen; the owner of a process whose
// only window is hidden (the launcher's) places nothing: the box is in the middle of the screen.
TEST_F(DialogTest, ABoxSitsOverItsShownOwnerAndInTheScreensMiddleForAHiddenOne) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown owner" : "hidden owner");
    TDialogScript::Clear();
    QWidget owner;
    owner.setGeometry(screen.left() + 10, screen.top() + 253, 216, 135);
    if (shown) owner.show();
    QPoint centre;
    QTimer::singleShot(0, [&] {
      for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible()) centre = box->frameGeometry().center();
      }
    });
    TDialogScript::QueueButton(6);
    EXPECT_EQ(ShowVclMessageBox(QStringLiteral("T"), QStringLiteral("Programm beenden?"), 0x24, &owner), 6);
    const QPoint expected = shown ? owner.frameGeometry().center() : screen.center();
    EXPECT_LE((centre - expected).manhattanLength(), 4) << centre.x() << "," << centre.y();
  }
  TDialogScript::Clear();
}
