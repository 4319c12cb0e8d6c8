// The folder picker: the folder dialogs and the notifier that announces them.
#include "ToolsGui/FolderPicker.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>

#include "Tools/FileTools.h"
#include "Tools/PathTools.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace PathTools {

namespace {

std::unique_ptr<TPathSelectNotifier> &NotifierInstance() {
  static std::unique_ptr<TPathSelectNotifier> instance = std::make_unique<TPathSelectNotifier>();
  return instance;
}

TWinControl *ActiveOwner(TWinControl *owner) {
  if (owner) return owner;
  return Screen ? Screen->ActiveForm() : nullptr;
}

// Creates the missing folders of a start path so that a dialog can open there, and removes them again
// afterwards: only those it created itself, only while they are still empty, deepest first, and never the
// folder the user chose or one above it.
class TDialogStartFolders {
 public:
  explicit TDialogStartFolders(const QString &path) {
    const QString clean = RemoveTrailingBackslash(path);
    if (clean.isEmpty() || !QDir::isAbsolutePath(clean) || QFileInfo::exists(clean)) return;
    QStringList missing;
    for (QString folder = clean; !folder.isEmpty() && !QFileInfo::exists(folder);
         folder = GetFolderPart(folder, false)) {
      missing.prepend(folder);
      if (folder == GetFolderPart(folder, false)) break;
    }
    for (const QString &folder : missing) {
      if (!QDir().mkdir(folder)) break;
      FCreated.prepend(folder);
    }
  }
  void RemoveUnused(const QString &chosen) {
    const QString keep = RemoveTrailingBackslash(chosen);
    for (const QString &folder : FCreated) {
      if (!keep.isEmpty() && (keep == folder || keep.startsWith(folder + PathDelimiter))) continue;
      QDir().rmdir(folder);  // refuses a folder that is not empty
    }
    FCreated.clear();
  }

 private:
  QStringList FCreated;  // deepest first
};

}  // namespace

TPathSelectNotifier *PathSelectNotifier = NotifierInstance().get();

TPathSelectNotifier::TPathSelectNotifier() = default;

UINT TPathSelectNotifier::ClosedMessage() {
  return RegisterWindowMessage(QStringLiteral("{9537913A-1075-4DE5-A010-0A2FE63A07E8}"));
}

UINT TPathSelectNotifier::ShownMessage() {
  return RegisterWindowMessage(QStringLiteral("{9E565DA5-A702-4617-B071-63D329408EC4}"));
}

UINT TPathSelectNotifier::PathChangedMessage() {
  return RegisterWindowMessage(QStringLiteral("{B3E57F4C-2010-4992-8583-97EF817A2024}"));
}

void TPathSelectNotifier::NotifyClosed() {
  Broadcast(ClosedMessage());
}

void TPathSelectNotifier::NotifyShown() {
  Broadcast(ShownMessage());
}

void TPathSelectNotifier::NotifyPathChanged(const QString &path) {
  const QString withDelimiter = AddTrailingBackslash(path);
  if (withDelimiter.compare(FPath, Qt::CaseInsensitive) == 0) return;
  FPath = withDelimiter;
  Broadcast(PathChangedMessage());
}

void TPathSelectNotifier::Broadcast(UINT message) {
  if (!Enabled) return;
  for (const QPointer<TControl> &window : FWindows)
    if (window) window->PostMessage(message, 0, 0);
}

void TPathSelectNotifier::AddWindow(TControl *window) {
  if (!window) return;
  for (const QPointer<TControl> &w : FWindows)
    if (w == window) return;
  FWindows.emplace_back(window);
}

void TPathSelectNotifier::RemoveWindow(TControl *window) {
  FWindows.erase(std::remove_if(FWindows.begin(), FWindows.end(),
                                [window](const QPointer<TControl> &w) { return !w || w == window; }),
                 FWindows.end());
}

bool TDirDialog::Execute() {
  return Execute(nullptr);
}

bool TDirDialog::Execute(TWinControl *parent) {
  FSavedFolderChange = OnFolderChange;
  FSavedSelectionChange = OnSelectionChange;
  OnFolderChange = [this](TDirDialog *) { FolderChanged(); };
  OnSelectionChange = [this](TDirDialog *) { SelectionChanged(); };
  struct TRestore {
    TDirDialog *Dialog;
    ~TRestore() {
      Dialog->OnFolderChange = Dialog->FSavedFolderChange;
      Dialog->OnSelectionChange = Dialog->FSavedSelectionChange;
      if (PathSelectNotifier) PathSelectNotifier->NotifyClosed();
    }
  } restore{this};
  if (PathSelectNotifier) PathSelectNotifier->NotifyPathChanged(QString());
  DoShow();
  const std::optional<QString> answer = SelectFolderDialog(Title, ActiveOwner(parent), DefaultFolder);
  if (!answer || answer->isEmpty()) return false;
  FileName = *answer;
  // The dialog's last folder change is the chosen folder.
  if (OnFolderChange) OnFolderChange(this);
  return true;
}

