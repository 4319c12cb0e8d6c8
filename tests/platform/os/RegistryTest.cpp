// The registry store: typed values round trip through the human-readable key files, names ignore case,
// writes are atomic and keep the file's mode, and a damaged file is reported and left as it was.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PipeSupport.h"
#include "TestSupport.h"
#include "os/Registry.h"
#include "rtl/WinError.h"

namespace {

const QString kProductKey = QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind");

QString ValuesFileOf(HKEY root, const QString &key) {
  HKEY opened = nullptr;
  if (RegOpenKeyEx(root, key, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  const QString path = RegKeyValuesFile(opened);
  RegCloseKey(opened);
  return path;
}

TEST(RegistryStore, ValuesRoundTripThroughTheKeyFile) {
  const QString tricky = QStringLiteral("C:\\Pfad \"mit\" Zeichen\n\tüñ€ ;=@");
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kProductKey, true));
    reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
    reg.WriteString(QStringLiteral("Tricky"), tricky);
    reg.WriteString(QString(), QStringLiteral("default"));
    reg.WriteInteger(QStringLiteral("Language"), 7);
    reg.WriteInteger(QStringLiteral("Negative"), -2);
  }
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\TARVENIC DEVICES\\bramlind"), false));
  EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Tarvenic Devices\\Bramlind"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("install path")),
            QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Tricky")), tricky);
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("LANGUAGE")), 7);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -2);
  QStringList names;
  reg.GetValueNames(names);
  EXPECT_EQ(names, (QStringList{QStringLiteral("Install Path"), QStringLiteral("Tricky"), QString(),
                                QStringLiteral("Language"), QStringLiteral("Negative")}));

  const QString text =
      QString::fromUtf8(testsupport::ReadFileBytes(ValuesFileOf(HKEY_LOCAL_MACHINE, kProductKey)));
  EXPECT_TRUE(text.contains(QStringLiteral("\"Install Path\"=sz:\"/opt/Tarvenic Devices/Zelt3Client/\"\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\"Language\"=dword:00000007\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\"Negative\"=dword:fffffffe\n")));
  EXPECT_EQ(text.count(u'\n'), 6) << "one comment line and one line per value";
}

// A value as read, or what went wrong: a key that no longer reads fails the comparison instead of ending
// the test.
QString ReadOrFault(TRegistry &reg, const QString &name) {
  try {
    return reg.ReadString(name);
  } catch (const ERegistryException &) {
    return QStringLiteral("<unreadable, error %1>").arg(GetLastError());
  }
}

