// The server's settings: the 0600 configuration file, the command line and --help.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <functional>

#include "TestSupport.h"
#include "ZeltDBServer/ServerSettings.h"

namespace {

QString WriteConfig(const QByteArray &text, QFileDevice::Permissions permissions) {
  const QString path =
      testsupport::MakeTempFolder(QStringLiteral("conf")) + QStringLiteral("/ZeltDBServer.conf");
  testsupport::WriteFileBytes(path, text);
  QFile::setPermissions(path, permissions);
  return path;
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

TEST(SettingsTest, ConfigurationFileAndCommandLine) {
  const QString path = WriteConfig(
      "# ZeltDBServer\n[ZeltDBServer]\nName = PRAXIS\nPort=16400\r\nPassword= p w "
      "\nSecuredMethods=+UQ1;+UU;\nMethod.UQ1.Key=k1\n",
      kOwnerOnly);
  TServerSettings s = DefaultServerSettings();
  QString help, error;
  ASSERT_TRUE(
      ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path,
                              QStringLiteral("--port=0"), QStringLiteral("--user"), QStringLiteral("admin")},
                             s, help, error))
      << error.toStdString();
  EXPECT_EQ(s.FullName(), QStringLiteral("ZELTDB3-PRAXIS"));
  EXPECT_EQ(s.Port, 0) << "the command line wins";
  EXPECT_EQ(s.UserName, QStringLiteral("admin"));
  EXPECT_EQ(s.Password, QStringLiteral(" p w ")) << "a password keeps its blanks";
  EXPECT_EQ(s.OfferedMethods(), (QStringList{QStringLiteral("UQ1"), QStringLiteral("UU")}));
  EXPECT_EQ(s.MethodSettings.value(QStringLiteral("UQ1.Key")), QStringLiteral("k1"));
  EXPECT_TRUE(help.isEmpty());
  EXPECT_TRUE(s.DataFolder.startsWith(testsupport::TestRoot())) << "defaults stay under the root";
}

// A file as an administrator writes it by hand: both comment characters, indented comments, a section
// line (ignored), blanks around keys and values of a method.
TEST(SettingsTest, AHandWrittenConfigurationFileIsRead) {
  const QString path = WriteConfig(
      "; ZeltDBServer of the practice\r\n  # the name on the network\r\n[Server]\r\n Name=PRAXIS2\r\n"
      "\r\nMethod.BF.Key =  k2 \n",
      kOwnerOnly);
  TServerSettings s = DefaultServerSettings();
  QString error;
  ASSERT_TRUE(LoadServerConfig(path, s, error)) << error.toStdString();
  EXPECT_EQ(s.Name, QStringLiteral("PRAXIS2"));
  EXPECT_EQ(s.MethodSettings.value(QStringLiteral("BF.Key")), QStringLiteral("k2"));
}

TEST(SettingsTest, DefaultsOfferTheProductsMethods) {
  const TServerSettings s = DefaultServerSettings();
  EXPECT_EQ(s.Port, 16300);
  EXPECT_EQ(s.OfferedMethods(),
            (QStringList{QStringLiteral("AES256"), QStringLiteral("AES"), QStringLiteral("UQ2"),
                         QStringLiteral("UQ1"), QStringLiteral("BF"), QStringLiteral("UU")}));
}

TEST(SettingsTest, TheDefaultNameIsTheComputersShortNameInCapitals) {
  // As the network layer names the machine; the settings read it without that layer.
  const QString name = DefaultServerSettings().Name;
  EXPECT_FALSE(name.isEmpty());
  EXPECT_EQ(name, QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0).toUpper());
}

