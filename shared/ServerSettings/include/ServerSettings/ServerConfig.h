// Settings of ZeltDBServer: their defaults and the 0600 configuration file. Qt Core only, so that a tool
// that needs the server's login (BuildClientImage) reads the file without the server's network layer.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

struct TServerSettings {
  QString Name;  // the server name without the "ZELTDB3-" prefix
  QString ListenAddress = QStringLiteral("0.0.0.0");
  int Port = 16300;  // 0: an ephemeral port
  bool LocalSocket = true;
  bool Discovery = true;
  QString DiscoveryAddress = QStringLiteral("0.0.0.0");
  int DiscoveryPort = 16300;  // 0: an ephemeral port
  QString DataFolder;
  QString SecuredMethods = QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;");
  QString UserName = QStringLiteral("ZeltClient");
  QString Password = QStringLiteral("Bramlind3");  // a secret: never logged or shown
  int MaxConnections = 200;                        // sessions (logged-in connections)
  // Connections that have not logged in yet are held apart from the sessions: at most this many at once,
  // at most MaxPendingLoginsPerAddress of them from one network address (local-socket connections are
  // counted in the first limit only), and each must log in within LoginTimeoutMs of being accepted.
  int MaxPendingLogins = 64;
  // Enough for a terminal server whose users all start a workstation program at once, not for one
  // address to take every place.
  int MaxPendingLoginsPerAddress = 32;
  int LoginTimeoutMs = 10000;
  // After a refused login, the next refusals for that user name from that address are answered this much
  // later, doubling with every further refusal (see TLoginGuard for the cap); a right login is answered at
  // once. 0: no delay.
  int FailedLoginDelayMs = 1000;
  int IdleTimeoutSeconds = 300;  // a session silent this long is closed; 0: never
  int BusyTimeoutMs = 30000;
  int StatementTimeoutSeconds = 600;  // a request running longer is interrupted; 0: never
  uint32_t MaxFrameBody = 16u * 1024 * 1024;
  // A damaged database file met at start is moved aside and made afresh instead of stopping the start.
  // Given on the command line only, for the one start that should do it.
  bool ReplaceDamagedDatabases = false;
  // Settings of the secured methods, from keys "Method.<name>.<key>" of the configuration file only, as
  // "<name>.<key>" (keys and the like: secrets, never logged or shown).
  QMap<QString, QString> MethodSettings;

  // "ZELTDB3-" + Name.
  QString FullName() const;
  // The names of the secured methods offered ("+A;+B;" gives A and B).
  QStringList OfferedMethods() const;
};

// Defaults under the current BRAMLIND_ROOT: name = the computer's upper-cased short name, data folder
// <root>/var/lib/zeltdb3.
TServerSettings DefaultServerSettings();
QString DefaultConfigPath();

// Reads "Key=Value" lines ('#' and ';' start comments, a "[section]" line is ignored) with ReadKeyValueFile,
// whose trust check the file must pass: it (and what a link at its path leads to) belongs to the server's
// own account or to root, only its owner may access it, and no other account may write its folder.
// Returns false with a message in `error` for a file that is missing, unsafe, unreadable or holds an
// unknown key or a bad value.
bool LoadServerConfig(const QString &path, TServerSettings &settings, QString &error);

// Applies one setting by its name (case ignored), as a line of the configuration file or an option of the
// command line gives it; false with a message in `error` when the name is unknown or the value bad.
bool ApplyServerSetting(TServerSettings &settings, const QString &key, const QString &value, QString &error);
