// Files that hold secrets.
#include "nxSecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "AtomicFile.h"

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
    while (done < bytes.size() && (n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done))) > 0) done += n;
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
  if (WritePrivateFileAtomically(path, content)) return true;
  error = QStringLiteral("Cannot write the file '%1'").arg(path);
  return false;
}

}  // namespace nx
