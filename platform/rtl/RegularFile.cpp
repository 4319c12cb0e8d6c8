// Linux implementation of the regular-file open: O_NONBLOCK, then fstat of what was opened.
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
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
