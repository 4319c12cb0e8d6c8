// The folder dialog of the shared helper library at a start folder that does not exist yet.
#include <QFileInfo>

#include <gtest/gtest.h>

#include "KTToolsGui/KTToolsDialogs.h"
#include "TestSupport.h"
#include "vcl/Dialogs.h"

namespace {

using namespace KTTools;

// Records the start folder and whether it existed while the dialog was open; the user may add a file.
class TRecordingDialog : public TFolderDialogBackend {
 public:
  std::optional<QString> Execute(const TFolderDialogRequest &request) override {
    StartFolder = request.StartFolder;
    StartExisted = QFileInfo(request.StartFolder).isDir();
    if (!UserFile.isEmpty()) testsupport::WriteFileBytes(UserFile, "mine");
    return Answer;
  }
  QString StartFolder;
  bool StartExisted = false;
  QString UserFile;
  QString Answer = QStringLiteral("/chosen");
};

TEST(FolderDialog, MissingFoldersAreMadeForTheDialogAndRemovedAfterwards) {
  TRecordingDialog dialog;
  TFolderDialogBackend *previous = SetFolderDialogBackend(&dialog);
  const QString base = testsupport::MakeTempFolder(QStringLiteral("browse"));
  const QString start = base + QStringLiteral("/Tarvenic Devices/Zelt3Client/");
  EXPECT_EQ(BrowseForFolderAt(QStringLiteral("Installationsverzeichnis w(ae)hlen"), nullptr, start),
            QStringLiteral("/chosen"));
  EXPECT_EQ(dialog.StartFolder, base + QStringLiteral("/Tarvenic Devices/Zelt3Client"));
  EXPECT_TRUE(dialog.StartExisted);
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Tarvenic Devices")));
  EXPECT_TRUE(QFileInfo(base).isDir()) << "folders that existed before stay";

  // What the user put into a made folder while the dialog was open is kept.
  dialog.UserFile = base + QStringLiteral("/Tarvenic Devices/note.txt");
  BrowseForFolderAt(QString(), nullptr, start);
  EXPECT_TRUE(QFileInfo::exists(dialog.UserFile));
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Tarvenic Devices/Zelt3Client")));

  EXPECT_EQ(BrowseForFolder(QString(), nullptr, QString()), QStringLiteral("/chosen"));
  EXPECT_EQ(dialog.StartFolder, QString());
  SetFolderDialogBackend(previous);
}

// Without a display nobody can choose: the window layer's dialog prints its question and cancels.
TEST(FolderDialog, WithoutADisplayTheDialogCancels) {
  TFolderDialogBackend *previous = SetFolderDialogBackend(nullptr);
  EXPECT_EQ(BrowseForFolder(QStringLiteral("t"), nullptr, QStringLiteral("/opt/x")), QString());
  SetFolderDialogBackend(previous);
}

}  // namespace
