// What hostile peers can make ZeltDBServer hold: 1,000 connections on loopback at once, of every kind a
// peer can be before it logs in (silent, trickling a frame, a wrong login whose answer is delayed and that
// keeps sending, requests whose replies it never reads, a secured method's routing login left before its
// key exchange, the head of a frame too large for a login), reopened as the server closes them, some of
// them from the workstation's own address. Beside them a workstation's update (the comparison and every
// archive read) runs against the same server, and once against a quiet server as the baseline. The server
// is the program as shipped, a child process; its peak memory is the kernel's figure (wait4).
// Goal: the update succeeds, and the server stays under 256 MiB.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServerProcess.h"
#include "BenchSession.h"
#include "BenchWorkstation.h"
#include "nxprotocol/nxMessages.h"

namespace {

constexpr double kGoalMiB = 256;

struct TWorld {
  QString Root;
  QString Data;
  int Peers = 1000;
  int Rows = 150;
  double PeakMiB[2] = {0, 0};  // quiet, hostile: the highest of the runs
  int Failed[2] = {0, 0};      // updates that did not succeed
};
TWorld *World = nullptr;

bool StartServer(benchsupport::TChildProcess &process, int &port) {
  return benchsupport::StartServerProcess(process, QStringLiteral(ZELTDB_SERVER_PROGRAM), World->Data, port);
}

QByteArray Frame(uint32_t messageId, uint32_t requestNo, const QByteArray &body) {
  return nx::EncodeFrame(nx::TFrameHeader{0, messageId, 0, requestNo, 0, nx::TMessageKind::Request}, body);
}

QByteArray LoginFrame(const QString &user, const QString &password) {
  return Frame(nx::msg::Login, 1, nx::TLoginRequest{user, password}.Encode());
}

// One hostile connection: what it sends first on every new connection, and what it sends on and on.
struct THostile {
  int Fd = -1;
  QString From;
  QByteArray First;
  QByteArray Again;  // empty: silence; one byte at a time when `trickle`
  bool Trickle = false;
  qsizetype Offset = 0;
};

bool Open(THostile &peer, int port) {
  peer.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (peer.Fd < 0) return false;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, peer.From.toLatin1().constData(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(peer.Fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
      (::connect(peer.Fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(peer.Fd);
    peer.Fd = -1;
    return false;
  }
  peer.Offset = 0;
  return true;
}

// Sends what the socket takes now; false when the server has closed the connection.
bool Feed(THostile &peer) {
  const QByteArray &bytes = peer.Offset < peer.First.size() || peer.Again.isEmpty() ? peer.First : peer.Again;
  qsizetype offset = &bytes == &peer.First ? peer.Offset : (peer.Offset - peer.First.size()) % bytes.size();
  if (offset >= bytes.size()) return true;  // silence after the first bytes
  const size_t size = peer.Trickle && &bytes == &peer.Again ? 1 : static_cast<size_t>(bytes.size() - offset);
  const ssize_t n = ::send(peer.Fd, bytes.constData() + offset, size, MSG_NOSIGNAL);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTCONN;
  peer.Offset += n;
  return true;
}

// Holds the hostile connections open and busy until `stop`; reopens those the server closes.
void Press(int port, std::atomic<bool> &stop, std::atomic<bool> &pressing, int64_t &opened, int64_t &closed) {
  const char *const methods[] = {"UQ2", "AES", "AES256", "BF"};
  QByteArray requests;
  for (uint32_t i = 1; i <= 500; ++i) requests += Frame(nx::msg::ServerStats, i, QByteArray());
  const QByteArray junk(64 * 1024, 'x');
  const QByteArray tooLarge = Frame(nx::msg::Login, 1, QByteArray(8 << 20, 'x')).left(24);
  std::vector<THostile> peers(static_cast<size_t>(World->Peers));
  for (size_t i = 0; i < peers.size(); ++i) {
    THostile &peer = peers[i];
    // A tenth from the workstation's own address, the rest from 200 others.
    peer.From = i % 10 == 0 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.1.%1").arg(1 + i % 200);
    switch (i % 6) {
      case 0:  // silent
        break;
      case 1:  // a frame, one byte at a time
        peer.Again = LoginFrame(QStringLiteral("nobody"), QStringLiteral("x"));
        peer.Trickle = true;
        break;
      case 2:  // a wrong login, answered later and later, and bytes after it
        peer.First = LoginFrame(DefaultServerSettings().UserName, QStringLiteral("wrong"));
        peer.Again = junk;
        break;
      case 3:  // requests whose replies are never read
        peer.Again = requests;
        break;
      case 4:  // a secured method's routing login, then silence
        peer.First = LoginFrame(QStringLiteral("SecuredUserUQ"), QLatin1String(methods[(i / 6) % 4]));
        break;
      default:  // the head of a frame larger than any login
        peer.First = tooLarge;
        peer.Again = junk;
        break;
    }
  }
  for (int round = 0; !stop.load(); ++round) {
    if (round == 1) pressing = true;
    for (THostile &peer : peers) {
      if (peer.Fd < 0) {
        if (!Open(peer, port)) continue;
        ++opened;
      }
      if (!Feed(peer)) {
        ++closed;
        ::close(peer.Fd);
        peer.Fd = -1;
      }
    }
    // What the server sends back is left unread; a closed connection shows as readable with no bytes.
    std::vector<pollfd> polls;
    for (THostile &peer : peers)
      if (peer.Fd >= 0) polls.push_back(pollfd{peer.Fd, POLLRDHUP, 0});
    ::poll(polls.data(), polls.size(), 100);
    for (const pollfd &p : polls)
      if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
        for (THostile &peer : peers)
          if (peer.Fd == p.fd) {
            ++closed;
            ::close(peer.Fd);
            peer.Fd = -1;
          }
  }
  for (THostile &peer : peers)
    if (peer.Fd >= 0) ::close(peer.Fd);
}

// The update, retried as the client's connect loop does when the server says too many wait (12008).
bool Update(int port, int run) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    try {
      const QString folder = QStringLiteral("%1/ws%2-%3").arg(World->Root).arg(run).arg(attempt);
      if (benchsupport::ReadClientImage(port, folder) > 0) return true;
      return false;
    } catch (const Exception &e) {
      std::fprintf(stderr, "update, attempt %d: %s\n", attempt + 1, e.what());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  return false;
}

void RunUpdate(benchmark::State &state, bool hostile) {
  static int runs = 0;
  for (auto _ : state) {
    benchsupport::TChildProcess server;
    int port = 0;
    if (!StartServer(server, port)) {
      state.SkipWithError("the server did not start");
      return;
    }
    std::atomic<bool> stop{false}, pressing{false};
    std::thread press;
    int64_t opened = 0, closed = 0;
    if (hostile) {
      press = std::thread(
          [port, &stop, &pressing, &opened, &closed] { Press(port, stop, pressing, opened, closed); });
      // Every connection is open and every kind has met the server's limits before the update comes.
      while (!pressing.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::this_thread::sleep_for(std::chrono::seconds(benchsupport::Smoke() ? 1 : 5));
    }
    const auto started = std::chrono::steady_clock::now();
    const bool ok = Update(port, ++runs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stop = true;
    if (press.joinable()) press.join();
    server.Signal(SIGTERM);
    const benchsupport::TChildUsage usage = server.Wait();
    if (!ok) {
      ++World->Failed[hostile];
      std::fprintf(stderr, "the server's last lines:\n");
      for (const QString &line : server.LastLines()) std::fprintf(stderr, "  %s\n", qPrintable(line));
    }
    if (!ok || usage.ExitCode != 0) state.SkipWithError("the update or the server failed");
    state.SetIterationTime(seconds);
    state.counters["server_peak_mib"] = usage.PeakRssMiB;
    if (hostile) {
      state.counters["hostile_opened"] = static_cast<double>(opened);
      state.counters["closed_by_server"] = static_cast<double>(closed);
    }
    World->PeakMiB[hostile] = std::max(World->PeakMiB[hostile], usage.PeakRssMiB);
  }
}

void BM_Quiet(benchmark::State &state) {
  RunUpdate(state, false);
}
void BM_Hostile(benchmark::State &state) {
  RunUpdate(state, true);
}

bool FillImage() {
  benchsupport::TChildProcess server;
  int port = 0;
  if (!StartServer(server, port)) return false;
  try {
    benchsupport::TBenchClient client(port);
    TnxQuery query;
    query.SetSession(&client.Session);
    QStringList values;
    for (int i = 0; i < World->Rows; ++i)
      values.append(QStringLiteral("('FILE%1.DLL', 1000, %2, randomblob(%2))").arg(i).arg(64 * 1024));
    benchsupport::InsertClientImageRows(query, values);
    client.Session.Close();
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  server.Signal(SIGTERM);
  return server.Wait().ExitCode == 0;
}

}  // namespace

int main(int argc, char **argv) {
  benchsupport::TBenchProgram<TWorld> program(argc, argv, World);
  TWorld &world = program.World;
  world.Data = world.Root + QStringLiteral("/data");
  if (benchsupport::Smoke()) {
    world.Peers = 100;
    world.Rows = 10;
  }
  if (!FillImage()) {
    std::fprintf(stderr, "The client file table could not be filled\n");
    return 1;
  }
  for (auto *bm :
       {benchmark::RegisterBenchmark("Quiet", BM_Quiet), benchmark::RegisterBenchmark("Hostile", BM_Hostile)})
    bm->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, benchsupport::Smoke() ? 1 : 3, reporter);
  double ratio = 0;
  if (reporter.Ratio("Hostile/iterations:1/manual_time", "Quiet/iterations:1/manual_time", ratio))
    std::printf("\nupdate beside %d hostile connections against a quiet server: %.2fx\n", world.Peers, ratio);
  // The memory goal is the shipped program's; the quick check runs the sanitizers' build of it.
  const bool memoryMet = world.PeakMiB[1] < kGoalMiB;
  if (benchsupport::Smoke())
    std::printf(
        "server peak memory: %.0f MiB beside them, %.0f MiB quiet (the sanitizers' build: not set "
        "against its bound)\n",
        world.PeakMiB[1], world.PeakMiB[0]);
  else
    std::printf("server peak memory: %.0f MiB beside them (goal: under %.0f MiB), %.0f MiB quiet %s\n",
                world.PeakMiB[1], kGoalMiB, world.PeakMiB[0], memoryMet ? "met" : "missed");
  benchsupport::PrintBaseline(
      "the same update against a quiet server (its time and the server's peak beside)");
  const bool updatesMet = world.Failed[0] == 0 && world.Failed[1] == 0;
  std::printf("updates that failed: %d beside them, %d quiet (goal: none) %s\n", world.Failed[1],
              world.Failed[0], updatesMet ? "met" : "missed");
  benchmark::Shutdown();
  const bool met = updatesMet && (benchsupport::Smoke() || memoryMet);
  if (!met) std::printf("GOAL NOT MET\n");
  return met ? 0 : 1;
}
