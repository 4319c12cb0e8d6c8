#include "LoginGuard.h"

#include <QMutexLocker>
#include <algorithm>

int TLoginGuard::DelayFor(const QString &address, int64_t nowMs) {
  if (FDelayMs <= 0) return 0;
  QMutexLocker lock(&FMutex);
  const auto it = FEntries.find(address);
  if (it == FEntries.end()) return 0;
  if (nowMs - it->second.LastMs >= kForgetMs) {
    FEntries.erase(it);
    return 0;
  }
  const int doublings = std::min(it->second.Refusals - 1, kMaxDoublings);
  return FDelayMs << doublings;
}

int TLoginGuard::Refused(const QString &address, int64_t nowMs) {
  QMutexLocker lock(&FMutex);
  auto it = FEntries.find(address);
  if (it != FEntries.end() && nowMs - it->second.LastMs >= kForgetMs) it->second.Refusals = 0;
  if (it == FEntries.end()) {
    if (FEntries.size() >= kMaxAddresses) Forget(nowMs);
    it = FEntries.emplace(address, TEntry()).first;
  }
  it->second.Refusals = std::min(it->second.Refusals + 1, 1 << 20);
  it->second.LastMs = nowMs;
  return it->second.Refusals;
}

void TLoginGuard::Passed(const QString &address) {
  QMutexLocker lock(&FMutex);
  FEntries.erase(address);
}

void TLoginGuard::Forget(int64_t nowMs) {
  std::erase_if(FEntries, [nowMs](const auto &entry) { return nowMs - entry.second.LastMs >= kForgetMs; });
  // Still full: the longest-quiet addresses go.
  while (FEntries.size() >= kMaxAddresses) {
    auto quietest = std::min_element(FEntries.begin(), FEntries.end(), [](const auto &a, const auto &b) {
      return a.second.LastMs < b.second.LastMs;
    });
    FEntries.erase(quietest);
  }
}

bool TPendingLogins::TryAdd(const QString &address, int maxTotal, int maxPerAddress, QString &reason) {
  QMutexLocker lock(&FMutex);
  if (FTotal >= maxTotal) {
    reason = QStringLiteral("%1 connections are waiting to log in").arg(FTotal);
    return false;
  }
  if (!address.isEmpty()) {
    int &count = FByAddress[address];
    if (count >= maxPerAddress) {
      reason = QStringLiteral("%1 connections from this address are waiting to log in").arg(count);
      return false;
    }
    ++count;
  }
  ++FTotal;
  return true;
}

void TPendingLogins::Remove(const QString &address) {
  QMutexLocker lock(&FMutex);
  --FTotal;
  if (address.isEmpty()) return;
  const auto it = FByAddress.find(address);
  if (it != FByAddress.end() && --it->second <= 0) FByAddress.erase(it);
}

int TPendingLogins::Total() const {
  QMutexLocker lock(&FMutex);
  return FTotal;
}
