// BuildClientImage: packs every client program file of a folder into the client file table of a running
// ZeltDBServer, one ZIP archive per file, through the same packing path the client update form has. Only
// regular files are packed, never through a link; a link, pipe, socket or device in the folder, or a name
// the workstations cannot unpack, is refused before anything is stored, and the table's rows are replaced
// all together or not at all.
//
//   BuildClientImage --server NAME@HOST:PORT [--config FILE] FOLDER
//
// The login is the one of the server's configuration file (its defaults without --config).
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <cstdio>

#include "ClientImage/ClientImage.h"
#include "ServerSettings/ServerConfig.h"
#include "nx/nxDB.h"
#include "nx/nxTransport.h"
#include "os/Process.h"
#include "rtl/SysUtils.h"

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
    return Usage(
        qPrintable(QStringLiteral("the server address \"%1\" names no port from 1 to 65535 after its colon")
                       .arg(server)));
  if (!QDir(folder).exists()) return Usage(qPrintable(QStringLiteral("no folder \"%1\"").arg(folder)));

  TServerSettings settings = DefaultServerSettings();
  QString error;
  if (!config.isEmpty() && !LoadServerConfig(config, settings, error)) {
    std::fprintf(stderr, "BuildClientImage: %s\n", qPrintable(error));
    return 2;
  }

  // Packing costs a compressor state of a few hundred KiB per file: it stays mapped from one file to the
  // next instead of going back to the system after each.
  if (!KeepHeapReserve(16 * 1024 * 1024))
    std::fprintf(stderr,
                 "BuildClientImage: the allocator refused to keep a heap reserve; packing goes on without\n");
  try {
    // Everything is listed and checked first; then the rows are staged and take their place together.
    const TClientImageSource source = ListClientImageSource(folder);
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

    const int workers = ClientImageWorkers(source.Bytes, QThread::idealThreadCount());
    const int stored = StoreClientImage(
        session, source, [](const QString &row) { std::printf("%s\n", qPrintable(row)); }, workers);
    session.Close();
    std::fprintf(stderr, "BuildClientImage: %d files packed into %s\n", stored,
                 qPrintable(kClientImageTable));
    return 0;
  } catch (const Exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "BuildClientImage: %s\n", e.what());
    std::fprintf(stderr, "BuildClientImage: nothing was stored; %s is as it was\n",
                 qPrintable(kClientImageTable));
    return 1;
  }
}
