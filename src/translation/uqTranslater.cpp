// The form translator and the property paths it reaches.
#include "translation/uqTranslater.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include "rtl/SysUtils.h"

namespace {

TTranslaterFormAccess FormAccess;

const QString TitleCaption = QStringLiteral("Title.Caption");

struct TIdent {
  const char *Name;
  int32_t Value;
};

constexpr int32_t SystemColor(int32_t index) {
  return static_cast<int32_t>(0xFF000000u | uint32_t(index));
}

// The component library's cursor identifiers.
constexpr TIdent CursorIdents[] = {
    {"crDefault", 0},   {"crArrow", -2},    {"crCross", -3},     {"crIBeam", -4},    {"crSizeNESW", -6},
    {"crSizeNS", -7},   {"crSizeNWSE", -8}, {"crSizeWE", -9},    {"crUpArrow", -10}, {"crHourGlass", -11},
    {"crDrag", -12},    {"crNoDrop", -13},  {"crHSplit", -14},   {"crVSplit", -15},  {"crMultiDrag", -16},
    {"crSQLWait", -17}, {"crNo", -18},      {"crAppStart", -19}, {"crHelp", -20},    {"crHandPoint", -21},
    {"crSizeAll", -22},
};

// The component library's colour identifiers (0x00BBGGRR; system colours 0xFF0000nn).
constexpr TIdent ColorIdents[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", SystemColor(10)},
    {"clActiveCaption", SystemColor(2)},
    {"clAppWorkSpace", SystemColor(12)},
    {"clBackground", SystemColor(1)},
    {"clBtnFace", SystemColor(15)},
    {"clBtnHighlight", SystemColor(20)},
    {"clBtnShadow", SystemColor(16)},
    {"clBtnText", SystemColor(18)},
    {"clCaptionText", SystemColor(9)},
    {"clDefault", 0x20000000},
    {"clGradientActiveCaption", SystemColor(27)},
    {"clGradientInactiveCaption", SystemColor(28)},
    {"clGrayText", SystemColor(17)},
    {"clHighlight", SystemColor(13)},
    {"clHighlightText", SystemColor(14)},
    {"clHotLight", SystemColor(26)},
    {"clInactiveBorder", SystemColor(11)},
    {"clInactiveCaption", SystemColor(3)},
    {"clInactiveCaptionText", SystemColor(19)},
    {"clInfoBk", SystemColor(24)},
    {"clInfoText", SystemColor(23)},
    {"clMenu", SystemColor(4)},
    {"clMenuBar", SystemColor(30)},
    {"clMenuHighlight", SystemColor(29)},
    {"clMenuText", SystemColor(7)},
    {"clNone", 0x1FFFFFFF},
    {"clScrollBar", SystemColor(0)},
    {"cl3DDkShadow", SystemColor(21)},
    {"cl3DLight", SystemColor(22)},
    {"clWindow", SystemColor(5)},
    {"clWindowFrame", SystemColor(6)},
    {"clWindowText", SystemColor(8)},
};

// The component library's character-set identifiers.
constexpr TIdent CharsetIdents[] = {
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},    {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129}, {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162}, {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178},      {"BALTIC_CHARSET", 186},  {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},
    {"EASTEUROPE_CHARSET", 238},
};

template <size_t N>
bool FindIdent(const TIdent (&idents)[N], const QString &text, int32_t &value) {
  for (const TIdent &ident : idents)
    if (QString::compare(text, QLatin1String(ident.Name), Qt::CaseInsensitive) == 0) {
      value = ident.Value;
      return true;
    }
  return false;
}

bool IsIntegerType(QMetaType type) {
  switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

bool IsObjectType(QMetaType type) {
  return (type.flags() & QMetaType::PointerToQObject) != 0;
}

void ReportPropertyFault(const char *step, TComponent *component, const QString &path) {
  ShowDictionaryMessage(
      QStringLiteral("%1 failed: %2; %3").arg(QLatin1String(step), component->Name(), path));
}

}  // namespace

