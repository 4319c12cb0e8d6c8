// Opening the program's own files for reading without being held up by what stands at their name: a pipe,
// socket or device put where a settings file belongs is refused, never waited on; and reading such a small
// file whole under a limit of its size.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Opens an existing file for reading without waiting on it (a pipe is not waited for, a terminal not taken)
// and keeps it only when the opened file itself says it is a regular file. Anything else is closed again:
// -1 with errno EISDIR for a folder, EINVAL for a pipe, socket or device, and (without followLink) ELOOP for
// a link at the name; ENOENT when nothing is there. The descriptor reads blocking, as any file's; it is the
// caller's to close. size gets the file's size.
int OpenRegularFileForReading(const QString &fileName, bool followLink = true, int64_t *size = nullptr);
// True when a regular file stands at the name, looked at in the same way (opened, then closed again); false
// with errno as above.
bool IsRegularFileAt(const QString &fileName, bool followLink = true);

// A regular file opened as OpenRegularFileForReading opens it, for a reader that looks at the opened file
// before it reads it whole; closed with the object.
class TRegularFileReader {
 public:
  TRegularFileReader() = default;
  ~TRegularFileReader();
  TRegularFileReader(const TRegularFileReader &) = delete;
  TRegularFileReader &operator=(const TRegularFileReader &) = delete;

  // False with errno as OpenRegularFileForReading.
  bool Open(const QString &fileName, bool followLink = true);
  int Handle() const { return FFd; }
  // The whole file; false with errno EFBIG when it holds more than maxSize bytes (by its size when it was
  // opened, or by what the reads find when it grew since), or with the errno of a failed read. A read
  // interrupted by a signal is taken up again; a file that shrank gives what is there.
  bool ReadAll(int64_t maxSize, QByteArray &bytes);

 private:
  int FFd = -1;
  int64_t FSize = 0;
};

// Opens and reads the file whole, as TRegularFileReader does; false with its errno.
bool ReadSmallRegularFile(const QString &fileName, int64_t maxSize, QByteArray &bytes,
                          bool followLink = true);
