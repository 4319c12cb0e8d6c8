// The configuration store: values of any text survive the private file, bad files change nothing; the
// transports keep their settings in it and refuse values that are not valid.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <string_view>

#include "TestSupport.h"
#include "nx/nxConfig.h"
#include "nx/nxTransport.h"

namespace {

using namespace std::string_view_literals;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString ConfigPath() {
  return QDir(testsupport::MakeTempFolder()).filePath(QStringLiteral("nx.conf"));
}

TEST(ConfigStoreTest, AnyTextSurvivesThePrivateFile) {
  TnxConfigStore store;
  const QString awkward = QStringLiteral(" a=b\n[c]\r\n%41 ;#\u00e4\u20ac\t ");
  store.WriteValue(QStringLiteral("Tcp"), QStringLiteral("Awkward"), awkward);
  store.WriteValue(QStringLiteral("Tcp"), QStringLiteral("Empty"), QString());
  store.WriteValue(QStringLiteral("Pipe"), QStringLiteral("Port"), QStringLiteral("1"));
  store.WriteValue(QStringLiteral("TCP"), QStringLiteral("EMPTY"), QStringLiteral("x"));  // same value
  const QString path = ConfigPath();
  QString error;
  ASSERT_TRUE(store.SaveToFile(path, error)) << error.toStdString();
  EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);

  TnxConfigStore loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path, error)) << error.toStdString();
  EXPECT_EQ(loaded.Sections(), QStringList({QStringLiteral("Tcp"), QStringLiteral("Pipe")}));
  EXPECT_EQ(loaded.ReadValue(QStringLiteral("tcp"), QStringLiteral("awkward"), QString()), awkward);
  EXPECT_EQ(loaded.ReadValue(QStringLiteral("Tcp"), QStringLiteral("Empty"), QStringLiteral("d")),
            QStringLiteral("x"));
  EXPECT_TRUE(loaded.HasValue(QStringLiteral("Pipe"), QStringLiteral("Port")));
  EXPECT_FALSE(loaded.HasValue(QStringLiteral("Pipe"), QStringLiteral("Awkward")));
  EXPECT_EQ(loaded.ReadValue(QStringLiteral("Pipe"), QStringLiteral("Awkward"), QStringLiteral("d")),
            QStringLiteral("d"));

  // No file yet: an empty store.
  ASSERT_TRUE(loaded.LoadFromFile(path + QStringLiteral(".missing"), error));
  EXPECT_TRUE(loaded.Sections().isEmpty());
}

TEST(ConfigStoreTest, ABadFileIsRefusedAndChangesNothing) {
  struct Case {
    const char *Name;
    QByteArray Content;
    QFileDevice::Permissions Permissions;
    const char *Error;
  } cases[] = {
      {"readable by others", "[Tcp]\nKey=k3yv4lu3\n", kOwnerOnly | QFileDevice::ReadOther, "0600"},
      {"value before any section", "Key=k3yv4lu3\n[Tcp]\n", kOwnerOnly, "line 1"},
      {"line without =", "[Tcp]\n# comment\nk3yv4lu3\n", kOwnerOnly, "line 3"},
      {"empty name", "[Tcp]\n=k3yv4lu3\n", kOwnerOnly, "line 2"},
  };
  for (const Case &c : cases) {
    const QString path = ConfigPath();
    testsupport::WriteFileBytes(path, c.Content);
    ASSERT_TRUE(QFile::setPermissions(path, c.Permissions));
    TnxConfigStore store;
    store.WriteValue(QStringLiteral("Old"), QStringLiteral("Kept"), QStringLiteral("1"));
    QString error;
    EXPECT_FALSE(store.LoadFromFile(path, error)) << c.Name;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.Error))) << c.Name << ": " << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("k3yv4lu3"))) << c.Name;  // a value is never quoted
    EXPECT_EQ(store.Sections(), QStringList{QStringLiteral("Old")}) << c.Name;
  }
}