void SetTranslaterFormAccess(TTranslaterFormAccess access) {
  FormAccess = std::move(access);
}

TuqTranslater::TuqTranslater(TComponent *aOwner) : TComponent(aOwner) {
  if (aOwner && aOwner->HasState(csDesigning)) return;
  if (aOwner && FormAccess.IsForm && FormAccess.GetOnCreate && FormAccess.SetOnCreate &&
      FormAccess.IsForm(aOwner)) {
    // The form's own properties, its create handler among them, are set before its components are made,
    // so the handler kept here is the one the form was designed with.
    FOwnerForm = aOwner;
    OldOwnerFormCreate = FormAccess.GetOnCreate(aOwner);
    FormAccess.SetOnCreate(aOwner, [this](QObject *sender) { OwnerFormCreate(sender); });
  }
  DefaultProp = {QStringLiteral("Caption"), QStringLiteral("Hint"), TitleCaption};
}

TuqTranslater::~TuqTranslater() {
  // A form being destroyed takes its translator along; its create event is gone by then.
  if (FOwnerForm && !FOwnerForm->HasState(csDestroying) && FormAccess.SetOnCreate)
    FormAccess.SetOnCreate(FOwnerForm, OldOwnerFormCreate);
  SetDictionary(nullptr);
}

void TuqTranslater::SetDictionary(TuqDictionary *value) {
  if (value == Dict) return;
  if (Dict) Dict->RemoveFreeNotification(this);
  Dict = value;
  if (Dict) Dict->FreeNotification(this);
}

void TuqTranslater::Notification(TComponent *component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == Dict) Dict = nullptr;
}

int32_t TuqTranslater::Language() const {
  return Dict ? Dict->Language() : GetCurrentLanguage();
}

QString TuqTranslater::LanguageName() const {
  return Dict ? Dict->LanguageName() : GetCurrentLanguageName();
}

const TuqDictionary *TuqTranslater::UsedDictionary() const {
  return Dict ? Dict : GetGlobalDictionary();
}

QString TuqTranslater::uqTrans(const QString &Native, const QString &P1, const QString &P2, const QString &P3,
                               const QString &P4, const QString &P5) const {
  const TuqDictionary *dictionary = UsedDictionary();
  return ExpandTranslationPlaceholders(LookupTranslation(dictionary, Native), dictionary, P1, P2, P3, P4, P5);
}

void TuqTranslater::OwnerFormCreate(QObject *sender) {
  if (OldOwnerFormCreate && COrder == uqCOOnCreateFirst) OldOwnerFormCreate(sender);
  uqTransComponents(FOwnerForm);
  if (OldOwnerFormCreate && COrder == uqCOTranslateFirst) OldOwnerFormCreate(sender);
}

void TuqTranslater::uqTransComponents(TComponent *component) {
  if (!uqTrans(component)) return;
  for (int i = 0; i < component->ComponentCount(); ++i) uqTransComponents(component->Components(i));
}

bool TuqTranslater::uqTrans(TComponent *component) {
  if (!component) return false;
  const TuqDictionary *dictionary = UsedDictionary();
  const QStringList *listed = dictionary ? dictionary->TransProp() : nullptr;
  const QStringList properties = listed ? *listed : DefaultProp;
  bool titles = false;
  for (const QString &name : properties) {
    TranslateProperty(this, component, name);
    titles = titles || name == TitleCaption;
  }
  if (titles) TranslateGridTitles(this, component);
  return true;
}

