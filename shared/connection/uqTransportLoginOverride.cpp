// The base transports with login override.
#include "connection/uqTransportLoginOverride.h"

#include "nxsecured/nxSecuredTransport.h"

void TuqTransportLoginOverride::Apply(QString &userName, QString &password) const {
  if (Active && userName == kSecuredUserName && password == kSecuredSentinelPassword) {
    userName = UserName;
    password = Password;
  }
}

TuqTransportLoginOverride *FindLoginOverride(TnxBaseTransport *transport) {
  if (auto *t = qobject_cast<TuqWinsockTransportWithOverride *>(transport)) return &t->LoginOverride();
  if (auto *t = qobject_cast<TuqNamedPipeTransportWithOverride *>(transport)) return &t->LoginOverride();
  return nullptr;
}
