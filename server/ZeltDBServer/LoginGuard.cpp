#include "ZeltDBServer/LoginGuard.h"

#include <algorithm>

QString TLoginGuard::Key(const QString &address, const QString &user) {
  return address + QLatin1Char('\n') + user.left(kUserKeyLength);
}

int TLoginGuard::DelayFor(const QString &address, const QString &user, int64_t nowMs) {
  if (FDelayMs <= 0) return 0;
  std::lock_guard lock(FMutex);
  const auto it = FEntries.find(Key(address, user));
  if (it == FEntries.end()) return 0;
  if (nowMs - it->second.LastMs >= kForgetMs) {
    FEntries.erase(it);
    return 0;
  }
  const int doublings = std::min(it->second.Refusals - 1, kMaxDoublings);
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(FDelayMs) << doublings, kMaxDelayMs));
}

int TLoginGuard::Refused(const QString &address, const QString &user, int64_t nowMs) {
  std::lock_guard lock(FMutex);
  const QString key = Key(address, user);
  auto it = FEntries.find(key);
  if (it != FEntries.end() && nowMs - it->second.LastMs >= kForgetMs) it->second.Refusals = 0;
  if (it == FEntries.end()) {
    if (FEntries.size() >= kMaxEntries) Forget(nowMs);
    it = FEntries.emplace(key, TEntry()).first;
  }
  it->second.Refusals = std::min(it->second.Refusals + 1, 1 << 20);
  it->second.LastMs = nowMs;
  return it->second.Refusals;
}

void TLoginGuard::Passed(const QString &address, const QString &user) {
  std::lock_guard lock(FMutex);
  FEntries.erase(Key(address, user));
}

void TLoginGuard::Forget(int64_t nowMs) {
  std::erase_if(FEntries, [nowMs](const auto &entry) { return nowMs - entry.second.LastMs >= kForgetMs; });
  // Still full: the longest-quiet entries go.
  while (FEntries.size() >= kMaxEntries) {
    auto quietest = std::min_element(FEntries.begin(), FEntries.end(), [](const auto &a, const auto &b) {
      return a.second.LastMs < b.second.LastMs;
    });
    FEntries.erase(quietest);
  }
}

bool TPendingLogins::TryAdd(uint64_t id, const QString &address, int maxTotal, int maxPerAddress,
                            QString &reason, uint64_t &evicted,
                            const std::function<bool(uint64_t)> &mayGiveUp) {
  std::lock_guard lock(FMutex);
  evicted = 0;
  if (!address.isEmpty()) {
    const auto own = FByAddress.find(address);
    if (own != FByAddress.end() && own->second >= maxPerAddress) {
      reason = QStringLiteral("%1 connections from this address are waiting to log in").arg(own->second);
      // Connections an address keeps reopening cannot keep its own next one out (a workstation behind
      // the same address, say): its oldest waiting connection makes room.
      const auto oldest = std::find_if(FById.begin(), FById.end(), [&](const auto &e) {
        return e.second == address && (!mayGiveUp || mayGiveUp(e.first));
      });
      if (oldest == FById.end()) return false;
      evicted = oldest->first;
      Drop(oldest);
      FById.emplace(id, address);
      ++FByAddress[address];
      return true;
    }
  }
  if (static_cast<int>(FById.size()) >= maxTotal) {
    reason = QStringLiteral("%1 connections are waiting to log in").arg(FById.size());
    // No place at all: nobody's place can be taken.
    if (FById.empty()) return false;
    // A flood from a few addresses cannot keep a newcomer out: the busiest address gives up its oldest
    // (between equally busy ones, the one whose oldest is the oldest).
    int local = 0;
    for (const auto &entry : FById) local += entry.second.isEmpty() ? 1 : 0;
    int most = local;
    for (const auto &entry : FByAddress) most = std::max(most, entry.second);
    const auto holds = [&](const QString &from) {
      if (from.isEmpty()) return local;
      const auto count = FByAddress.find(from);
      return count == FByAddress.end() ? 0 : count->second;
    };
    const auto oldest =
        std::find_if(FById.begin(), FById.end(), [&](const auto &e) { return holds(e.second) == most; });
    if (oldest == FById.end()) return false;
    evicted = oldest->first;
    Drop(oldest);
  }
  FById.emplace(id, address);
  if (!address.isEmpty()) ++FByAddress[address];
  return true;
}

void TPendingLogins::Drop(std::map<uint64_t, QString>::iterator it) {
  if (!it->second.isEmpty()) {
    const auto count = FByAddress.find(it->second);
    if (count != FByAddress.end() && --count->second <= 0) FByAddress.erase(count);
  }
  FById.erase(it);
}

void TPendingLogins::Remove(uint64_t id) {
  std::lock_guard lock(FMutex);
  const auto it = FById.find(id);
  if (it != FById.end()) Drop(it);
}

int TPendingLogins::Total() const {
  std::lock_guard lock(FMutex);
  return static_cast<int>(FById.size());
}
