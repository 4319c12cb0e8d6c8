// What the benchmark programs share around a ZeltDBServer on 127.0.0.1: a client session to a server's port,
// and rows written into the client file table.
#pragma once

#include <QString>
#include <QStringList>

#include "ClientImage/ClientImage.h"
#include "ZeltDBServer/ServerSettings.h"
#include "nx/nxDB.h"

namespace benchsupport {

// A client session to the ZeltDBServer listening on 127.0.0.1 at `port`, open once constructed (a failed
// login throws); it logs in as the server's settings say, by default as a server started without settings.
struct TBenchClient {
  TnxWinsockTransport Transport;
  TnxSimpleCommandHandler Handler;
  TnxRemoteServerEngine Engine;
  TnxSession Session;
  explicit TBenchClient(int port, const TServerSettings &settings = DefaultServerSettings()) {
    Transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(port));
    Transport.SetCommandHandler(&Handler);
    Engine.SetTransport(&Transport);
    Session.SetServerEngine(&Engine);
    Session.SetUserName(settings.UserName);
    Session.SetPassword(settings.Password);
    Session.Open();
  }
  TBenchClient(const TBenchClient &) = delete;
  TBenchClient &operator=(const TBenchClient &) = delete;
};

// Writes the rows "(FileName, FileDate, FileSize, FileZip)" given as SQL value lists into the client file
// table in one statement, and empties the list.
inline void InsertClientImageRows(TnxQuery &query, QStringList &values) {
  if (values.isEmpty()) return;
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("INSERT INTO ") + kClientImageTable +
                QStringLiteral(" (FileName, FileDate, FileSize, FileZip) VALUES ") + values.join(u',')});
  query.ExecSQL();
  values.clear();
}

}  // namespace benchsupport
