// Small functions over the database client's objects: the base transport behind a secured transport and
// the server name a connection uses.
#pragma once

#include <QString>

class TnxBaseTransport;

// The transport a secured transport wraps; any other transport itself; null for null.
TnxBaseTransport *GetBaseTransport(TnxBaseTransport *transport);
// The runtime server name of the base transport ("ZELTDB3-<name>@..." for a connection made by the
// connect loop); empty without a transport.
QString GetTransportServerName(TnxBaseTransport *transport);
