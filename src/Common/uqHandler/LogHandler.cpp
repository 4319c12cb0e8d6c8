#include "uqHandler/LogHandler.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "KTTools/KTToolsProgram.h"
#include "Tools/FileTools.h"
#include "Tools/IniTools.h"
#include "Tools/PathTools.h"

CLogHandler GlobalLogHandler;

namespace {

const QString LoggingLevelText = QStringLiteral("LOGGING");
const QString OwnCategory = QStringLiteral("LogHandler");
const QString SettingsSection = QStringLiteral("LogHandler");
constexpr int64_t kTrimBlockSize = 65536;

}  // namespace

CLogHandler::CLogHandler() = default;

CLogHandler::~CLogHandler() {
  QMutexLocker lock(&FMutex);
  Close();
}

QString CLogHandler::LevelText(int level) {
  static const char *const texts[] = {"NONE", "ERROR", "WARNING", "INFO", "DEBUG"};
  return level >= LOG_NONE && level <= LOG_DEBUG ? QString::fromLatin1(texts[level])
                                                 : QStringLiteral("UNKNOWN");
}

QString CLogHandler::DefaultLogFileName() {
  return KTTools::GetUQLocalTempPath(false) + KTTools::GetExeBaseName() + QStringLiteral(".log");
}

QString CLogHandler::LogFileName() const {
  QMutexLocker lock(&FMutex);
  return FLogFileName;
}

void CLogHandler::SetLogFileName(const QString &name) {
  QMutexLocker lock(&FMutex);
  if (name == FLogFileName) return;
  Close();
  FLogFileName = name;
  FFailed = false;
}

void CLogHandler::SetDefaults() {
  Enabled = true;
  PrefixTime = true;
  PrefixLevel = true;
  AppendToLogFile = true;
  LogToDbgConsole = false;
  MaxSize = 32768;
  TrimAfter = 10000;
  LogLevel = LOG_WARNING;
  SetLogFileName(QString());
}

void CLogHandler::LoadSettings(TCustomIniFile *settings) {
  if (!settings) return;
  using namespace IniTools;
  Enabled = IniReadBool(settings, SettingsSection, QStringLiteral("Enabled"), Enabled);
  PrefixTime = IniReadBool(settings, SettingsSection, QStringLiteral("PrefixTime"), PrefixTime);
  PrefixLevel = IniReadBool(settings, SettingsSection, QStringLiteral("PrefixLevel"), PrefixLevel);
  AppendToLogFile =
      IniReadBool(settings, SettingsSection, QStringLiteral("AppendToLogFile"), AppendToLogFile);
  LogToDbgConsole =
      IniReadBool(settings, SettingsSection, QStringLiteral("LogToDbgConsole"), LogToDbgConsole);
  MaxSize = IniReadInteger(settings, SettingsSection, QStringLiteral("MaxSize"), MaxSize);
  TrimAfter = IniReadInteger(settings, SettingsSection, QStringLiteral("TrimAfter"), TrimAfter);
  LogLevel = IniReadInteger(settings, SettingsSection, QStringLiteral("LogLevel"), LogLevel);
  SetLogFileName(IniReadString(settings, SettingsSection, QStringLiteral("LogFileName"), LogFileName()));
}

bool CLogHandler::Log(int level, const QString &category, const QString &message, const QString &sourceFile,
                      int line) {
  if (level > LogLevel) return false;
  QMutexLocker lock(&FMutex);
  if (!Open()) return false;
  WriteEntry(LevelText(level), category, message, sourceFile, line);
  if (TrimAfter > 0 && MaxSize > 0 && FEntriesSinceTrim >= TrimAfter) {
    Trim(int64_t{MaxSize} * 1024);
    FEntriesSinceTrim = 0;
  }
  return true;
}

bool CLogHandler::Open() {
  if (!Enabled) return false;
  if (FStream) return true;
  if (FFailed) return false;
  const QString name = FLogFileName.isEmpty() ? DefaultLogFileName() : FLogFileName;
  auto stream = std::make_unique<QFile>(name);
  bool opened = false;
  if (!AppendToLogFile || !QFileInfo::exists(name)) {
    opened = FileTools::ForceDirectory(PathTools::GetFolderPart(QFileInfo(name).absoluteFilePath(), false)) &&
             stream->open(QIODevice::ReadWrite | QIODevice::Truncate);
  } else {
    opened = stream->open(QIODevice::ReadWrite) && stream->seek(stream->size());
  }
  if (opened) {
    FStream = std::move(stream);
    if (AppendToLogFile && MaxSize > 0 && !Trim(int64_t{MaxSize} * 1024)) opened = false;
  }
  if (opened) {
    FEntriesSinceTrim = 0;
    WriteEntry(LoggingLevelText, OwnCategory,
               QStringLiteral("started with log level %1 (%2)").arg(LevelText(LogLevel)).arg(LogLevel),
               QString(), -1);
    opened = FStream->error() == QFileDevice::NoError;
  }
  if (!opened) {
    FStream.reset();
    FFailed = true;
  }
  return opened;
}

void CLogHandler::Close() {
  if (!FStream) return;
  WriteEntry(LoggingLevelText, OwnCategory, QStringLiteral("finished"), QString(), -1);
  FStream.reset();
}

bool CLogHandler::Trim(int64_t keepBytes) {
  const int64_t size = FStream->size();
  if (size > keepBytes) {
    // The kept part moves toward the start, so copying block by block from its beginning never overwrites
    // bytes that are still to be read.
    std::vector<char> buffer(static_cast<size_t>(std::min(keepBytes, kTrimBlockSize)));
    for (int64_t done = 0; done < keepBytes;) {
      const int64_t block = std::min(keepBytes - done, kTrimBlockSize);
      if (!FStream->seek(size - keepBytes + done) || FStream->read(buffer.data(), block) != block)
        return false;
      if (!FStream->seek(done) || FStream->write(buffer.data(), block) != block) return false;
      done += block;
    }
    if (!FStream->resize(keepBytes)) return false;
  }
  return FStream->seek(FStream->size());
}

void CLogHandler::WriteEntry(const QString &levelText, const QString &category, const QString &message,
                             const QString &sourceFile, int line) {
  QString body;
  if (PrefixLevel) body += levelText + QStringLiteral(": ");
  body += category + QStringLiteral(": ") + message;
  const QString sourceName = PathTools::GetNamePart(sourceFile, true);
  QString entry;
  if (PrefixTime)
    entry = QLatin1Char('[') +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
            QStringLiteral("] ");
  entry += body;
  if (!sourceFile.isEmpty())
    entry += QStringLiteral(" [from: ") + sourceName +
             (line >= 0 ? QLatin1Char(':') + QString::number(line) : QString()) + QLatin1Char(']');
  entry += QStringLiteral("\r\n");
  const QByteArray bytes = entry.toUtf8();
  FStream->write(bytes);
  FStream->flush();
  ++FEntriesSinceTrim;
  if (LogToDbgConsole) {
    QString debugText = levelText + QStringLiteral(": ") + category + QStringLiteral(": ") + message;
    if (!sourceFile.isEmpty())
      debugText += QStringLiteral(" [from: ") + sourceName + QLatin1Char(':') + QString::number(line) +
                   QLatin1Char(']');
    MessageTools::OutputDebugText(debugText);
  }
}
