// The secured-transport secrets and their 0600 settings file.
#include "connection/uqSecuredSettings.h"

#include <QFile>
#include <mutex>
#include <optional>

#include "CryptHandler/CryptHandler.h"
#include "rtl/KeyValueFile.h"
#include "rtl/RootPaths.h"

namespace {

// The default keys, kept as code texts of the code scrambler.
constexpr char DefaultUQKeyCode[] =
    "VF1YYFYW8SXMNY2ZTYTJ4XJKBEQABYEMT6V0CBH1M7RVA81S61Y31YNG6D6ZDC36J4R6RRFA54WQKKMSCB3PXDZVENYNZZJPKKRH3VBH"
    "PXZHQSY0YH10FH4PX3JHKC6X1";
constexpr char DefaultBFKeyCode[] = "6S5Q0Y85757HNVAR7ENR3JGP4";

std::mutex SecretsMutex;
std::optional<TuqSecuredSecrets> Current;
TuqSecuredSecretsProblem Problem;

}  // namespace

TuqSecuredSecrets DefaultSecuredSecrets() {
  TuqSecuredSecrets secrets;
  secrets.UQKey = CryptHandler::DecodeCodeToString(QByteArray(DefaultUQKeyCode));
  secrets.BFKey = CryptHandler::DecodeCodeToString(QByteArray(DefaultBFKeyCode));
  return secrets;
}

QString DefaultSecuredSecretsPath() {
  return MachinePath(QStringLiteral("/etc/bramlind/secured-transports.conf"));
}

bool LoadSecuredSecrets(const QString &path, TuqSecuredSecrets &secrets, QString &error) {
  TKeyValueLines lines;
  switch (ReadKeyValueFile(path, 64 * 1024, lines, error)) {
    case TKeyValueRead::Read:
      break;
    case TKeyValueRead::Missing:
      return true;
    case TKeyValueRead::Refused:
    case TKeyValueRead::Damaged:
      return false;
  }
  // Section lines are allowed and say nothing: the keys are the same in every section.
  TuqSecuredSecrets read = secrets;
  for (const TKeyValueLine &line : lines) {
    const QByteArray value = TrimmedEnd(line.Value);
    QByteArray *target = line.Key == QLatin1String("UQKey")   ? &read.UQKey
                         : line.Key == QLatin1String("BFKey") ? &read.BFKey
                                                              : nullptr;
    // The line's value is never repeated in a message: it may be a secret.
    if (!target) {
      error = QStringLiteral("%1, line %2: unknown setting").arg(path).arg(line.Number);
      return false;
    }
    if (value.isEmpty()) {
      error = QStringLiteral("%1, line %2: empty value").arg(path).arg(line.Number);
      return false;
    }
    *target = value;
  }
  secrets = read;
  return true;
}

TuqSecuredSecretsProblem SecuredSecretsProblem() {
  std::lock_guard lock(SecretsMutex);
  return Problem;
}

TuqSecuredSecrets SecuredSecrets() {
  std::lock_guard lock(SecretsMutex);
  if (!Current) {
    TuqSecuredSecrets secrets = DefaultSecuredSecrets();
    QString error;
    if (!LoadSecuredSecrets(DefaultSecuredSecretsPath(), secrets, error)) {
      // The defaults stay in force; the program tells the user (SecuredSecretsProblem).
      Problem.Path = DefaultSecuredSecretsPath();
      Problem.OpenToOthers =
          (QFile::permissions(Problem.Path) &
           (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)) != 0;
    }
    Current = secrets;
  }
  return *Current;
}

void SetSecuredSecrets(const TuqSecuredSecrets &secrets) {
  std::lock_guard lock(SecretsMutex);
  Current = secrets;
}
