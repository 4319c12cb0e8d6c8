// Scoped forms, form placement and combo history round trips through an ini file in the test root, and
// text measuring on a canvas.
#include <gtest/gtest.h>

#include <new>

#include "KTToolsGui/KTTools.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "VclTestStartup.h"
#include "rtl/IniFiles.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

using namespace KTTools;

namespace {

const TMonitorInfo kPrimary = testsupport::kTestPrimaryMonitor;
const TMonitorInfo kSecond{TRect(1024, 0, 2048, 768), TRect(1024, 0, 2048, 768), false};

class FormTools : public ::testing::Test {
 protected:
  void SetUp() override { UseMonitors({kPrimary, kSecond}); }
  void UseMonitors(const std::vector<TMonitorInfo> &monitors) {
    ASSERT_TRUE(testsupport::StartVclForTest(monitors));
  }
  QString IniPath() {
    return testsupport::MakeTempFolder(QStringLiteral("ini")) + QStringLiteral("/Zelt.ini");
  }
};

class TCountedForm : public TForm {
 public:
  static inline int Created = 0;
  explicit TCountedForm(TComponent *owner) : TForm(owner) { ++Created; }
};

class TNoMemoryForm : public TForm {
 public:
  explicit TNoMemoryForm(TComponent *owner) : TForm(owner) { throw std::bad_alloc(); }
};

}  // namespace

TEST_F(FormTools, ScopedFormCreatesOnceAndTheRefHolderClearsTheVariable) {
  TCountedForm::Created = 0;
  TCountedForm *form = nullptr;
  {
    TScopedPointerRef<TCountedForm> holder(&form);
    ASSERT_TRUE(TScopedForm<TCountedForm>::CreateForm(form, true));
    TCountedForm *first = form;
    EXPECT_EQ(form->Owner(), Application);
    EXPECT_EQ(form->PopupMode(), pmAuto);  // stays above the form that is active when it shows
    EXPECT_TRUE(TScopedForm<TCountedForm>::CreateForm(form, true));
    EXPECT_EQ(form, first);
    EXPECT_EQ(TCountedForm::Created, 1);
  }
  EXPECT_EQ(form, nullptr);
  ASSERT_TRUE(TScopedForm<TCountedForm>::CreateForm(form, false));
  EXPECT_EQ(form->Owner(), nullptr);
  delete form;
}

TEST_F(FormTools, ScopedFormOutOfMemoryShowsTheErrorBox) {
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  TNoMemoryForm *form = nullptr;
  EXPECT_FALSE(TScopedForm<TNoMemoryForm>::CreateForm(form, true));
  EXPECT_EQ(form, nullptr);
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Flags & 0xFF, MessageTools::MB_ICONERROR);
  EXPECT_EQ(
      box.Requests()[0].Text,
      QStringLiteral("Can't create form.\nMaybe the system ressources are low.\nPlease close all not needed "
                     "programs."));
}

TEST_F(FormTools, PlacementRoundTripOfASizeableFormOnTheSecondMonitor) {
  const QString path = IniPath();
  {
    TForm form(nullptr);
    form.SetBounds(1200, 100, 500, 400);
    TIniFile ini(path);
    SaveFormPlacement(&form, &ini, QString());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Pos:TForm"), QStringLiteral("Mon"), -1), 1);
  }
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  TIniFile ini(path);
  RestoreFormPlacement(&form, &ini, false, QString(), 0, 0);
  EXPECT_EQ(form.BoundsRect(), Bounds(1200, 100, 500, 400));
}

