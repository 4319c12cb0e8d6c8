// Fuzz target: any bytes as the values file of a registry key. A file the store reads gives every value
// it lists, and adding a value keeps all of them as they were; a file it refuses stays byte for byte as it
// was, whatever is tried on the key.
#include <vector>

#include "FuzzSupport.h"
#include "os/Registry.h"

namespace {

const QString kKey = QStringLiteral("Software\\Bramlind\\Fuzz");
const QString kAdded = QStringLiteral("added by the fuzz run");

QString ValuesFile() {
  static const QString path = [] {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
      fuzzsupport::Fail("cannot create the key");
    const QString file = RegKeyValuesFile(key);
    RegCloseKey(key);
    return file;
  }();
  return path;
}

bool Same(const TRegValue &a, const TRegValue &b) {
  return a.Name == b.Name && a.Type == b.Type && a.Text == b.Text && a.Dword == b.Dword;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  ValuesFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input = fuzzsupport::Bytes(data, size);
  fuzzsupport::WriteInputFile(ValuesFile(), input);
  HKEY key = nullptr;
  FUZZ_CHECK(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS, QString());
  QStringList names;
  std::vector<TRegValue> before;
  const bool readable = RegEnumValueNames(key, &names) == ERROR_SUCCESS;
  if (readable) {
    for (const QString &name : names) {
      TRegValue value;
      FUZZ_CHECK(RegQueryValue(key, name, &value) == ERROR_SUCCESS, name);
      FUZZ_CHECK(value.Type == REG_SZ || value.Type == REG_DWORD, name);
      before.push_back(value);
    }
  }
  FUZZ_CHECK(readable == RegDamagedValuesFile(HKEY_LOCAL_MACHINE, kKey).isEmpty(), QString());
  TRegValue added;
  added.Name = kAdded;
  added.Type = REG_DWORD;
  added.Dword = 7;
  const bool alreadyThere = names.contains(kAdded, Qt::CaseInsensitive);
  const int32_t set = RegSetValue(key, added);
  if (!readable) {
    FUZZ_CHECK(set != ERROR_SUCCESS, QString());
    QFile file(ValuesFile());
    FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == input,
               QStringLiteral("a refused file changed"));
  } else {
    FUZZ_CHECK(set == ERROR_SUCCESS, QString::number(set));
    for (const TRegValue &value : before) {
      if (value.Name.compare(kAdded, Qt::CaseInsensitive) == 0) continue;
      TRegValue again;
      FUZZ_CHECK(RegQueryValue(key, value.Name, &again) == ERROR_SUCCESS && Same(again, value), value.Name);
    }
    QStringList after;
    FUZZ_CHECK(RegEnumValueNames(key, &after) == ERROR_SUCCESS, QString());
    FUZZ_CHECK(after.size() == names.size() + (alreadyThere ? 0 : 1), QString::number(after.size()));
  }
  RegCloseKey(key);
  return 0;
}
