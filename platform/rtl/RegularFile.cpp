// Linux implementation of the regular-file open: O_NONBLOCK, then fstat of what was opened.
#include "rtl/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <cerrno>

int OpenRegularFileForReading(const QString &fileName, bool followLink, int64_t *size) {
  const int fd = ::open(QFile::encodeName(fileName).constData(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st;
  int refused = 0;
  if (::fstat(fd, &st) != 0)
    refused = errno;
  else if (S_ISDIR(st.st_mode))
    refused = EISDIR;
  else if (!S_ISREG(st.st_mode))
    refused = EINVAL;
  else if (::fcntl(fd, F_SETFL, O_RDONLY) != 0)
    refused = errno;
  if (refused != 0) {
    ::close(fd);
    errno = refused;
    return -1;
  }
  if (size) *size = st.st_size;
  return fd;
}

bool IsRegularFileAt(const QString &fileName, bool followLink) {
  const int fd = OpenRegularFileForReading(fileName, followLink);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TRegularFileReader::~TRegularFileReader() {
  // The errno of a failed open or read stays for the caller.
  const int err = errno;
  if (FFd >= 0) ::close(FFd);
  errno = err;
}

bool TRegularFileReader::Open(const QString &fileName, bool followLink) {
  if (FFd >= 0) ::close(FFd);
  FFd = OpenRegularFileForReading(fileName, followLink, &FSize);
  return FFd >= 0;
}

bool TRegularFileReader::ReadAll(int64_t maxSize, QByteArray &bytes) {
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  if (FSize > maxSize) {
    errno = EFBIG;
    return false;
  }
  // One byte more than the size when opened shows a file that grew meanwhile.
  QByteArray data(static_cast<qsizetype>(FSize + 1), Qt::Uninitialized);
  qsizetype done = 0;
  for (;;) {
    if (done == data.size()) {
      if (done > maxSize) {
        errno = EFBIG;
        return false;
      }
      data.resize(static_cast<qsizetype>(std::min<int64_t>(int64_t{done} * 2, maxSize + 1)));
    }
    const ssize_t n = ::read(FFd, data.data() + done, static_cast<size_t>(data.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += n;
  }
  data.truncate(done);
  bytes = data;
  return true;
}

bool ReadSmallRegularFile(const QString &fileName, int64_t maxSize, QByteArray &bytes, bool followLink) {
  TRegularFileReader file;
  return file.Open(fileName, followLink) && file.ReadAll(maxSize, bytes);
}
