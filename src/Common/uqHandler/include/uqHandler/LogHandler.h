// The program's leveled log file: UTF-8 lines with time, level, category, message and source location,
// appended to a file in the maker's folder, kept below a size limit by cutting off its oldest part, with
// all writers serialised. The file is opened on the first entry that passes the level filter.
#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <memory>

#include "Tools/MessageTools.h"

class TCustomIniFile;

class CLogHandler : public MessageTools::TMessageBoxLog {
 public:
  static constexpr int LOG_NONE = 0;
  static constexpr int LOG_ERROR = 1;
  static constexpr int LOG_WARNING = 2;
  static constexpr int LOG_INFO = 3;
  static constexpr int LOG_DEBUG = 4;

  CLogHandler();
  ~CLogHandler() override;
  CLogHandler(const CLogHandler &) = delete;
  CLogHandler &operator=(const CLogHandler &) = delete;

  bool Enabled = true;
  bool PrefixTime = true;
  bool PrefixLevel = true;
  bool AppendToLogFile = true;
  bool LogToDbgConsole = false;
  int MaxSize = 32768;    // KiB; 0 or less: no limit
  int TrimAfter = 10000;  // entries between two size checks; 0 or less: none after opening
  int LogLevel = LOG_WARNING;

  QString LogFileName() const;
  // Closes an open file (its last entry "finished") when the name changes, and allows a new attempt.
  void SetLogFileName(const QString &name);
  void SetDefaults();
  // Reads the section "LogHandler" of the settings; nothing without settings.
  void LoadSettings(TCustomIniFile *settings);

  // Writes one entry when level <= LogLevel; sourceFile may be empty, line -1 means no line.
  bool Log(int level, const QString &category, const QString &message, const QString &sourceFile = QString(),
           int line = -1) override;

  static QString LevelText(int level);
  // The file name used when LogFileName is empty: the program's base name with ".log" in the maker's folder.
  static QString DefaultLogFileName();

 private:
  bool Open();
  void Close();
  bool Trim(int64_t keepBytes);
  void WriteEntry(const QString &levelText, const QString &category, const QString &message,
                  const QString &sourceFile, int line);

  mutable QMutex FMutex;
  QString FLogFileName;
  std::unique_ptr<QFile> FStream;
  bool FFailed = false;
  int FEntriesSinceTrim = 0;
};

extern CLogHandler GlobalLogHandler;
