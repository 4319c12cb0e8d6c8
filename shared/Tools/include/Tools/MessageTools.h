// The one message box of the program, the system error text in the program's layout and debugger output.
// The box itself is drawn by an exchangeable backend: the window layer plugs in its dialog, tests script
// the answers, and without either the box prints itself on standard error and takes its default button.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QObject;

namespace MessageTools {

// Windows message-box flags and button identifiers, with their Windows values.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFBUTTON4 = 0x300;
constexpr uint32_t MB_DEFMASK = 0xF00;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Process-wide state of the box. The caption is empty until the language start-up stores the program
// title or the first box fills it (GetMessageBoxCaption). With MessageBoxEnabled false no box is shown and
// ShowMessageBox answers -1, which no button returns.
extern QString MessageBoxCaption;
extern bool MessageBoxEnabled;
extern bool MessageBoxLogEnabled;

// One box as the backend receives it: caption, text, the final flags (task-modal and foreground bits
// added), and the window that owns it (null: none).
struct TMessageBoxRequest {
  QString Caption;
  QString Text;
  uint32_t Flags = 0;
  QObject *Owner = nullptr;
};

// Shows a box and answers the pressed button's identifier.
class TMessageBoxBackend {
 public:
  virtual ~TMessageBoxBackend() = default;
  virtual int Show(const TMessageBoxRequest &request) = 0;
};

// The buttons of a box's button kind, left to right, and the one its default-button bits choose.
std::vector<int> GetMessageBoxButtons(uint32_t flags);
int GetDefaultMessageBoxButton(uint32_t flags);

// Headless backend: prints caption, text and the answer on standard error and takes the default button.
class TStdErrMessageBoxBackend : public TMessageBoxBackend {
 public:
  int Show(const TMessageBoxRequest &request) override;
};

// Backend for tests: keeps every request and answers from a queue; with the queue empty it takes the
// box's default button.
class TScriptedMessageBoxBackend : public TMessageBoxBackend {
 public:
  int Show(const TMessageBoxRequest &request) override;
  void QueueAnswer(int button) { FAnswers.push_back(button); }
  const std::vector<TMessageBoxRequest> &Requests() const { return FRequests; }

 private:
  std::deque<int> FAnswers;
  std::vector<TMessageBoxRequest> FRequests;
};

// The backend in use; null restores the standard-error backend. Returns the previous one (not owned).
TMessageBoxBackend *SetMessageBoxBackend(TMessageBoxBackend *backend);
TMessageBoxBackend &GetMessageBoxBackend();

// Puts a backend in place for the lifetime of the object and restores the previous one afterwards.
class TScopedMessageBoxBackend {
 public:
  explicit TScopedMessageBoxBackend(TMessageBoxBackend &backend)
      : FPrevious(SetMessageBoxBackend(&backend)) {}
  ~TScopedMessageBoxBackend() { SetMessageBoxBackend(FPrevious); }
  TScopedMessageBoxBackend(const TScopedMessageBoxBackend &) = delete;
  TScopedMessageBoxBackend &operator=(const TScopedMessageBoxBackend &) = delete;

 private:
  TMessageBoxBackend *FPrevious;
};

// Answers the window that owns a box: the window layer sets this (first form, else the active form);
// without it a box has no owner and is task-modal.
void SetMessageBoxOwnerHook(std::function<QObject *()> hook);

// Receives the text of a logged box before it is shown (the log handler implements it).
class TMessageBoxLog {
 public:
  virtual ~TMessageBoxLog() = default;
  virtual bool Log(int level, const QString &category, const QString &message, const QString &sourceFile,
                   int line) = 0;
};

// The log level of a box's text by its icon bits (3 information, 2 warning, 1 error); 0 when the box is
// not logged (a question or no icon).
int GetMessageBoxLogLevel(uint32_t flags);

int ShowMessageBox(uint32_t flags, const QString &text);
int ShowLoggedMessageBox(TMessageBoxLog *logHandler, uint32_t flags, const QString &text);
QString GetMessageBoxCaption();

// The application title: the window layer's application title, else Qt's application display name.
QString GetApplicationTitle();

// The system's text for a Windows error code; with withCode two CR LF pairs and "Error Code: " and the
// code as unsigned number follow. Code 0 gives the empty text.
QString GetSystemErrorText(int32_t code, bool withCode);

// Sends the text to the debugger output (standard error while a debugger is attached) unless suppressed.
void OutputDebugText(const QString &text, bool suppress = false);

// Routes every text the tool units show through the program's translation. The translation start-up
// points it at the global translate function; until then texts are shown as given.
void SetTextTranslator(std::function<QString(const QString &)> translator);
QString TranslateShownText(const QString &text);

}  // namespace MessageTools
