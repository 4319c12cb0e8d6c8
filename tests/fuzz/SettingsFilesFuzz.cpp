// Fuzz target, built once per settings file that holds secrets or transport settings (FUZZ_SETTINGS_FILE):
// any bytes as the file. A file that is read gives its values, and what the writer makes of them reads
// back the same; a file that is refused changes nothing and is not rewritten.
#include <map>

#include "FuzzSupport.h"
#include "connection/uqSecuredSettings.h"
#include "nx/nxConfig.h"
#include "os/SecretSettings.h"
#include "rtl/WinError.h"

namespace {

enum TSettingsFile { kSecretSettings, kSecuredSecrets, kTransportSettings };

// The keys the secret settings file names, in the form its reader takes (letters, digits, "_-.").
QStringList SecretKeysOf(const QByteArray &input) {
  QStringList keys;
  for (const QByteArray &line : input.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) keys << QString::fromUtf8(line.left(eq));
  }
  keys << QStringLiteral("fuzz.added");
  return keys;
}

void SecretSettings(const QByteArray &input) {
  fuzzsupport::WriteInputFile(SecretSettingsPath(), input);
  std::map<QString, QString> before;
  bool readable = true;
  for (const QString &key : SecretKeysOf(input)) {
    QString value;
    const bool ok = ReadSecretSetting(key, QStringLiteral("\n(default)"), &value);
    if (!ok && GetLastError() == ERROR_INVALID_NAME) continue;
    readable = readable && ok;
    before[key] = value;
  }
  const bool written = WriteSecretSetting(QStringLiteral("fuzz.added"), QStringLiteral("a\\b\nc"));
  FUZZ_CHECK(written == readable, QString::number(GetLastError()));
  if (!written) {
    QFile file(SecretSettingsPath());
    FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == input,
               QStringLiteral("a refused file changed"));
    return;
  }
  for (const auto &[key, value] : before) {
    QString again;
    FUZZ_CHECK(ReadSecretSetting(key, QStringLiteral("\n(default)"), &again), key);
    FUZZ_CHECK(again == (key == QLatin1String("fuzz.added") ? QStringLiteral("a\\b\nc") : value), key);
  }
}

void SecuredSecrets(const QByteArray &input) {
  const QString path = DefaultSecuredSecretsPath();
  fuzzsupport::WriteInputFile(path, input);
  const TuqSecuredSecrets defaults = DefaultSecuredSecrets();
  TuqSecuredSecrets secrets = defaults;
  QString error;
  if (LoadSecuredSecrets(path, secrets, error)) {
    FUZZ_CHECK(error.isEmpty(), error);
    FUZZ_CHECK(!secrets.UQKey.isEmpty() && !secrets.BFKey.isEmpty(), QString());
    // A key that is given is taken as it stands, trimmed of nothing but the line's blanks.
    FUZZ_CHECK(secrets.UQKey == defaults.UQKey || input.contains(secrets.UQKey), QString());
    FUZZ_CHECK(secrets.BFKey == defaults.BFKey || input.contains(secrets.BFKey), QString());
  } else {
    FUZZ_CHECK(!error.isEmpty(), QString());
    FUZZ_CHECK(secrets.UQKey == defaults.UQKey && secrets.BFKey == defaults.BFKey,
               QStringLiteral("changed on error"));
  }
}

void TransportSettings(const QByteArray &input) {
  static const QString path = qEnvironmentVariable("BRAMLIND_ROOT") + QStringLiteral("/transports.conf");
  static const QString copy = qEnvironmentVariable("BRAMLIND_ROOT") + QStringLiteral("/transports-copy.conf");
  fuzzsupport::WriteInputFile(path, input);
  TnxConfigStore store;
  store.WriteValue(QStringLiteral("Kept"), QStringLiteral("Value"), QStringLiteral("before"));
  QString error;
  if (!store.LoadFromFile(path, error)) {
    FUZZ_CHECK(!error.isEmpty(), QString());
    FUZZ_CHECK(store.Sections() == QStringList{QStringLiteral("Kept")} &&
                   store.ReadValue(QStringLiteral("Kept"), QStringLiteral("Value"), QString()) ==
                       QStringLiteral("before"),
               QStringLiteral("store changed on error"));
    return;
  }
  FUZZ_CHECK(store.SaveToFile(copy, error), error);
  TnxConfigStore again;
  FUZZ_CHECK(again.LoadFromFile(copy, error), error);
  FUZZ_CHECK(again.Sections() == store.Sections(), store.Sections().join(u','));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input = fuzzsupport::Bytes(data, size);
  switch (FUZZ_SETTINGS_FILE) {
    case kSecretSettings:
      SecretSettings(input);
      break;
    case kSecuredSecrets:
      SecuredSecrets(input);
      break;
    case kTransportSettings:
      TransportSettings(input);
      break;
  }
  return 0;
}
