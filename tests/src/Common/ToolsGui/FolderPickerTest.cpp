// The folder picker through the scripted folder dialog: chosen and cancelled folders, the trailing
// delimiter, the classic browser's flags and placement, and the notifier's messages to a listening window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <vector>

#include "TestSupport.h"
#include "Tools/PathTools.h"
#include "ToolsGui/FolderPicker.h"
#include "VclTestStartup.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

using namespace PathTools;

namespace {

class TListener : public TControl {
 public:
  using TControl::TControl;
  std::vector<UINT> Received;
  void WndProc(TMessage &m) override {
    if (m.Msg >= 0xC000) Received.push_back(m.Msg);
    TControl::WndProc(m);
  }
};

class PathPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    FPrevious = SetFolderDialogBackend(&Backend);
    Folder = testsupport::MakeTempFolder(QStringLiteral("pick"));
  }
  void TearDown() override { SetFolderDialogBackend(FPrevious); }
  TScriptedFolderDialogBackend Backend;
  QString Folder;

 private:
  TFolderDialogBackend *FPrevious = nullptr;
};

}  // namespace

TEST_F(PathPicker, ChosenFolderWithOrWithoutTrailingDelimiter) {
  for (bool classic : {false, true}) {
    for (bool trailing : {false, true}) {
      Backend.QueueAnswer(Folder);
      QString path = QStringLiteral("/start/here");
      ASSERT_TRUE(SelectFolder(path, trailing, nullptr, classic));
      EXPECT_EQ(path, trailing ? Folder + QLatin1Char('/') : Folder);
      EXPECT_EQ(Backend.Requests().back().StartFolder, QStringLiteral("/start/here"));
    }
  }
}

TEST_F(PathPicker, CancelLeavesThePathAlone) {
  for (bool classic : {false, true}) {
    Backend.QueueAnswer(QString());
    QString path = Folder;
    EXPECT_FALSE(SelectFolder(path, true, nullptr, classic));
    EXPECT_EQ(path, Folder);
  }
}

TEST_F(PathPicker, NotifierTellsListeningWindowsAboutTheDialog) {
  TListener listener(nullptr);
  ASSERT_NE(PathSelectNotifier, nullptr);
  PathSelectNotifier->NotifyPathChanged(QString());  // the dialog starts from the empty path
  PathSelectNotifier->AddWindow(&listener);
  PathSelectNotifier->AddWindow(&listener);  // once only
  Backend.QueueAnswer(Folder);
  QString path;
  ASSERT_TRUE(SelectFolder(path, false));
  Application->ProcessMessages();
  PathSelectNotifier->RemoveWindow(&listener);
  const UINT changed = TPathSelectNotifier::PathChangedMessage();
  const UINT shown = TPathSelectNotifier::ShownMessage();
  const UINT closed = TPathSelectNotifier::ClosedMessage();
  EXPECT_EQ(listener.Received, (std::vector<UINT>{shown, changed, closed}));
  EXPECT_EQ(PathSelectNotifier->Path(), Folder + QLatin1Char('/'));

  // The same path in other letters is no change; nothing reaches a removed window.
  listener.Received.clear();
  PathSelectNotifier->AddWindow(&listener);
  PathSelectNotifier->NotifyPathChanged(Folder.toUpper() == Folder ? Folder : Folder.toUpper());
  PathSelectNotifier->Enabled = false;
  PathSelectNotifier->NotifyShown();
  PathSelectNotifier->Enabled = true;
  PathSelectNotifier->RemoveWindow(&listener);
  PathSelectNotifier->NotifyClosed();
  Application->ProcessMessages();
  EXPECT_TRUE(listener.Received.empty());
}

