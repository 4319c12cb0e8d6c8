// The session bus looked up on a thread of its own while the application starts (see VclStartup.h).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>

#include "VclStartup.h"
#include "rtl/ReadAhead.h"

namespace {

TReadAhead<bool> &SessionBusLookup() {
  static TReadAhead<bool> lookup;
  return lookup;
}

QString &LookupPlatform() {
  static QString platform;
  return platform;
}

// Runs inside the application's construction, once the platform is chosen, before any window exists.
void StartLookup() {
  if (!QGuiApplication::platformName().startsWith(LookupPlatform())) return;
  SessionBusLookup().Start([] { return QDBusConnection::sessionBus().isConnected(); });
  // Waited for while the application still exists, should it end before the lookup did.
  qAddPostRoutine([] { (void)SessionBusLookup().Take(); });
}

}  // namespace

void StartSessionBusLookup(const QString &platform) {
  LookupPlatform() = platform;
  qAddPreRoutine(&StartLookup);
}