TEST(SettingsTest, BadInputIsRefusedWithoutShowingSecrets) {
  struct Case {
    const char *name;
    QByteArray config;
    QFileDevice::Permissions permissions;
    QStringList args;
    const char *message;
  };
  const Case cases[] = {
      {"readable by others", "Password=topsecret\n", kOwnerOnly | QFileDevice::ReadOther, {}, "0600"},
      {"readable by the group", "Password=topsecret\n", kOwnerOnly | QFileDevice::ReadGroup, {}, "0600"},
      {"unknown key", "Passwort=topsecret\n", kOwnerOnly, {}, "Unknown setting"},
      {"line without value", "Password\n", kOwnerOnly, {}, "Key=Value"},
      {"port out of range", "Port=70000\nPassword=topsecret\n", kOwnerOnly, {}, "Port"},
      {"name with a slash",
       "Password=topsecret\n",
       kOwnerOnly,
       {QStringLiteral("--name"), QStringLiteral("a/b")},
       "server name"},
      {"password on the command line",
       "Password=topsecret\n",
       kOwnerOnly,
       {QStringLiteral("--password"), QStringLiteral("x")},
       "Unknown option"},
      {"option without value",
       "Password=topsecret\n",
       kOwnerOnly,
       {QStringLiteral("--port")},
       "needs a value"},
      {"bad listen address",
       "Password=topsecret\n",
       kOwnerOnly,
       {QStringLiteral("--listen"), QStringLiteral("nowhere")},
       "no IP address"},
  };
  for (const Case &c : cases) {
    const QString path = WriteConfig(c.config, c.permissions);
    TServerSettings s = DefaultServerSettings();
    QString help, error;
    EXPECT_FALSE(ParseServerCommandLine(
        QStringList{QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path} + c.args, s, help,
        error))
        << c.name;
    EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("topsecret"))) << c.name;
  }
  TServerSettings s = DefaultServerSettings();
  QString help, error;
  EXPECT_FALSE(ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--config"),
                                       testsupport::TestRoot() + QStringLiteral("/missing.conf")},
                                      s, help, error));
}

TEST(SettingsTest, AConfigurationFileIsTrustedOnlyFromTheServersAccountOrRoot) {
  constexpr uint32_t kNobody = 65534;
  struct Case {
    const char *name;
    uint32_t fileOwner;
    uint32_t folderOwner;
    QFileDevice::Permissions folderMode;
    bool throughLink;     // the path is a link (in a trusted folder) to the file
    const char *refused;  // nullptr: read
  };
  const QFileDevice::Permissions open755 =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
  const Case cases[] = {
      {"own file", 0, 0, open755, false, nullptr},
      {"file of another account", kNobody, 0, open755, false, "ZeltDBServer.conf' is not trusted"},
      {"folder of another account", 0, kNobody, open755, false, "its folder"},
      {"folder the group may write", 0, 0, open755 | QFileDevice::WriteGroup, false, "its folder"},
      {"folder everyone may write", 0, 0, open755 | QFileDevice::WriteOther, false, "its folder"},
      {"link to a file of another account", kNobody, 0, open755, true, "reached through"},
  };
  for (const Case &c : cases) {
    QString path = WriteConfig("Password=topsecret\nName=TRUSTED\n", kOwnerOnly);
    const QString folder = QFileInfo(path).path();
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), c.fileOwner, 0), 0) << c.name;
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), c.folderOwner, 0), 0) << c.name;
    ASSERT_TRUE(QFile::setPermissions(folder, c.folderMode)) << c.name;
    if (c.throughLink) {
      const QString link = testsupport::MakeTempFolder(QStringLiteral("conf")) + QStringLiteral("/link.conf");
      ASSERT_TRUE(QFile::link(path, link)) << c.name;
      path = link;
    }
    TServerSettings s = DefaultServerSettings();
    QString help, error;
    const bool read = ParseServerCommandLine(
        {QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path}, s, help, error);
    if (!c.refused) {
      EXPECT_TRUE(read) << c.name << ": " << error.toStdString();
      EXPECT_EQ(s.Name, QStringLiteral("TRUSTED")) << c.name;
      continue;
    }
    EXPECT_FALSE(read) << c.name;
    EXPECT_TRUE(error.contains(QLatin1String(c.refused))) << c.name << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(QFileInfo(path).fileName())) << c.name << ": names the file";
    EXPECT_NE(s.Name, QStringLiteral("TRUSTED")) << c.name << ": nothing of it was taken";
  }
}

