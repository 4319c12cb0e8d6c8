// The base transports with login override: when armed, the sentinel credentials with which a secured
// transport opens its base connection become the routing user "SecuredUserUQ" and the secured
// transport's name, so that the server can hand the connection to that method.
#pragma once

#include <QString>

#include "nx/nxTransport.h"

inline const QString kRoutingUserName = QStringLiteral("SecuredUserUQ");

struct TuqTransportLoginOverride {
  bool Active = false;
  QString UserName;
  QString Password;

  void Set(const QString &password) {
    Active = true;
    UserName = kRoutingUserName;
    Password = password;
  }
  void Clear() { Active = false; }
  // The credentials that go to the server for the given ones.
  void Apply(QString &userName, QString &password) const;
};

// A base transport of either kind with its login override.
template <typename TBase>
class TuqTransportWithOverride : public TBase {
 public:
  using TBase::TBase;
  TuqTransportLoginOverride &LoginOverride() { return FOverride; }
  int32_t EstablishConnection(int32_t clientFlags, const QString &userName, const QString &password,
                              int timeout, int32_t protocolVersion, uint32_t &serverVersion,
                              uint32_t &sessionId) override {
    QString user = userName, pass = password;
    FOverride.Apply(user, pass);
    return TBase::EstablishConnection(clientFlags, user, pass, timeout, protocolVersion, serverVersion,
                                      sessionId);
  }

 private:
  TuqTransportLoginOverride FOverride;
};

class TuqWinsockTransportWithOverride : public TuqTransportWithOverride<TnxWinsockTransport> {
  Q_OBJECT
 public:
  using TuqTransportWithOverride::TuqTransportWithOverride;
};

class TuqNamedPipeTransportWithOverride : public TuqTransportWithOverride<TnxNamedPipeTransport> {
  Q_OBJECT
 public:
  using TuqTransportWithOverride::TuqTransportWithOverride;
};

// The override of a base transport of either kind, or null.
TuqTransportLoginOverride *FindLoginOverride(TnxBaseTransport *transport);
