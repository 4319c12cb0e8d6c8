// Linux implementation of the secret settings file: "key=value" lines, values with \\ and \n escapes.
#include "os/SecretSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>

#include "os/Registry.h"
#include "rtl/AtomicFile.h"
#include "rtl/KeyValueFile.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

// Bigger files are no settings files: the reader refuses them, and so the writer never makes one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

bool IsValidKey(const QString &key) {
  static const QRegularExpression kKey(QStringLiteral("^[A-Za-z0-9_.-]{1,128}$"));
  return kKey.match(key).hasMatch();
}

QString Escape(const QString &value) {
  QString out;
  for (const QChar c : value) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}

bool Unescape(const QString &text, QString *value) {
  value->clear();
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\') {
      *value += text[i];
      continue;
    }
    if (++i >= text.size()) return false;
    if (text[i] == u'\\')
      *value += u'\\';
    else if (text[i] == u'n')
      *value += u'\n';
    else if (text[i] == u'r')
      *value += u'\r';
    else
      return false;
  }
  return true;
}

enum class TLoad { Missing, Loaded, Untrusted, Damaged };

TLoad Load(std::map<QString, QString> *values) {
  TKeyValueLines lines;
  QString error;  // the caller is told the kind of failure (the last error), not the message
  switch (ReadKeyValueFile(SecretSettingsPath(), kMaxFileSize, lines, error)) {
    case TKeyValueRead::Missing:
      return TLoad::Missing;
    case TKeyValueRead::Refused:
      return TLoad::Untrusted;
    case TKeyValueRead::Damaged:
      return TLoad::Damaged;
    case TKeyValueRead::Read:
      break;
  }
  for (const TKeyValueLine &line : lines) {
    // The file has no sections: a key below a "[section]" line is not one of its keys.
    QString value;
    if (!line.Section.isEmpty() || !IsValidKey(line.Key) || !Unescape(QString::fromUtf8(line.Value), &value))
      return TLoad::Damaged;
    (*values)[line.Key] = value;
  }
  return TLoad::Loaded;
}

}  // namespace

QString SecretSettingsPath() {
  return MachinePath(QStringLiteral("/etc/bramlind/secrets.conf"));
}

bool ReadSecretSetting(const QString &key, const QString &defaultValue, QString *value) {
  *value = defaultValue;
  std::map<QString, QString> values;
  switch (Load(&values)) {
    case TLoad::Missing:
      SetLastError(ERROR_SUCCESS);
      return true;
    case TLoad::Untrusted:
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    case TLoad::Damaged:
      SetLastError(ERROR_BADDB);
      return false;
    case TLoad::Loaded:
      break;
  }
  if (!IsValidKey(key)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  const auto it = values.find(key);
  if (it != values.end()) *value = it->second;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool WriteSecretSetting(const QString &key, const QString &value) {
  if (!IsValidKey(key)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // The file is UTF-8, where half of a surrogate pair would be written as "?".
  if (!value.isValidUtf16()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::map<QString, QString> values;
  const TLoad load = Load(&values);
  if (load == TLoad::Untrusted || load == TLoad::Damaged) {
    SetLastError(load == TLoad::Untrusted ? ERROR_ACCESS_DENIED : ERROR_BADDB);
    return false;
  }
  values[key] = value;
  QString text = QStringLiteral("# Secrets of the Bramlind client setup: readable by root only.\n");
  for (const auto &[k, v] : values) text += k + u'=' + Escape(v) + u'\n';
  const QByteArray bytes = text.toUtf8();
  // A file too large for the reader would take every other secret with it.
  if (bytes.size() > kMaxFileSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!QDir().mkpath(QFileInfo(SecretSettingsPath()).absolutePath())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return WriteFileAtomically(SecretSettingsPath(), bytes, 0600);
}
