// ZeltDBServer: reads its settings, starts the server and runs until SIGINT or SIGTERM.
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include <sqlite3.h>

#include "SecuredMethods/SecuredMethods.h"
#include "ZeltDBServer/ServerLog.h"
#include "ZeltDBServer/ZeltDBServer.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char **argv) {
  // SQLite keeps a count of its memory under one lock of the whole process unless told not to. The server
  // reads no such count, and with many sessions at once each of their allocations would wait at that lock.
  // Only the first thing the process does with SQLite can turn it off.
  if (const int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); rc != SQLITE_OK)
    std::fprintf(stderr, "ZeltDBServer: SQLite keeps counting its memory: %s\n", sqlite3_errstr(rc));
  QCoreApplication app(argc, argv);
  TServerSettings settings = DefaultServerSettings();
  QString help, error;
  if (!ParseServerCommandLine(app.arguments(), settings, help, error)) {
    std::fprintf(stderr, "ZeltDBServer: %s\n", qPrintable(error));
    return 2;
  }
  if (!help.isEmpty()) {
    std::fputs(qPrintable(help), stdout);
    return 0;
  }
  // The secured methods' keys come from their own 0600 file when it exists (and is trusted as the
  // configuration file is), else their defaults.
  if (QFile::exists(ServerSecuredSecretsPath()) &&
      !LoadServerSecuredSecrets(ServerSecuredSecretsPath(), error)) {
    std::fprintf(stderr, "ZeltDBServer: %s\n", qPrintable(error));
    return 2;
  }
  // From here on the server serves: what it logs never holds it up.
  InstallServerLog();
  TuqSecuredCommandHandler securedHandler;
  TZeltDBServer server(settings);
  if (!InstallSecuredMethods(server, securedHandler, error)) {
    std::fprintf(stderr, "ZeltDBServer: %s\n", qPrintable(error));
    return 1;
  }
  if (!server.Start(error)) return 1;  // Start has logged why, to standard error

  WriteServerLogLine(QStringLiteral("ZeltDBServer %1 listening on TCP port %2")
                         .arg(settings.FullName())
                         .arg(server.TcpPort())
                         .toLocal8Bit());
  if (::pipe(gSignalPipe) == 0) {
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
  }
  const int rc = app.exec();
  server.Stop();
  EndServerLog();
  return rc;
}
