// ZeltDBServer: start and stop.
#include "ZeltDBServer.h"

#include <QDateTime>
#include <QHostInfo>
#include <QThread>

#include "ServerAcceptor.h"

TZeltDBServer::TZeltDBServer(const TServerSettings &settings)
    : FContext(std::make_unique<TServerContext>(settings)) {}

TZeltDBServer::~TZeltDBServer() {
  Stop();
}

void TZeltDBServer::RegisterSecuredMethod(const QString &name, TnxFrameWrapperFactory factory) {
  FContext->Wrappers[name] = std::move(factory);
}

bool TZeltDBServer::Start(QString &error) {
  if (FThread) return true;
  if (!ValidateServerSettings(FContext->Settings, error)) {
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    return false;
  }
  try {
    CreateServerDatabases(FContext->Settings.DataFolder, FContext->Settings.BusyTimeoutMs,
                          FContext->Settings.ReplaceDamagedDatabases);
    FContext->Admin = std::make_unique<TAdminModule>(
        FContext->Hub, FContext->Settings.DataFolder, FContext->Settings.BusyTimeoutMs,
        QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0).toUpper());
  } catch (const nx::EProtocolError &e) {
    error = e.Text();
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    return false;
  }
  FContext->StartedMs = QDateTime::currentMSecsSinceEpoch();
  FThread = new QThread;
  FAcceptor = new TServerAcceptor(*FContext);
  FAcceptor->moveToThread(FThread);
  QObject::connect(FThread, &QThread::finished, FAcceptor, &QObject::deleteLater);
  FThread->start();
  bool ok = false;
  QMetaObject::invokeMethod(
      FAcceptor, [this, &ok, &error] { ok = FAcceptor->Listen(error); }, Qt::BlockingQueuedConnection);
  if (!ok) {
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    Stop();
  }
  return ok;
}

void TZeltDBServer::Stop() {
  if (!FThread) return;
  TServerAcceptor *acceptor = FAcceptor;
  QMetaObject::invokeMethod(
      acceptor, [acceptor] { acceptor->StopAll(); }, Qt::BlockingQueuedConnection);
  FThread->quit();
  FThread->wait();
  delete FThread;
  FThread = nullptr;
  FAcceptor = nullptr;
  FContext->Admin.reset();
}

quint16 TZeltDBServer::TcpPort() const {
  return FAcceptor ? FAcceptor->TcpPort() : 0;
}
quint16 TZeltDBServer::DiscoveryPort() const {
  return FAcceptor ? FAcceptor->DiscoveryPort() : 0;
}
QString TZeltDBServer::LocalSocketPath() const {
  return FAcceptor ? FAcceptor->LocalSocketPath() : QString();
}
const TServerSettings &TZeltDBServer::Settings() const {
  return FContext->Settings;
}
