// Fuzz target: any bytes as an ini file (the local settings and the files the product writes). Every
// section and key reads without fault, and setting one key and writing the file back keeps every other
// key's value as it was.
#include "FuzzSupport.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"

namespace {

// Every key's value, as "section", "key" and value, in file order.
QList<QStringList> ReadAll(TCustomIniFile &ini) {
  QList<QStringList> all;
  TStringList sections, keys, values;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    const QString section = sections.Strings(s);
    ini.ReadSection(section, keys);
    ini.ReadSectionValues(section, values);
    for (int k = 0; k < keys.Count(); ++k) {
      const QString key = keys.Strings(k);
      all.append({section, key, ini.ReadString(section, key, QStringLiteral("\n(missing)"))});
      ini.ReadInteger(section, key, 0);
      ini.ReadFloat(section, key, 0);
      ini.ReadBool(section, key, false);
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString path = qEnvironmentVariable("BRAMLIND_ROOT") + QStringLiteral("/fuzz.ini");
  fuzzsupport::WriteInputFile(path, fuzzsupport::Bytes(data, size));
  QList<QStringList> before;
  {
    TMemIniFile ini(path);
    before = ReadAll(ini);
    ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Added"), QStringLiteral("value"));
    ini.UpdateFile();
  }
  TIniFile again(path);
  for (const QStringList &entry : before) {
    if (entry[0].compare(QStringLiteral("Fuzz"), Qt::CaseInsensitive) == 0 &&
        entry[1].compare(QStringLiteral("Added"), Qt::CaseInsensitive) == 0)
      continue;
    FUZZ_CHECK(again.ReadString(entry[0], entry[1], QStringLiteral("\n(missing)")) == entry[2],
               entry.join(QStringLiteral(" / ")));
  }
  FUZZ_CHECK(
      again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Added"), QString()) == QStringLiteral("value"),
      QString());
  return 0;
}
