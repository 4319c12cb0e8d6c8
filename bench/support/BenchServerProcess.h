// ZeltDBServer as a process of its own, so that its CPU time and memory are the kernel's figures for it.
#pragma once

#include <QString>
#include <QStringList>

#include "BenchChild.h"

namespace benchsupport {

// Reads the started server's standard error up to its line "... listening on TCP port N"; false when it
// ended without one. The rest of its log is read on in a thread of its own (DrainOutput): a server that
// cannot write its log waits.
inline bool ReadListeningPort(TChildProcess &process, int &port) {
  QString line;
  while (process.ReadLine(line)) {
    const qsizetype at = line.indexOf(QLatin1String("TCP port "));
    if (at >= 0) {
      port = line.mid(at + 9).toInt();
      process.DrainOutput();
      return port > 0;
    }
  }
  return false;
}

// Starts the ZeltDBServer program on 127.0.0.1 at a free port, without discovery or local socket, with its
// data in `dataFolder`; `port` is the port it listens on. False when it did not start listening.
inline bool StartServerProcess(TChildProcess &process, const QString &program, const QString &dataFolder,
                               int &port) {
  port = 0;
  if (!process.Start(program,
                     {QStringLiteral("--name=BENCH"), QStringLiteral("--listen=127.0.0.1"),
                      QStringLiteral("--port=0"), QStringLiteral("--local-socket=no"),
                      QStringLiteral("--discovery=no"), QStringLiteral("--data=") + dataFolder},
                     true, true))
    return false;
  return ReadListeningPort(process, port);
}

}  // namespace benchsupport
