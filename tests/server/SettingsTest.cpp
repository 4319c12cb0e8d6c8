// The server's settings: the 0600 configuration file, the command line and --help.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include "ServerSettings.h"
#include "TestSupport.h"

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

TEST(SettingsTest, DefaultsOfferTheProductsMethods) {
  const TServerSettings s = DefaultServerSettings();
  EXPECT_EQ(s.Port, 16300);
  EXPECT_EQ(s.OfferedMethods(),
            (QStringList{QStringLiteral("AES256"), QStringLiteral("AES"), QStringLiteral("UQ2"),
                         QStringLiteral("UQ1"), QStringLiteral("BF"), QStringLiteral("UU")}));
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
