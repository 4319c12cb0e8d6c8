// The platform's secured methods: Diffie-Hellman (RFC 7919 groups of 2048 and 8192 bits) against the
// server's public key, HKDF-SHA256 and AES-256-GCM ("AES", "AES256"), and Blowfish-RC4 ("BF", from
// OpenSSL 3's legacy provider). docs/protocol.md gives their bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>

#include "nxsecured/nxDHKeyAgreement.h"
#include "nxsecured/nxSecuredTransport.h"

// A Diffie-Hellman transport. In client mode it needs the server's public key (RemotePublicKey, base64 of
// the public value); in server mode it holds a key pair whose public value is PublicKey.
class TnxBaseDHSecuredTransport : public TnxProxySecuredTransport {
  Q_OBJECT
 public:
  using TnxProxySecuredTransport::TnxProxySecuredTransport;

  int PKIMode() const { return FPKIMode; }
  void SetPKIMode(int value) { FPKIMode = value; }
  int PadPayloadToLength() const { return FPadPayloadToLength; }
  void SetPadPayloadToLength(int value) { FPadPayloadToLength = value < 0 ? 0 : value; }
  QString RemotePublicKey() const;
  void SetRemotePublicKey(const QString &value);
  // Server mode: the public key of the key pair, made on first use.
  QString PublicKey();
  // Server mode: a public key given from outside replaces the one shown; it has to match PrivateKey.
  void SetPublicKey(const QString &value);
  QString PrivateKey() const { return QString(); }  // a private key is never handed out
  // Accepted only empty here: the server draws its key pair itself (see the protocol description).
  void SetPrivateKey(const QString &value);

  virtual const char *Group() const = 0;
  virtual QByteArray MethodName() const = 0;
  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;
  // The transport's settings and "PadPayloadToLength", "RemotePublicKey" (base64 or empty).
  void GetConfigSettings(TnxConfigSettings &settings) const override;

 protected:
  bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) override;

 private:
  mutable std::mutex FLock;
  int FPKIMode = 0;
  int FPadPayloadToLength = 0;
  QString FRemotePublicKey;
  QString FPublicKeyShown;
  std::shared_ptr<TnxDHKeyAgreement> FServerKey;
};

class TnxDiffieHellman2048WithAesGcmSecuredTransport : public TnxBaseDHSecuredTransport {
  Q_OBJECT
 public:
  using TnxBaseDHSecuredTransport::TnxBaseDHSecuredTransport;
  static constexpr const char *kGroup = "ffdhe2048";
  const char *Group() const override { return kGroup; }
  QByteArray MethodName() const override { return "AES"; }
};

class TnxDiffieHellman8192WithAesGcmSecuredTransport : public TnxBaseDHSecuredTransport {
  Q_OBJECT
 public:
  using TnxBaseDHSecuredTransport::TnxBaseDHSecuredTransport;
  static constexpr const char *kGroup = "ffdhe8192";
  const char *Group() const override { return kGroup; }
  QByteArray MethodName() const override { return "AES256"; }
};

class TnxBlowfishRC4SecuredTransport : public TnxProxySecuredTransport {
  Q_OBJECT
 public:
  using TnxProxySecuredTransport::TnxProxySecuredTransport;
  QByteArray Key() const { return FKey; }
  // An empty key raises 15520; a new value needs an inactive transport.
  void SetKey(const QByteArray &value);
  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;
  // The transport's settings and "Key" (its bytes as Latin-1 text).
  void GetConfigSettings(TnxConfigSettings &settings) const override;

 protected:
  bool ApplyConfigSetting(const TnxConfigSetting &setting, bool apply) override;

 private:
  QByteArray FKey;
};

// True when OpenSSL's legacy provider (Blowfish, RC4) could be loaded.
bool LegacyCiphersAvailable();
