// The single-instance lock (the named mutex of the launcher): an flock on a lock file named after the
// mutex, held for as long as the object lives. The file lies in a folder only its own account can open, so
// that no other account can take the lock (or hold it to keep every set-up out).
#pragma once

#include <QString>
#include <cstdint>

// Whose lock it is: the running account's (in its runtime folder: a session's mutex), or the machine's (in
// the machine's run folder, which only the account of the elevated copy, root, can open).
enum class TLockScope { User, Machine };

class TSingleInstanceLock {
 public:
  // Tries to take the lock at once; Acquired() tells whether it was taken.
  explicit TSingleInstanceLock(const QString &name, TLockScope scope = TLockScope::User);
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock &) = delete;
  TSingleInstanceLock &operator=(const TSingleInstanceLock &) = delete;

  bool Acquired() const { return FFd >= 0; }
  // ERROR_ALREADY_EXISTS when another process holds the lock, ERROR_ACCESS_DENIED when the folder (or what
  // stands at the file's name) is not the account's own, else the reason it could not be made.
  int32_t Error() const { return FError; }

  // The folder of a scope's lock files. User: <root>/run/user/<uid> under a root prefix, else
  // $XDG_RUNTIME_DIR when it is the account's own, else /run/user/<uid> when it is, else
  // <temp>/bramlind-<uid>. Machine: <root>/run/bramlind. The lock makes the folder (mode 0700) when it is
  // missing and uses it only when it belongs to the account and no other account may open it.
  static QString LockFolder(TLockScope scope);
  // The lock file of a name (characters other than letters, digits, "{", "}" and "-" become "_").
  static QString LockFilePath(const QString &name, TLockScope scope = TLockScope::User);

 private:
  int FFd = -1;
  int32_t FError = 0;
};
