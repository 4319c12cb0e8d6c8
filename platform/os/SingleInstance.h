// The single-instance lock (the named mutex of the launcher): an flock on a lock file named after the
// mutex in the user's runtime folder, held for as long as the object lives.
#pragma once

#include <QString>
#include <cstdint>

class TSingleInstanceLock {
 public:
  // Tries to take the lock at once; Acquired() tells whether it was taken.
  explicit TSingleInstanceLock(const QString &name);
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock &) = delete;
  TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

  bool Acquired() const { return FFd >= 0; }
  // ERROR_ALREADY_EXISTS when another process holds the lock, else the reason it could not be made.
  int32_t Error() const { return FError; }

  // The lock file of a name (characters other than letters, digits, "{", "}", "-" and "_" become "_").
  static QString LockFilePath(const QString &name);

 private:
  int FFd = -1;
  int32_t FError = 0;
};
