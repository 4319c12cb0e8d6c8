// The build step as the build runs it: the tool writes the dictionary from good sources and fails, writing
// nothing, on a faulty source or a translated text without an entry.
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "BuildDictionary/DictionaryBuild.h"
#include "TestSupport.h"

namespace {

using testsupport::DictionarySourceRow;

struct TRun {
  int ExitCode;
  QString Errors;
};

TRun RunTool(const QStringList &arguments) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=0");
  tool.setProcessEnvironment(environment);
  tool.start(QStringLiteral(BUILD_DICTIONARY_TOOL), arguments);
  EXPECT_TRUE(tool.waitForFinished(60000));
  return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
          QString::fromUtf8(tool.readAllStandardError())};
}

class BuildDictionaryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = testsupport::MakeTempFolder("dict");
    testsupport::WriteFileBytes(Folder + "/a.tsv",
                                DictionarySourceRow("Nein", "No") + DictionarySourceRow("Ja", "Yes"));
    testsupport::WriteFileBytes(Folder + "/b.tsv", DictionarySourceRow("Abbrechen", "Cancel"));
    Output = Folder + "/ZELT_CLIENT_SETUP_DICT";
  }
  QString Folder, Output;
};

TEST_F(BuildDictionaryTool, WritesTheMergedDictionary) {
  const TRun run = RunTool({"--output", Output, Folder + "/a.tsv", Folder + "/b.tsv"});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
  QStringList errors;
  auto rows = dictbuild::ReadDictionarySource(
      "a", DictionarySourceRow("Nein", "No") + DictionarySourceRow("Ja", "Yes"), errors);
  for (auto &row : dictbuild::ReadDictionarySource("b", DictionarySourceRow("Abbrechen", "Cancel"), errors))
    rows.push_back(row);
  EXPECT_EQ(testsupport::ReadFileBytes(Output),
            dictbuild::WriteDictionaryText(dictbuild::MergeDictionaryRows(rows, errors)));
}

TEST_F(BuildDictionaryTool, FailsAndWritesNothingOnAFault) {
  testsupport::WriteFileBytes(Folder + "/c.tsv", DictionarySourceRow("Ja", "Yes, again"));
  testsupport::WriteFileBytes(Folder + "/code.cpp", "ShowMessageBox(16, TranslateText(\"Fehlt\"));\n");
  struct TCase {
    const char *Why;
    QStringList Arguments;
    QString Error;
  };
  const TCase cases[] = {
      {"a key in two files",
       {Folder + "/a.tsv", Folder + "/c.tsv"},
       "c.tsv:1: the key \"Ja\" is already given"},
      {"a missing source", {Folder + "/a.tsv", Folder + "/none.tsv"}, "none.tsv: cannot be read"},
      {"a translated text without an entry",
       {"--scan", Folder + "/code.cpp", Folder + "/a.tsv"},
       "code.cpp: no dictionary entry for \"Fehlt\""},
      {"no sources", {}, "usage"},
  };
  for (const TCase &c : cases) {
    const TRun run = RunTool(QStringList{"--output", Output} + c.Arguments);
    EXPECT_EQ(run.ExitCode, c.Error == "usage" ? 2 : 1) << c.Why;
    EXPECT_TRUE(run.Errors.contains(c.Error)) << c.Why << ": " << run.Errors.toStdString();
    EXPECT_FALSE(QFile::exists(Output)) << c.Why;
  }
}

}  // namespace
