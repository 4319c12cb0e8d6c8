// The elevated copy in-process, from the program entry on: the dictionary start-up's busy window, the
// forms and data modules of the set-up in their order, and the buttons that take the image module's
// pictures once it exists. The wizard is cancelled as soon as it shows.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "DataModule/BaseModule.h"
#include "Forms/TopInfoForm.h"
#include "InputSupport.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "ServerFixture.h"
#include "Tools/MessageTools.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/QVClientSetupMainForm.h"
#include "ZeltClientSetup/QVClientUpdateForm.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "ZeltClientSetup/ZeltClientSetupMain.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "translation/Languagetools.h"
#include "vcl/VclStartup.h"

namespace {

QStringList ClassNamesFrom(int first) {
  QStringList names;
  for (int i = first; i < Application->ComponentCount(); ++i)
    names << QString::fromLatin1(Application->Components(i)->metaObject()->className());
  return names;
}

// What the run shows while the wizard is on the screen.
struct TSeen {
  QStringList created;
  bool imageModule = false;
  bool busyWindowIsTheLast = false;
  TForm_TopInfo *startupBusyWindow = nullptr;
  bool startupBusyWindowHidden = false;
  QString startupBusyText;
  struct TButtonSeen {
    int index = -1;
    bool moduleList = false;
    const void *icon = nullptr, *expected = nullptr;
  } ok, cancel;
};

TSeen::TButtonSeen SeeButton(TfmeQVBitBtn *button) {
  TSeen::TButtonSeen seen;
  seen.index = button->ImageIndex();
  seen.moduleList = modQVImages && button->Images() == modQVImages->iml24x24;
  seen.icon = button->Icon();
  if (SkinHandler && SkinHandler->GetIconLibrary())
    seen.expected = SkinHandler->GetIconLibrary()->FindByIndex(seen.index);
  return seen;
}

}  // namespace

TEST(ElevatedStartup, MakesItsFormsInOrderAndTheWizardsButtonsShowTheirPictures) {
  // A window layer of its own: the run terminates its application.
  FinalizeVcl();
  ASSERT_TRUE(StartTestVcl());
  BindClientSetupServices();  // as the program's main does
  MessageTools::TScriptedMessageBoxBackend boxes;
  MessageTools::SetMessageBoxBackend(&boxes);
  KTTools::SetCommandLineArguments(
      {QStringLiteral("ZeltClientSetup"), QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=2")});
  const int first = Application->ComponentCount();
  TfrmClientSetupMain::ShowWithoutDisplay = true;  // the test presses Cancel itself

  TSeen seen;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!frmClientSetupMain || !frmClientSetupMain->Visible()) return;
    watch.stop();
    seen.created = ClassNamesFrom(first);
    seen.imageModule = modQVImages != nullptr;
    seen.busyWindowIsTheLast =
        Form_TopInfo && Application->Components(Application->ComponentCount() - 1) == Form_TopInfo;
    if (Application->ComponentCount() > first)
      seen.startupBusyWindow = qobject_cast<TForm_TopInfo *>(Application->Components(first));
    if (seen.startupBusyWindow) {
      seen.startupBusyWindowHidden = !seen.startupBusyWindow->Visible();
      seen.startupBusyText = seen.startupBusyWindow->Panel->Caption();
    }
    seen.ok = SeeButton(frmClientSetupMain->btnOK);
    seen.cancel = SeeButton(frmClientSetupMain->btnCancel);
    frmClientSetupMain->btnCancel->Click();
  });
  watch.start();
  EXPECT_EQ(wWinMain(), 1);  // cancelled before the start
  TfrmClientSetupMain::ShowWithoutDisplay = false;
  watch.stop();

  EXPECT_EQ(seen.created, QStringList({QStringLiteral("TForm_TopInfo"), QStringLiteral("TfrmClientSetupMain"),
                                       QStringLiteral("TnxBaseDM"), QStringLiteral("TfrmClientUpdate"),
                                       QStringLiteral("TmodQVImages"), QStringLiteral("TForm_TopInfo")}))
      << seen.created.join(' ').toStdString();
  EXPECT_TRUE(seen.imageModule);
  // The start-up's busy window showed the loading text, stays hidden, and the run's window replaced it.
  EXPECT_TRUE(seen.busyWindowIsTheLast);
  ASSERT_NE(seen.startupBusyWindow, nullptr);
  EXPECT_TRUE(seen.startupBusyWindowHidden);
  EXPECT_EQ(seen.startupBusyText, GetLoadDictionaryCaption(2));
  // The wizard was made before the image module; its buttons took the module's list when it came, and
  // with it the library's icons.
  const struct {
    const char *name;
    const TSeen::TButtonSeen &button;
    int index;
  } buttons[] = {{"Start", seen.ok, 162}, {"Cancel", seen.cancel, 61}};
  for (const auto &b : buttons) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.button.index, b.index);
    EXPECT_TRUE(b.button.moduleList);
    ASSERT_NE(b.button.expected, nullptr);
    EXPECT_EQ(b.button.icon, b.button.expected);
  }
  EXPECT_EQ(boxes.Requests().size(), 0u);

  // The run's forms and modules go with their application.
  UnbindClientSetupServices();
  KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
  FinalizeVcl();
  EXPECT_EQ(modQVImages, nullptr);
  EXPECT_EQ(Form_TopInfo, nullptr);
  EXPECT_EQ(frmClientSetupMain, nullptr);
  EXPECT_EQ(nxBaseDM, nullptr);
  EXPECT_EQ(frmClientUpdate, nullptr);
  ASSERT_TRUE(StartTestVcl());
}

