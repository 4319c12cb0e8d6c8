// The reader of the program's own key=value files and its trust check.
#include "rtl/KeyValueFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "rtl/RegularFile.h"

namespace {

bool OwnedHere(const struct stat &st) {
  return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// What a link at the path leads to, for the messages; the path itself when it is no link.
QString Named(const QString &path, const QString &target) {
  return target.isEmpty() || target == QFileInfo(path).absoluteFilePath()
             ? QStringLiteral("'%1'").arg(path)
             : QStringLiteral("'%1' (reached through '%2')").arg(target, path);
}

// The trust check on the opened file and the folder of the file it is.
bool CheckTrusted(int fd, const QString &path, struct stat &file, QString &error) {
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
    return false;
  }
  const QString target = QFileInfo(path).canonicalFilePath();
  const QString named = Named(path, target);
  if (!OwnedHere(file)) {
    error = QStringLiteral("The file %1 is not trusted: it must belong to this program's account or to root")
                .arg(named);
    return false;
  }
  if ((file.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = QStringLiteral("The file %1 holds secrets and must be accessible to its owner only (mode 0600)")
                .arg(named);
    return false;
  }
  // The folder of the file that was opened: the canonical path must still lead to it.
  struct stat again {};
  struct stat folder {};
  const QString folderPath = QFileInfo(target).path();
  if (target.isEmpty() || ::stat(QFile::encodeName(target).constData(), &again) != 0 ||
      again.st_dev != file.st_dev || again.st_ino != file.st_ino ||
      ::stat(QFile::encodeName(folderPath).constData(), &folder) != 0) {
    error = QStringLiteral("Cannot read the file %1").arg(named);
    return false;
  }
  if (!OwnedHere(folder) || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = QStringLiteral(
                "The file %1 is not trusted: its folder '%2' must belong to this program's account or to "
                "root, and no other account may write it")
                .arg(named, folderPath);
    return false;
  }
  return true;
}

// A line's text, or a section's or key's name, without the blanks around it. A byte-order mark counts as
// a blank there: QString::fromUtf8 drops one at the start of its bytes but keeps one after a blank. A line
// is told a comment, a section or a setting by this same text, so that a name written back as it was read
// reads as the same name and never as a comment or a section.
QString Trimmed(const QString &text) {
  auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// The same of UTF-8 bytes.
QString Trimmed(const QByteArray &bytes) {
  return Trimmed(QString::fromUtf8(bytes));
}

bool ParseLines(const QString &path, const QByteArray &content, TKeyValueLines &lines, QString &error) {
  TKeyValueLines read;
  QString section;
  const QList<QByteArray> raw = content.split('\n');
  for (qsizetype i = 0; i < raw.size(); ++i) {
    QByteArray line = raw[i];
    if (line.endsWith('\r')) line.chop(1);
    const QString text = Trimmed(line);
    if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';')) continue;
    const int number = static_cast<int>(i + 1);
    if (text.startsWith(u'[') && text.endsWith(u']') && text.size() > 2) {
      section = Trimmed(text.mid(1, text.size() - 2));
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    const QString key = eq < 0 ? QString() : Trimmed(line.left(eq));
    if (key.isEmpty()) {
      error =
          QStringLiteral("%1, line %2: expected Key=Value, a [section] or a comment").arg(path).arg(number);
      return false;
    }
    read.append({number, section, key, line.mid(eq + 1)});
  }
  lines = read;
  return true;
}

}  // namespace

TKeyValueRead ReadKeyValueFile(const QString &path, qint64 maxSize, TKeyValueLines &lines, QString &error) {
  error.clear();
  // A pipe or device at the name is refused without waiting on it.
  TRegularFileReader file;
  if (!file.Open(path)) {
    if (errno == ENOENT) return TKeyValueRead::Missing;
    if (errno == EISDIR || errno == EINVAL) {
      error = QStringLiteral("The file '%1' is not read: it is no regular file").arg(path);
      return TKeyValueRead::Damaged;
    }
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
    return TKeyValueRead::Refused;
  }
  QByteArray content;
  struct stat st {};
  if (!CheckTrusted(file.Handle(), path, st, error)) return TKeyValueRead::Refused;
  if (!file.ReadAll(maxSize, content)) {
    if (errno == EFBIG) {
      error = QStringLiteral("The file '%1' is too large").arg(path);
      return TKeyValueRead::Damaged;
    }
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
    return TKeyValueRead::Refused;
  }
  // A file saved by an editor that marks its text as UTF-8 reads as the same file without the mark.
  if (content.startsWith("\xEF\xBB\xBF")) content.remove(0, 3);
  return ParseLines(path, content, lines, error) ? TKeyValueRead::Read : TKeyValueRead::Damaged;
}

QByteArray TrimmedEnd(const QByteArray &text) {
  qsizetype end = text.size();
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (end > 0 && blank(text.at(end - 1))) --end;
  return text.left(end);
}