// A file as a user writes it by hand: line ends of either kind, both comment characters, blank lines,
// blanks around names and section names, and blanks at a line's end.
TEST(ConfigStoreTest, AHandWrittenFileIsRead) {
  const QString path = ConfigPath();
  testsupport::WriteFileBytes(
      path,
      "# transports of this workstation\r\n; written by hand\r\n\r\n[ Tcp ]\r\n"
      "  Port=16300  \r\nServer=a%20b%3Dc\n\t; indented comment\n[Pipe]\nName=%C3%A4%0A\n");
  ASSERT_TRUE(QFile::setPermissions(path, kOwnerOnly));
  TnxConfigStore store;
  QString error;
  ASSERT_TRUE(store.LoadFromFile(path, error)) << error.toStdString();
  EXPECT_EQ(store.Sections(), QStringList({QStringLiteral("Tcp"), QStringLiteral("Pipe")}));
  EXPECT_EQ(store.ReadValue(QStringLiteral("Tcp"), QStringLiteral("Port"), QString()),
            QStringLiteral("16300"));
  EXPECT_EQ(store.ReadValue(QStringLiteral("Tcp"), QStringLiteral("Server"), QString()),
            QStringLiteral("a b=c"));
  EXPECT_EQ(store.ReadValue(QStringLiteral("Pipe"), QStringLiteral("Name"), QString()),
            QStringLiteral("\u00e4\n"));
}

// The one trust check of the settings files asks more than the file's mode: the file must belong to this
// account or root, and no other account may write its folder.
TEST(ConfigStoreTest, AFileOfAnotherAccountOrInAFolderOthersMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
  const QString ofOther = ConfigPath();
  testsupport::WriteFileBytes(ofOther, "[Tcp]\nKey=k3yv4lu3\n");
  ASSERT_TRUE(QFile::setPermissions(ofOther, kOwnerOnly));
  ASSERT_EQ(::chown(QFile::encodeName(ofOther).constData(), 65534, gid_t(-1)), 0);
  const QString inOpenFolder = ConfigPath();
  testsupport::WriteFileBytes(inOpenFolder, "[Tcp]\nKey=k3yv4lu3\n");
  ASSERT_TRUE(QFile::setPermissions(inOpenFolder, kOwnerOnly));
  ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(inOpenFolder).path()).constData(), 0777), 0);
  for (const QString &path : {ofOther, inOpenFolder}) {
    TnxConfigStore store;
    QString error;
    EXPECT_FALSE(store.LoadFromFile(path, error)) << path.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("not trusted"))) << error.toStdString();
    EXPECT_TRUE(store.Sections().isEmpty());
  }
}

TEST(TransportConfigTest, SettingsRoundTripThroughTheFileUnderTheComponentsSection) {
  TnxWinsockTransport tcp;
  tcp.SetName(QStringLiteral("nxWinsockTransport"));
  tcp.SetPort(16400);
  tcp.SetHeartbeatInterval(0);
  tcp.SetMaxFrameBody(1 << 20);
  tcp.SetEventLogEnabled(true);
  tcp.SetBroadcastAddress(QStringLiteral("127.255.255.255"));
  TnxNamedPipeTransport pipe;  // no name: its class names the section
  pipe.SetSocketFolder(QStringLiteral("/run/other"));
  TnxConfigStore store;
  tcp.SaveConfig(store);
  pipe.SaveConfig(store);
  const QString path = ConfigPath();
  QString error;
  ASSERT_TRUE(store.SaveToFile(path, error)) << error.toStdString();
  EXPECT_EQ(store.Sections(),
            QStringList({QStringLiteral("nxWinsockTransport"), QStringLiteral("TnxNamedPipeTransport")}));

  TnxConfigStore loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path, error)) << error.toStdString();
  TnxWinsockTransport tcp2;
  tcp2.SetName(QStringLiteral("nxWinsockTransport"));
  tcp2.LoadConfig(loaded);
  TnxNamedPipeTransport pipe2;
  pipe2.LoadConfig(loaded);
  TnxConfigSettings expected, actual;
  tcp.GetConfigSettings(expected);
  tcp2.GetConfigSettings(actual);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(tcp2.Port(), 16400);
  EXPECT_EQ(tcp2.BroadcastAddress(), QStringLiteral("127.255.255.255"));
  EXPECT_TRUE(tcp2.EventLogEnabled());
  EXPECT_EQ(pipe2.SocketFolder(), QStringLiteral("/run/other"));

  // Values the section does not hold keep what the transport has.
  TnxConfigStore partial;
  partial.WriteValue(QStringLiteral("nxWinsockTransport"), QStringLiteral("connecttimeout"),
                     QStringLiteral("2500"));
  TnxWinsockTransport tcp3;
  tcp3.SetName(QStringLiteral("nxWinsockTransport"));
  tcp3.SetPort(17000);
  tcp3.LoadConfig(partial);
  EXPECT_EQ(tcp3.ConnectTimeout(), 2500);
  EXPECT_EQ(tcp3.Port(), 17000);
}

