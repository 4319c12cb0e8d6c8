// The elevated copy in-process, from the program entry on: the dictionary start-up's busy window, the
// forms and data modules of the set-up in their order, and the buttons that take the image module's
// pictures once it exists. The wizard is cancelled as soon as it shows.
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "BaseModule.h"
#include "ClientImageFixtures.h"
#include "KTToolsProgram.h"
#include "Languagetools.h"
#include "MessageTools.h"
#include "ProgramServices.h"
#include "QVClientSetupMainForm.h"
#include "QVClientUpdateForm.h"
#include "QVImagesModule.h"
#include "QVSkinHandler.h"
#include "SetupDataAccess.h"
#include "TopInfoForm.h"
#include "VclStartup.h"
#include "ZeltClientSetupMain.h"
#include "ZeltIconFactory.h"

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
