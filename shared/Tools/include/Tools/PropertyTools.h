// Published properties reached through a dotted path such as "Font.Color", and enumeration and boolean
// values read from them.
#pragma once

#include <QMetaEnum>
#include <QMetaProperty>
#include <QObject>
#include <QString>

namespace PropertyTools {

// The type kinds of the run-time type information, as GetPropertyKind reports them.
enum TTypeKind {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,
  tkFloat = 4,
  tkString = 5,
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,
  tkWChar = 9,
  tkVariant = 12,
  tkRecord = 14,
  tkInt64 = 16,
  tkUString = 18,
};

// What FindPropertyItem found: the property, the object that owns it, and its name.
struct TPropertyItem {
  QMetaProperty PropInfo;
  QObject *Instance = nullptr;
  QString PropName;
};

// True when every step of the path names a published property (ignoring case) and every step but the last
// is an object property with an object in it. A last step that is an object property leaves that object in
// the item. Surrounding blanks and control characters of the path are ignored.
bool FindPropertyItem(QObject *object, const QString &path, TPropertyItem *item);
int GetPropertyKind(const QMetaProperty &property);
QString GetPropertyTypeName(const QMetaProperty &property);
QString GetObjectClassName(const QObject *object);
// The value of the enumeration name that the property currently holds, looked up (ignoring case) in the
// enumeration; -1 when it is not one of its names.
int GetEnumPropertyValue(const TPropertyItem &item, const QMetaEnum &enumeration);
// True when the property holds True (the boolean type is the enumeration False, True); a property that
// holds no boolean name reads as false.
bool GetBoolPropertyValue(const TPropertyItem &item);

}  // namespace PropertyTools
