// Opening the program's own files for reading without being held up by what stands at their name: a pipe,
// socket or device put where a settings file belongs is refused, never waited on.
#pragma once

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
