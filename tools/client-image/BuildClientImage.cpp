// BuildClientImage: packs every client program file of a folder into the client file table of a running
// ZeltDBServer, one ZIP archive per file, through the same packing path the client update form has.
//
//   BuildClientImage --server NAME@HOST:PORT [--config FILE] FOLDER
//
// The login is the one of the server's configuration file (its defaults without --config).
#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <cstdio>

#include "ClientFiles.h"
#include "Process.h"
#include "ServerSettings.h"
#include "SysUtils.h"
#include "nxDB.h"
#include "nxTransport.h"

namespace {

int Usage(const char *error) {
  if (error) std::fprintf(stderr, "BuildClientImage: %s\n", error);
  std::fputs("usage: BuildClientImage --server NAME@HOST:PORT [--config FILE] FOLDER\n",
             error ? stderr : stdout);
  return error ? 2 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QString server, config, folder;
  const QStringList args = app.arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args[i];
    if (a == QLatin1String("--help")) return Usage(nullptr);
    if ((a == QLatin1String("--server") || a == QLatin1String("--config")) && i + 1 < args.size())
      (a == QLatin1String("--server") ? server : config) = args[++i];
    else if (!a.startsWith(QLatin1String("--")) && folder.isEmpty())
      folder = a;
    else
      return Usage(qPrintable(QStringLiteral("unknown argument \"%1\"").arg(a)));
  }
  if (server.isEmpty() || folder.isEmpty()) return Usage("--server and FOLDER are required");
  // A bad port would silently go to the default port, and perhaps to another server.
  if (ServerAddressPort(server) < 0)
    return Usage(qPrintable(
        QStringLiteral("the server address \"%1\" names no port from 1 to 65535 after its colon").arg(server)));
  if (!QDir(folder).exists()) return Usage(qPrintable(QStringLiteral("no folder \"%1\"").arg(folder)));

  TServerSettings settings = DefaultServerSettings();
  QString error;
  if (!config.isEmpty() && !LoadServerConfig(config, settings, error)) {
    std::fprintf(stderr, "BuildClientImage: %s\n", qPrintable(error));
    return 2;
  }

  // Packing costs a compressor state of a few hundred KiB per file: it stays mapped from one file to the
  // next instead of going back to the system after each.
  KeepHeapReserve(16 * 1024 * 1024);
  try {
    TnxWinsockTransport transport;
    TnxSimpleCommandHandler handler;
    transport.SetServerNameRuntime(server);
    transport.SetCommandHandler(&handler);
    TnxRemoteServerEngine engine;
    engine.SetTransport(&transport);
    TnxSession session;
    session.SetServerEngine(&engine);
    session.SetUserName(settings.UserName);
    session.SetPassword(settings.Password);
    session.Open();

    TnxTable table;
    table.SetSession(&session);
    table.SetAliasName(QStringLiteral("SYS"));
    table.SetTableName(kClientImageTable);
    table.Open();
    TnxQuery query;
    query.SetSession(&session);
    QSet<QString> tableNames = ClientImageNames(query);
    // One row per plain name: "X.dll.FIX" and "X.~exe" are packed under the names they stand for.
    QSet<QString> done;
    QStringList plainNames;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const TClientFolderNames source(folder, names);
    for (const QString &name : names) {
      const QString plain = RemoveFixExt(RemoveTildeFromExt(name));
      if (done.contains(plain.toUpper())) continue;
      done.insert(plain.toUpper());
      plainNames.append(plain);
    }
    // The archives are made ahead on worker threads while this one sends each row to the server.
    PackClientFiles(source, plainNames, table, &tableNames,
                    [](const QString &row) { std::printf("%s\n", qPrintable(row)); });
    table.Close();
    session.Close();
    std::fprintf(stderr, "BuildClientImage: %lld files packed into %s\n", static_cast<long long>(done.size()),
                 qPrintable(kClientImageTable));
    return 0;
  } catch (const Exception &e) {
    std::fprintf(stderr, "BuildClientImage: %s\n", e.what());
    return 1;
  }
}