void TDirDialog::AnnounceFolder() {
  QString folder = FileName;
  if (!FileTools::DirectoryExistsW(folder)) folder = folder.left(folder.lastIndexOf(PathDelimiter) + 1);
  if (PathSelectNotifier) PathSelectNotifier->NotifyPathChanged(folder);
}

void TDirDialog::FolderChanged() {
  AnnounceFolder();
  if (FSavedFolderChange) FSavedFolderChange(this);
}

void TDirDialog::SelectionChanged() {
  AnnounceFolder();
  if (FSavedSelectionChange) FSavedSelectionChange(this);
}

void TDirDialog::DoShow() {
  if (PathSelectNotifier) PathSelectNotifier->NotifyShown();
}

TPathDialog::TPathDialog(TWinControl *owner) : FOwner(owner) {
  const int screenWidth = Screen ? Screen->Width() : 0;
  const int screenHeight = Screen ? Screen->Height() : 0;
  Left = (screenWidth - Width) / 2;
  Top = (screenHeight - Height) / 2;
}

uint32_t TPathDialog::BrowseFlags() const {
  static constexpr uint32_t kFlags[15] = {0,     0x1,   0x2,   0x4,    0x8,    0x10,   0x20,  0x80,
                                          0x100, 0x200, 0x400, 0x1000, 0x2000, 0x4000, 0x8000};
  uint32_t flags = 0x40;
  for (int option = 1; option <= 14; ++option)
    if (Options & (1u << option)) flags |= kFlags[option];
  return flags;
}

void TPathDialog::FitToMonitor(const TRect &monitor) {
  Width = std::min(Width, monitor.Width());
  Height = std::min(Height, monitor.Height());
  if (Left + Width > monitor.Right) Left = monitor.Right - Width;
  if (Left < monitor.Left) Left = monitor.Left;
  if (Top + Height > monitor.Bottom) Top = monitor.Bottom - Height;
  if (Top < monitor.Top) Top = monitor.Top;
}

void TPathDialog::PlaceDialog() {
  if (!Screen) return;
  TMonitor *monitor = nullptr;
  if (FOwner) {
    const TPoint origin = FOwner->ClientToScreen(TPoint(0, 0));
    monitor = Screen->MonitorFromRect(Bounds(origin.X, origin.Y, FOwner->Width(), FOwner->Height()));
  }
  if (!monitor) monitor = Screen->PrimaryMonitor();
  if (monitor) FitToMonitor(monitor->BoundsRect());
}

bool TPathDialog::CheckPath(const QString &path) {
  return OnCheckPath ? OnCheckPath(path) : true;
}

bool TPathDialog::Execute() {
  if (PathSelectNotifier) PathSelectNotifier->NotifyPathChanged(QString());
  PlaceDialog();
  if (PathSelectNotifier) PathSelectNotifier->NotifyShown();
  const std::optional<QString> answer = SelectFolderDialog(Title, ActiveOwner(FOwner), SelectedPath);
  if (!answer || answer->isEmpty()) {
    if (PathSelectNotifier) PathSelectNotifier->NotifyClosed();
    return false;
  }
  SelectedPath = *answer;
  DisplayName = GetNamePart(RemoveTrailingBackslash(*answer), true);
  if (PathSelectNotifier) {
    PathSelectNotifier->NotifyPathChanged(SelectedPath);
    PathSelectNotifier->NotifyClosed();
  }
  return true;
}

bool SelectFolder(QString &path, bool trailingBackslash, TWinControl *owner, bool classic) {
  owner = ActiveOwner(owner);
  TDialogStartFolders startFolders(path);
  QString chosen;
  bool ok = false;
  if (!classic) {
    TDirDialog dialog;
    dialog.DefaultFolder = path;
    ok = dialog.Execute(owner);
    chosen = dialog.FileName;
  } else {
    TPathDialog dialog(owner);
    dialog.SelectedPath = path;
    ok = dialog.Execute();
    chosen = dialog.SelectedPath;
  }
  startFolders.RemoveUnused(ok ? chosen : QString());
  if (ok) path = SetTrailingBackslash(chosen, trailingBackslash);
  return ok;
}

}  // namespace PathTools
