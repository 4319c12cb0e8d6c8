#include "rtl/SysUtils.h"

#include "TestSupport.h"
#include "rtl/WinError.h"

#include <gtest/gtest.h>

TEST(Exceptions, MessageAndClassNameSurviveCatchByBase) {
  try {
    throw EFOpenError(QStringLiteral("Datei \"x\" kann nicht ge\u00f6ffnet werden"));
  } catch (const EStreamError &e) {
    EXPECT_EQ(e.ClassName(), QStringLiteral("EFOpenError"));
    EXPECT_STREQ(e.what(),
                 "Datei \"x\" kann nicht ge\xc3\xb6"
                 "ffnet werden");
  }
}

TEST(IntegerConversions, ParseLikeTheRunTimeLibrary) {
  struct TCase {
    const char *text;
    bool ok;
    int value;
  } cases[] = {
      {"42", true, 42},
      {"  -17", true, -17},
      {"+5", true, 5},
      {"$FF", true, 255},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"abc", false, 0},
      {"x1F", true, 31},
  };
  for (const auto &c : cases) {
    int value = 7;
    EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(StrToIntDef(QString::fromLatin1(c.text), -99), c.ok ? c.value : -99) << c.text;
  }
  int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64(QStringLiteral("9223372036854775807"), big));
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_FALSE(TryStrToInt64(QStringLiteral("9223372036854775808"), big));
}

TEST(IntegerConversions, StrToIntRaisesConvertErrorWithTheText) {
  try {
    StrToInt(QStringLiteral("12a"));
    FAIL() << "no exception";
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'12a' is not a valid integer value"));
  }
}

TEST(NumberTexts, HexFloatAndBool) {
  EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
  EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
  EXPECT_EQ(IntToHex(int64_t(-1), 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(IntToStr(-123456789012LL), QStringLiteral("-123456789012"));
  struct {
    double value;
    const char *text;
  } floats[] = {{1.5, "1.5"},
                {-2, "-2"},
                {0.1, "0.1"},
                {1e20, "1E20"},
                {0.00001, "1E-5"},
                {0.0001, "0.0001"},
                {1.0 / 3, "0.333333333333333"}};
  for (const auto &f : floats) EXPECT_EQ(FloatToStr(f.value), QString::fromLatin1(f.text)) << f.text;
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(" 2.25 ")), 2.25);
  EXPECT_THROW(StrToFloat(QStringLiteral("2,25")), EConvertError);
  EXPECT_EQ(BoolToStr(true), QStringLiteral("-1"));
  EXPECT_EQ(BoolToStr(false, true), QStringLiteral("False"));
}

TEST(TextHelpers, TrimCaseAndCompare) {
  EXPECT_EQ(Trim(QStringLiteral("\t a b \r\n")), QStringLiteral("a b"));
  EXPECT_EQ(TrimLeft(QStringLiteral("  x ")), QStringLiteral("x "));
  EXPECT_EQ(TrimRight(QStringLiteral("  x ")), QStringLiteral("  x"));
  EXPECT_EQ(UpperCase(QStringLiteral("abc\u00e4")), QStringLiteral("ABC\u00e4"));
  EXPECT_EQ(AnsiUpperCase(QStringLiteral("abc\u00e4")), QStringLiteral("ABC\u00c4"));
  EXPECT_EQ(AnsiUpperCase(QStringLiteral("Module00001.dll ~$@[`{z")),
            QStringLiteral("MODULE00001.DLL ~$@[`{Z"));
  EXPECT_EQ(AnsiUpperCase(QStringLiteral("stra\u00dfe.txt")), QStringLiteral("STRASSE.TXT"));
  EXPECT_EQ(LowerCase(QStringLiteral("ABC\u00c4")), QStringLiteral("abc\u00c4"));
  EXPECT_TRUE(SameText(QStringLiteral("Connection"), QStringLiteral("CONNECTION")));
  EXPECT_TRUE(AnsiSameText(QStringLiteral("\u00c4rger"), QStringLiteral("\u00e4RGER")));
  EXPECT_LT(AnsiCompareText(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
  EXPECT_GT(CompareStr(QStringLiteral("b"), QStringLiteral("B")), 0);
  EXPECT_EQ(AnsiQuotedStr(QStringLiteral("a\"b"), u'"'), QStringLiteral("\"a\"\"b\""));
  EXPECT_EQ(AnsiDequotedStr(QStringLiteral("\"a\"\"b\""), u'"'), QStringLiteral("a\"b"));
  EXPECT_EQ(AnsiDequotedStr(QStringLiteral("plain"), u'"'), QStringLiteral("plain"));
}

TEST(FileNames, PartsOfAPath) {
  struct {
    const char *name, *path, *dir, *file, *ext, *changed;
  } cases[] = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt", "/a/b/c.ini"},
      {"/a.d/c", "/a.d/", "/a.d", "c", "", "/a.d/c.ini"},
      {"/c.tar.gz", "/", "/", "c.tar.gz", ".gz", "/c.tar.ini"},
      {"name", "", "", "name", "", "name.ini"},
      {"/a/b/", "/a/b/", "/a/b", "", "", "/a/b/.ini"},
      {".bashrc", "", "", ".bashrc", ".bashrc", ".ini"},
  };
  for (const auto &c : cases) {
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(ExtractFilePath(name), QString::fromLatin1(c.path)) << c.name;
    EXPECT_EQ(ExtractFileDir(name), QString::fromLatin1(c.dir)) << c.name;
    EXPECT_EQ(ExtractFileName(name), QString::fromLatin1(c.file)) << c.name;
    EXPECT_EQ(ExtractFileExt(name), QString::fromLatin1(c.ext)) << c.name;
    EXPECT_EQ(ChangeFileExt(name, QStringLiteral(".ini")), QString::fromLatin1(c.changed)) << c.name;
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(Files, ExistenceFoldersDeleteAndRename) {
  const QString base = testsupport::MakeTempFolder(QStringLiteral("files"));
  const QString deep = base + QStringLiteral("/x/y/z/");
  ASSERT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // already there

  const QString file = base + QStringLiteral("/x/f.txt");
  testsupport::WriteFileBytes(file, "1");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  SetLastError(0);
  EXPECT_FALSE(ForceDirectories(file + QStringLiteral("/sub")));
  EXPECT_NE(GetLastError(), 0);

  const QString other = base + QStringLiteral("/x/g.txt");
  testsupport::WriteFileBytes(other, "2");
  EXPECT_FALSE(RenameFile(file, other));  // never replaces
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(testsupport::ReadFileBytes(other), QByteArray("2"));
  ASSERT_TRUE(DeleteFile(other));
  EXPECT_TRUE(RenameFile(file, other));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
