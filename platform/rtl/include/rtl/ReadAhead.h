// A value read ahead on a thread of its own, for a start-up that reads what its first window needs while
// the application is being constructed: started once, taken once by whoever needs it first.
#pragma once

#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

template <typename T>
class TReadAhead {
 public:
  TReadAhead() = default;
  TReadAhead(const TReadAhead &) = delete;
  TReadAhead &operator=(const TReadAhead &) = delete;
  // A read still running when the process ends is waited for.
  ~TReadAhead() {
    if (FThread.joinable()) FThread.join();
  }

  // Starts read() on a thread of its own, unless a read was started and not yet taken. Without a thread to
  // spare nothing starts, and the one who needs the value reads it itself (Take gives nothing).
  template <typename Read>
  void Start(Read read) {
    const std::lock_guard<std::mutex> guard(FLock);
    if (FStarted) return;
    try {
      FThread = std::thread([this, read = std::move(read)]() mutable { FValue = read(); });
      FStarted = true;
    } catch (const std::system_error &) {
    }
  }

  // Whether a read was started and is still to be taken.
  bool Started() {
    const std::lock_guard<std::mutex> guard(FLock);
    return FStarted;
  }

  // Waits for the read started and hands its value over; nothing when none was started or it was taken.
  std::optional<T> Take() {
    const std::lock_guard<std::mutex> guard(FLock);
    if (FThread.joinable()) FThread.join();
    FStarted = false;
    return std::exchange(FValue, std::nullopt);
  }

 private:
  std::mutex FLock;
  std::thread FThread;
  bool FStarted = false;
  // Written by the thread before it ends, read after it was joined.
  std::optional<T> FValue;
};