// Names and texts of values come from outside (server names, folders, profile names): each one reads back
// exactly as written, beside the key's other values and with no value of its own making, or it is refused
// and the key stays as it was. The values file is UTF-8 and the reader refuses a file larger than 4 MiB, so
// half of a surrogate pair (which would be written as "?", the name of another value) and a value that makes
// the file too large are refused.
TEST(RegistryStore, HostileValueNamesAndTextsReadBackExactlyOrAreRefused) {
  const QString lone = QString(QChar(0xd800));
  const struct {
    const char *Label;
    QString Name;
    QString Text;
    bool Holdable;
  } kCases[] = {
      {"plain", QStringLiteral("ServerName"), QStringLiteral("zelt-server:16000"), true},
      {"default value", QString(), QStringLiteral("default"), true},
      {"name of the default's spelling", QStringLiteral("@"), QStringLiteral("at"), true},
      {"line break in the text", QStringLiteral("Text"), QStringLiteral("a\n\"Neighbour\"=sz:\"evil\"\r\nb"),
       true},
      {"line break in the name", QStringLiteral("x\"=sz:\"\"\n\"Neighbour"), QStringLiteral("evil"), true},
      {"format characters", QStringLiteral("[k]=;#\\\""), QStringLiteral("=sz:\"\\u0041\\\"[x]"), true},
      {"NUL and controls", QStringLiteral("n") + QChar(0) + QStringLiteral("\x1b\x7f"),
       QStringLiteral("t") + QChar(0) + QStringLiteral("\x01\t"), true},
      {"separators of other formats", QStringLiteral("line\u2028sep"), QStringLiteral("next\u0085line"),
       true},
      {"blanks at both ends", QStringLiteral(" name "), QStringLiteral("  text  "), true},
      {"half a pair in the name", QStringLiteral("Other") + lone, QStringLiteral("x"), false},
      {"half a pair in the text", QStringLiteral("Text"), QStringLiteral("x") + lone, false},
      {"too large for the reader", QStringLiteral("Text"), QString(5 * 1024 * 1024, u'x'), false},
  };
  const QStringList neighbours = {QStringLiteral("Neighbour"), QStringLiteral("Other?")};
  int index = 0;
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Label);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\HostileValues\\%1").arg(index++), true));
    for (const QString &name : neighbours) reg.WriteString(name, QStringLiteral("kept"));
    const QByteArray before = testsupport::ReadFileBytes(RegKeyValuesFile(reg.CurrentKey()));
    QStringList expectedNames = neighbours;
    if (c.Holdable) {
      // Written twice: the second write finds the value the first one wrote.
      EXPECT_NO_THROW(reg.WriteString(c.Name, QStringLiteral("first")));
      EXPECT_NO_THROW(reg.WriteString(c.Name, c.Text));
      EXPECT_EQ(ReadOrFault(reg, c.Name), c.Text);
      expectedNames.append(c.Name);
    } else {
      EXPECT_THROW(reg.WriteString(c.Name, c.Text), ERegistryException);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
      EXPECT_EQ(testsupport::ReadFileBytes(RegKeyValuesFile(reg.CurrentKey())), before);
    }
    for (const QString &name : neighbours) EXPECT_EQ(ReadOrFault(reg, name), QStringLiteral("kept"));
    QStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names, expectedNames);
  }
}

// Key names come from outside too (file classes, extensions): a key's name stands in the comment line of its
// values file, where a line break would end the comment and make the rest of the name a value line. Half of
// a surrogate pair cannot be a folder name of its own (it would be the folder of the key "Other?").
TEST(RegistryStore, HostileKeyNamesReadBackExactlyOrAreRefused) {
  const QString parent = QStringLiteral("\\Software\\HostileKeys");
  const struct {
    const char *Label;
    QString Name;
    bool Holdable;
  } kCases[] = {
      {"value line after a line break", QStringLiteral("x\n\"Injected\"=sz:\"evil\""), true},
      {"text after a line break", QStringLiteral("y\r\nnot a value line"), true},
      {"format characters", QStringLiteral("[k]=;#\"@"), true},
      {"escapes of the folder name", QStringLiteral("%0A%2E.z"), true},
      {"controls", QStringLiteral("c\x01\t\x7f"), true},
      {"half a pair", QStringLiteral("Other") + QChar(0xdc00), false},
  };
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(parent + QStringLiteral("\\Other?"), true));
  reg.WriteString(QStringLiteral("Neighbour"), QStringLiteral("kept"));
  QStringList expectedKeys = {QStringLiteral("Other?")};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Label);
    const QString path = parent + u'\\' + c.Name;
    if (c.Holdable) {
      ASSERT_TRUE(reg.OpenKey(path, true));
      EXPECT_NO_THROW(reg.WriteString(QStringLiteral("Value"), QStringLiteral("v")));
      EXPECT_NO_THROW(reg.WriteString(QStringLiteral("Value"), QStringLiteral("w")));
      ASSERT_TRUE(reg.OpenKey(path, false));
      EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\HostileKeys\\") + c.Name);
      EXPECT_EQ(ReadOrFault(reg, QStringLiteral("Value")), QStringLiteral("w"));
      QStringList names;
      reg.GetValueNames(names);
      EXPECT_EQ(names, QStringList{QStringLiteral("Value")});
      expectedKeys.append(c.Name);
    } else {
      EXPECT_FALSE(reg.OpenKey(path, true));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    ASSERT_TRUE(reg.OpenKey(parent + QStringLiteral("\\Other?"), false));
    EXPECT_EQ(ReadOrFault(reg, QStringLiteral("Neighbour")), QStringLiteral("kept"));
    QStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Neighbour")});
    ASSERT_TRUE(reg.OpenKey(parent, false));
    QStringList keys;
    reg.GetKeyNames(keys);
    keys.sort();
    QStringList expected = expectedKeys;
    expected.sort();
    EXPECT_EQ(keys, expected);
  }
}

