// The small files read whole (registry values, desktop entries, MIME packages, ini files, key=value files)
// meet the same odd things at their names; each reader answers with its own codes and texts, which the
// callers above them rely on.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "PipeSupport.h"
#include "TestSupport.h"
#include "os/DesktopEntry.h"
#include "os/FileTypes.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "rtl/KeyValueFile.h"
#include "rtl/WinError.h"

namespace {

const QString kReaderProgram = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ReaderView.exe");
constexpr qint64 kKeyValueLimit = 4096;

struct TReader {
  const char *Name;
  qint64 Limit;
  QByteArray Sound;  // a sound file's start; a comment of any length may follow it
  std::function<QString(const QString &name)> Path;
  std::function<QString(const QString &name, const QString &path)> Outcome;
};

QString Code(int32_t code) {
  return QStringLiteral("error %1").arg(code);
}

QString RegistryOutcome(const QString &name) {
  HKEY key = nullptr;
  const QString subKey = QStringLiteral("Software\\Readers\\") + name;
  if (const int32_t rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, KEY_QUERY_VALUE, &key); rc != ERROR_SUCCESS)
    return QStringLiteral("open ") + Code(rc);
  QStringList names;
  const int32_t rc = RegEnumValueNames(key, &names);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? QStringLiteral("read ") + names.join(u',') : Code(rc);
}

QString DesktopOutcome(const QString &path) {
  TDesktopKeys keys;
  if (!ReadDesktopEntry(path, &keys)) return Code(GetLastError());
  return QStringLiteral("read ") + DesktopValue(keys, QStringLiteral("Name"));
}

QString IniOutcome(const QString &path) {
  try {
    TMemIniFile ini(path);
    return QStringLiteral("read ") + ini.ReadString(QStringLiteral("A"), QStringLiteral("x"), QString());
  } catch (const EFOpenError &e) {
    return Code(GetLastError()) + u' ' + QString(e.Message()).replace(path, QStringLiteral("<file>"));
  }
}

QString KeyValueOutcome(const QString &path) {
  TKeyValueLines lines;
  QString error;
  const TKeyValueRead read = ReadKeyValueFile(path, kKeyValueLimit, lines, error);
  if (read == TKeyValueRead::Read)
    return QStringLiteral("read ") + (lines.isEmpty() ? QString() : lines.first().Key);
  const char *const kReads[] = {"read", "missing", "refused", "damaged"};
  return QStringLiteral("%1: %2").arg(QLatin1String(kReads[static_cast<int>(read)]),
                                      error.replace(path, QStringLiteral("<file>")));
}

// A package in the way of a registration is kept to be put back (read whole) or, when it cannot be read,
// stops the registration.
QString PackageOutcome(const QString &name) {
  if (!RegisterMimeFileType(u'.' + name, name, QString(), kReaderProgram)) return Code(GetLastError());
  return QStringLiteral("registered");
}

const TReader kReaders[] = {
    {"registry values", 4 * 1024 * 1024, "\"a\"=dword:00000001\n;",
     [](const QString &name) {
       HKEY key = nullptr;
       EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Readers\\") + name,
                                KEY_ALL_ACCESS, &key),
                 ERROR_SUCCESS);
       const QString file = RegKeyValuesFile(key);
       RegCloseKey(key);
       return file;
     },
     [](const QString &name, const QString &) { return RegistryOutcome(name); }},
    {"desktop entry", 1024 * 1024, "[Desktop Entry]\nName=a\n#",
     [](const QString &name) {
       return testsupport::MakeTempFolder(QStringLiteral("entries")) + u'/' + name +
              QStringLiteral(".desktop");
     },
     [](const QString &, const QString &path) { return DesktopOutcome(path); }},
    {"MIME package", 1024 * 1024, "<?xml version=\"1.0\"?>\n<!--",
     [](const QString &name) {
       const QString path = MimePackagePath(name);
       EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
       return path;
     },
     [](const QString &name, const QString &) { return PackageOutcome(name); }},
    {"ini file", 64 * 1024 * 1024, "[A]\nx=a\n;",
     [](const QString &name) {
       return testsupport::MakeTempFolder(QStringLiteral("ini")) + u'/' + name + QStringLiteral(".ini");
     },
     [](const QString &, const QString &path) { return IniOutcome(path); }},
    {"key=value file", kKeyValueLimit, "# settings\na=1\n#",
     [](const QString &name) {
       const QString folder = testsupport::MakeTempFolder(QStringLiteral("kv"));
       EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
       return folder + u'/' + name + QStringLiteral(".conf");
     },
     [](const QString &, const QString &path) { return KeyValueOutcome(path); }},
};
constexpr int kReaderCount = sizeof kReaders / sizeof kReaders[0];

