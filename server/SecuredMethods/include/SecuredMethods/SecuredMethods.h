// The server halves of the secured transports: one command handler holds a transport in server mode for
// every method the server offers and for the transport selector, and each method's connections get a new
// connection proxy of that transport as their frame wrapper.
#pragma once

#include <QString>

#include "connection/uqSecuredTransportManager.h"

class TZeltDBServer;

// Adds the methods the server's settings offer and "Selector" to the handler and installs their wrappers
// on the server (before it starts). The handler must outlive the server's connections. False with
// `error` set for a name no transport exists for.
bool InstallSecuredMethods(TZeltDBServer &server, TuqSecuredCommandHandler &handler, QString &error);

// <root>/etc/zeltdb3/secured-transports.conf
QString ServerSecuredSecretsPath();
// Reads the server's secrets file (mode 0600) into the secrets the transports of this process use.
bool LoadServerSecuredSecrets(const QString &path, QString &error);
