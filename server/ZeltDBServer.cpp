// ZeltDBServer: start and stop.
#include "ZeltDBServer.h"

#include <QDateTime>
#include <QHostInfo>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "ServerAcceptor.h"

namespace {
// Runs work in the acceptor's thread and waits until it has run there. The wait is on a std::mutex and a
// std::condition_variable, so everything the work wrote in that thread (the listening ports among it) is
// plainly seen by the caller once this returns.
template <class Work>
void RunInAcceptorThread(TServerAcceptor *acceptor, Work work) {
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  QMetaObject::invokeMethod(
      acceptor,
      [&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        doneSignal.notify_one();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex);
  doneSignal.wait(lock, [&] { return done; });
}
}  // namespace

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
  TServerAcceptor *acceptor = FAcceptor;
  RunInAcceptorThread(acceptor, [acceptor, &ok, &error] { ok = acceptor->Listen(error); });
  if (!ok) {
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    Stop();
  }
  return ok;
}

void TZeltDBServer::Stop() {
  if (!FThread) return;
  TServerAcceptor *acceptor = FAcceptor;
  RunInAcceptorThread(acceptor, [acceptor] { acceptor->StopAll(); });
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
