// The form translator: a component placed on a form that, when the form is created, translates the
// listed published properties of the form's components through the dictionary, reaching properties by
// dotted paths ("Prefix.Caption"); and the column titles of data-aware grids.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>

#include "Dictionary/uqDictionary.h"
#include "rtl/Classes.h"

namespace uqTranslaterTypes {
Q_NAMESPACE

// When the translator runs compared with the form's own create handler.
enum TuqCallCreateOrder : uint8_t {
  uqCOTranslateFirst = 0,
  uqCOOnCreateFirst = 1,
};
Q_ENUM_NS(TuqCallCreateOrder)
}  // namespace uqTranslaterTypes

using uqTranslaterTypes::TuqCallCreateOrder;
using enum uqTranslaterTypes::TuqCallCreateOrder;

// A form's create event.
using TFormCreateEvent = std::function<void(QObject *sender)>;

// What translators need of the form layer; the form layer registers it at start-up. Without it no owner
// counts as a form (translators then translate only when asked) and no component as a data-aware grid.
struct TTranslaterFormAccess {
  // True when the component is a form (a translator it owns hooks its create event).
  std::function<bool(TComponent *component)> IsForm;
  std::function<TFormCreateEvent(TComponent *form)> GetOnCreate;
  std::function<void(TComponent *form, TFormCreateEvent handler)> SetOnCreate;
  // When the component is a data-aware grid: replaces each column title's caption by translate(caption),
  // in column order, and answers true; otherwise false.
  std::function<bool(TComponent *component, const std::function<QString(const QString &)> &translate)>
      TranslateGridTitles;
};
void SetTranslaterFormAccess(TTranslaterFormAccess access);

class TuqTranslater : public TComponent {
  Q_OBJECT
  Q_PROPERTY(TuqDictionary *Dictionary READ Dictionary WRITE SetDictionary)
  Q_PROPERTY(uqTranslaterTypes::TuqCallCreateOrder CallOrder READ CallOrder WRITE SetCallOrder)

 public:
  explicit TuqTranslater(TComponent *aOwner = nullptr);
  ~TuqTranslater() override;

  TuqDictionary *Dictionary() const { return Dict; }
  // The translator forgets a dictionary that is destroyed before it.
  void SetDictionary(TuqDictionary *value);
  TuqCallCreateOrder CallOrder() const { return COrder; }
  void SetCallOrder(TuqCallCreateOrder value) { COrder = value; }
  // The referenced dictionary's language, else the global one's (-2 without any).
  int32_t Language() const;
  int32_t GetLanguage() const { return Language(); }
  QString LanguageName() const;
  // The owner when it is a form; null otherwise.
  TComponent *OwnerForm() const { return FOwnerForm; }

  // Translates the component and, depth first, every component it owns.
  void uqTransComponents(TComponent *component);
  // Translates the listed properties of one component; false for null.
  bool uqTrans(TComponent *component);
  // TranslateText through this translator's dictionary (else the global one).
  QString uqTrans(const QString &Native, const QString &P1 = QStringLiteral("~"),
                  const QString &P2 = QStringLiteral("~"), const QString &P3 = QStringLiteral("~"),
                  const QString &P4 = QStringLiteral("~"), const QString &P5 = QStringLiteral("~")) const;

 protected:
  void Notification(TComponent *component, TOperation operation) override;

 private:
  const TuqDictionary *UsedDictionary() const;
  void OwnerFormCreate(QObject *sender);

  TuqCallCreateOrder COrder = uqCOTranslateFirst;
  TuqDictionary *Dict = nullptr;
  TFormCreateEvent OldOwnerFormCreate;
  QStringList DefaultProp;
  TComponent *FOwnerForm = nullptr;
};

// Translates one property (a dotted path) of the component through the translator; a fault shows a message
// and the translation goes on.
void TranslateProperty(TuqTranslater *translator, TComponent *component, const QString &path);
// Translates the column titles when the component is a data-aware grid.
void TranslateGridTitles(TuqTranslater *translator, TComponent *component);
// Replaces every column title of a data-aware grid by TranslateText of it.
void TranslateDBGridTitles(TComponent *grid);

// The object that owns the last part of a dotted path, or null; path ends as that last part.
QObject *GetPropertyObject(QObject *instance, QString &path);
// A published property's value; enumerations and sets by name, an object by its address as a number.
QVariant GetPropertyValue(const QObject *object, const QString &name);
// Sets a published property from a text (integers also from cursor, colour and character-set names).
void SetPropertyValue(QObject *object, const QString &name, const QString &text);
// True when the text is a whole number or a cursor, colour or character-set identifier.
bool StrToIntOrIdent(const QString &text, int32_t &value);