TEST(SettingsTest, HelpExplainsTheSettings) {
  TServerSettings s = DefaultServerSettings();
  QString help, error;
  ASSERT_TRUE(
      ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--help")}, s, help, error));
  for (const char *word :
       {"--port", "--data", "--methods", "--discovery-port", "0600", "Password", "--login-timeout",
        "--max-pending-logins", "--max-pending-per-address", "--failed-login-delay", "LoginTimeout",
        "MaxPendingLoginsPerAddress", "--replace-damaged-databases", "integrity check",
        "belong to the server's account"})
    EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
}

TEST(SettingsTest, LimitsOfConnectionsNotLoggedIn) {
  const TServerSettings defaults = DefaultServerSettings();
  EXPECT_GT(defaults.LoginTimeoutMs, 0);
  EXPECT_LE(defaults.LoginTimeoutMs, 10000) << "a few seconds";
  EXPECT_LT(defaults.MaxPendingLoginsPerAddress, defaults.MaxPendingLogins);
  EXPECT_GT(defaults.FailedLoginDelayMs, 0);

  const QString path = WriteConfig(
      "Password=p\nMaxPendingLogins=7\nMaxPendingLoginsPerAddress=3\nLoginTimeout=1500\n", kOwnerOnly);
  TServerSettings s = DefaultServerSettings();
  QString help, error;
  ASSERT_TRUE(ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path,
                                      QStringLiteral("--failed-login-delay=250"),
                                      QStringLiteral("--max-pending-per-address"), QStringLiteral("2")},
                                     s, help, error))
      << error.toStdString();
  EXPECT_EQ(s.MaxPendingLogins, 7);
  EXPECT_EQ(s.MaxPendingLoginsPerAddress, 2) << "the command line wins";
  EXPECT_EQ(s.LoginTimeoutMs, 1500);
  EXPECT_EQ(s.FailedLoginDelayMs, 250);

  for (const char *bad : {"--login-timeout=0", "--max-pending-logins=0", "--max-pending-per-address=x",
                          "--failed-login-delay=-1"}) {
    TServerSettings t = DefaultServerSettings();
    EXPECT_FALSE(ParseServerCommandLine(
        {QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path, QLatin1String(bad)}, t, help,
        error))
        << bad;
  }
}

// Every option, given as "--option value" and as "--option=value", sets its own setting and no other.
TEST(SettingsTest, EveryOptionSetsItsSetting) {
  const QString path = WriteConfig("Password=p\n", kOwnerOnly);
  struct Case {
    const char *option;
    const char *value;
    std::function<QString(const TServerSettings &)> read;
  };
  const auto number = [](int v) { return QString::number(v); };
  const auto yesNo = [](bool v) { return QString::fromLatin1(v ? "yes" : "no"); };
  const Case cases[] = {
      {"--name", "PRAXIS2", [](const TServerSettings &s) { return s.Name; }},
      {"--listen", "127.0.0.2", [](const TServerSettings &s) { return s.ListenAddress; }},
      {"--port", "16401", [&](const TServerSettings &s) { return number(s.Port); }},
      {"--local-socket", "no", [&](const TServerSettings &s) { return yesNo(s.LocalSocket); }},
      {"--discovery", "no", [&](const TServerSettings &s) { return yesNo(s.Discovery); }},
      {"--discovery-address", "127.0.0.3", [](const TServerSettings &s) { return s.DiscoveryAddress; }},
      {"--discovery-port", "16402", [&](const TServerSettings &s) { return number(s.DiscoveryPort); }},
      {"--data", "/srv/zelt", [](const TServerSettings &s) { return s.DataFolder; }},
      {"--methods", "+UQ1;", [](const TServerSettings &s) { return s.SecuredMethods; }},
      {"--user", "admin", [](const TServerSettings &s) { return s.UserName; }},
      {"--max-connections", "17", [&](const TServerSettings &s) { return number(s.MaxConnections); }},
      {"--max-pending-logins", "18", [&](const TServerSettings &s) { return number(s.MaxPendingLogins); }},
      {"--login-timeout", "1900", [&](const TServerSettings &s) { return number(s.LoginTimeoutMs); }},
      {"--max-pending-per-address", "5",
       [&](const TServerSettings &s) { return number(s.MaxPendingLoginsPerAddress); }},
      {"--failed-login-delay", "21", [&](const TServerSettings &s) { return number(s.FailedLoginDelayMs); }},
      {"--idle-timeout", "22", [&](const TServerSettings &s) { return number(s.IdleTimeoutSeconds); }},
      {"--busy-timeout", "23", [&](const TServerSettings &s) { return number(s.BusyTimeoutMs); }},
      {"--statement-timeout", "24",
       [&](const TServerSettings &s) { return number(s.StatementTimeoutSeconds); }},
  };
  const TServerSettings defaults = [&] {
    TServerSettings s = DefaultServerSettings();
    QString help, error;
    EXPECT_TRUE(ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path}, s,
                                       help, error));
    return s;
  }();
  for (const Case &c : cases) {
    const QString option = QLatin1String(c.option), value = QLatin1String(c.value);
    ASSERT_NE(c.read(defaults), value) << c.option << ": the case must change the setting";
    for (const QStringList &given : {QStringList{option, value}, QStringList{option + u'=' + value}}) {
      TServerSettings s = DefaultServerSettings();
      QString help, error;
      ASSERT_TRUE(ParseServerCommandLine(
          QStringList{QStringLiteral("ZeltDBServer"), QStringLiteral("--config"), path} + given, s, help,
          error))
          << given.join(u' ').toStdString() << ": " << error.toStdString();
      EXPECT_EQ(c.read(s), value) << given.join(u' ').toStdString();
      EXPECT_TRUE(help.isEmpty());
      for (const Case &other : cases) {
        if (&other == &c) continue;
        EXPECT_EQ(other.read(s), other.read(defaults)) << c.option << " changed " << other.option;
      }
      EXPECT_FALSE(s.ReplaceDamagedDatabases);
    }
  }
  TServerSettings s = DefaultServerSettings();
  QString help, error;
  ASSERT_TRUE(
      ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QStringLiteral("--replace-damaged-databases"),
                              QStringLiteral("--config=") + path, QStringLiteral("--port"),
                              QStringLiteral("1"), QStringLiteral("--port"), QStringLiteral("2")},
                             s, help, error))
      << error.toStdString();
  EXPECT_TRUE(s.ReplaceDamagedDatabases);
  EXPECT_EQ(s.Port, 2) << "the last of an option given twice wins";
}

