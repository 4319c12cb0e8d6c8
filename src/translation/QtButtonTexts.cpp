// Qt's dialog button texts through the program's dictionary.
#include "translation/QtButtonTexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "Dictionary/uqDictionary.h"

namespace {

// English button text (as Qt and the window layer write it, without '&') -> dictionary key.
const QHash<QString, QString> &ButtonKeys() {
  static const QHash<QString, QString> keys = {
      {QStringLiteral("OK"), QStringLiteral("QtButton#OK")},
      {QStringLiteral("Cancel"), QStringLiteral("QtButton#Cancel")},
      {QStringLiteral("Yes"), QStringLiteral("QtButton#Yes")},
      {QStringLiteral("No"), QStringLiteral("QtButton#No")},
      {QStringLiteral("Abort"), QStringLiteral("QtButton#Abort")},
      {QStringLiteral("Retry"), QStringLiteral("QtButton#Retry")},
      {QStringLiteral("Ignore"), QStringLiteral("QtButton#Ignore")},
      {QStringLiteral("Try Again"), QStringLiteral("QtButton#TryAgain")},
      {QStringLiteral("Continue"), QStringLiteral("QtButton#Continue")},
      {QStringLiteral("Close"), QStringLiteral("QtButton#Close")},
      {QStringLiteral("Help"), QStringLiteral("QtButton#Help")},
      {QStringLiteral("Save"), QStringLiteral("QtButton#Save")},
      {QStringLiteral("Apply"), QStringLiteral("QtButton#Apply")},
      {QStringLiteral("Yes to All"), QStringLiteral("QtButton#YesToAll")},
      {QStringLiteral("No to All"), QStringLiteral("QtButton#NoToAll")},
  };
  return keys;
}

// Answers Qt's own look-ups of its button texts (its classes' contexts all begin with "Q").
class TQtButtonTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    if (!context || context[0] != 'Q' || !sourceText) return QString();
    return TranslateButtonText(QString::fromUtf8(sourceText));
  }
};

// Translates the buttons of a dialog's button boxes when the dialog is shown. A text that is already
// translated is not a known English text and stays.
class TDialogButtonWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      if (auto *dialog = qobject_cast<QDialog *>(watched)) {
        for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
          for (QAbstractButton *button : box->buttons()) {
            const QString text = TranslateButtonText(button->text());
            if (!text.isEmpty()) button->setText(text);
          }
        }
      }
    }
    return false;
  }
};

QPointer<TQtButtonTranslator> &Translator() {
  static QPointer<TQtButtonTranslator> translator;
  return translator;
}
QPointer<TDialogButtonWatcher> &Watcher() {
  static QPointer<TDialogButtonWatcher> watcher;
  return watcher;
}
QPointer<QTranslator> &QtTranslator() {
  static QPointer<QTranslator> translator;
  return translator;
}

// The names of Qt's translation files for a language number of the dictionary, best first.
QStringList QtTranslationNames(int32_t language) {
  switch (language) {
    case 1:
      return {QStringLiteral("de")};
    case 3:
      return {QStringLiteral("ru")};
    case 4:
      return {QStringLiteral("es")};
    case 5:
      return {QStringLiteral("it")};
    case 6:
      return {QStringLiteral("fr")};
    case 7:
      return {QStringLiteral("cs")};
    case 8:
      return {QStringLiteral("hu")};
    case 9:
      return {QStringLiteral("pl")};
    case 10:
      return {QStringLiteral("pt_PT"), QStringLiteral("pt_BR")};
    case 11:
      return {QStringLiteral("nb"), QStringLiteral("nn")};
    default:
      return {};
  }
}

}  // namespace

QString TranslateButtonText(const QString &englishText) {
  QString plain = englishText;
  plain.remove(QLatin1Char('&'));
  const auto key = ButtonKeys().constFind(plain);
  // Language 0 shows the keys themselves: Qt's text is better there.
  if (key == ButtonKeys().constEnd() || GetCurrentLanguage() < 1) return QString();
  const QString text = TranslateText(*key);
  return text == *key ? QString() : text;
}

void InstallQtButtonTranslation() {
  if (!qApp || Translator()) return;
  Translator() = new TQtButtonTranslator(qApp);
  QCoreApplication::installTranslator(Translator());
  Watcher() = new TDialogButtonWatcher(qApp);
  qApp->installEventFilter(Watcher());
}

bool InstallQtTranslation(int32_t language) {
  if (!qApp) return false;
  if (QtTranslator()) {
    QCoreApplication::removeTranslator(QtTranslator());
    delete QtTranslator().data();
  }
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const QString &name : QtTranslationNames(language)) {
    // The exact file only: the loader's own fallback would take "qtbase.qm" for a missing language.
    const QString file = QStringLiteral("qtbase_") + name + QStringLiteral(".qm");
    auto translator = std::make_unique<QTranslator>(qApp);
    if (!QFileInfo::exists(folder + QLatin1Char('/') + file) || !translator->load(file, folder)) continue;
    QtTranslator() = translator.release();
    QCoreApplication::installTranslator(QtTranslator());
    // Translators installed later are asked first: the dictionary's button texts stay on top.
    if (Translator()) {
      QCoreApplication::removeTranslator(Translator());
      QCoreApplication::installTranslator(Translator());
    }
    return true;
  }
  return false;
}

void RemoveQtButtonTranslation() {
  if (QtTranslator()) {
    QCoreApplication::removeTranslator(QtTranslator());
    delete QtTranslator().data();
  }
  if (Translator()) {
    QCoreApplication::removeTranslator(Translator());
    delete Translator().data();
  }
  if (Watcher()) {
    if (qApp) qApp->removeEventFilter(Watcher());
    delete Watcher().data();
  }
}
