#include "Tools/IniTools.h"

#include "Tools/GenericTools.h"
#include "rtl/Classes.h"
#include "rtl/Cp1252.h"
#include "rtl/IniFiles.h"

namespace IniTools {

const QString IniDefaultSentinel = QStringLiteral("<!uqDEFAULT!>{[(<!>)]}");
const QString IniLineBreakMarker = QStringLiteral("<!CRLF!>");

namespace {

void SetFlag(bool *flag, bool value) {
  if (flag) *flag = value;
}

}  // namespace

QString IniReadStringEx(TCustomIniFile *ini, const QString &section, const QString &key,
                        const QString &defaultValue, bool decodePlain, bool *decoded, bool *missing) {
  SetFlag(decoded, false);
  SetFlag(missing, false);
  if (!ini) {
    SetFlag(missing, true);
    return defaultValue;
  }
  const QString value = ini->ReadString(section, key, IniDefaultSentinel);
  if (value == IniDefaultSentinel) {
    SetFlag(missing, true);
    return defaultValue;
  }
  if (GenericTools::HasAse2iPrefixW(value.constData(), value.size())) {
    SetFlag(decoded, true);
    // An escaped value holds only 7-bit characters, so this conversion loses nothing.
    return GenericTools::DecodeAse2iText(value.toLatin1());
  }
  if (!decodePlain) return value;
  QString text = GenericTools::Utf8ToUnicode(UnicodeToCp1252(value));
  return text.replace(IniLineBreakMarker, QStringLiteral("\r\n"));
}

QString IniReadString(TCustomIniFile *ini, const QString &section, const QString &key,
                      const QString &defaultValue) {
  return IniReadStringEx(ini, section, key, defaultValue, true, nullptr, nullptr);
}

QByteArray IniReadStringA(TCustomIniFile *ini, const QString &section, const QString &key,
                          const QByteArray &defaultValue) {
  return UnicodeToCp1252(IniReadString(ini, section, key, Cp1252ToUnicode(defaultValue)));
}

int IniReadInteger(TCustomIniFile *ini, const QString &section, const QString &key, int defaultValue) {
  return ini ? ini->ReadInteger(section, key, defaultValue) : defaultValue;
}

bool IniReadBool(TCustomIniFile *ini, const QString &section, const QString &key, bool defaultValue) {
  return ini ? ini->ReadBool(section, key, defaultValue) : defaultValue;
}

void IniWriteString(TCustomIniFile *ini, const QString &section, const QString &key, const QString &value) {
  if (!ini) return;
  ini->WriteString(section, key, QString::fromLatin1(GenericTools::EncodeAse2iText(value)));
}

bool CopyIniSections(TCustomIniFile *source, TCustomIniFile *target, bool eraseFirst) {
  if (!source || !target) return false;
  TStringList sections;
  source->ReadSections(sections);
  bool copied = false;
  for (int i = 0; i < sections.Count(); ++i) {
    if (eraseFirst) target->EraseSection(sections[i]);
    copied = CopyIniSection(sections[i], source, target) || copied;
  }
  return copied;
}

bool CopyIniSection(const QString &section, TCustomIniFile *source, TCustomIniFile *target) {
  if (!source || !target || !source->SectionExists(section)) return false;
  TStringList lines;
  source->ReadSectionValues(section, lines);
  bool copied = false;
  for (int i = 0; i < lines.Count(); ++i) {
    const QString line = lines[i];
    const qsizetype separator = line.indexOf(QLatin1Char('='));
    if (separator < 0) continue;
    target->WriteString(section, line.left(separator), line.mid(separator + 1));
    copied = true;
  }
  return copied;
}

}  // namespace IniTools