TEST(SettingsTest, BadCommandLinesAreRefusedWithTheirReason) {
  const QString path = WriteConfig("Password=p\n", kOwnerOnly);
  struct Case {
    QStringList args;
    const char *error;
  };
  const auto s = [](const char *text) { return QString::fromLatin1(text); };
  const Case cases[] = {
      {{s("--bogus")}, "Unknown option '--bogus' (see --help)"},
      {{s("--password"), s("x")}, "Unknown option '--password' (see --help)"},
      {{s("--bogus=1")}, "Unknown option '--bogus' (see --help)"},
      {{s("-x")}, "Unknown option '-x' (see --help)"},
      {{s("extra")}, "Unknown option 'extra' (see --help)"},
      {{s("--")}, "Unknown option '--' (see --help)"},
      {{s("--port")}, "--port needs a value"},
      {{s("--name"), s("N"), s("--data")}, "--data needs a value"},
      {{s("--port=abc")}, "Bad value for the setting 'Port'"},
      {{s("--port"), s("70000")}, "Bad value for the setting 'Port'"},
      {{s("--local-socket"), s("maybe")}, "Bad value for the setting 'LocalSocket'"},
      {{s("--max-connections=0")}, "Bad value for the setting 'MaxConnections'"},
      {{s("--name"), s("a b")}, "The server name 'a b' must be 1 to 64 letters, digits, '_', '-' or '.'"},
  };
  for (const Case &c : cases) {
    TServerSettings settings = DefaultServerSettings();
    QString help, error;
    EXPECT_FALSE(ParseServerCommandLine(QStringList{s("ZeltDBServer"), s("--config"), path} + c.args,
                                        settings, help, error))
        << c.args.join(u' ').toStdString();
    EXPECT_EQ(error, QLatin1String(c.error)) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(help.isEmpty());
  }
  TServerSettings settings = DefaultServerSettings();
  QString help, error;
  EXPECT_FALSE(ParseServerCommandLine({s("ZeltDBServer"), s("--config")}, settings, help, error));
  EXPECT_EQ(error, QStringLiteral("--config needs a value"));
}