TEST_F(PathPicker, ClassicBrowserFlagsAndPlacement) {
  TPathDialog dialog(nullptr);
  EXPECT_EQ(dialog.BrowseFlags(), 0x240u);
  dialog.Options = uint16_t((1u << 1) | (1u << 7) | (1u << 14));
  EXPECT_EQ(dialog.BrowseFlags(), 0x40u | 0x1u | 0x80u | 0x8000u);
  EXPECT_EQ(std::tuple(dialog.Left, dialog.Top), std::tuple((1024 - 450) / 2, (768 - 600) / 2));

  struct Case {
    TRect start, monitor, expected;
  } cases[] = {
      // larger than the monitor: shrunk and put at its left and top edges
      {Bounds(100, 100, 450, 600), TRect(0, 0, 400, 300), TRect(0, 0, 400, 300)},
      // sticking out on the right and bottom of a second monitor: moved in
      {Bounds(1900, 700, 450, 600), TRect(1024, 0, 2048, 768), Bounds(2048 - 450, 768 - 600, 450, 600)},
      // left of the monitor: moved right
      {Bounds(900, 10, 450, 600), TRect(1024, 0, 2048, 768), Bounds(1024, 10, 450, 600)},
  };
  for (const Case &c : cases) {
    TPathDialog d(nullptr);
    d.Left = c.start.Left, d.Top = c.start.Top, d.Width = c.start.Width(), d.Height = c.start.Height();
    d.FitToMonitor(c.monitor);
    EXPECT_EQ(Bounds(d.Left, d.Top, d.Width, d.Height), c.expected);
  }
}

TEST_F(PathPicker, DirDialogRunsTheCallersFolderHandlerAndRestoresIt) {
  TDirDialog dialog;
  QString seen;
  dialog.OnFolderChange = [&](TDirDialog *d) { seen = d->FileName; };
  dialog.DefaultFolder = Folder;
  Backend.QueueAnswer(Folder);
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(seen, Folder);
  EXPECT_EQ(dialog.FileName, Folder);
  seen.clear();
  dialog.OnFolderChange(&dialog);  // the caller's own handler is back in place
  EXPECT_EQ(seen, Folder);
}

namespace {

// Answers like the scripted dialog, after putting a file into one folder as a user of the dialog might.
class TWritingBackend : public TScriptedFolderDialogBackend {
 public:
  QString WriteInto;
  std::optional<QString> Execute(const TFolderDialogRequest &request) override {
    EXPECT_TRUE(QDir(request.StartFolder).exists()) << request.StartFolder.toStdString();
    if (!WriteInto.isEmpty()) testsupport::WriteFileBytes(WriteInto + QStringLiteral("/note.txt"), "x");
    return TScriptedFolderDialogBackend::Execute(request);
  }
};

}  // namespace

TEST_F(PathPicker, FoldersMadeForAMissingStartPathGoUnlessUsed) {
  struct Case {
    const char *name;
    QString answer;     // relative to the base; empty cancels
    QString writeInto;  // relative to the base; empty writes nothing
    QStringList kept, gone;
  } cases[] = {
      {"cancelled", QString(), QString(), {}, {"a"}},
      {"chose the start", "a/b/c", QString(), {"a/b/c"}, {}},
      {"chose a parent", "a", QString(), {"a"}, {"a/b"}},
      {"a file was put into b", QString(), "a/b", {"a/b"}, {"a/b/c"}},
  };
  for (const Case &c : cases) {
    const QString base = testsupport::MakeTempFolder(QStringLiteral("start"));
    testsupport::WriteFileBytes(base + QStringLiteral("/existing.txt"), "keep");
    TWritingBackend backend;
    TFolderDialogBackend *previous = SetFolderDialogBackend(&backend);
    if (!c.writeInto.isEmpty()) backend.WriteInto = base + QLatin1Char('/') + c.writeInto;
    backend.QueueAnswer(c.answer.isEmpty() ? QString() : base + QLatin1Char('/') + c.answer);
    QString path = base + QStringLiteral("/a/b/c/");
    SelectFolder(path, true, nullptr, false);
    SetFolderDialogBackend(previous);
    for (const QString &k : c.kept) EXPECT_TRUE(QDir(base + QLatin1Char('/') + k).exists()) << c.name;
    for (const QString &g : c.gone) EXPECT_FALSE(QDir(base + QLatin1Char('/') + g).exists()) << c.name;
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/existing.txt"))) << c.name;
    EXPECT_TRUE(QDir(base).exists()) << c.name;
  }
}