void TranslateProperty(TuqTranslater *translator, TComponent *component, const QString &path) {
  QString name = path;
  QObject *owner = nullptr;
  try {
    owner = GetPropertyObject(component, name);
  } catch (...) {
    ReportPropertyFault("GetPropertyObject", component, name);
    return;
  }
  if (!owner) return;
  QVariant value;
  try {
    value = GetPropertyValue(owner, name);
  } catch (...) {
    ReportPropertyFault("GetPropertyValue", component, name);
    return;
  }
  try {
    // A list of lines is translated line by line (its text as a whole is no dictionary key).
    if (FindPublishedProperty(owner, name).metaType() == QMetaType::fromType<QStringList>()) {
      QStringList lines = value.toStringList();
      for (QString &line : lines) line = translator->uqTrans(line);
      SetPropertyByName(owner, name, lines);
    } else {
      SetPropertyValue(owner, name, translator->uqTrans(value.toString()));
    }
  } catch (...) {
    ReportPropertyFault("SetPropertyValue", component, name);
  }
}

void TranslateGridTitles(TuqTranslater *translator, TComponent *component) {
  if (!component || !FormAccess.TranslateGridTitles) return;
  FormAccess.TranslateGridTitles(
      component, [translator](const QString &caption) { return translator->uqTrans(caption); });
}

void TranslateDBGridTitles(TComponent *grid) {
  if (!grid || !FormAccess.TranslateGridTitles) return;
  FormAccess.TranslateGridTitles(grid, [](const QString &caption) { return TranslateText(caption); });
}

QObject *GetPropertyObject(QObject *instance, QString &path) {
  QObject *current = instance;
  if (!current) return nullptr;
  for (qsizetype dot = path.indexOf(u'.'); dot >= 0; dot = path.indexOf(u'.')) {
    const QMetaProperty property = FindPublishedProperty(current, path.left(dot));
    if (!property.isValid() || !property.isReadable()) return nullptr;
    current = IsObjectType(property.metaType()) ? property.read(current).value<QObject *>() : nullptr;
    if (!current) return nullptr;
    path = path.mid(dot + 1);
  }
  return FindPublishedProperty(current, path).isValid() ? current : nullptr;
}

QVariant GetPropertyValue(const QObject *object, const QString &name) {
  const QMetaProperty property = FindPublishedProperty(object, name);
  if (!property.isValid() || !property.isReadable()) return {};
  const QVariant value = property.read(object);
  if (property.isEnumType()) {
    const QMetaEnum enumerator = property.enumerator();
    const int ordinal = value.toInt();
    return QString::fromLatin1(property.isFlagType() ? enumerator.valueToKeys(ordinal)
                                                     : QByteArray(enumerator.valueToKey(ordinal)));
  }
  if (IsObjectType(property.metaType()))
    return QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(value.value<QObject *>()));
  return value;
}

void SetPropertyValue(QObject *object, const QString &name, const QString &text) {
  const QMetaProperty property = FindPublishedProperty(object, name);
  if (!property.isValid()) return;
  const QMetaType type = property.metaType();
  if (!property.isEnumType() && IsIntegerType(type)) {
    int32_t value = 0;
    if (StrToIntOrIdent(text, value)) SetPropertyByName(object, name, value);
    return;
  }
  if (IsObjectType(type)) {
    QObject *target = property.read(object).value<QObject *>();
    if (!target) return;
    for (const QMetaObject *meta = target->metaObject(); meta; meta = meta->superClass())
      if (qstrcmp(meta->className(), "TStrings") == 0) {
        SetPropertyByName(target, QStringLiteral("Text"), text);
        return;
      }
    return;
  }
  if (type == QMetaType::fromType<QStringList>()) {
    TStringList lines;
    lines.SetText(text);
    SetPropertyByName(object, name, lines.ToStringList());
    return;
  }
  SetPropertyByName(object, name, text);
}

bool StrToIntOrIdent(const QString &text, int32_t &value) {
  int number = 0;
  if (TryStrToInt(text, number)) {
    value = number;
    return true;
  }
  return FindIdent(CursorIdents, text, value) || FindIdent(ColorIdents, text, value) ||
         FindIdent(CharsetIdents, text, value);
}
