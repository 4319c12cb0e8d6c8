#include "Tools/IniTools.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rtl/IniFiles.h"

using namespace IniTools;

namespace {

const QString S = QStringLiteral("Section");

// An ini file of its own in a fresh folder, optionally with given bytes.
class IniToolsTest : public ::testing::Test {
 protected:
  QString File = testsupport::MakeTempFolder(QStringLiteral("ini")) + QStringLiteral("/test.ini");
};

}  // namespace

TEST_F(IniToolsTest, ValuesAreStoredPlainOrEscapedAndReadBack) {
  struct Case {
    QString Value;
    QString Stored;
    bool Decoded;
  } cases[] = {
      {QStringLiteral("ab\r\ncd"), QStringLiteral("<!ASE2I!>ab{xDxA}cd"), true},
      {QStringLiteral("a{b}c"), QStringLiteral("a{b}c"), false},
      {QStringLiteral("\u00f6\u00df"), QStringLiteral("<!ASE2I!>{oe}{sz}"), true},
      {QString(), QString(), false},
  };
  TIniFile ini(File);
  for (const Case &c : cases) {
    IniWriteString(&ini, S, QStringLiteral("Key"), c.Value);
    EXPECT_EQ(ini.ReadString(S, QStringLiteral("Key"), QStringLiteral("?")), c.Stored)
        << c.Stored.toStdString();
    bool decoded = !c.Decoded;
    bool missing = true;
    EXPECT_EQ(
        IniReadStringEx(&ini, S, QStringLiteral("Key"), QStringLiteral("default"), true, &decoded, &missing),
        c.Value);
    EXPECT_EQ(decoded, c.Decoded) << c.Stored.toStdString();
    EXPECT_FALSE(missing) << "a present key, even empty, is not missing";
  }
}

TEST_F(IniToolsTest, PlainValuesAreReadAsUtf8WithLineBreakMarkers) {
  testsupport::WriteFileBytes(
      File, "[Section]\r\nBreak=A<!CRLF!>B\r\nUtf8=\xc3\xa4x\r\nAnsi=\xfc\r\nAscii=plain {x41}\r\n");
  TIniFile ini(File);
  EXPECT_EQ(IniReadString(&ini, S, QStringLiteral("Break"), QString()), QStringLiteral("A\r\nB"));
  EXPECT_EQ(IniReadString(&ini, S, QStringLiteral("Utf8"), QString()), QStringLiteral("\u00e4x"));
  EXPECT_EQ(IniReadString(&ini, S, QStringLiteral("Ansi"), QString()), QStringLiteral("\ufffd"));
  EXPECT_EQ(IniReadString(&ini, S, QStringLiteral("Ascii"), QString()), QStringLiteral("plain {x41}"));
  // Without plain decoding the value comes as stored.
  EXPECT_EQ(IniReadStringEx(&ini, S, QStringLiteral("Break"), QString(), false, nullptr, nullptr),
            QStringLiteral("A<!CRLF!>B"));
  EXPECT_EQ(IniReadStringA(&ini, S, QStringLiteral("Utf8"), "d"), QByteArray("\xe4x"));
  EXPECT_EQ(IniReadStringA(&ini, S, QStringLiteral("None"), "d\xe4"), QByteArray("d\xe4"));
}

TEST_F(IniToolsTest, MissingKeysAndANullIniGiveTheDefault) {
  TIniFile ini(File);
  ini.WriteString(S, QStringLiteral("Sentinel"), IniDefaultSentinel);
  ini.WriteInteger(S, QStringLiteral("Int"), 7);
  ini.WriteBool(S, QStringLiteral("Bool"), true);
  TIniFile *none = nullptr;
  struct Case {
    TIniFile *Ini;
    const char *Key;
  } cases[] = {{&ini, "Absent"}, {&ini, "Sentinel"}, {none, "Int"}};
  for (const Case &c : cases) {
    bool missing = false;
    bool decoded = true;
    EXPECT_EQ(IniReadStringEx(c.Ini, S, QString::fromLatin1(c.Key), QStringLiteral("dflt"), true, &decoded,
                              &missing),
              QStringLiteral("dflt"))
        << c.Key;
    EXPECT_TRUE(missing) << c.Key;
    EXPECT_FALSE(decoded) << c.Key;
  }
  EXPECT_EQ(IniReadInteger(&ini, S, QStringLiteral("Int"), 1), 7);
  EXPECT_EQ(IniReadInteger(none, S, QStringLiteral("Int"), 1), 1);
  EXPECT_TRUE(IniReadBool(&ini, S, QStringLiteral("Bool"), false));
  EXPECT_FALSE(IniReadBool(none, S, QStringLiteral("Bool"), false));
  IniWriteString(none, S, QStringLiteral("Key"), QStringLiteral("ignored"));
}

TEST_F(IniToolsTest, SectionsAreCopiedAsStored) {
  TMemIniFile source{QString()};
  TMemIniFile target{QString()};
  EXPECT_FALSE(CopyIniSections(&source, &target, true));
  EXPECT_FALSE(CopyIniSection(S, &source, &target));

  IniWriteString(&source, S, QStringLiteral("Escaped"), QStringLiteral("\u00e4"));
  source.WriteString(S, QStringLiteral("Plain"), QStringLiteral("a=b"));
  source.WriteString(QStringLiteral("Other"), QStringLiteral("K"), QStringLiteral("v"));
  target.WriteString(S, QStringLiteral("Old"), QStringLiteral("gone"));
  target.WriteString(QStringLiteral("Other"), QStringLiteral("Kept"), QStringLiteral("x"));

  EXPECT_TRUE(CopyIniSection(QStringLiteral("Other"), &source, &target));
  EXPECT_EQ(target.ReadString(QStringLiteral("Other"), QStringLiteral("Kept"), QString()),
            QStringLiteral("x"));
  EXPECT_TRUE(CopyIniSections(&source, &target, true));
  EXPECT_EQ(target.ReadString(S, QStringLiteral("Escaped"), QString()), QStringLiteral("<!ASE2I!>{ae}"));
  EXPECT_EQ(target.ReadString(S, QStringLiteral("Plain"), QString()), QStringLiteral("a=b"));
  EXPECT_FALSE(target.ValueExists(S, QStringLiteral("Old")));
  EXPECT_FALSE(target.ValueExists(QStringLiteral("Other"), QStringLiteral("Kept")));
  EXPECT_EQ(target.ReadString(QStringLiteral("Other"), QStringLiteral("K"), QString()), QStringLiteral("v"));
}
