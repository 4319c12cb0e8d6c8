// Helpers of the os layer's tests and of the helpers built on it: running a system tool, whether the group
// `users` exists, and setting an environment variable for the length of one test.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ostest {

struct TToolRun {
  bool Found = false;  // the tool is installed
  int ExitCode = -1;
  QString Output;  // standard output and error
};

// Runs an installed tool with the arguments and waits for it.
TToolRun RunTool(const QString &tool, const QStringList &arguments);

// Whether the machine has the group `users`, to which the product's access lists give their rights.
bool HaveUsersGroup();

// Sets (or, with a null value, unsets) an environment variable and restores the old state on scope exit.
class TScopedEnv {
 public:
  TScopedEnv(const char *name, const QByteArray &value);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv &) = delete;
  TScopedEnv &operator=(const TScopedEnv &) = delete;

 private:
  QByteArray FName;
  QByteArray FOld;
  bool FHadOld;
};

}  // namespace ostest
