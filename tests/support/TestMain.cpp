// Common main of the test programs: a throw-away BRAMLIND_ROOT, the offscreen platform and one
// QApplication, so that every test runs headless and never touches the machine. The database's own
// temporary files (SQLite's, made and removed at once) go into the root too, not into the machine's
// temporary folder; SQLite reads the variable once, before its first database, also in the programs the
// tests start.
#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bramlind-test-XXXXXX"));
  if (!root.isValid()) return 2;
  ::setenv("BRAMLIND_ROOT", root.path().toLocal8Bit().constData(), 1);
  ::setenv("SQLITE_TMPDIR", root.path().toLocal8Bit().constData(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
