// What the server keeps about connections that have not logged in: how many there are, from where, and
// the refused logins per network address (a guesser's answers come ever later).
#pragma once

#include <QMutex>
#include <QString>
#include <cstdint>
#include <map>

class TLoginGuard {
 public:
  // delayMs: the wait after the first refusal (0: none); it doubles with every further refusal.
  explicit TLoginGuard(int delayMs) : FDelayMs(delayMs) {}

  // How long to wait before answering a login from `address` at `nowMs` (a monotonic clock).
  int DelayFor(const QString &address, int64_t nowMs);
  // Counts a refused login; gives the number of refusals from that address that are still remembered.
  int Refused(const QString &address, int64_t nowMs);
  // A login that passed forgets the address's refusals.
  void Passed(const QString &address);

  // Refusals are forgotten this long after the last one.
  static constexpr int64_t kForgetMs = 15 * 60 * 1000;
  // Addresses remembered at most; beyond it the longest-quiet ones are dropped.
  static constexpr size_t kMaxAddresses = 4096;
  // The delay doubles at most this many times.
  static constexpr int kMaxDoublings = 5;

 private:
  struct TEntry {
    int Refusals = 0;
    int64_t LastMs = 0;
  };
  void Forget(int64_t nowMs);

  const int FDelayMs;
  QMutex FMutex;
  std::map<QString, TEntry> FEntries;
};

// Connections accepted but not logged in yet, in all and per network address.
class TPendingLogins {
 public:
  // Counts a new connection unless a limit is reached; then false with the reason in `reason`. `address`
  // empty: a local connection, counted in the total only.
  bool TryAdd(const QString &address, int maxTotal, int maxPerAddress, QString &reason);
  void Remove(const QString &address);
  int Total() const;

 private:
  mutable QMutex FMutex;
  int FTotal = 0;
  std::map<QString, int> FByAddress;
};