// The broadcast address takes every IPv4 form a hand-edited file may hold, as this setting has always read
// them (one to four numbers as the C library's strtoul reads them, blanks around them), and keeps its
// normal text; a file written by the program holds that text already.
TEST(TransportConfigTest, TheBroadcastAddressTakesEveryIPv4FormAndKeepsItsNormalText) {
  struct Case {
    std::u16string_view Value;
    const char *Taken;  // nullptr: refused
  } cases[] = {
      {u"127.255.255.255"sv, "127.255.255.255"},
      {u"0.0.0.0"sv, "0.0.0.0"},
      {u"255.255.255.255"sv, "255.255.255.255"},
      // Fewer than four numbers: the last fills the bytes left open.
      {u"127.1"sv, "127.0.0.1"},
      {u"127.0.1"sv, "127.0.0.1"},
      {u"10.65535"sv, "10.0.255.255"},
      {u"1.2.65535"sv, "1.2.255.255"},
      {u"1.16777215"sv, "1.255.255.255"},
      {u"4294967295"sv, "255.255.255.255"},
      {u"1"sv, "0.0.0.1"},
      // Hexadecimal, binary and octal numbers; a leading zero makes a number octal.
      {u"0x7f.1"sv, "127.0.0.1"},
      {u"0X7F.0.0.0xFf"sv, "127.0.0.255"},
      {u"0xffffffff"sv, "255.255.255.255"},
      {u"0b1111111.1"sv, "127.0.0.1"},
      {u"0177.0.0.1"sv, "127.0.0.1"},
      {u"010.1.2.3"sv, "8.1.2.3"},
      {u"001.002.003.004"sv, "1.2.3.4"},
      {u"00000000001.2.3.4"sv, "1.2.3.4"},
      // Blanks around the text and before a number, and a '+' before it.
      {u" 1.2.3.4\t"sv, "1.2.3.4"},
      {u"\u00a01.2.3.4\n"sv, "1.2.3.4"},
      {u"1. 2.\t3.4"sv, "1.2.3.4"},
      {u"+1.+2.3.4"sv, "1.2.3.4"},
      // Numbers out of range.
      {u"256.1.2.3"sv, nullptr},
      {u"1.2.3.256"sv, nullptr},
      {u"1.2.65536"sv, nullptr},
      {u"1.16777216"sv, nullptr},
      {u"4294967296"sv, nullptr},
      {u"0x100000000"sv, nullptr},
      {u"99999999999999999999999"sv, nullptr},
      // Digits the base does not have, prefixes without digits, signs and blanks where no number starts.
      {u"08.1.2.3"sv, nullptr},
      {u"1.2.3.09"sv, nullptr},
      {u"0b2.1"sv, nullptr},
      {u"0x"sv, nullptr},
      {u"0x.1.2.3"sv, nullptr},
      {u"0x0x1.2.3.4"sv, nullptr},
      {u"1e1.0.0.1"sv, nullptr},
      {u"-0.1.2.3"sv, nullptr},
      {u"++1.2.3.4"sv, nullptr},
      {u"1 .2.3.4"sv, nullptr},
      {u"1.2.3.4 5"sv, nullptr},
      // Dots out of place, other separators, names, digits of other scripts.
      {u""sv, nullptr},
      {u"  "sv, nullptr},
      {u"1.2.3.4."sv, nullptr},
      {u"1.2.3.4.5"sv, nullptr},
      {u".1.2.3"sv, nullptr},
      {u"1..2.3"sv, nullptr},
      {u"1,2,3,4"sv, nullptr},
      {u"12.34.56.78/24"sv, nullptr},
      {u"1.2.3.4%eth0"sv, nullptr},
      {u"localhost"sv, nullptr},
      {u"\u0661.2.3.4"sv, nullptr},
      {u"\uff11.2.3.4"sv, nullptr},
      // A NUL ends no address: what follows it is part of the value.
      {u"1.2.3.4\0junk"sv, nullptr},
      // IPv6, also with an IPv4 address inside.
      {u"::1"sv, nullptr},
      {u"::ffff:1.2.3.4"sv, nullptr},
      {u"::"sv, nullptr},
  };
  for (const Case &c : cases) {
    const QString value = QString::fromUtf16(c.Value.data(), static_cast<qsizetype>(c.Value.size()));
    TnxConfigStore store;
    store.WriteValue(QStringLiteral("TnxWinsockTransport"), QStringLiteral("BroadcastAddress"), value);
    TnxWinsockTransport tcp;
    tcp.SetBroadcastAddress(QStringLiteral("127.0.0.1"));
    try {
      tcp.LoadConfig(store);
      if (c.Taken) {
        EXPECT_EQ(tcp.BroadcastAddress(), QLatin1String(c.Taken)) << value.toStdString();
      } else {
        ADD_FAILURE() << value.toStdString() << " was taken as " << tcp.BroadcastAddress().toStdString();
      }
    } catch (const EnxBaseException &e) {
      EXPECT_FALSE(c.Taken) << value.toStdString() << " was refused";
      EXPECT_EQ(e.ErrorCode(), nx::err::InvalidParameter) << value.toStdString();
      EXPECT_EQ(tcp.BroadcastAddress(), QStringLiteral("127.0.0.1")) << value.toStdString();
    }
  }
}

