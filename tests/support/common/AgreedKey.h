// Proxies of a secured method with a Diffie-Hellman key agreement ("UQ2", "AES", "AES256") in the state
// after their agreement, on a secret fixed here instead of a fresh one: frames one side wraps, the other
// reads, in any process. For the tests and the fuzz targets; the program never comes here.
#pragma once

#include <QByteArray>
#include <memory>

#include "nxsecured/nxSecuredTransport.h"

// The way in to TnxBaseSecuredConnectionProxy::AdoptAgreedSecret.
struct TnxAgreedKeyAccess {
  static bool Adopt(TnxBaseSecuredConnectionProxy &proxy, const QByteArray &secret,
                    const QByteArray &clientValue) {
    return proxy.AdoptAgreedSecret(secret, clientValue);
  }
};

namespace agreedkey {

// 256 bytes each, the size of the shared secret and the public values of a 2048-bit group.
inline QByteArray FixedSecret() {
  QByteArray bytes(256, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}
inline QByteArray FixedClientValue() {
  QByteArray bytes(256, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(255 - i);
  return bytes;
}

// A new proxy of the transport, in the transport's mode, that has agreed on the fixed secret; null for a
// method without an agreement.
inline std::shared_ptr<TnxBaseSecuredConnectionProxy> AgreedProxy(TnxProxySecuredTransport &transport) {
  std::shared_ptr<TnxBaseSecuredConnectionProxy> proxy = transport.CreateProxy();
  if (!proxy || !TnxAgreedKeyAccess::Adopt(*proxy, FixedSecret(), FixedClientValue())) return nullptr;
  return proxy;
}

}  // namespace agreedkey
