// A named pipe put where a file belongs, and a bound on work that must not wait on it: a reader that opens
// the pipe as a file would wait for a writer for ever, so the test gives it one after a time-out instead of
// hanging. Linux only, as the tests are.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace testsupport {

// Makes a named pipe at the path; false when it cannot.
inline bool MakePipe(const QString &path, mode_t mode = 0600) {
  return ::mkfifo(QFile::encodeName(path).constData(), mode) == 0;
}

// Runs the work on a thread of its own and answers whether it ended within the time without anyone writing
// to the pipe. When it did not, the pipe is opened for writing and closed again until the work ends (a
// reader stuck on it then reads an empty file), so that the test fails and goes on.
inline bool EndsWithoutWaitingOnPipe(const QString &pipe, const std::function<void()> &work,
                                     std::chrono::seconds limit = std::chrono::seconds(20)) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  const bool ended = done.wait_for(limit) == std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  thread.join();
  done.get();
  return ended;
}

}  // namespace testsupport
