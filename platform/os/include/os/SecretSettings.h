// Settings that hold secrets (the product's built-in passwords and keys, which become settings with the
// same default value): one file only root can read, <root>/etc/bramlind/secrets.conf (mode 0600), never
// the registry store, which is opened to the users of the machine. Values are never logged or shown here.
#pragma once

#include <QString>

QString SecretSettingsPath();

// The value of the key, or the default when the file or the key is missing (true). A file that anyone but
// its owner may read or write, or whose owner is neither root nor this program's user, is not trusted: the
// default comes back and the result is false (ERROR_ACCESS_DENIED); so is a file that does not parse
// (ERROR_BADDB). Keys hold letters, digits, "_", "-" and "." only.
bool ReadSecretSetting(const QString &key, const QString &defaultValue, QString *value);
// Sets the key, writing the file atomically with mode 0600 (an existing file is rewritten only when it
// is trusted). False with the last error set; a value with half of a surrogate pair, or one that would make
// the file larger than its reader accepts (1 MiB), is ERROR_INVALID_PARAMETER and changes nothing.
bool WriteSecretSetting(const QString &key, const QString &value);
