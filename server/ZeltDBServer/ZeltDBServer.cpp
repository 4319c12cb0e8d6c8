// ZeltDBServer: start and stop.
#include "ZeltDBServer/ZeltDBServer.h"

#include <QDateTime>
#include <QHostInfo>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "ZeltDBServer/EventThread.h"
#include "ZeltDBServer/ServerAcceptor.h"
#include "rtl/HeapReuse.h"

namespace {
constexpr std::size_t kLargestHeapBlock = 4u << 20;
constexpr std::size_t kKeptFreeHeap = 16u << 20;
// The connections' threads share this many heaps: each keeps up to kKeptFreeHeap at its top while
// connections come and go, and gives it back once the server is idle.
constexpr std::size_t kHeaps = 2;

// Runs work in the acceptor's thread and waits until it has run there. The wait is on a std::mutex and a
// std::condition_variable, so everything the work wrote in that thread (the listening ports among it) is
// plainly seen by the caller once this returns.
template <class Work>
void RunInAcceptorThread(TEventThread &thread, Work work) {
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  thread.Post([&] {
    work();
    std::lock_guard lock(mutex);
    done = true;
    doneSignal.notify_one();
  });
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
  // A request of a few MiB (a batch of files as SQL text, the statement made of it, SQLite's parse) would
  // otherwise give its memory back when it is answered and fault it in again for the next one. What stays
  // is bounded: blocks above kLargestHeapBlock are mapped and returned when freed, and each of kHeaps heaps
  // keeps at most kKeptFreeHeap freed bytes at its top while connections come and go; once none has ended
  // for a while, the acceptor gives the rest of the freed memory back.
  QString heapError;
  if (!KeepFreedHeapForReuse(kLargestHeapBlock, kKeptFreeHeap, kHeaps, heapError))
    qWarning("ZeltDBServer: %s; freed memory is given back at once", qPrintable(heapError));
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
  std::string threadError;
  FThread = TEventThread::Start(threadError);
  if (!FThread) {
    error = QStringLiteral("Cannot start the server's thread: %1").arg(QString::fromStdString(threadError));
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    FContext->Admin.reset();
    return false;
  }
  FAcceptor = new TServerAcceptor(*FContext, *FThread);
  FAcceptor->moveToThread(FThread->Thread());
  bool ok = false;
  TServerAcceptor *acceptor = FAcceptor;
  RunInAcceptorThread(*FThread, [acceptor, &ok, &error] { ok = acceptor->Listen(error); });
  if (!ok) {
    qCritical("ZeltDBServer: cannot start: %s", qPrintable(error));
    Stop();
  }
  return ok;
}

void TZeltDBServer::Stop() {
  if (!FThread) return;
  TServerAcceptor *acceptor = FAcceptor;
  RunInAcceptorThread(*FThread, [acceptor] { acceptor->StopAll(); });
  // The acceptor is deleted in its thread, which is joined: what the connections and the acceptor did
  // with the context is done before the context is used again or freed.
  FThread->Stop(acceptor);
  FThread.reset();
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
