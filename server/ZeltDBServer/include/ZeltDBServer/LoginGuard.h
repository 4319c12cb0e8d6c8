// What the server keeps about connections that have not logged in: how many there are, from where, and
// the refused logins per network address and user name (a guesser's refusals come ever later).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class TLoginGuard {
 public:
  // delayMs: the wait after the first refusal (0: none); it doubles with every further refusal.
  explicit TLoginGuard(int delayMs) : FDelayMs(delayMs) {}

  // How long to wait before refusing a login for `user` from `address` at `nowMs` (a monotonic clock). A
  // login that passes is never delayed, so nobody who shares the address (a terminal server, a NAT) can
  // keep the right user out by guessing.
  int DelayFor(const QString &address, const QString &user, int64_t nowMs);
  // Counts a refused login; gives the number of refusals for that name from that address still remembered.
  int Refused(const QString &address, const QString &user, int64_t nowMs);
  // A login that passed forgets the refusals for its name from its address.
  void Passed(const QString &address, const QString &user);

  // Refusals are forgotten this long after the last one.
  static constexpr int64_t kForgetMs = 15 * 60 * 1000;
  // Address and name pairs remembered at most; beyond it the longest-quiet ones are dropped.
  static constexpr size_t kMaxEntries = 4096;
  // The delay doubles at most this many times, and never exceeds kMaxDelayMs: well below the 30 s a client
  // waits for the answer to its login, so that a refusal is always told as one.
  static constexpr int kMaxDoublings = 4;
  static constexpr int kMaxDelayMs = 16000;
  // The part of a user name that tells one name from another (names are short; a long one is a guess).
  static constexpr int kUserKeyLength = 128;

 private:
  struct TEntry {
    int Refusals = 0;
    int64_t LastMs = 0;
  };
  static QString Key(const QString &address, const QString &user);
  void Forget(int64_t nowMs);

  const int FDelayMs;
  std::mutex FMutex;
  std::map<QString, TEntry> FEntries;
};

// Connections accepted but not logged in yet, in all and per network address, in the order they came.
class TPendingLogins {
 public:
  // Counts a new connection (`id`: growing with every connection). When its address has reached
  // maxPerAddress, it takes the place of that address's oldest that `mayGiveUp` allows (none allowed: it is
  // refused, with the reason); else, when maxTotal is reached, the place
  // of the oldest one from the address that holds the most places. The one replaced is no longer counted
  // and `evicted` gets its id (else 0), for the caller to close, and `reason` says why. False (with the
  // reason) only when there is no place to take. `address` empty: a local connection, counted in the
  // total only (the local ones count as one address when a place is taken).
  bool TryAdd(uint64_t id, const QString &address, int maxTotal, int maxPerAddress, QString &reason,
              uint64_t &evicted, const std::function<bool(uint64_t)> &mayGiveUp = {});
  // Counts a connection out; one no longer counted is left alone.
  void Remove(uint64_t id);
  int Total() const;

 private:
  void Drop(std::map<uint64_t, QString>::iterator it);
  mutable std::mutex FMutex;
  std::map<uint64_t, QString> FById;  // the address of every counted connection, oldest first
  std::map<QString, int> FByAddress;
};
