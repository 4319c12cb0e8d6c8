#include "Tools/PropertyTools.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QVariant>

namespace PropertyTools {

namespace {

bool IsObjectProperty(const QMetaProperty &property) {
  return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

// The enumeration name of a property's current value: the key of an enumeration, False/True of a
// boolean, or the text itself.
QString CurrentValueName(const TPropertyItem &item) {
  if (!item.Instance || !item.PropInfo.isValid() || !item.PropInfo.isReadable()) return QString();
  const QVariant value = item.PropInfo.read(item.Instance);
  if (item.PropInfo.isEnumType())
    return QString::fromLatin1(item.PropInfo.enumerator().valueToKey(value.toInt()));
  if (value.metaType().id() == QMetaType::Bool)
    return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (value.metaType().id() == QMetaType::QString) return value.toString();
  return QString();
}

}  // namespace

bool FindPropertyItem(QObject *object, const QString &path, TPropertyItem *item) {
  if (!item) return false;
  *item = TPropertyItem();
  if (!object) return false;
  QString rest = Trim(path);
  if (rest.isEmpty()) return false;
  QMetaProperty property;
  QString name;
  while (!rest.isEmpty()) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    name = dot < 0 ? rest : rest.left(dot);
    rest = dot < 0 ? QString() : rest.mid(dot + 1);
    if (dot >= 0 && rest.isEmpty()) return false;  // a path that ends in a dot names nothing
    property = FindPublishedProperty(object, name);
    if (!property.isValid()) return false;
    if (IsObjectProperty(property)) {
      QObject *inner = property.isReadable() ? property.read(object).value<QObject *>() : nullptr;
      if (!inner) return false;
      object = inner;
    } else if (!rest.isEmpty()) {
      return false;
    }
  }
  item->PropInfo = property;
  item->Instance = object;
  item->PropName = QString::fromLatin1(property.name());
  return true;
}

int GetPropertyKind(const QMetaProperty &property) {
  if (!property.isValid()) return tkUnknown;
  if (property.isFlagType()) return tkSet;
  if (property.isEnumType()) return tkEnumeration;
  if (IsObjectProperty(property)) return tkClass;
  switch (property.metaType().id()) {
    case QMetaType::Bool:
      return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return tkInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return tkInt64;
    case QMetaType::Float:
    case QMetaType::Double:
      return tkFloat;
    case QMetaType::QChar:
      return tkWChar;
    case QMetaType::QString:
      return tkUString;
    case QMetaType::QByteArray:
      return tkString;
    case QMetaType::QVariant:
      return tkVariant;
    default:
      return tkRecord;
  }
}

QString GetPropertyTypeName(const QMetaProperty &property) {
  if (!property.isValid()) return QString();
  QString name = QString::fromLatin1(property.typeName());
  if (name.endsWith(QLatin1Char('*'))) name.chop(1);
  return name;
}

QString GetObjectClassName(const QObject *object) {
  return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

int GetEnumPropertyValue(const TPropertyItem &item, const QMetaEnum &enumeration) {
  const QString name = CurrentValueName(item);
  if (name.isEmpty() || !enumeration.isValid()) return -1;
  for (int i = 0; i < enumeration.keyCount(); ++i)
    if (name.compare(QLatin1String(enumeration.key(i)), Qt::CaseInsensitive) == 0)
      return enumeration.value(i);
  return -1;
}

bool GetBoolPropertyValue(const TPropertyItem &item) {
  // The boolean type is the enumeration (False, True).
  return CurrentValueName(item).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

}  // namespace PropertyTools
