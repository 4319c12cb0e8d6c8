#include "Tools/MessageTools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>

#include <atomic>
#include <cstdio>
#include <utility>

#include "os/EventLog.h"
#include "rtl/ApplicationTitle.h"
#include "rtl/WinError.h"

namespace MessageTools {

QString MessageBoxCaption;
bool MessageBoxEnabled = true;
bool MessageBoxLogEnabled = true;

namespace {

TStdErrMessageBoxBackend &StdErrBackend() {
  static TStdErrMessageBoxBackend backend;
  return backend;
}

std::atomic<TMessageBoxBackend *> CurrentBackend{nullptr};

std::function<QObject *()> &OwnerHook() {
  static std::function<QObject *()> hook;
  return hook;
}

std::function<QString(const QString &)> &Translator() {
  static std::function<QString(const QString &)> translator;
  return translator;
}

const char *ButtonName(int button) {
  switch (button) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    case IDTRYAGAIN:
      return "Try Again";
    case IDCONTINUE:
      return "Continue";
    default:
      return "?";
  }
}

}  // namespace

std::vector<int> GetMessageBoxButtons(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int GetDefaultMessageBoxButton(uint32_t flags) {
  const std::vector<int> buttons = GetMessageBoxButtons(flags);
  const size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int TStdErrMessageBoxBackend::Show(const TMessageBoxRequest &request) {
  const int answer = GetDefaultMessageBoxButton(request.Flags);
  const QByteArray text = QStringLiteral("[%1] %2\n  -> %3\n")
                              .arg(request.Caption, request.Text, QLatin1String(ButtonName(answer)))
                              .toLocal8Bit();
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
  std::fflush(stderr);
  return answer;
}

int TScriptedMessageBoxBackend::Show(const TMessageBoxRequest &request) {
  FRequests.push_back(request);
  if (FAnswers.empty()) return GetDefaultMessageBoxButton(request.Flags);
  const int answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

TMessageBoxBackend *SetMessageBoxBackend(TMessageBoxBackend *backend) {
  TMessageBoxBackend *previous = CurrentBackend.exchange(backend);
  return previous ? previous : &StdErrBackend();
}

TMessageBoxBackend &GetMessageBoxBackend() {
  TMessageBoxBackend *backend = CurrentBackend.load();
  return backend ? *backend : StdErrBackend();
}

void SetMessageBoxOwnerHook(std::function<QObject *()> hook) {
  OwnerHook() = std::move(hook);
}

int GetMessageBoxLogLevel(uint32_t flags) {
  if (flags & MB_ICONINFORMATION) return 3;
  if ((flags & MB_ICONWARNING) == MB_ICONWARNING) return 2;
  if (flags & MB_ICONERROR) return 1;
  return 0;
}

int ShowMessageBox(uint32_t flags, const QString &text) {
  return ShowLoggedMessageBox(nullptr, flags, text);
}

int ShowLoggedMessageBox(TMessageBoxLog *logHandler, uint32_t flags, const QString &text) {
  if (logHandler && MessageBoxLogEnabled) {
    const int level = GetMessageBoxLogLevel(flags);
    if (level > 0) logHandler->Log(level, QString(), text, QString(), -1);
  }
  if (!MessageBoxEnabled) return -1;
  TMessageBoxRequest request;
  request.Owner = OwnerHook() ? OwnerHook()() : nullptr;
  request.Flags = flags | MB_SETFOREGROUND | (request.Owner ? 0 : MB_TASKMODAL);
  request.Caption = GetMessageBoxCaption();
  request.Text = text;
  return GetMessageBoxBackend().Show(request);
}

QString GetApplicationTitle() {
  if (!QCoreApplication::instance()) return QString();
  const QString title = PublishedApplicationTitle();
  if (!title.isEmpty()) return title;
  // A GUI application's display name is a property of its application object, read here without the
  // window libraries; a console application has none and answers its name.
  const QVariant displayName = QCoreApplication::instance()->property("applicationDisplayName");
  return displayName.isValid() ? displayName.toString() : QCoreApplication::applicationName();
}

QString GetMessageBoxCaption() {
  if (!MessageBoxCaption.isEmpty()) return MessageBoxCaption;
  if (QCoreApplication::instance())
    MessageBoxCaption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  const QString title = GetApplicationTitle();
  if (!title.isEmpty() && title.compare(MessageBoxCaption, Qt::CaseInsensitive) != 0)
    MessageBoxCaption = title;
  return MessageBoxCaption;
}

QString GetSystemErrorText(int32_t code, bool withCode) {
  if (code == 0) return QString();
  QString text = SysErrorMessage(code);
  if (withCode) text += QStringLiteral("\r\n\r\nError Code: ") + QString::number(static_cast<uint32_t>(code));
  return text;
}

void OutputDebugText(const QString &text, bool suppress) {
  if (!suppress) OutputDebugString(text);
}

void SetTextTranslator(std::function<QString(const QString &)> translator) {
  Translator() = std::move(translator);
}

QString TranslateShownText(const QString &text) {
  return Translator() ? Translator()(text) : text;
}

}  // namespace MessageTools
