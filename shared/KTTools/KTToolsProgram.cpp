#include "KTTools/KTToolsProgram.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "KTTools/KTToolsText.h"
#include "Tools/FileTools.h"
#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "os/SystemInfo.h"
#include "rtl/Cp1252.h"
#include "rtl/RootPaths.h"
#include "rtl/SysUtils.h"
#include "rtl/UnexpectedError.h"
#include "rtl/WinError.h"

namespace KTTools {

bool SilentMode = false;

namespace {

const QString MakerFolderName = QStringLiteral("Tarvenic Devices");
const QString SupportAddress = QStringLiteral("support@tarvenic-devices.example");
const QString WebAddress = QStringLiteral("https://www.tarvenic-devices.example");

std::optional<QStringList> &CommandLineOverride() {
  static std::optional<QStringList> arguments;
  return arguments;
}

std::function<void(int)> &ProgramEndHandler() {
  static std::function<void(int)> handler;
  return handler;
}

// The program path as the system reports it: parameter 0 of the command line.
QString GetProgramPath() {
  const QStringList arguments = GetCommandLineArguments();
  return arguments.isEmpty() ? QString() : arguments.first();
}

QString GetProtocolHeader() {
  const QLocale locale = QLocale::system();
  return QFileInfo(GetProgramPath()).fileName() + QLatin1Char(' ') + GetComputerNameText() +
         QStringLiteral(" (") + GetLoggedOnUserName() + QStringLiteral(") ") +
         locale.toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
         QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QByteArray LinesToText(const QStringList &lines) {
  QByteArray text;
  for (const QString &line : lines) text += UnicodeToCp1252(line) + "\r\n";
  return text;
}

bool WriteWhole(QFile &file, const QByteArray &bytes) {
  return file.write(bytes) == bytes.size() && file.flush();
}

// The source file without its folder, the build date and the line: "file (date) Line:n".
QString GetSourcePosition(const char *sourceFile, const char *buildDate, int line) {
  return PathTools::GetNamePart(QString::fromUtf8(sourceFile), true) + QStringLiteral(" (") +
         QString::fromUtf8(buildDate) + QStringLiteral(") Line:") + QString::number(line);
}

// Creates the maker's folder; made by root for the user who started the program, it becomes that user's.
bool ForceMakerFolder(const QString &folder) {
  if (!FileTools::ForceDirectory(folder)) return false;
  GiveToInvokingUser(folder);
  return true;
}

void EndProgram(int exitCode) {
  if (ProgramEndHandler()) {
    ProgramEndHandler()(exitCode);
    return;
  }
  if (QCoreApplication::instance() && !QCoreApplication::closingDown()) {
    QCoreApplication::exit(exitCode);
    QCoreApplication::processEvents();
  }
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace

void SetCommandLineArguments(const QStringList &arguments) {
  CommandLineOverride() = arguments;
}

QStringList GetCommandLineArguments() {
  if (CommandLineOverride()) return *CommandLineOverride();
  if (!QCoreApplication::instance()) return {};
  QStringList arguments = QCoreApplication::arguments();
  if (!arguments.isEmpty()) arguments.first() = QCoreApplication::applicationFilePath();
  return arguments;
}

QString GetCommandLineText() {
  const QStringList arguments = GetCommandLineArguments();
  QString text;
  for (qsizetype i = 1; i < arguments.size(); ++i) text += QLatin1Char(' ') + arguments[i];
  return Trim(text);
}

QString GetCommandLineValue(const QString &prefix, bool stripEquals) {
  const QStringList arguments = GetCommandLineArguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (!StringStartsWith(arguments[i], prefix, false)) continue;
    QString value = arguments[i].mid(prefix.size());
    if (stripEquals && value.startsWith(QLatin1Char('='))) value.remove(0, 1);
    return value;
  }
  return QString();
}

bool HasCommandLineSwitch(const QString &prefix) {
  const QStringList arguments = GetCommandLineArguments();
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (StringStartsWith(arguments[i], prefix, false)) return true;
  return false;
}

QString GetExeFileName() {
  const QString path = PathTools::CollapseCurrentFolderSegments(GetProgramPath());
  return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

QString GetExeFolder() {
  const QString path = GetExeFileName();
  return path.left(path.lastIndexOf(PathTools::PathDelimiter) + 1);
}

QString GetExeBaseName() {
  return PathTools::GetNamePart(GetExeFileName(), false);
}

QString GetComputerNameText() {
  return ::GetComputerNameText();
}

QString GetLoggedOnUserName() {
  return InvokingUserName();
}

QString GetShellFolderPath(int csidl) {
  return GetSpecialFolder(csidl);
}

QString GetLocalAppDataFolder() {
  return GetShellFolderPath(CSIDL_LOCAL_APPDATA);
}

QString GetUQLocalTempPath(bool create) {
  QString folder = GetLocalAppDataFolder();
  if (!folder.endsWith(PathTools::PathDelimiter)) folder += PathTools::PathDelimiter;
  folder += MakerFolderName + PathTools::PathDelimiter;
  if (create && !FileTools::DirectoryExistsW(folder) && !ForceMakerFolder(folder)) {
    ReportUnexpectedError(QStringLiteral("Could not create path: ") + folder,
                          QStringLiteral("GetUQLocalTempPath"));
    return QString();
  }
  return folder;
}

bool ForceLocalTempPath() {
  const QString folder = GetUQLocalTempPath(false);
  return ForceMakerFolder(folder) && FileTools::DirectoryExistsW(folder);
}

QString GetProtocolFileName(const QString &extension, const QString &fileName) {
  QString name = fileName;
  if (name.isEmpty()) name = GetUQLocalTempPath(false) + PathTools::GetNamePart(GetProgramPath(), false);
  return name + QLatin1Char('.') + extension;
}

bool WriteProtocol(const QString &message, const QString &extension, const QString &fileName) {
  const QString path = GetProtocolFileName(extension, fileName);
  const QStringList entry{QString(), GetProtocolHeader(), message};
  if (QFileInfo::exists(path)) return AppendStringsToFile(path, entry);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !WriteWhole(file, LinesToText(entry)))
    return false;
  GiveToInvokingUser(path);
  return true;
}

void WriteWarning(const QString &message) {
  const QByteArray line = (QStringLiteral("[warning] ") + message + u'\n').toLocal8Bit();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
  WriteProtocol(message);
}

bool AppendStringsToFile(const QString &fileName, const QStringList &lines) {
  // Append mode: the whole entry goes to the end in one write, even with another writer at work.
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) return false;
  return WriteWhole(file, LinesToText(lines));
}

QString GetUnexpectedErrorLocation(const QString &functionName, const char *sourceFile, const char *buildDate,
                                   int line) {
  return QLatin1Char('\'') + functionName + QStringLiteral("' ") +
         GetSourcePosition(sourceFile, buildDate, line);
}

void ReportUnexpectedErrorAt(const QString &message, const QString &functionName, const char *sourceFile,
                             const char *buildDate, int line) {
  using MessageTools::TranslateShownText;
  WriteProtocol(message + QLatin1Char('\n') +
                GetUnexpectedErrorLocation(functionName, sourceFile, buildDate, line));
  if (SilentMode) return;
  const QString text =
      TranslateShownText(QStringLiteral("Unexpected Error:")) + QStringLiteral("\n\n'") + message +
      QStringLiteral("'\n\nin '") + functionName + QStringLiteral("' \r\n") +
      GetSourcePosition(sourceFile, buildDate, line) + QStringLiteral("\n\nContact Tarvenic Devices (") +
      SupportAddress + QStringLiteral(") for Help \n") + QStringLiteral("or look for an update at     ") +
      WebAddress + QStringLiteral(" !\n\n") + TranslateShownText(QStringLiteral("Abort program ?"));
  // The application's own box: neither the box switch nor the stored caption applies.
  MessageTools::TMessageBoxRequest request;
  request.Caption =
      MessageTools::GetApplicationTitle() + QLatin1Char(' ') + TranslateShownText(QStringLiteral("Error"));
  request.Text = text;
  request.Flags = MessageTools::MB_YESNO | MessageTools::MB_ICONERROR;
  if (MessageTools::GetMessageBoxBackend().Show(request) == MessageTools::IDYES) EndProgram(-1);
}

void ReportUnboundHook(const QString &seam) {
  ReportUnexpectedErrorAt(QStringLiteral("Hook not bound: ") + seam, seam, __FILE__, __DATE__, __LINE__);
}

void BindUnexpectedErrorReport(bool bind) {
  SetUnexpectedErrorHandler(bind ? TUnexpectedErrorHandler(ReportUnexpectedErrorAt)
                                 : TUnexpectedErrorHandler());
}

void SetProgramEndHandler(std::function<void(int exitCode)> handler) {
  ProgramEndHandler() = std::move(handler);
}

QString ShowLastSystemError(const QString &prefix) {
  const int32_t code = GetLastError();
  if (code == 0) return QString();
  const QString systemText = SysErrorMessage(code);
  if (!prefix.isEmpty())
    MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR,
                                 prefix + QStringLiteral("\r\n\r\n") +
                                     MessageTools::TranslateShownText(QStringLiteral("System Error:")) +
                                     QLatin1Char('\n') + systemText);
  return prefix + QLatin1Char(' ') + systemText;
}

}  // namespace KTTools
