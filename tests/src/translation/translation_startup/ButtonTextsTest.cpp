// Translation wired into the program: the message box's buttons, Qt's standard button texts, dictionary
// messages, the language picker of dictionary loads and the translators of the window layer's forms.
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "StartupFixture.h"
#include "translation/uqTranslater.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcldb/DBGrids.h"

namespace {

// The texts of the buttons of the message box that is open when the event loop next runs.
QStringList ButtonTextsOfOpenBox() {
  QStringList texts;
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    auto *box = qobject_cast<QMessageBox *>(widget);
    if (!box || !box->isVisible()) continue;
    for (QAbstractButton *button : box->findChild<QDialogButtonBox *>()->buttons()) texts << button->text();
  }
  return texts;
}

using VclBox = TQtMessageBoxBackend<MessageTools::TMessageBoxBackend, MessageTools::TMessageBoxRequest,
                                    MessageTools::TStdErrMessageBoxBackend>;

TEST_F(StartupTest, TheMessageBoxShowsItsButtonsInTheChosenLanguage) {
  struct TCase {
    int language;
    uint32_t flags;
    QStringList buttons;
  };
  const TCase cases[] = {
      {1, MessageTools::MB_YESNO, {"Ja", "Nein"}},
      {3, MessageTools::MB_YESNO, {"Да", "Нет"}},
      {6, MessageTools::MB_OKCANCEL, {"OK", "Annuler"}},
      {1, MessageTools::MB_ABORTRETRYIGNORE, {"Abbruch", "Wiederholen", "Ignorieren"}},
      {11, MessageTools::MB_CANCELTRYCONTINUE, {"Avbryt", "Prøv på nytt", "Fortsett"}},
  };
  VclBox vclBox;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.language);
    Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=%1").arg(c.language)});
    ASSERT_TRUE(Result);
    MessageTools::TScopedMessageBoxBackend useVclBox(vclBox);
    QStringList shown;
    // This timer runs once the box is open, before the scripted answer presses a button.
    QTimer::singleShot(0, [&shown] { shown = ButtonTextsOfOpenBox(); });
    const int answer = MessageTools::GetMessageBoxButtons(c.flags).back();
    TDialogScript::QueueButton(answer);
    EXPECT_EQ(MessageTools::ShowMessageBox(c.flags, QStringLiteral("?")), answer);
    // The order of the buttons is the platform's.
    shown.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(StartupTest, QtsOwnButtonTextsFollowTheDictionary) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=5")});
  ASSERT_TRUE(Result);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("Sì"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
  // Qt's other texts come from Qt's own translation of the language; the program's own contexts are left
  // alone.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Discard"), QStringLiteral("Scarta"));
  EXPECT_EQ(QCoreApplication::translate("Setup", "OK"), QStringLiteral("OK"));

  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Close);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("Sì"));
  EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Chiudi"));

  // Without the application dictionary Qt speaks its own language again.
  Holder.reset();
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
}

TEST_F(StartupTest, NativeTextsKeepQtsButtonTexts) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=1")});
  ASSERT_TRUE(Holder->Dictionary()->InitFromResource(0, ZeltDictionaryResource, 2));
  // Language 0 shows the keys: Qt's own text (in the language the start-up chose) reads better than a key.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

TEST_F(StartupTest, DictionaryMessagesGoToTheMessageBox) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=2")});
  TuqDictionary other;
  EXPECT_FALSE(other.InitFromUTF8String(1, QByteArray("not a dictionary\n"), 2));
  ASSERT_FALSE(Boxes.Requests().empty());
  EXPECT_TRUE(Boxes.Requests().back().Text.contains(QStringLiteral("Bad Dictionary")));
  EXPECT_EQ(Boxes.Requests().back().Caption, Application->Title());
}

TEST_F(StartupTest, ALoadThatAsksForTheLanguageUsesThePicker) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=2")});
  // Headless, the picker takes its first row.
  TuqDictionary other;
  EXPECT_TRUE(other.InitFromResource(-1, ZeltDictionaryResource, 2));
  EXPECT_EQ(other.Language(), 1);
  Holder.reset();
  TuqDictionary unpicked;
  EXPECT_FALSE(unpicked.InitFromResource(-1, ZeltDictionaryResource, 2));
}

TEST_F(StartupTest, FormTranslatorsTranslateWhenTheFormIsCreated) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=3")});
  ASSERT_TRUE(Result);
  TForm form(nullptr);
  form.SetCaption(QStringLiteral("%A"));
  auto *label = new TLabel(&form);
  label->SetName(QStringLiteral("lblTitle"));
  label->SetParent(&form);
  label->SetCaption(QStringLiteral("Client Setup"));
  int created = 0;
  form.OnCreate = [&created](TObject *) { ++created; };
  new TuqTranslater(&form);
  form.AfterConstruction();
  EXPECT_EQ(label->Caption(), QStringLiteral("Установка клиента"));
  EXPECT_EQ(form.Caption(), Application->Title());
  EXPECT_EQ(created, 1);
}

// A data grid's column titles are translated with the form: the start-up hands the translator the grid.
TEST_F(StartupTest, FormTranslatorsTranslateDataGridTitles) {
  Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=2")});
  ASSERT_TRUE(Result);
  TForm form(nullptr);
  auto *grid = new TDBGrid(&form);
  grid->SetName(QStringLiteral("HistoryDBGrid"));
  grid->SetParent(&form);
  for (const char *title : {"Zeit", "Absender", "Eintrag"})
    grid->Columns()->Add()->Title()->SetCaption(QLatin1String(title));
  new TuqTranslater(&form);
  form.AfterConstruction();
  QStringList titles;
  for (int i = 0; i < grid->Columns()->Count(); ++i) titles << grid->Columns()->Items(i)->Title()->Caption();
  EXPECT_EQ(titles, QStringList({QStringLiteral("Time"), QStringLiteral("Sender"), QStringLiteral("Entry")}));
}

}  // namespace

// The folder picker speaks the chosen language: its own labels come from Qt's translation of that language
// (English keeps Qt's texts), its buttons from the dictionary.
TEST_F(StartupTest, TheFolderPickerSpeaksTheChosenLanguage) {
  const struct {
    const char *language;
    const char *lookIn;
    const char *cancel;
  } cases[] = {{"1", "Suchen in:", "Abbrechen"}, {"5", "Cerca in:", "Annulla"}, {"2", "Look in:", "Cancel"}};
  TFolderDialogBackend *previous = SetFolderDialogBackend(nullptr);  // the window layer's own picker
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    Start(QStringLiteral("ZeltClientSetup"), {QStringLiteral("-LANG=") + QLatin1String(c.language)});
    ASSERT_TRUE(Result);
    QString lookIn;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"))) lookIn = label->text();
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons())
          buttons << button->text();
      }
    });
    TDialogScript::QueueFolder(QString());  // then cancelled
    EXPECT_FALSE(
        GetFolderDialogBackend().Execute({QStringLiteral("Installationsverzeichnis"), QString(), nullptr}));
    EXPECT_EQ(lookIn, QLatin1String(c.lookIn));
    EXPECT_TRUE(buttons.contains(QLatin1String(c.cancel))) << buttons.join(QLatin1Char('|')).toStdString();
  }
  TDialogScript::Clear();
  SetFolderDialogBackend(previous);
}
