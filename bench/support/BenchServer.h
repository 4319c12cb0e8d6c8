// The settings of a ZeltDBServer that a benchmark runs in-process: loopback only on a free port, no
// discovery and no local socket, its data below the run's throw-away root.
#pragma once

#include <QString>

#include "ZeltDBServer/ServerSettings.h"

inline TServerSettings BenchServerSettings(const QString &root) {
  TServerSettings settings = DefaultServerSettings();
  settings.Name = QStringLiteral("BENCH");
  settings.ListenAddress = QStringLiteral("127.0.0.1");
  settings.Port = 0;
  settings.Discovery = false;
  settings.LocalSocket = false;
  settings.DataFolder = root + QStringLiteral("/data");
  return settings;
}