TEST(RegistryStore, MissingAndMistypedValues) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Types"), true));
  reg.WriteString(QStringLiteral("Text"), QStringLiteral("12"));
  reg.WriteInteger(QStringLiteral("Number"), 12);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("NUMBER")));
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("Missing")), ERegistryException);
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("Text")), ERegistryException);
  EXPECT_THROW(reg.ReadString(QStringLiteral("Number")), ERegistryException);
  // Writing another type under the same name replaces the value and keeps its spelling.
  reg.WriteString(QStringLiteral("NUMBER"), QStringLiteral("now text"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Number")), QStringLiteral("now text"));
  QStringList names;
  reg.GetValueNames(names);
  EXPECT_TRUE(names.contains(QStringLiteral("Number")));
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("number")));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("number")));
}

TEST(RegistryStore, KeysOpenCreateAndDelete) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.OpenKey(QStringLiteral(".zdoc"), false));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral(".zdoc")));
  // Names a file name cannot simply hold: a leading dot, "/", "%".
  for (const QString &name :
       {QStringLiteral(".zdoc"), QStringLiteral("a/b%c"), QStringLiteral("Zdocfile\\shell\\open\\command")}) {
    ASSERT_TRUE(reg.OpenKey(u'\\' + name, true)) << name.toStdString();
    reg.WriteString(QString(), name);
  }
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\"), false));
  QStringList keys;
  reg.GetKeyNames(keys);
  keys.sort();
  EXPECT_EQ(keys,
            (QStringList{QStringLiteral(".zdoc"), QStringLiteral("Zdocfile"), QStringLiteral("a/b%c")}));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\A/B%C"), false));
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("a/b%c"));
  // Relative opening goes below the current key.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Zdocfile"), false));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("shell\\open"), false));
  EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Zdocfile\\shell\\open"));
  reg.CloseKey();
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Zdocfile\\shell"))) << "a key with subkeys stays";
  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\Zdocfile\\shell\\open\\command")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Zdocfile\\shell\\open\\command")));
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\a") + QChar(u'\0') + QStringLiteral("b"), true))
      << "no NUL in a key name";
  // Nothing escapes the hive folder.
  EXPECT_TRUE(reg.OpenKey(QStringLiteral("\\..\\..\\x"), true));
  EXPECT_TRUE(QFileInfo(RegKeyFolder(reg.CurrentKey()))
                  .absoluteFilePath()
                  .startsWith(RegistryHiveFolder(HKEY_CLASSES_ROOT)));
}

