// Ini access that lets every written value survive any character (escaped 7-bit form), tells a missing
// key from an empty one, and treats a null ini object as harmless: readers give the default, writers do
// nothing.
#pragma once

#include <QByteArray>
#include <QString>

class TCustomIniFile;

namespace IniTools {

// Passed as the default of every read, so that getting it back means the key is missing.
extern const QString IniDefaultSentinel;
// Stands for a line break inside plain stored values.
extern const QString IniLineBreakMarker;

QString IniReadStringEx(TCustomIniFile *ini, const QString &section, const QString &key,
                        const QString &defaultValue, bool decodePlain, bool *decoded, bool *missing);
QString IniReadString(TCustomIniFile *ini, const QString &section, const QString &key,
                      const QString &defaultValue);
// The same as 8-bit text in the ANSI code page.
QByteArray IniReadStringA(TCustomIniFile *ini, const QString &section, const QString &key,
                          const QByteArray &defaultValue);
int IniReadInteger(TCustomIniFile *ini, const QString &section, const QString &key, int defaultValue);
bool IniReadBool(TCustomIniFile *ini, const QString &section, const QString &key, bool defaultValue);
// Stores the value plain when all its characters lie in 0x20..0x7E, else in escaped form.
void IniWriteString(TCustomIniFile *ini, const QString &section, const QString &key, const QString &value);

// Copies every section (optionally erasing each in the target first); values are copied as stored.
// True when at least one value was copied.
bool CopyIniSections(TCustomIniFile *source, TCustomIniFile *target, bool eraseFirst);
bool CopyIniSection(const QString &section, TCustomIniFile *source, TCustomIniFile *target);

}  // namespace IniTools
