#include "rtl/IniFiles.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>

#include <gtest/gtest.h>

#include "PipeSupport.h"
#include "TestSupport.h"
#include "rtl/WinError.h"

namespace {

// One file with most of what real ini files hold: comments, blank lines, odd lines, blanks around names,
// duplicate sections and keys, quotes, a key before any section and a last line without line ending.
const QByteArray kSample =
    "orphan=1\r\n"
    "; a comment\r\n"
    "[Connection]\r\n"
    "  ConnectShowDialog = 1  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "just text\r\n"
    "[unclosed\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "Empty=\r\n"
    "\r\n"
    "; about System\r\n"
    "[ System ]\r\n"
    "Language=2\r\n"
    "[connection]\r\n"
    "Hidden=yes\r\n"
    "Last=\xfc\x81";

class IniFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = testsupport::MakeTempFolder(QStringLiteral("ini")) + QStringLiteral("/Zelt.ini");
  }
  QByteArray Bytes() const { return testsupport::ReadFileBytes(FPath); }
  QString FPath;
};

}  // namespace

TEST_F(IniFilesTest, ReadsLikeTheWindowsProfileFunctions) {
  testsupport::WriteFileBytes(FPath, kSample);
  TIniFile ini(FPath);
  const QString def = QStringLiteral("<default>");
  struct {
    const char *section, *key, *value;
  } cases[] = {
      {"connection", "connectshowdialog", "1"},  // names ignore case and blanks; the value is trimmed
      {"Connection", "Quoted", "  spaced  "},    // one pair of enclosing quotes goes, the blanks inside stay
      {"Connection", "Single", "x"},
      {"Connection", "Half", "\"open"},
      {"Connection", "dup", "first"},  // first match wins
      {"Connection", "Empty", ""},
      {"Connection", "Hidden", "<default>"},  // only the first section of a name counts
      {"Connection", "just text", "<default>"},
      {"Connection", "orphan", "<default>"},
      {"System", "Language", "2"},
      {"System", "Last", "<default>"},
      {"connection", "last", "<default>"},
      {"NoSection", "x", "<default>"},
      {"unclosed", "dup", "<default>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ini.ReadString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), def),
              QString::fromLatin1(c.value))
        << c.section << "/" << c.key;
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.ToStringList(), (QStringList{"Connection", "System"}));
  ini.ReadSection(QStringLiteral("CONNECTION"), list);
  EXPECT_EQ(list.ToStringList(),
            (QStringList{"ConnectShowDialog", "Quoted", "Single", "Half", "dup", "DUP", "Empty"}));
  ini.ReadSectionValues(QStringLiteral("System"), list);
  EXPECT_EQ(list.ToStringList(), QStringList{QStringLiteral("Language=2")});
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("system")));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("unclosed")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("Connection"), QStringLiteral("EMPTY")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Connection"), QStringLiteral("Hidden")));
}

TEST_F(IniFilesTest, TypedValues) {
  testsupport::WriteFileBytes(FPath, "[S]\nhex=0x1F\ndollar=$10\nneg= -3 \nbad=12a\nflag=7\nzero=0\nf=2.5\n");
  TIniFile ini(FPath);
  const QString s = QStringLiteral("S");
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("hex"), 0), 31);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("dollar"), 0), 16);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("neg"), 0), -3);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("bad"), 99), 99);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("missing"), 5), 5);
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("flag"), false));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("zero"), true));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("missing"), true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("f"), 0), 2.5);
  ini.WriteBool(s, QStringLiteral("flag"), false);
  ini.WriteInteger(s, QStringLiteral("n"), -42);
  ini.WriteFloat(s, QStringLiteral("f"), 0.25);
  EXPECT_EQ(Bytes(),
            QByteArray("[S]\nhex=0x1F\ndollar=$10\nneg= -3 \nbad=12a\nflag=0\nzero=0\nf=0.25\nn=-42\n"));
}