// The help text word for word; "-h" gives it too.
TEST(SettingsTest, HelpTextIsKept) {
  const QString expected =
      QStringLiteral(
          "Usage: ZeltDBServer [options]\n"
          "The database server of the Bramlind client setup.\n"
          "\n"
          "Settings come from the configuration file (default %1; it must have mode 0600 because it holds\n"
          "the account password, belong to the server's account or to root, and lie in a folder no other\n"
          "account may write) and then from these options:\n"
          "  --config FILE            configuration file to read instead of the default\n"
          "  --name NAME              server name; clients see it as ZELTDB3-NAME (default: computer name)\n"
          "  --listen ADDRESS         TCP address to listen on (default 0.0.0.0)\n"
          "  --port N                 TCP port (default 16300; 0 picks a free port)\n"
          "  --local-socket yes|no    also listen on a local socket below <root>/run/zeltdb3 (default yes)\n"
          "  --discovery yes|no       answer UDP discovery queries (default yes)\n"
          "  --discovery-address A    UDP address for discovery queries (default 0.0.0.0)\n"
          "  --discovery-port N       UDP port for discovery queries (default 16300)\n"
          "  --data FOLDER            data folder with one SQLite file per alias (default "
          "<root>/var/lib/zeltdb3)\n"
          "  --methods LIST           secured methods offered (default \"+AES256;+AES;+UQ2;+UQ1;+BF;+UU;\")\n"
          "  --user NAME              account user name\n"
          "  --max-connections N      limit of sessions (logged-in connections; default 200)\n"
          "  --max-pending-logins N   limit of connections not logged in yet (default 64); when it is\n"
          "                           reached, a new connection takes the place of the oldest one\n"
          "                           waiting from the address that holds the most places\n"
          "  --max-pending-per-address N\n"
          "                           limit of those from one network address (default 32)\n"
          "  --login-timeout MS       a connection must log in this soon after it was accepted\n"
          "                           (default 10000)\n"
          "  --failed-login-delay MS  after a refused login, answer the next refusals for that user\n"
          "                           name from that address this much later, doubling per refusal\n"
          "                           up to 16 s (default 1000, 0 = off); a right login is answered\n"
          "                           at once\n"
          "  --idle-timeout SECONDS   close sessions silent this long (default 300, 0 = never)\n"
          "  --busy-timeout MS        how long a session waits for a locked database (default 30000)\n"
          "  --statement-timeout S    interrupt a request that runs longer (default 600, 0 = never)\n"
          "  --replace-damaged-databases\n"
          "                           move a damaged database file met at this start aside (to\n"
          "                           <file>.damaged-<time>) and begin with an empty one\n"
          "  --help                   this text\n"
          "\n"
          "At start every database file of the data folder is checked: one that is empty, not a database or\n"
          "fails SQLite's integrity check, or that cannot be opened for writing, stops the start with a\n"
          "message naming it (exit code 1). A new database is made only where no file exists. A write that\n"
          "fails while serving (disk full, read-only, I/O error, a value too large) is an error reply "
          "naming\n"
          "the table, and is logged with the file; damage met while serving is logged with the file.\n"
          "The secured methods' secrets file (<root>/etc/zeltdb3/secured-transports.conf) must be trusted\n"
          "as the configuration file is.\n"
          "\n"
          "Configuration file keys: Name, ListenAddress, Port, LocalSocket, Discovery, DiscoveryAddress,\n"
          "DiscoveryPort, DataFolder, SecuredMethods, User, Password, MaxConnections, MaxPendingLogins,\n"
          "MaxPendingLoginsPerAddress, LoginTimeout, FailedLoginDelay, IdleTimeout, BusyTimeout,\n"
          "StatementTimeout, MaxFrameBody, and Method.<method>.<key> for the secured methods. Passwords and\n"
          "keys are read from the configuration file only.\n")
          .arg(DefaultConfigPath());
  for (const char *option : {"--help", "-h"}) {
    TServerSettings s = DefaultServerSettings();
    QString help, error;
    ASSERT_TRUE(
        ParseServerCommandLine({QStringLiteral("ZeltDBServer"), QLatin1String(option)}, s, help, error))
        << option;
    EXPECT_EQ(help, expected) << option;
  }
}
