// The throw-away folder of a benchmark run.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace benchsupport {

// A throw-away folder that is the run's BRAMLIND_ROOT: nothing a benchmark writes lands outside it, the
// database's own temporary files included (SQLite reads SQLITE_TMPDIR before its first database). Made
// before the application object, which reads the root when it starts.
class TBenchRoot {
 public:
  TBenchRoot() {
    qputenv("BRAMLIND_ROOT", FDir.path().toLocal8Bit());
    qputenv("SQLITE_TMPDIR", FDir.path().toLocal8Bit());
  }
  QString Path() const { return FDir.path(); }

 private:
  QTemporaryDir FDir;
};

}  // namespace benchsupport