TEST_F(IniFilesTest, WritesChangeOnlyTheirLines) {
  struct {
    const char *name;
    QByteArray before;
    std::function<void(TCustomIniFile &)> change;
    QByteArray after;
  } cases[] = {
      {"replace in place, keeping the line ending", "[A]\r\nk = old  \r\n; c\r\n",
       [](TCustomIniFile &i) { i.WriteString("a", "K", "new"); }, "[A]\r\nk=new\r\n; c\r\n"},
      {"new key after the last key, ahead of trailing comments",
       "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n",
       [](TCustomIniFile &i) { i.WriteString("A", "z", "3"); },
       "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
      {"new key into an empty section", "[A]\n[B]\n", [](TCustomIniFile &i) { i.WriteString("A", "k", "v"); },
       "[A]\nk=v\n[B]\n"},
      {"new section at the end, in the file's line ending", "[A]\nx=1",
       [](TCustomIniFile &i) { i.WriteString("New", "k", "v"); }, "[A]\nx=1\n[New]\nk=v\n"},
      {"new file", "", [](TCustomIniFile &i) { i.WriteString("System", "Language", "1"); },
       "[System]\r\nLanguage=1\r\n"},
      {"leading blanks of a value are dropped", "",
       [](TCustomIniFile &i) { i.WriteString("S", "k", "  a b "); }, "[S]\r\nk=a b \r\n"},
      {"erase every section of the name with its lines", "a=0\n[A]\nx=1\n; c\n[B]\ny=2\n[a]\nz=3\n",
       [](TCustomIniFile &i) { i.EraseSection("A"); }, "a=0\n[B]\ny=2\n"},
      {"delete the first matching key", "[A]\nx=1\nX=2\n", [](TCustomIniFile &i) { i.DeleteKey("A", "x"); },
       "[A]\nX=2\n"},
      {"bytes of every code page character survive", "[A]\nv=\x80\x81\x9d\xff\n",
       [](TCustomIniFile &i) { i.WriteString("A", "w", QStringLiteral("\u00e4\u20ac\u0416")); },
       "[A]\nv=\x80\x81\x9d\xff\nw=\xe4\x80?\n"},
      {"UTF-8 mark kept", "\xEF\xBB\xBF[A]\nx=1\n", [](TCustomIniFile &i) { i.WriteString("A", "x", "2"); },
       "\xEF\xBB\xBF[A]\nx=2\n"},
  };
  for (const auto &c : cases) {
    testsupport::WriteFileBytes(FPath, c.before);
    if (c.before.isEmpty()) ::unlink(FPath.toLocal8Bit().constData());
    {
      TIniFile ini(FPath);
      c.change(ini);
      EXPECT_EQ(Bytes(), c.after) << "TIniFile: " << c.name;
    }
    testsupport::WriteFileBytes(FPath, c.before);
    if (c.before.isEmpty()) ::unlink(FPath.toLocal8Bit().constData());
    TMemIniFile mem(FPath);
    c.change(mem);
    EXPECT_EQ(Bytes(), c.before.isEmpty() ? QByteArray() : c.before)
        << "TMemIniFile before update: " << c.name;
    mem.UpdateFile();
    EXPECT_EQ(Bytes(), c.after) << "TMemIniFile: " << c.name;
  }
}

TEST_F(IniFilesTest, UnicodeFilesStayUnicode) {
  const QByteArray before("\xFF\xFE[\0A\0]\0\r\0\n\0", 12);
  testsupport::WriteFileBytes(FPath, before);
  TIniFile ini(FPath);
  ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("\u0416"));
  EXPECT_EQ(Bytes(), before + QByteArray("k\0=\0\x16\x04\r\0\n\0", 10));
  EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("\u0416"));
}

