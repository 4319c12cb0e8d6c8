// Files that hold secrets.
#include "nxSecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace nx {

TSecretFileRead ReadSecretFile(const QString &path, qint64 maxSize, QByteArray &content, QString &error) {
  error.clear();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return TSecretFileRead::Missing;
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
    return TSecretFileRead::Refused;
  }
  struct stat st {};
  TSecretFileRead result = TSecretFileRead::Refused;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = QStringLiteral("Cannot read the file '%1'").arg(path);
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = QStringLiteral("The file '%1' holds secrets and must be accessible to its owner only (mode 0600)")
                .arg(path);
  } else if (st.st_size > maxSize) {
    error = QStringLiteral("The file '%1' is too large").arg(path);
  } else {
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    ssize_t n = 0;
    while (done < bytes.size() && (n = ::read(fd, bytes.data() + done, bytes.size() - done)) > 0) done += n;
    if (n < 0) {
      error = QStringLiteral("Cannot read the file '%1'").arg(path);
    } else {
      bytes.truncate(done);  // a file that shrank meanwhile gives what is there
      content = bytes;
      result = TSecretFileRead::Read;
    }
  }
  ::close(fd);
  return result;
}

bool WriteSecretFile(const QString &path, const QByteArray &content, QString &error) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".new";
  ::unlink(temporary.constData());  // a leftover of an earlier failed write
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  qsizetype done = 0;
  while (ok && done < content.size()) {
    const ssize_t n = ::write(fd, content.constData() + done, content.size() - done);
    ok = n > 0;
    if (ok) done += n;
  }
  if (fd >= 0) {
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
  }
  ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
  if (!ok) {
    ::unlink(temporary.constData());
    error = QStringLiteral("Cannot write the file '%1'").arg(path);
  }
  return ok;
}

}  // namespace nx