enum class TPut {
  Nothing,
  Empty,
  Sound,
  MarkAndSound,
  AtLimit,
  OverLimit,
  Folder,
  Pipe,
  LinkLoop,
  Unreadable
};

void Put(TPut put, const TReader &reader, const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  switch (put) {
    case TPut::Nothing:
      return;
    case TPut::Empty:
      testsupport::WriteFileBytes(path, QByteArray());
      break;
    case TPut::Sound:
    case TPut::Unreadable:
      testsupport::WriteFileBytes(path, reader.Sound);
      break;
    case TPut::MarkAndSound:
      testsupport::WriteFileBytes(path, "\xEF\xBB\xBF" + reader.Sound);
      break;
    case TPut::AtLimit:
    case TPut::OverLimit:
      // The sound start, then a comment of NUL bytes up to the size (sparse, so cheap to make).
      testsupport::WriteFileBytes(path, reader.Sound);
      ASSERT_EQ(::truncate(name.constData(), reader.Limit + (put == TPut::OverLimit ? 1 : 0)), 0);
      break;
    case TPut::Folder:
      ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/kept")));
      return;
    case TPut::Pipe:
      ASSERT_TRUE(testsupport::MakePipe(path));
      return;
    case TPut::LinkLoop:
      ASSERT_EQ(::symlink(name.constData(), name.constData()), 0);
      return;
  }
  ASSERT_EQ(::chmod(name.constData(), put == TPut::Unreadable ? 0200 : 0600), 0);
}

TEST(SmallFileReaders, EachAnswersOddFilesWithItsOwnCodes) {
  const struct {
    const char *Name;
    TPut What;
    // Registry values, desktop entry, package, ini file, key=value file; nullptr: not tried.
    const char *Expected[kReaderCount];
  } cases[] = {
      {"missing", TPut::Nothing, {"read ", "error 2", "registered", "read ", "missing: "}},
      {"empty", TPut::Empty, {"read ", "error 11", "registered", "read ", "read "}},
      {"sound", TPut::Sound, {"read a", "read a", "registered", "read a", "read a"}},
      // An ini file at its limit (64 MiB) takes far too long to parse under the sanitizers: not tried.
      {"just at the limit", TPut::AtLimit, {"read a", "read a", "registered", nullptr, "read a"}},
      {"one byte over the limit",
       TPut::OverLimit,
       {"error 1009", "error 11", "error 5",
        "error 112 Cannot open file \"<file>\". There is not enough space on the disk",
        "damaged: The file '<file>' is too large"}},
      {"a folder",
       TPut::Folder,
       {"error 1009", "error 11", "error 5", "error 5 Cannot open file \"<file>\". Access is denied",
        "damaged: The file '<file>' is not read: it is no regular file"}},
      {"a pipe",
       TPut::Pipe,
       {"error 1009", "error 11", "error 5",
        "error 87 Cannot open file \"<file>\". The parameter is incorrect",
        "damaged: The file '<file>' is not read: it is no regular file"}},
      {"a link to itself",
       TPut::LinkLoop,
       {"error 1009", "error 5", "error 5",
        "error 1921 Cannot open file \"<file>\". The name of the file cannot be resolved by the system",
        "refused: Cannot read the file '<file>'"}},
      {"unreadable",
       TPut::Unreadable,
       {"open error 5", "error 5", "error 5", "error 5 Cannot open file \"<file>\". Access is denied",
        "refused: Cannot read the file '<file>'"}},
      // An editor may mark a text file as UTF-8 at its start.
      {"a byte-order mark before a sound file",
       TPut::MarkAndSound,
       {"read a", "read a", "registered", "read a", "read a"}},
  };
  int serial = 0;
  for (const auto &c : cases) {
    if (c.What == TPut::Unreadable && ::geteuid() == 0) {
      std::cout << "[  NOTE    ] \"" << c.Name << "\" is not tried: root reads every file\n";
      continue;
    }
    for (int r = 0; r < kReaderCount; ++r) {
      if (!c.Expected[r]) continue;
      const TReader &reader = kReaders[r];
      SCOPED_TRACE(std::string(c.Name) + " / " + reader.Name);
      const QString name = QStringLiteral("case%1").arg(++serial);
      const QString path = reader.Path(name);
      Put(c.What, reader, path);
      QString outcome;
      EXPECT_TRUE(testsupport::EndsWithoutWaitingOnPipe(path, [&] { outcome = reader.Outcome(name, path); }));
      EXPECT_EQ(outcome, QString::fromUtf8(c.Expected[r]));
    }
  }
}

}  // namespace