TEST_F(FormTools, PlacementOfAFixedDialogKeepsItsSizeAndCentresWithoutSection) {
  TIniFile ini(IniPath());
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetBounds(10, 10, 300, 200);
  RestoreFormPlacement(&dialog, &ini, false, QStringLiteral("Dlg"), 800, 800);
  EXPECT_EQ(dialog.BoundsRect(), Bounds((1024 - 300) / 2, (740 - 200) / 2, 300, 200));

  dialog.SetBounds(50, 60, 300, 200);
  SaveFormPlacement(&dialog, &ini, QStringLiteral("Dlg"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Dlg"), QStringLiteral("Width")));
  dialog.SetBounds(0, 0, 300, 200);
  RestoreFormPlacement(&dialog, &ini, false, QStringLiteral("Dlg"), 800, 800);
  EXPECT_EQ(dialog.BoundsRect(), Bounds(50, 60, 300, 200));
}

TEST_F(FormTools, PlacementOnAMonitorThatIsGoneMovesOntoThePrimary) {
  const QString path = IniPath();
  {
    TForm form(nullptr);
    form.SetBounds(1800, 300, 400, 300);
    TIniFile ini(path);
    SaveFormPlacement(&form, &ini, QStringLiteral("Main"));
  }
  UseMonitors({kPrimary});
  TForm form(nullptr);
  TIniFile ini(path);
  RestoreFormPlacement(&form, &ini, false, QStringLiteral("Main"), 0, 0);
  EXPECT_EQ(form.BoundsRect(), Bounds(1024 - 400, 300, 400, 300));
  UseMonitors({kPrimary, kSecond});
}

TEST_F(FormTools, AMaximisedFormComesBackMaximisedAndKeepsItsOldNormalKeys) {
  const QString path = IniPath();
  TIniFile ini(path);
  TForm form(nullptr);
  form.SetBounds(40, 50, 500, 400);
  SaveFormPlacement(&form, &ini, QStringLiteral("Max"));
  form.SetWindowState(wsMaximized);
  SaveFormPlacement(&form, &ini, QStringLiteral("Max"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Max"), QStringLiteral("Left"), 0), 40);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Max"), QStringLiteral("Maximized"), false));

  TForm restored(nullptr);
  RestoreFormPlacement(&restored, &ini, false, QStringLiteral("Max"), 0, 0);
  EXPECT_EQ(restored.WindowState(), wsMaximized);
  EXPECT_EQ(restored.BoundsRect(), kPrimary.WorkArea);
}

TEST_F(FormTools, ComboHistorySavesNewestFirstAndLoadsOneLess) {
  TIniFile ini(IniPath());
  TComboBox combo(nullptr);
  combo.SetName(QStringLiteral("TCPNameEdit"));
  for (int i = 0; i < 10; ++i) combo.Items()->Add(QStringLiteral("host%1").arg(i));
  combo.SetText(QStringLiteral("host2"));
  SaveComboHistory(&combo, &ini, QStringLiteral("Connections"));
  EXPECT_EQ(combo.Items()->Strings(0), QStringLiteral("host2"));
  EXPECT_EQ(combo.Items()->Strings(1), QStringLiteral("host0"));
  EXPECT_EQ(combo.Items()->Count(), 10);
  EXPECT_EQ(combo.Text(), QStringLiteral("host2"));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit7")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit8")));

  TComboBox loaded(nullptr);
  loaded.SetName(QStringLiteral("TCPNameEdit"));
  loaded.Items()->Add(QStringLiteral("stale"));
  LoadComboHistory(&loaded, &ini, QStringLiteral("Connections"));
  ASSERT_EQ(loaded.Items()->Count(), 7);
  EXPECT_EQ(loaded.Items()->Strings(0), QStringLiteral("host2"));
  EXPECT_EQ(loaded.Items()->Strings(6), QStringLiteral("host6"));

  // A gap ends the loading; an empty text saves the items as they are and deletes keys beyond them.
  ini.DeleteKey(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit2"));
  LoadComboHistory(&loaded, &ini, QStringLiteral("Connections"));
  EXPECT_EQ(loaded.Items()->Count(), 2);
  loaded.SetText(QString());
  SaveComboHistory(&loaded, &ini, QStringLiteral("Connections"));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit1")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit2")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Connections"), QStringLiteral("TCPNameEdit7")));
}

TEST_F(FormTools, TextWidthOnACanvas) {
  TBitmap bitmap(4, 4);
  TCanvas *c = bitmap.Canvas();
  EXPECT_EQ(GetTextWidthW(c, QString()), 0);
  EXPECT_EQ(GetTextWidthW(nullptr, QStringLiteral("abc")), 0);
  const int narrow = GetTextWidthW(c, QStringLiteral("i"));
  EXPECT_GT(narrow, 0);
  EXPECT_GT(GetTextWidthW(c, QStringLiteral("iiii")), narrow);
  c->Font()->SetHeight(-40);
  EXPECT_GT(GetTextWidthW(c, QStringLiteral("i")), narrow);
}