TEST_F(IniFilesTest, NamesAndValuesThatCannotBeReadBackAreRefused) {
  testsupport::WriteFileBytes(FPath, "[A]\nx=1\n");
  TIniFile ini(FPath);
  const char *bad[][3] = {
      {"", "k", "v"},    {"A]", "k", "v"},   {"A\nB", "k", "v"},        {"A", "", "v"},     {"A", "k=x", "v"},
      {"A", "[k", "v"},  {"A", ";k", "v"},   {"A", "k", "v\r\n[Evil]"}, {"A", "k\n", "v"},  {"A", "k", "v\t"},
      {"A\t", "k", "v"}, {"A", "k\tx", "v"}, {"A", "k", "v\x01x"},      {"A", "k\x7f", "v"}};
  // Text that is not whole: half of a surrogate pair, a byte that was no UTF-8 (decoded as U+FFFD), a
  // line separator and a C1 control.
  const QString broken[] = {QString(QChar(0xD800)), QString::fromUtf8("/a\xff"), QString(QChar(0x2028)),
                            QString(QChar(0x85))};
  auto refused = [&](const QString &section, const QString &ident, const QString &value) {
    try {
      ini.WriteString(section, ident, value);
      ADD_FAILURE() << "accepted " << section.toStdString() << "/" << ident.toStdString();
    } catch (const EIniFileException &e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to write to ") + FPath))
          << section.toStdString() << "/" << ident.toStdString();
      // The message itself stays on one line.
      EXPECT_FALSE(e.Message().contains(u'\n')) << e.Message().toStdString();
    }
  };
  for (const auto &b : bad)
    refused(QString::fromLatin1(b[0]), QString::fromLatin1(b[1]), QString::fromLatin1(b[2]));
  for (const QString &b : broken) {
    refused(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v") + b);
    refused(QStringLiteral("A"), QStringLiteral("k") + b, QStringLiteral("v"));
    refused(QStringLiteral("A") + b, QStringLiteral("k"), QStringLiteral("v"));
  }
  EXPECT_EQ(Bytes(), QByteArray("[A]\nx=1\n"));
  // What is taken reads back as it was written, from the file as another reader finds it.
  const QString taken[] = {QStringLiteral("/opt/a b/c=d"), QStringLiteral("x;y"),
                           QStringLiteral("\u00e4\u20ac")};
  for (const QString &value : taken) {
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), value);
    EXPECT_EQ(TIniFile(FPath).ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), value);
  }
}

TEST_F(IniFilesTest, TIniFileSeesOtherWritersAndTMemIniFileWaitsForUpdateFile) {
  testsupport::WriteFileBytes(FPath, "[A]\nx=1\n");
  TIniFile ini(FPath);
  TMemIniFile mem(FPath);
  EXPECT_EQ(ini.ReadString("A", "x", ""), QStringLiteral("1"));
  TIniFile other(FPath);
  other.WriteString("A", "x", "2");
  EXPECT_EQ(ini.ReadString("A", "x", ""), QStringLiteral("2"));
  EXPECT_EQ(mem.ReadString("A", "x", ""), QStringLiteral("1"));
  ini.WriteString("A", "y", "3");  // builds on the other writer's change
  EXPECT_EQ(Bytes(), QByteArray("[A]\nx=2\ny=3\n"));
  mem.Rename(FPath, true);
  EXPECT_EQ(mem.ReadString("A", "y", ""), QStringLiteral("3"));
  TStringList lines;
  mem.GetStrings(lines);
  EXPECT_EQ(lines.ToStringList(), (QStringList{"[A]", "x=2", "y=3"}));
  lines.SetText(QStringLiteral("[B]\nk=v"));
  mem.SetStrings(lines);
  EXPECT_EQ(mem.ReadString("B", "k", ""), QStringLiteral("v"));
  mem.Clear();
  EXPECT_EQ(mem.ReadString("B", "k", "none"), QStringLiteral("none"));
}

