// The reference server and station of the server-load benchmark.
#include "CopyReference.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

// A buffer of one session, allocated and touched once before the session's copies: the reference counts
// plain copying, not the allocator or the kernel providing fresh memory.
std::unique_ptr<char[]> Buffer(int64_t size) {
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(std::max<int64_t>(size, 1))]);
  std::memset(buffer.get(), 0, size_t(std::max<int64_t>(size, 1)));
  return buffer;
}

int64_t LargestRow(const std::vector<int64_t> &rowSizes) {
  int64_t largest = 0;
  for (int64_t size : rowSizes) largest = std::max(largest, size);
  return largest;
}

// A plain copy the compiler must make: the barrier tells it the destination is read afterwards.
void Copy(char *to, const char *from, int64_t size) {
  std::memcpy(to, from, size_t(size));
  asm volatile("" : : "r"(to) : "memory");
}

// One session of the reference server. `image` holds all rows' bytes one after another.
void Session(int fd, const char *image, const std::vector<int64_t> &rowSizes) {
  const int64_t largest = LargestRow(rowSizes);
  // A single row larger than the budget goes alone.
  std::unique_ptr<char[]> reply = Buffer(std::max(kReplyBudget, largest));
  std::unique_ptr<char[]> value = Buffer(largest);
  std::unique_ptr<char[]> field = Buffer(largest);
  int first = 0;
  int64_t at = 0;  // where row `first` begins in the image
  char request = 0;
  while (ReceiveAll(fd, &request, 1)) {
    const int32_t count = first < int(rowSizes.size()) ? RowsInReply(rowSizes, first) : 0;
    int64_t used = 0;
    for (int r = first; r < first + count; ++r) {
      const int64_t size = rowSizes[size_t(r)];
      for (int64_t done = 0; done < size; done += kPageSize)
        Copy(value.get() + done, image + at + done, std::min(kPageSize, size - done));
      Copy(field.get(), value.get(), size);
      Copy(reply.get() + used, field.get(), size);
      used += size;
      at += size;
    }
    first += count;
    if (!SendAll(fd, &count, sizeof count) || count == 0) break;
  }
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
  int64_t total = 0;
  for (int64_t size : rowSizes) total += size;
  std::unique_ptr<char[]> image = Buffer(total);
  for (int64_t i = 0; i < total; ++i) image[size_t(i)] = char(i * 131 + (i >> 12));
  std::fprintf(stderr, "reference server listening on TCP port %d\n", ntohs(address.sin_port));
  std::fflush(stderr);
  std::vector<std::thread> threads;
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
    threads.emplace_back(Session, fd, image.get(), std::cref(rowSizes));
  }
  for (std::thread &t : threads) t.join();
  ::close(listener);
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
  // What a reply brings, standing in for the bytes the socket delivers.
  const int64_t largest = LargestRow(rowSizes);
  const int64_t replySize = std::max(kReplyBudget, largest);
  std::unique_ptr<char[]> received = Buffer(replySize);
  std::unique_ptr<char[]> field = Buffer(largest);
  std::unique_ptr<char[]> stream = Buffer(largest);
  int first = 0;
  for (;;) {
    const char request = 1;
    int32_t count = 0;
    if (!SendAll(fd, &request, 1) || !ReceiveAll(fd, &count, sizeof count)) break;
    if (count <= 0 || first + count > int(rowSizes.size())) break;
    int64_t at = 0;
    for (int r = first; r < first + count; ++r) {
      const int64_t size = rowSizes[size_t(r)];
      Copy(field.get(), received.get() + std::min(at, replySize - size), size);
      Copy(stream.get(), field.get(), size);
      at += size;
    }
    first += count;
  }
  ::close(fd);
  return first == int(rowSizes.size()) ? 0 : 4;
}

}  // namespace copyreference
