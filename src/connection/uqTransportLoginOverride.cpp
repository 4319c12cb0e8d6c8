// The base transports with login override.
#include "uqTransportLoginOverride.h"

#include "nxSecuredTransport.h"

void TuqTransportLoginOverride::Apply(QString &userName, QString &password) const {
  if (Active && userName == kSecuredUserName && password == kSecuredSentinelPassword) {
    userName = UserName;
    password = Password;
  }
}

int32_t TuqWinsockTransportWithOverride::EstablishConnection(int32_t clientFlags, const QString &userName,
                                                             const QString &password, int timeout,
                                                             int32_t protocolVersion, uint32_t &serverVersion,
                                                             uint32_t &sessionId) {
  QString user = userName, pass = password;
  FOverride.Apply(user, pass);
  return TnxWinsockTransport::EstablishConnection(clientFlags, user, pass, timeout, protocolVersion,
                                                  serverVersion, sessionId);
}

int32_t TuqNamedPipeTransportWithOverride::EstablishConnection(int32_t clientFlags, const QString &userName,
                                                               const QString &password, int timeout,
                                                               int32_t protocolVersion,
                                                               uint32_t &serverVersion, uint32_t &sessionId) {
  QString user = userName, pass = password;
  FOverride.Apply(user, pass);
  return TnxNamedPipeTransport::EstablishConnection(clientFlags, user, pass, timeout, protocolVersion,
                                                    serverVersion, sessionId);
}

TuqTransportLoginOverride *FindLoginOverride(TnxBaseTransport *transport) {
  if (auto *t = qobject_cast<TuqWinsockTransportWithOverride *>(transport)) return &t->LoginOverride();
  if (auto *t = qobject_cast<TuqNamedPipeTransportWithOverride *>(transport)) return &t->LoginOverride();
  return nullptr;
}
