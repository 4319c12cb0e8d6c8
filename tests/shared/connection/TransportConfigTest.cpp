// The "Key" of the own secured transports in the configuration store.
#include <gtest/gtest.h>

#include <QDir>

#include "TestSupport.h"
#include "connection/uqSecuredTransport.h"
#include "nx/nxConfig.h"

namespace {

TEST(SecuredTransportConfig, TheKeyTravelsWithThePlatformSettingsAndEveryByteSurvivesTheFile) {
  QByteArray key;
  for (int b = 1; b < 256; ++b) key.append(static_cast<char>(b));  // line breaks, '=', '%', 8-bit bytes
  TuqDHSecuredTransport transport;
  transport.SetName(QStringLiteral("UQ2"));
  transport.SetKey(key);
  transport.SetConnectTimeout(4321);
  TnxConfigSettings settings;
  transport.GetConfigSettings(settings);
  ASSERT_FALSE(settings.isEmpty());
  EXPECT_EQ(settings.last().Name, QStringLiteral("Key"));
  EXPECT_TRUE(std::any_of(settings.begin(), settings.end(), [](const TnxConfigSetting &s) {
    return s.Name == QLatin1String("ConnectTimeout");
  }));

  TnxConfigStore store;
  transport.SaveConfig(store);
  const QString path = QDir(testsupport::MakeTempFolder()).filePath(QStringLiteral("transports.conf"));
  QString error;
  ASSERT_TRUE(store.SaveToFile(path, error)) << error.toStdString();
  TnxConfigStore loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path, error)) << error.toStdString();

  TuqDHSecuredTransport other;
  other.SetName(QStringLiteral("UQ2"));
  other.LoadConfig(loaded);
  EXPECT_EQ(other.Key(), key);
  EXPECT_TRUE(other.Obfuscator().Keyed());
  EXPECT_EQ(other.ConnectTimeout(), 4321);

  // Without a "Key" value the current key stays.
  TuqSecuredTransport unnamed;
  const QByteArray defaultKey = unnamed.Key();
  unnamed.LoadConfig(loaded);  // its section is its class name: nothing there
  EXPECT_EQ(unnamed.Key(), defaultKey);
}

TEST(SecuredTransportConfig, AKeyThatCannotBeOneIsRefusedWithoutChangingAnything) {
  struct Case {
    const char *Name;
    QString Key;
    int32_t Code;
  } cases[] = {
      {"empty", QString(), nx::err::ComponentKeyRefused},
      {"beyond 8 bits", QStringLiteral("k\u20ac"), nx::err::ComponentKeyRefused},
  };
  for (const Case &c : cases) {
    TuqSecuredTransport transport;
    transport.SetKey("current");
    TnxConfigStore store;
    store.WriteValue(QStringLiteral("TuqSecuredTransport"), QStringLiteral("HeartbeatInterval"),
                     QStringLiteral("1"));
    store.WriteValue(QStringLiteral("TuqSecuredTransport"), QStringLiteral("Key"), c.Key);
    try {
      transport.LoadConfig(store);
      ADD_FAILURE() << c.Name << " accepted";
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
    }
    EXPECT_EQ(transport.Key(), QByteArray("current")) << c.Name;
    EXPECT_TRUE(transport.Obfuscator().Keyed()) << c.Name;
    EXPECT_NE(transport.HeartbeatInterval(), 1) << c.Name;
  }
}

}  // namespace