// A server that turns every login away while too many connections wait to log in: the wizard's window stays
// alive and the busy window shows with its Cancel. Cancel, pressed through the window layer's input, ends
// the run within a second; a wait whose patience runs out ends with a message that says the server is busy,
// with its own reason, and not that it was not found.
TEST(ElevatedStartup, AWaitForABusyServerCanBeCancelledAndSaysTheServerIsBusy) {
  // Every connection is one too many.
  testsupport::TTestServer server(QStringLiteral("BUSY"), [](TServerSettings &s) { s.MaxPendingLogins = 0; });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const struct {
    const char *label;
    bool cancel;       // press Cancel once the busy window shows it; else the patience runs out
    int patienceMs;    // 0: the transport's own
    const char *says;  // in the last message of the run
  } cases[] = {
      {"cancelled", true, 0, "The wait for the busy server was cancelled."},
      {"patience used up", false, 1500, "the server is busy: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    FinalizeVcl();
    ASSERT_TRUE(StartTestVcl());
    BindClientSetupServices();
    MessageTools::TScriptedMessageBoxBackend boxes;
    MessageTools::SetMessageBoxBackend(&boxes);
    if (!KTTools::IsUserAdmin()) boxes.QueueAnswer(MessageTools::IDYES);  // go on without the rights
    boxes.QueueAnswer(MessageTools::IDYES);                               // yes, end the wait
    KTTools::SetCommandLineArguments({QStringLiteral("ZeltClientSetup"), QStringLiteral("-SecondInstance"),
                                      QStringLiteral("-Lang=2"), QStringLiteral("-Auto"),
                                      QStringLiteral("-Server=BUSY@127.0.0.1"),
                                      QStringLiteral("-Port=%1").arg(server.Server().TcpPort())});
    bool cancelShown = false, wizardPainted = false;
    QElapsedTimer sinceCancel;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (c.patienceMs > 0 && nxBaseDM) nxBaseDM->WinsockTransportUQ->SetBusyPatience(c.patienceMs);
      if (!Form_TopInfo || !Form_TopInfo->Visible() || !Form_TopInfo->ProgressPanel->Visible()) return;
      if (!cancelShown) {
        cancelShown = true;
        // The wizard is painted while the wait goes on.
        wizardPainted =
            frmClientSetupMain && frmClientSetupMain->Visible() && frmClientSetupMain->SetupState == 1;
      }
      if (!c.cancel || sinceCancel.isValid()) return;
      QWidget *button = Form_TopInfo->CancelBtn->Handle();
      const QPoint centre = button->rect().center();
      sinceCancel.start();
      // As a person does: the pointer comes onto the button, presses and lets go.
      QCursor::setPos(button->mapToGlobal(centre));
      SendMouse(button, QEvent::MouseMove, centre);
      SendMouse(button, QEvent::MouseButtonPress, centre);
      SendMouse(button, QEvent::MouseButtonRelease, centre);
    });
    watch.start();
    QElapsedTimer run;
    run.start();
    EXPECT_EQ(wWinMain(), 1);
    watch.stop();
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(wizardPainted);
    if (c.cancel) {
      ASSERT_TRUE(sinceCancel.isValid());
      EXPECT_LT(sinceCancel.elapsed(), 1000);
    } else {
      EXPECT_LT(run.elapsed(), 60000);
    }
    ASSERT_FALSE(boxes.Requests().empty());
    const QString last = boxes.Requests().back().Text;
    EXPECT_TRUE(last.contains(QString::fromLatin1(c.says))) << last.toStdString();
    if (!c.cancel) {
      EXPECT_TRUE(last.contains(QStringLiteral("[12008]"))) << last.toStdString();
    }
    EXPECT_FALSE(last.contains(QStringLiteral("not found"))) << last.toStdString();
    MessageTools::SetMessageBoxBackend(nullptr);
    UnbindClientSetupServices();
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
  }
  FinalizeVcl();
  ASSERT_TRUE(StartTestVcl());
}
