// Transport accessors.
#include "KTnxDBTools.h"

#include "nxTransport.h"

TnxBaseTransport *GetBaseTransport(TnxBaseTransport *transport) {
  if (auto *secured = qobject_cast<TnxBaseSecuredTransport *>(transport)) return secured->Transport();
  return transport;
}

QString GetTransportServerName(TnxBaseTransport *transport) {
  TnxBaseTransport *base = GetBaseTransport(transport);
  return base ? base->ServerNameRuntime() : QString();
}
