// The window layer's dialogs: the message box drawn as a Qt dialog from Windows message-box flags, and the
// folder and colour dialogs behind exchangeable backends. Without a display they print what they would
// ask on standard error and take their default (message box) or cancel (folder and colour dialog). Tests
// queue the answers that the real Qt dialogs then give, so no test waits for a user.
#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Graphics.h"

class TCustomForm;

// True when a real display is there to show dialogs on (not the offscreen or minimal platform).
bool HasDisplay();

// The buttons of a message box's button kind (MB_OK .. MB_CANCELTRYCONTINUE), left to right, as IDOK..
// IDCONTINUE values, and the one the MB_DEFBUTTONn bits choose.
std::vector<int> MessageBoxButtonsOf(unsigned flags);
int MessageBoxDefaultButtonOf(unsigned flags);

// Shows the box as a Qt dialog (icon from the MB_ICON bits, buttons from the kind) and returns the pressed
// button's IDOK..IDCONTINUE value. The box is painted before anything else of the program runs: until
// the window system has shown it and it has painted itself, neither the program's timers nor input reach
// anything (for at most a few seconds, should the window system never show it). Escape and the close box
// answer IDCANCEL where the box has that button and IDOK on a box of OK alone; a box with neither (Yes and
// No, Abort, Retry and Ignore) is answered by a button only. Without a display and without a queued answer:
// printed on standard error, default taken.
int ShowVclMessageBox(const QString &caption, const QString &text, unsigned flags, QObject *owner = nullptr);

// How many message boxes are open now (waiting for their answer) on the window thread.
int OpenMessageBoxes();

// The form that owns a box: the first form of the screen, else the active form; null without forms.
TCustomForm *GetMessageBoxOwnerForm();

// Answers for the next real dialogs: each queued answer is given to the next dialog the moment it is open
// (a message box: once it has painted itself) (the button with that identifier is pressed; for the folder
// dialog the folder is chosen, an empty text cancels). Used by tests and demos.
class TDialogScript {
 public:
  static void QueueButton(int button);
  // A key the next message box gets (pressed and released), instead of a button.
  static void QueueKey(int key);
  static void QueueFolder(const QString &folder);
  // A colour for the next colour dialog; none cancels it.
  static void QueueColor(std::optional<TColor> color);
  static bool HasAnswer();
  static void Clear();
  // Texts of the dialogs shown so far (caption, then text), for tests to read back.
  static std::vector<QString> &Shown();

 private:
  friend int ShowVclMessageBox(const QString &, const QString &, unsigned, QObject *);
  friend class TQtFolderDialogBackend;
  friend class TQtColorDialogBackend;
  static std::deque<int> &Buttons();
  static std::deque<int> &Keys();
  static std::deque<QString> &Folders();
  static std::deque<std::optional<TColor>> &Colors();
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

struct TColorDialogRequest {
  QString Title;
  TColor Color = clBlack;
  QObject *Owner = nullptr;
};

// Chooses a colour starting from the request's; returns it, or nothing when the user cancelled.
class TColorDialogBackend {
 public:
  virtual ~TColorDialogBackend() = default;
  virtual std::optional<TColor> Execute(const TColorDialogRequest &request) = 0;
};

// The Qt colour dialog. Without a display and without a queued answer it prints its caption on standard
// error and cancels.
class TQtColorDialogBackend : public TColorDialogBackend {
 public:
  std::optional<TColor> Execute(const TColorDialogRequest &request) override;
};

// Keeps every request and answers from its queue (none cancels); an empty queue cancels.
class TScriptedColorDialogBackend : public TColorDialogBackend {
 public:
  std::optional<TColor> Execute(const TColorDialogRequest &request) override;
  void QueueAnswer(std::optional<TColor> color) { FAnswers.push_back(color); }
  const std::vector<TColorDialogRequest> &Requests() const { return FRequests; }

 private:
  std::deque<std::optional<TColor>> FAnswers;
  std::vector<TColorDialogRequest> FRequests;
};

// The backend in use (the Qt one unless set); returns the previous one, not owned. Null restores the Qt one.
TColorDialogBackend *SetColorDialogBackend(TColorDialogBackend *backend);
TColorDialogBackend &GetColorDialogBackend();

// Options of the colour dialog. The Qt dialog always shows the full colour choice, so they are kept for
// the callers that set them.
using TColorDialogOptions = unsigned;
constexpr TColorDialogOptions cdFullOpen = 0x1, cdPreventFullOpen = 0x2, cdShowHelp = 0x4, cdSolidColor = 0x8,
                              cdAnyColor = 0x10;

// The colour dialog component: Execute shows the dialog (through the backend in use) starting at Color
// and, when the user confirms, stores the chosen colour. The caption is Title, else the dialog's own.
class TColorDialog : public TComponent {
  Q_OBJECT
 public:
  explicit TColorDialog(TComponent *AOwner) : TComponent(AOwner) {}
  TColor Color() const { return FColor; }
  void SetColor(TColor color) { FColor = color; }
  TColorDialogOptions Options() const { return FOptions; }
  void SetOptions(TColorDialogOptions options) { FOptions = options; }
  QString Title() const { return FTitle; }
  void SetTitle(const QString &title) { FTitle = title; }
  // True when a colour was chosen; the owner form (else the active one) is the dialog's parent.
  bool Execute();

 private:
  TColor FColor = clBlack;
  TColorDialogOptions FOptions = 0;
  QString FTitle;
};
