// The reference server and station of the server-load benchmark.
#include "CopyReference.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace copyreference {

namespace {

bool SendAll(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAll(int fd, void *data, size_t size) {
  char *p = static_cast<char *>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A buffer allocated and touched at once (the rows' bytes before they are written to their file).
std::unique_ptr<char[]> Buffer(int64_t size) {
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
  std::memset(buffer.get(), 0, size_t(std::max<int64_t>(size, 1)));
  return buffer;
}

// A plain copy the compiler must make: the barrier tells it the destination is read afterwards.
void Copy(char *to, const char *from, int64_t size) {
  std::memcpy(to, from, size_t(size));
  asm volatile("" : : "r"(to) : "memory");
}

// Reads the row's bytes from the image file a page at a time into a page buffer, as the database reads
// them, and copies each page into the value.
bool ReadRow(int image, int64_t at, int64_t size, char *page, char *value) {
  for (int64_t done = 0; done < size; done += kPageSize) {
    const int64_t want = std::min(kPageSize, size - done);
    const ssize_t n = ::pread(image, page, size_t(want), at + done);
    if (n != want) return false;
    Copy(value + done, page, want);
  }
  return true;
}

// One session of the reference server, reading rows from the image file.
void Session(int fd, const std::string &imagePath, const std::vector<int64_t> &rowSizes, bool *failed) {
  const int image = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  std::unique_ptr<char[]> page(new char[kPageSize]);
  int first = 0;
  int64_t at = 0;  // where row `first` begins in the image
  char request = 0;
  bool ok = image >= 0;
  while (ok && ReceiveAll(fd, &request, 1)) {
    const int32_t count = first < int(rowSizes.size()) ? RowsInReply(rowSizes, first) : 0;
    // A reply, a value and a field per row are allocated as they come, as the server's are.
    int64_t replySize = 0;
    for (int r = first; r < first + count; ++r) replySize += rowSizes[size_t(r)];
    std::unique_ptr<char[]> reply(new char[size_t(std::max<int64_t>(replySize, 1))]);
    int64_t used = 0;
    for (int r = first; r < first + count && ok; ++r) {
      const int64_t size = rowSizes[size_t(r)];
      std::unique_ptr<char[]> value(new char[size_t(size)]), field(new char[size_t(size)]);
      ok = ReadRow(image, at, size, page.get(), value.get());
      Copy(field.get(), value.get(), size);
      Copy(reply.get() + used, field.get(), size);
      used += size;
      at += size;
    }
    first += count;
    // The count, then every byte of the reply.
    if (!ok || !SendAll(fd, &count, sizeof count) || count == 0 || !SendAll(fd, reply.get(), size_t(used)))
      break;
  }
  if (!ok) *failed = true;
  if (image >= 0) ::close(image);
  ::close(fd);
}

}  // namespace

int RowsInReply(const std::vector<int64_t> &rowSizes, int first) {
  int64_t used = 0;
  int r = first;
  while (r < int(rowSizes.size()) && (r == first || used + rowSizes[size_t(r)] <= kReplyBudget))
    used += rowSizes[size_t(r++)];
  return r - first;
}

int Serve(int sessions, const std::vector<int64_t> &rowSizes) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listener, 128) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return 1;
  // The rows' bytes in a file of the run's throw-away root, which the sessions read as the server reads its
  // database.
  const char *root = std::getenv("BRAMLIND_ROOT");
  if (!root || !*root) return 1;
  const std::string imagePath = std::string(root) + "/reference-image";
  {
    int64_t total = 0;
    for (int64_t size : rowSizes) total += size;
    std::unique_ptr<char[]> image = Buffer(total);
    for (int64_t i = 0; i < total; ++i) image[size_t(i)] = char(i * 131 + (i >> 12));
    const int out = ::open(imagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = out >= 0 && ::write(out, image.get(), size_t(total)) == total;
    if (out >= 0) ::close(out);
    if (!written) return 1;
  }
  std::fprintf(stderr, "reference server listening on TCP port %d\n", ntohs(address.sin_port));
  std::fflush(stderr);
  std::vector<std::thread> threads;
  std::unique_ptr<bool[]> failed(new bool[size_t(std::max(sessions, 1))]());
  for (int s = 0; s < sessions; ++s) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR) {
        --s;
        continue;
      }
      break;
    }
    NoDelay(fd);
    threads.emplace_back(Session, fd, std::cref(imagePath), std::cref(rowSizes), &failed[size_t(s)]);
  }
  for (std::thread &t : threads) t.join();
  ::close(listener);
  ::unlink(imagePath.c_str());
  for (int s = 0; s < int(threads.size()); ++s)
    if (failed[size_t(s)]) return 1;
  return int(threads.size()) == sessions ? 0 : 1;
}

int Station(int port, const std::vector<int64_t> &rowSizes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return 3;
  NoDelay(fd);
  // Every reply's bytes are received; each row is copied from the reply into a field and from there into
  // a stream, both allocated per row as the workstation's are.
  int first = 0;
  for (;;) {
    const char request = 1;
    int32_t count = 0;
    if (!SendAll(fd, &request, 1) || !ReceiveAll(fd, &count, sizeof count)) break;
    if (count <= 0 || first + count > int(rowSizes.size())) break;
    int64_t replySize = 0;
    for (int r = first; r < first + count; ++r) replySize += rowSizes[size_t(r)];
    std::unique_ptr<char[]> received(new char[size_t(std::max<int64_t>(replySize, 1))]);
    if (!ReceiveAll(fd, received.get(), size_t(replySize))) break;
    int64_t at = 0;
    for (int r = first; r < first + count; ++r) {
      const int64_t size = rowSizes[size_t(r)];
      std::unique_ptr<char[]> field(new char[size_t(size)]), stream(new char[size_t(size)]);
      Copy(field.get(), received.get() + at, size);
      Copy(stream.get(), field.get(), size);
      at += size;
    }
    first += count;
  }
  ::close(fd);
  return first == int(rowSizes.size()) ? 0 : 4;
}

}  // namespace copyreference