TEST(TransportConfigTest, AValueThatIsNotValidIsRefusedAndNothingIsTaken) {
  struct Case {
    const char *Name;
    const char *Value;
  } cases[] = {
      {"Port", "0"},
      {"Port", "70000"},
      {"Port", "16300x"},
      {"HeartbeatInterval", "-1"},
      {"WatchdogInterval", "99999999999"},
      {"ConnectTimeout", "0"},
      {"MaxFrameBody", "1024"},
      {"CallbackThreadCount", "0"},
      {"HeartbeatThreadPriority", "7"},
      {"EventLogEnabled", "maybe"},
      {"BroadcastAddress", "server.example"},
      {"BroadcastAddress", "::1"},
      {"DiscoveryPort", ""},
  };
  for (const Case &c : cases) {
    TnxConfigStore store;
    // A good value before the bad one: it must not be taken either.
    store.WriteValue(QStringLiteral("TnxWinsockTransport"), QStringLiteral("DiscoveryTimeout"),
                     QStringLiteral("5"));
    store.WriteValue(QStringLiteral("TnxWinsockTransport"), QString::fromUtf8(c.Name),
                     QString::fromUtf8(c.Value));
    TnxWinsockTransport tcp;
    TnxConfigSettings before, after;
    tcp.GetConfigSettings(before);
    try {
      tcp.LoadConfig(store);
      ADD_FAILURE() << c.Name << "=" << c.Value << " was taken";
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), nx::err::InvalidParameter) << c.Name;
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Name))) << e.Message().toStdString();
    }
    tcp.GetConfigSettings(after);
    EXPECT_EQ(after, before) << c.Name << "=" << c.Value;
  }
  TnxConfigStore relative;
  relative.WriteValue(QStringLiteral("TnxNamedPipeTransport"), QStringLiteral("SocketFolder"),
                      QStringLiteral("../x"));
  TnxNamedPipeTransport pipe;
  const QString folder = pipe.SocketFolder();
  EXPECT_THROW(pipe.LoadConfig(relative), EnxBaseException);
  EXPECT_EQ(pipe.SocketFolder(), folder);
}

}  // namespace
