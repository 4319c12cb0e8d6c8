// Path helpers on the program's texts: the program's own file and folder, the machine's settings folder,
// trailing delimiters, folder and name parts. The functions keep their product names; "backslash" in a
// name stands for the platform's path delimiter ("/" here), and the root is "/".
#pragma once

#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "Controls.h"
#include "Messages.h"

namespace PathTools {

constexpr QChar PathDelimiter = QLatin1Char('/');

// Replaces every "/./" by "/" until none is left.
QString CollapseCurrentFolderSegments(const QString &path);

// The module's file (0: the program): the whole path, or with fullPath false only the file name.
QString GetModulePath(quintptr module, bool fullPath);
QString GetModuleFolder(quintptr module, bool trailingBackslash);
// The machine-wide settings folder ("/etc" below the root prefix).
QString GetWindowsFolder(bool trailingBackslash);

QString AddTrailingBackslash(const QString &path);
QString RemoveTrailingBackslash(const QString &path);
QString SetTrailingBackslash(const QString &path, bool add);
bool IsRootPath(const QString &path);
bool IsDirectoryPath(const QString &path);
// The path without its last element ("/a/b" -> "/a", "/a" -> "/", "a" -> ""), delimiter set as asked.
QString GetFolderPart(const QString &path, bool trailingBackslash);
// The last element of the path; without keepExtension the text from its last "." on is cut off.
QString GetNamePart(const QString &path, bool keepExtension);

// ---- The folder picker ----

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