TEST_F(IniFilesTest, ReplacingTheFileKeepsItsModeAndFailsCleanly) {
  testsupport::WriteFileBytes(FPath, "[A]\nx=1\n");
  ::chmod(FPath.toLocal8Bit().constData(), 0640);
  TIniFile ini(FPath);
  ini.WriteString("A", "x", "2");
  struct stat st;
  ASSERT_EQ(::stat(FPath.toLocal8Bit().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(ExtractFileDir(FPath)).entryList(QDir::Files), QStringList{QStringLiteral("Zelt.ini")});

  TIniFile missingFolder(FPath + QStringLiteral(".d/sub/x.ini"));
  EXPECT_EQ(missingFolder.ReadString("A", "x", "def"), QStringLiteral("def"));
  try {
    missingFolder.WriteString("A", "x", "1");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const EIniFileException &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + FPath + QStringLiteral(".d/sub/x.ini"));
  }
  // A folder in place of the file cannot be loaded: TMemIniFile refuses rather than start empty.
  EXPECT_THROW(TMemIniFile(ExtractFileDir(FPath)), EFOpenError);
}

// A Zelt.ini that is a symbolic link is read through the link, but never written: the write is refused
// (the link is not replaced by a plain file, nor is the file it leads to changed).
TEST_F(IniFilesTest, ALinkedFileIsReadButNotReplaced) {
  const QString target = ExtractFileDir(FPath) + QStringLiteral("/elsewhere.ini");
  testsupport::WriteFileBytes(target, "[A]\nx=1\n");
  ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), FPath.toLocal8Bit().constData()), 0);
  TIniFile ini(FPath);
  EXPECT_EQ(ini.ReadString("A", "x", "def"), QStringLiteral("1"));
  try {
    ini.WriteString("A", "x", "2");
    ADD_FAILURE() << "wrote to a linked file";
  } catch (const EIniFileException &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + FPath);
  }
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  struct stat st;
  ASSERT_EQ(::lstat(FPath.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("[A]\nx=1\n"));
  EXPECT_EQ(QDir(ExtractFileDir(FPath)).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{QStringLiteral("elsewhere.ini"), QStringLiteral("Zelt.ini")}))
      << "no temporary file is left behind";
}

TEST_F(IniFilesTest, AnUnreadableFileIsNeverOverwritten) {
  // A folder where the file should be cannot be read by anyone.
  const QString folder = ExtractFileDir(FPath) + QStringLiteral("/folder.ini");
  ASSERT_TRUE(ForceDirectories(folder + QStringLiteral("/keep")));
  TIniFile onFolder(folder);
  EXPECT_EQ(onFolder.ReadString("A", "x", "def"), QStringLiteral("def"));
  EXPECT_THROW(onFolder.WriteString("A", "y", "2"), EIniFileException);
  EXPECT_TRUE(DirectoryExists(folder + QStringLiteral("/keep")));

  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testsupport::WriteFileBytes(FPath, "[A]\nx=1\n");
  ::chmod(FPath.toLocal8Bit().constData(), 0200);
  TIniFile ini(FPath);
  EXPECT_EQ(ini.ReadString("A", "x", "def"), QStringLiteral("def"));
  EXPECT_THROW(ini.WriteString("A", "y", "2"), EIniFileException);
  EXPECT_THROW(TMemIniFile{FPath}, EFOpenError);
  ::chmod(FPath.toLocal8Bit().constData(), 0600);
  EXPECT_EQ(Bytes(), QByteArray("[A]\nx=1\n"));
}

// A pipe in the place of Zelt.ini is refused by its name without waiting for a writer: the reads see no
// values, a write is refused and TMemIniFile does not start; the pipe stays a pipe.
TEST_F(IniFilesTest, APipeInThePlaceOfTheFileIsRefusedWithoutWaiting) {
  ASSERT_TRUE(testsupport::MakePipe(FPath));
  EXPECT_TRUE(testsupport::EndsWithoutWaitingOnPipe(FPath, [this] {
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("A", "x", "def"), QStringLiteral("def"));
    try {
      ini.WriteString("A", "x", "1");
      ADD_FAILURE() << "wrote over a pipe";
    } catch (const EIniFileException &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + FPath);
    }
    try {
      TMemIniFile mem(FPath);
      ADD_FAILURE() << "read a pipe";
    } catch (const EFOpenError &e) {
      EXPECT_TRUE(e.Message().contains(FPath)) << e.Message().toStdString();
    }
  }));
  struct stat st;
  ASSERT_EQ(::lstat(FPath.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
