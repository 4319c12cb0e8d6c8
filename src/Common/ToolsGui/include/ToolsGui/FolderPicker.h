// The folder picker of the tool units: the folder dialogs (the present one and the classic browser), the
// choice of a folder that creates a missing start folder for the dialog, and the notifier that announces
// the dialogs to the windows that listen.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Messages.h"

namespace PathTools {

// Announces the folder dialogs of the process to the windows that listen: shown, closed and the path now
// selected, each as a registered message posted with both parameters 0. Listeners read the path from the
// notifier.
class TPathSelectNotifier {
 public:
  TPathSelectNotifier();
  virtual ~TPathSelectNotifier() = default;
  virtual void NotifyClosed();
  virtual void NotifyShown();
  // Stores the path with a trailing delimiter and tells the listeners when it differs (ignoring case).
  virtual void NotifyPathChanged(const QString &path);
  virtual void Broadcast(UINT message);
  virtual void AddWindow(TControl *window);
  virtual void RemoveWindow(TControl *window);

  bool Enabled = true;
  QString Path() const { return FPath; }
  static UINT ClosedMessage();
  static UINT ShownMessage();
  static UINT PathChangedMessage();

 private:
  QString FPath;
  std::vector<QPointer<TControl>> FWindows;
};

// The process-wide notifier, from the unit's initialisation to its finalisation; the dialogs skip every
// notification while it is null.
extern TPathSelectNotifier *PathSelectNotifier;

// The folder dialog of the present systems: picks an existing folder, starting at the default folder.
class TDirDialog {
 public:
  using TFolderEvent = std::function<void(TDirDialog *Sender)>;
  TDirDialog() = default;
  virtual ~TDirDialog() = default;
  // Without a parent the active form owns the dialog.
  virtual bool Execute();
  virtual bool Execute(TWinControl *parent);

  QString Title;
  QString DefaultFolder;
  // The chosen folder after Execute returned true.
  QString FileName;
  TFolderEvent OnFolderChange;
  TFolderEvent OnSelectionChange;

 protected:
  // Announces the folder the dialog shows (a file is cut after its last delimiter).
  virtual void AnnounceFolder();
  virtual void FolderChanged();
  virtual void SelectionChanged();
  virtual void DoShow();

 private:
  TFolderEvent FSavedFolderChange;
  TFolderEvent FSavedSelectionChange;
};

// The classic folder browser with its own placement on the owner's monitor.
class TPathDialog {
 public:
  explicit TPathDialog(TWinControl *owner);
  virtual ~TPathDialog() = default;
  virtual bool Execute();
  // The browser's flags: the new dialog style always, plus one flag per option bit 1..14.
  uint32_t BrowseFlags() const;
  // Shrinks the dialog to the monitor and moves it inside (right and bottom edges first, then left and top).
  void FitToMonitor(const TRect &monitor);
  // Fits the dialog onto the owner's monitor (the primary one without owner).
  virtual void PlaceDialog();

  int Left, Top, Width = 450, Height = 600;
  QString SelectedPath;
  QString Title;
  QString DisplayName;
  // Bit n is option n; only option 9 (no new-folder button) is set at construction.
  uint16_t Options = uint16_t(1u << 9);
  std::function<bool(const QString &path)> OnCheckPath;
  virtual bool CheckPath(const QString &path);

 private:
  TWinControl *FOwner;
};

// Lets the user choose a folder, starting at the path; on OK the path holds the choice with the trailing
// delimiter set or removed as asked. Without an owner the active form owns the dialog; the classic flag
// takes the classic browser. A cancelled dialog leaves the path as it was. A start path that does not exist
// yet is created for the dialog; afterwards the folders created for it are removed again unless they are no
// longer empty or hold the chosen folder.
bool SelectFolder(QString &path, bool trailingBackslash, TWinControl *owner = nullptr, bool classic = false);

}  // namespace PathTools