TEST(RegistryStore, RootsWithoutAStoreAndReadOnlyKeysRefuse) {
  TRegistry user;
  EXPECT_EQ(user.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(user.ReadString(QStringLiteral("x")), QString()) << "no key open";
  EXPECT_THROW(user.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
  EXPECT_FALSE(user.OpenKey(QStringLiteral("Software"), true));
  TRegistry writer;
  writer.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(writer.OpenKey(QStringLiteral("Software\\ReadOnly"), true));
  TRegistry reader;
  reader.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reader.OpenKeyReadOnly(QStringLiteral("Software\\ReadOnly")));
  EXPECT_THROW(reader.WriteString(QStringLiteral("x"), QStringLiteral("y")), ERegistryException);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
}

TEST(RegistryStore, WritesAreAtomicAndKeepTheFileMode) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Atomic"), true));
  reg.WriteString(QStringLiteral("a"), QStringLiteral("1"));
  const QString file = RegKeyValuesFile(reg.CurrentKey());
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
  reg.WriteString(QStringLiteral("b"), QStringLiteral("2"));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "the file is replaced, not rewritten in place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(QDir(RegKeyFolder(reg.CurrentKey())).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral(".values")})
      << "no temporary file is left behind";
  EXPECT_EQ(reg.ReadString(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(RegistryStore, DamagedKeyFileIsReportedAndLeftAlone) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Damaged"), true));
  const QString file = RegKeyFolder(reg.CurrentKey()) + QStringLiteral("/.values");
  const QList<QByteArray> damaged = {"\"a\"=sz:\"unterminated\n", "\"a\"=dword:12\n", "a=sz:\"x\"\n",
                                     "\"a\"=binary:00\n", "\"a\"=sz:\"1\"\n\"A\"=sz:\"2\"\n",
                                     "\"a\"=sz:\"x\"trailing\n", "\"a\"=sz:\"\\q\"\n", "\"a\"=sz:\"\xff\"\n",
                                     // half of a surrogate pair, which no write could keep
                                     "\"a\"=sz:\"\\ud800\"\n", "\"a\"=sz:\"\\u+07f\"\n"};
  for (const QByteArray &content : damaged) {
    testsupport::WriteFileBytes(file, content);
    EXPECT_THROW(reg.ReadString(QStringLiteral("a")), ERegistryException) << content.constData();
    EXPECT_EQ(GetLastError(), ERROR_BADDB);
    EXPECT_THROW(reg.WriteString(QStringLiteral("b"), QStringLiteral("x")), ERegistryException);
    EXPECT_EQ(testsupport::ReadFileBytes(file), content) << "a damaged file is never overwritten";
  }
  // A file of absurd size is refused without being read.
  testsupport::WriteFileBytes(file, QByteArray(5 * 1024 * 1024, ';'));
  EXPECT_THROW(reg.ReadString(QStringLiteral("a")), ERegistryException);
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
}

// An editor may save a values file with a UTF-8 byte-order mark at its start: the key reads as without it,
// and the next write leaves it out. A mark anywhere else, or a second one, is damage as before.
TEST(RegistryStore, AByteOrderMarkAtTheStartIsSkippedAndNotWrittenBack) {
  const struct {
    const char *Name;
    QByteArray Content;
    bool Readable;
  } cases[] = {
      {"before a comment", "\xEF\xBB\xBF; saved by an editor\r\n\"Install Path\"=sz:\"/opt/x/\"\r\n", true},
      {"before a value", "\xEF\xBB\xBF\"Install Path\"=sz:\"/opt/x/\"\n", true},
      {"twice", "\xEF\xBB\xBF\xEF\xBB\xBF\"Install Path\"=sz:\"/opt/x/\"\n", false},
      {"on a later line", "; comment\n\xEF\xBB\xBF\"Install Path\"=sz:\"/opt/x/\"\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString key = QStringLiteral("Software\\Marked\\") + QLatin1String(c.Name);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    const QString file = RegKeyValuesFile(reg.CurrentKey());
    testsupport::WriteFileBytes(file, c.Content);
    if (!c.Readable) {
      EXPECT_EQ(RegDamagedValuesFile(HKEY_LOCAL_MACHINE, key), file);
      EXPECT_THROW(reg.WriteString(QStringLiteral("Other"), QStringLiteral("x")), ERegistryException);
      EXPECT_EQ(testsupport::ReadFileBytes(file), c.Content);
      continue;
    }
    EXPECT_EQ(RegDamagedValuesFile(HKEY_LOCAL_MACHINE, key), QString());
    QString path, other;
    EXPECT_NO_THROW(path = reg.ReadString(QStringLiteral("Install Path")));
    EXPECT_EQ(path, QStringLiteral("/opt/x/"));
    EXPECT_NO_THROW(reg.WriteString(QStringLiteral("Other"), QStringLiteral("x")));
    const QByteArray written = testsupport::ReadFileBytes(file);
    EXPECT_FALSE(written.contains("\xEF\xBB\xBF")) << written.constData();
    EXPECT_TRUE(written.contains("\"Install Path\"=sz:\"/opt/x/\"\n")) << written.constData();
    EXPECT_NO_THROW(other = reg.ReadString(QStringLiteral("Other")));
    EXPECT_EQ(other, QStringLiteral("x"));
  }
}

// The group `users` may write the product key's folder, so anything may stand where its values file
// belongs. A folder, a link (even to a sound values file) or a pipe is never read through nor waited on: the
// key reads as damaged and says what stands there. The elevated set-up sets it aside, kept under a name of
// its own that never reads as a key, and the values are written anew.
TEST(RegistryStore, SomethingElseThanAFileWhereTheValuesBelongIsNamedAndSetAside) {
  const QString sound =
      testsupport::MakeTempFolder(QStringLiteral("values-elsewhere")) + QStringLiteral("/v");
  testsupport::WriteFileBytes(sound, "\"Install Path\"=sz:\"/elsewhere/\"\n");
  const struct {
    const char *label;
    TRegValuesFault fault;
  } cases[] = {{"folder", TRegValuesFault::Folder},
               {"link", TRegValuesFault::Link},
               {"pipe", TRegValuesFault::NoFile}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString key = QStringLiteral("Software\\Misplaced\\") + QLatin1String(c.label);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    const QString folder = RegKeyFolder(reg.CurrentKey());
    const QString file = folder + QStringLiteral("/.values");
    if (c.fault == TRegValuesFault::Folder) {
      testsupport::WriteFileBytes(file + QStringLiteral("/kept"), "kept");
    } else if (c.fault == TRegValuesFault::Link) {
      ASSERT_TRUE(QFile::link(sound, file));
    } else {
      ASSERT_TRUE(testsupport::MakePipe(file));
    }
    EXPECT_TRUE(testsupport::EndsWithoutWaitingOnPipe(file, [&] {
      EXPECT_THROW(reg.ReadString(QStringLiteral("Install Path")), ERegistryException);
      EXPECT_EQ(GetLastError(), ERROR_BADDB);
      EXPECT_THROW(reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/opt/")),
                   ERegistryException);
      TRegValuesFault fault = TRegValuesFault::None;
      EXPECT_EQ(RegDamagedValuesFile(HKEY_LOCAL_MACHINE, key, &fault), file);
      EXPECT_EQ(fault, c.fault);
    }));
    QStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_TRUE(keys.isEmpty()) << keys.join(u',').toStdString();

    QString named, setAside;
    TRegValuesFault fault = TRegValuesFault::None;
    ASSERT_EQ(RegSetAsideMisplacedValues(HKEY_LOCAL_MACHINE, key, &named, &setAside, &fault), ERROR_SUCCESS);
    EXPECT_EQ(named, file);
    EXPECT_EQ(fault, c.fault);
    EXPECT_TRUE(setAside.startsWith(file + QStringLiteral("."))) << setAside.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    const QFileInfo kept(setAside);
    EXPECT_EQ(kept.isDir(), c.fault == TRegValuesFault::Folder);
    EXPECT_EQ(kept.isSymLink(), c.fault == TRegValuesFault::Link);
    if (c.fault == TRegValuesFault::Folder) {
      EXPECT_EQ(testsupport::ReadFileBytes(setAside + QStringLiteral("/kept")), QByteArray("kept"));
    }
    reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/opt/"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Install Path")), QStringLiteral("/opt/"));
    EXPECT_TRUE(RegDamagedValuesFile(HKEY_LOCAL_MACHINE, key).isEmpty());
    reg.GetKeyNames(keys);
    EXPECT_TRUE(keys.isEmpty()) << "what was set aside is no key: " << keys.join(u',').toStdString();
    // A sound file is nothing to set aside.
    ASSERT_EQ(RegSetAsideMisplacedValues(HKEY_LOCAL_MACHINE, key, &named, &setAside, &fault), ERROR_SUCCESS);
    EXPECT_TRUE(setAside.isEmpty());
    EXPECT_EQ(fault, TRegValuesFault::None);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(sound), QByteArray("\"Install Path\"=sz:\"/elsewhere/\"\n"));
}

}  // namespace
