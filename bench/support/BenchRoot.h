// The throw-away folder of a benchmark run.
#pragma once

#include <QCoreApplication>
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

// What a benchmark program's runs share: its throw-away root (made before the application object), the
// application object, and the program's world (a struct with the root's path as Root), which `world`
// points at while the program lasts.
template <class TWorld>
class TBenchProgram {
 public:
  TBenchProgram(int &argc, char **argv, TWorld *&world) : FApp(argc, argv) {
    World.Root = FRoot.Path();
    world = &World;
  }

 private:
  TBenchRoot FRoot;
  QCoreApplication FApp;

 public:
  TWorld World;
};

}  // namespace benchsupport
