// Helpers shared by the fuzz targets: a throw-away BRAMLIND_ROOT per process, the input as Qt values, a
// file holding the input, and a check that stops the run with the input kept when a property fails.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

// Makes a throw-away root below the working folder and points BRAMLIND_ROOT at it; removed at exit.
inline QString UseThrowAwayRoot() {
  static QTemporaryDir root(QDir::currentPath() + QStringLiteral("/fuzz-root-XXXXXX"));
  if (!root.isValid()) {
    std::fprintf(stderr, "cannot make a throw-away root below %s\n", qPrintable(QDir::currentPath()));
    std::abort();
  }
  ::setenv("BRAMLIND_ROOT", root.path().toLocal8Bit().constData(), 1);
  return root.path();
}

inline QByteArray Bytes(const uint8_t *data, size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The input cut at its zero bytes into at least `count` fields (missing ones are empty).
inline QList<QByteArray> Fields(const QByteArray &input, int count) {
  QList<QByteArray> fields = input.split('\0');
  while (fields.size() < count) fields << QByteArray();
  return fields;
}

// Writes the whole input to `path` (folders made, the given permissions); aborts when it cannot, since
// the run would then test nothing.
inline void WriteInputFile(const QString &path, const QByteArray &input,
                           QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size() ||
      !file.setPermissions(permissions)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

// A property of the code under test that the input broke: reported, and the run stops with the input kept.
[[noreturn]] inline void Fail(const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "property failed: %s %s\n", what, qPrintable(detail));
  std::abort();
}

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition, detail)                            \
  do {                                                           \
    if (!(condition)) ::fuzzsupport::Fail(#condition, (detail)); \
  } while (0)
