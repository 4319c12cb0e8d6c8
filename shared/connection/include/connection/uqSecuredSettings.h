// The secrets of the secured transports: the fixed key of "UQ1"/"UQ2" and the key of "BF". Each has one
// default and may be replaced in a settings file that only its owner can read (mode 0600); they are never
// logged or shown.
#pragma once

#include <QByteArray>
#include <QString>

struct TuqSecuredSecrets {
  QByteArray UQKey;  // the fixed key of "UQ1", also the envelope key of "UQ2"'s exchange
  QByteArray BFKey;  // the key of "BF"
};

TuqSecuredSecrets DefaultSecuredSecrets();
// <root>/etc/bramlind/secured-transports.conf
QString DefaultSecuredSecretsPath();

// Reads "UQKey=..." and "BFKey=..." lines ('#' and ';' start comments). A missing file keeps the given
// values and is no error. False with `error` set for a file that others may read, an unknown key or an
// empty value; `secrets` is then unchanged.
bool LoadSecuredSecrets(const QString &path, TuqSecuredSecrets &secrets, QString &error);

// The secrets the transports of this process use: the defaults with the default file applied, read once.
TuqSecuredSecrets SecuredSecrets();
// Why the default file was not applied when SecuredSecrets read it (the defaults are then in force): its
// path, empty when it was applied or missing, and whether others may access it (else it is damaged or
// cannot be read).
struct TuqSecuredSecretsProblem {
  QString Path;
  bool OpenToOthers = false;
};
TuqSecuredSecretsProblem SecuredSecretsProblem();
void SetSecuredSecrets(const TuqSecuredSecrets &secrets);
