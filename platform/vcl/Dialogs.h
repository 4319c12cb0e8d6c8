// The window layer's dialogs: the message box drawn as a Qt dialog from Windows message-box flags, and the
// folder dialog behind an exchangeable backend. Without a display both print what they would ask on
// standard error and take their default (message box) or cancel (folder dialog) answer. Tests queue the
// answers that the real Qt dialogs then give, so no test waits for a user.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class TCustomForm;

// True when a real display is there to show dialogs on (not the offscreen or minimal platform).
bool HasDisplay();

// The buttons of a message box's button kind (MB_OK .. MB_CANCELTRYCONTINUE), left to right, as IDOK..
// IDCONTINUE values, and the one the MB_DEFBUTTONn bits choose.
std::vector<int> MessageBoxButtonsOf(unsigned flags);
int MessageBoxDefaultButtonOf(unsigned flags);

// Shows the box as a Qt dialog (icon from the MB_ICON bits, buttons from the kind) and returns the pressed
// button's IDOK..IDCONTINUE value; closing the dialog answers IDCANCEL where the box has that button, else
// its default. Without a display and without a queued answer: printed on standard error, default taken.
int ShowVclMessageBox(const QString &caption, const QString &text, unsigned flags, QObject *owner = nullptr);

// The form that owns a box: the first form of the screen, else the active form; null without forms.
TCustomForm *GetMessageBoxOwnerForm();

// Answers for the next real dialogs: each queued answer is given to the next dialog the moment it is open
// (the button with that identifier is pressed; for the folder dialog the folder is chosen, an empty text
// cancels). Used by tests and demos.
class TDialogScript {
 public:
  static void QueueButton(int button);
  static void QueueFolder(const QString &folder);
  static bool HasAnswer();
  static void Clear();
  // Texts of the dialogs shown so far (caption, then text), for tests to read back.
  static std::vector<QString> &Shown();

 private:
  friend int ShowVclMessageBox(const QString &, const QString &, unsigned, QObject *);
  friend class TQtFolderDialogBackend;
  static std::deque<int> &Buttons();
  static std::deque<QString> &Folders();
};

// An adapter that puts the Qt box behind a message-box backend interface with a virtual
// `int Show(const Request &)`; the request carries Caption, Text, Flags and Owner. Without a display and
// without a queued answer the fallback backend answers (it prints and takes the default).
template <class Backend, class Request, class Fallback>
class TQtMessageBoxBackend : public Backend {
 public:
  int Show(const Request &request) override {
    if (!HasDisplay() && !TDialogScript::HasAnswer()) return FFallback.Show(request);
    return ShowVclMessageBox(request.Caption, request.Text, unsigned(request.Flags), request.Owner);
  }

 private:
  Fallback FFallback;
};

struct TFolderDialogRequest {
  QString Title;
  QString StartFolder;
  QObject *Owner = nullptr;
};

// Chooses a folder; returns it, or nothing when the user cancelled.
class TFolderDialogBackend {
 public:
  virtual ~TFolderDialogBackend() = default;
  virtual std::optional<QString> Execute(const TFolderDialogRequest &request) = 0;
};

// The Qt folder dialog (folders only, starting at the start folder). Without a display and without a
// queued answer it prints the request on standard error and cancels.
class TQtFolderDialogBackend : public TFolderDialogBackend {
 public:
  std::optional<QString> Execute(const TFolderDialogRequest &request) override;
};

// Keeps every request and answers from its queue (an empty text cancels); an empty queue cancels.
class TScriptedFolderDialogBackend : public TFolderDialogBackend {
 public:
  std::optional<QString> Execute(const TFolderDialogRequest &request) override;
  void QueueAnswer(const QString &folder) { FAnswers.push_back(folder); }
  const std::vector<TFolderDialogRequest> &Requests() const { return FRequests; }

 private:
  std::deque<QString> FAnswers;
  std::vector<TFolderDialogRequest> FRequests;
};

// The backend in use (the Qt one unless set); returns the previous one, not owned. Null restores the Qt one.
TFolderDialogBackend *SetFolderDialogBackend(TFolderDialogBackend *backend);
TFolderDialogBackend &GetFolderDialogBackend();
std::optional<QString> SelectFolderDialog(const QString &title, QObject *owner, const QString &startFolder);
