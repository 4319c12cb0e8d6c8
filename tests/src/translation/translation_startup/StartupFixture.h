// Fixture of the start-up tests: the window layer at 96 pixels per inch, a scripted language chooser, a
// recorded busy window, a command line of the test's choosing and the program file in a fresh folder.
#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "translation/QVDictionary.h"
#include "vcl/VclStartup.h"

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVclStartupOptions options;
    options.PixelsPerInch = 96;
    options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
    ASSERT_TRUE(InitializeVcl(options));
    FSavedArguments = KTTools::GetCommandLineArguments();
    FPreviousChooser = SetLanguageChoiceBackend(&Chooser);
    FPreviousBox = MessageTools::SetMessageBoxBackend(&Boxes);
    SetStartupBusyWindow({[this](const QString &text) {
                            BusyTexts << text;
                            ReadAheadWhileBusy << DictionaryResourceReadAheadStarted();
                          },
                          [this] { ++BusyCloses; }});
    ProgramFolder = testsupport::MakeTempFolder(QStringLiteral("program")) + QLatin1Char('/');
  }
  void TearDown() override {
    Holder.reset();
    SetStartupBusyWindow({});
    SetLanguageChoiceBackend(FPreviousChooser);
    MessageTools::SetMessageBoxBackend(FPreviousBox);
    MessageTools::MessageBoxCaption.clear();
    KTTools::SetCommandLineArguments(FSavedArguments);
  }

  // Runs the start-up as the named program with the given parameters.
  void Start(const QString &program, const QStringList &parameters) {
    KTTools::SetCommandLineArguments(QStringList{ProgramFolder + program} + parameters);
    Holder.reset();
    Holder = std::make_unique<TZeltDictionary>(false);
    Result = InitAppDictionary(Holder.get(), QString(), -1);
  }
  int32_t Language() const { return Holder->Dictionary() ? Holder->Dictionary()->Language() : -99; }

  TScriptedLanguageChoiceBackend Chooser;
  MessageTools::TScriptedMessageBoxBackend Boxes;
  QStringList BusyTexts;
  // For each busy text: whether the dictionary was being read ahead as it came up.
  QList<bool> ReadAheadWhileBusy;
  int BusyCloses = 0;
  QString ProgramFolder;
  std::unique_ptr<TZeltDictionary> Holder;
  bool Result = false;

 private:
  QStringList FSavedArguments;
  TLanguageChoiceBackend *FPreviousChooser = nullptr;
  MessageTools::TMessageBoxBackend *FPreviousBox = nullptr;
};

// The product caption (idiom %B).
inline QString ProductCaption() {
  return QStringLiteral("Bramlind") + QChar(0x00B3) + QChar(0x2122);
}
