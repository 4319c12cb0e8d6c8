// The platform's secured transports in the configuration store: the keys and key settings survive it, and
// values that cannot be valid are refused without changing anything.
#include <gtest/gtest.h>

#include "nx/nxConfig.h"
#include "nxsecured/nxAesSecuredTransport.h"

namespace {

TEST(SecuredConfig, KeysAndKeySettingsRoundTrip) {
  QByteArray key;
  for (int b = 1; b < 256; ++b) key.append(static_cast<char>(b));
  TnxBlowfishRC4SecuredTransport bf;
  bf.SetKey(key);
  TnxDiffieHellman8192WithAesGcmSecuredTransport aes;
  aes.SetRemotePublicKey(QStringLiteral("AAEC/w=="));
  aes.SetPadPayloadToLength(512);
  TnxConfigStore store;
  bf.SaveConfig(store);
  aes.SaveConfig(store);

  TnxBlowfishRC4SecuredTransport bf2;
  bf2.SetKey("old");
  bf2.LoadConfig(store);
  EXPECT_EQ(bf2.Key(), key);
  TnxDiffieHellman8192WithAesGcmSecuredTransport aes2;
  aes2.LoadConfig(store);
  EXPECT_EQ(aes2.RemotePublicKey(), QStringLiteral("AAEC/w=="));
  EXPECT_EQ(aes2.PadPayloadToLength(), 512);
}

TEST(SecuredConfig, ValuesThatCannotBeValidAreRefused) {
  struct Case {
    const char *Section, *Name;
    QString Value;
    int32_t Code;
  } cases[] = {
      {"TnxBlowfishRC4SecuredTransport", "Key", QString(), nx::err::ComponentKeyRefused},
      {"TnxBlowfishRC4SecuredTransport", "Key", QStringLiteral("\u0100"), nx::err::ComponentKeyRefused},
      {"TnxDiffieHellman2048WithAesGcmSecuredTransport", "RemotePublicKey", QStringLiteral("no base64!"),
       nx::err::InvalidParameter},
      {"TnxDiffieHellman2048WithAesGcmSecuredTransport", "PadPayloadToLength", QStringLiteral("-1"),
       nx::err::InvalidParameter},
  };
  for (const Case &c : cases) {
    TnxBlowfishRC4SecuredTransport bf;
    bf.SetKey("kept");
    TnxDiffieHellman2048WithAesGcmSecuredTransport aes;
    aes.SetRemotePublicKey(QStringLiteral("AAEC"));
    TnxConfigStore store;
    store.WriteValue(QString::fromUtf8(c.Section), QString::fromUtf8(c.Name), c.Value);
    store.WriteValue(QString::fromUtf8(c.Section), QStringLiteral("ConnectTimeout"), QStringLiteral("777"));
    TnxProxySecuredTransport &t = QString::fromUtf8(c.Section).contains(QLatin1String("Blowfish"))
                                      ? static_cast<TnxProxySecuredTransport &>(bf)
                                      : aes;
    try {
      t.LoadConfig(store);
      ADD_FAILURE() << c.Name << " accepted";
    } catch (const EnxBaseException &e) {
      EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
    }
    EXPECT_NE(t.ConnectTimeout(), 777) << c.Name;
    EXPECT_EQ(bf.Key(), QByteArray("kept"));
    EXPECT_EQ(aes.RemotePublicKey(), QStringLiteral("AAEC"));
  }
}

}  // namespace
