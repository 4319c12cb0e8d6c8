// How ZeltDBServer bears many workstations updating at once: the same 50 client updates (each compares an
// empty install folder with the client file table and reads every selected row's archive) run once all at
// the same time and once one after another, each time against a fresh ZeltDBServer process on 127.0.0.1
// whose data lie in a throw-away BRAMLIND_ROOT. The server's CPU time and peak memory are the kernel's
// figures for that process (wait4); the workstations are child processes of this program. The peak with all
// at once is set against the peak with one setup at a time, and the server's size is read once more 10 s
// after the burst, against its size before it. Beside it, in the same run, a reference does the server's
// reads, copies, allocations and sends of the same bytes without the server (CopyReference.h) both ways, its
// CPU time counted as the server's is (user + system): its ratio is what the machine alone makes of 50
// sessions at once, and the server's ratio over it what is left to the server.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServerProcess.h"
#include "BenchSession.h"
#include "BenchWorkstation.h"
#include "CopyReference.h"
#include "nx/nxDB.h"

namespace {

struct TWorld {
  QString Root;
  QString Data;
  QString Program;  // this program, started again as a workstation
  int Workstations = 50;
  int Rows = 150;
  double HighestPeakMiB[2] = {0, 0};  // of all runs one after another, all at once
  // The server's size before a burst and 10 s after it, of the run that kept the most (also when that is
  // less than it held before).
  double IdleMiB = 0, AfterBurstMiB = 0;
  bool AfterBurstRead = false;
};
TWorld *World = nullptr;

// The size of the archive in row i of the client file table: 20 to 120 KiB.
int64_t RowSize(int i) {
  return 20 * 1024 + (int64_t(i) * 7919) % (100 * 1024);
}

std::vector<int64_t> RowSizes(int rows) {
  std::vector<int64_t> sizes;
  for (int i = 0; i < rows; ++i) sizes.push_back(RowSize(i));
  return sizes;
}

struct TServerRun {
  benchsupport::TChildProcess Process;
  int Port = 0;
};

// ZeltDBServer, or with `reference` the reference server for the workstations of one run.
bool StartServer(TServerRun &run, bool reference = false) {
  if (!reference)
    return benchsupport::StartServerProcess(run.Process, QStringLiteral(ZELTDB_SERVER_PROGRAM), World->Data,
                                            run.Port);
  // "reference server listening on TCP port N"
  return run.Process.Start(World->Program,
                           {QStringLiteral("--child"), QStringLiteral("copy-server"),
                            QString::number(World->Workstations), QString::number(World->Rows)},
                           true, true) &&
         benchsupport::ReadListeningPort(run.Process, run.Port);
}

benchsupport::TChildUsage StopServer(TServerRun &run) {
  run.Process.Signal(SIGTERM);
  return run.Process.Wait();
}

// One workstation: connects, runs the comparison against an empty folder and reads every selected row's
// archive as the update does.
int Workstation(const QStringList &args) {
  if (args.size() != 2) return 2;
  try {
    const int64_t bytes = benchsupport::ReadClientImage(args[0].toInt(), args[1]);
    return bytes > 0 ? 0 : (bytes < 0 ? 3 : 4);
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

// Fills the client file table with rows of 20 to 120 KiB archives (random bytes stand in for them).
bool FillImage() {
  TServerRun server;
  if (!StartServer(server)) return false;
  try {
    benchsupport::TBenchClient client(server.Port);
    TnxQuery query;
    query.SetSession(&client.Session);
    QStringList values;
    for (int i = 0; i < World->Rows; ++i) {
      const int64_t size = RowSize(i);
      values.append(QStringLiteral("('FILE%1.DLL', 1000, %2, randomblob(%2))").arg(i).arg(size));
    }
    benchsupport::InsertClientImageRows(query, values);
    client.Session.Close();
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    StopServer(server);
    return false;
  }
  return StopServer(server).ExitCode == 0;
}

void RunUpdates(benchmark::State &state, bool atOnce, bool reference) {
  for (auto _ : state) {
    TServerRun server;
    if (!StartServer(server, reference)) {
      state.SkipWithError("the server did not start");
      return;
    }
    // What the server holds before the first workstation comes.
    const double idle = reference ? 0 : server.Process.ResidentMiB();
    const auto started = std::chrono::steady_clock::now();
    bool ok = true;
    std::vector<std::unique_ptr<benchsupport::TChildProcess>> stations;
    for (int i = 0; i < World->Workstations; ++i) {
      auto station = std::make_unique<benchsupport::TChildProcess>();
      station->WatchPeak = false;
      const QString folder = QStringLiteral("%1/ws%2").arg(World->Root).arg(i);
      QDir(folder).removeRecursively();
      const QStringList args = reference
                                   ? QStringList{QStringLiteral("--child"), QStringLiteral("copy-station"),
                                                 QString::number(server.Port), QString::number(World->Rows)}
                                   : QStringList{QStringLiteral("--child"), QStringLiteral("workstation"),
                                                 QString::number(server.Port), folder};
      ok = station->Start(World->Program, args) && ok;
      if (!atOnce) ok = station->Wait().ExitCode == 0 && ok;
      stations.push_back(std::move(station));
    }
    if (atOnce)
      for (auto &station : stations) ok = station->Wait().ExitCode == 0 && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What the server keeps once the burst is over and it has had time to give back what it freed.
    if (atOnce && !reference) {
      std::this_thread::sleep_for(std::chrono::seconds(benchsupport::Smoke() ? 1 : 10));
      const double after = server.Process.ResidentMiB();
      if (!World->AfterBurstRead || after - idle > World->AfterBurstMiB - World->IdleMiB) {
        World->AfterBurstMiB = after;
        World->IdleMiB = idle;
        World->AfterBurstRead = true;
      }
    }
    // The reference server ends by itself once it has served every workstation.
    if (reference && !ok) server.Process.Signal(SIGTERM);
    const benchsupport::TChildUsage usage = reference ? server.Process.Wait() : StopServer(server);
    if (!ok || (reference && usage.ExitCode != 0)) state.SkipWithError("a workstation failed");
    state.SetIterationTime(seconds);
    state.counters["server_cpu_s"] = usage.CpuSeconds;
    state.counters["server_peak_mib"] = usage.PeakRssMiB;
    if (!reference) World->HighestPeakMiB[atOnce] = std::max(World->HighestPeakMiB[atOnce], usage.PeakRssMiB);
  }
}

void BM_OneAfterAnother(benchmark::State &state) {
  RunUpdates(state, false, false);
}
void BM_AllAtOnce(benchmark::State &state) {
  RunUpdates(state, true, false);
}
void BM_CopyOneAfterAnother(benchmark::State &state) {
  RunUpdates(state, false, true);
}
void BM_CopyAllAtOnce(benchmark::State &state) {
  RunUpdates(state, true, true);
}

}  // namespace

int main(int argc, char **argv) {
  QStringList childArgs;
  const QString role = benchsupport::BenchChildRole(argc, argv, childArgs);
  if (role == QLatin1String("workstation"))
    return benchsupport::WithApplication(argc, argv, [&] { return Workstation(childArgs); });
  if (role == QLatin1String("copy-server") && childArgs.size() == 2)
    return copyreference::Serve(childArgs[0].toInt(), RowSizes(childArgs[1].toInt()));
  // Started as the real workstations are, with the same program and its libraries.
  if (role == QLatin1String("copy-station") && childArgs.size() == 2)
    return benchsupport::WithApplication(argc, argv, [&] {
      return copyreference::Station(childArgs[0].toInt(), RowSizes(childArgs[1].toInt()));
    });
  benchsupport::TBenchProgram<TWorld> program(argc, argv, World);
  TWorld &world = program.World;
  world.Data = world.Root + QStringLiteral("/data");
  world.Program = QCoreApplication::applicationFilePath();
  if (benchsupport::Smoke()) {
    world.Workstations = 4;
    world.Rows = 10;
  }
  if (!FillImage()) {
    std::fprintf(stderr, "The client file table could not be filled\n");
    return 1;
  }
  for (auto *bm : {benchmark::RegisterBenchmark("OneAfterAnother", BM_OneAfterAnother),
                   benchmark::RegisterBenchmark("AllAtOnce", BM_AllAtOnce),
                   benchmark::RegisterBenchmark("CopyOneAfterAnother", BM_CopyOneAfterAnother),
                   benchmark::RegisterBenchmark("CopyAllAtOnce", BM_CopyAllAtOnce)})
    bm->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  // Both ways three times, interleaved in a random order, so that a change in what else runs on the
  // machine does not fall on one of them only; each counts with its median.
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, benchsupport::Smoke() ? 1 : 3, reporter);
  auto &sequential = reporter.Counters["OneAfterAnother/iterations:1/manual_time"];
  auto &parallel = reporter.Counters["AllAtOnce/iterations:1/manual_time"];
  auto &copySequential = reporter.Counters["CopyOneAfterAnother/iterations:1/manual_time"];
  auto &copyParallel = reporter.Counters["CopyAllAtOnce/iterations:1/manual_time"];
  int status = 0;
  if (sequential.count("server_cpu_s") && parallel.count("server_cpu_s") && world.HighestPeakMiB[0] > 0) {
    std::printf("\n%d workstations, %d rows each:\n", world.Workstations, world.Rows);
    const double cpuRatio = parallel["server_cpu_s"] / sequential["server_cpu_s"];
    std::printf(
        "  server CPU all at once against one after another: %.2fx (%.2f s against %.2f s; goal: at most "
        "1.3x) %s\n",
        cpuRatio, parallel["server_cpu_s"], sequential["server_cpu_s"], benchsupport::Verdict(cpuRatio, 1.3));
    benchsupport::PrintBaseline("the server's CPU time for the same workstations one after another");
    // One setup at a time shows what a session costs at its peak; each further session at once may add
    // 4 MiB to it.
    const double one = world.HighestPeakMiB[0];
    const double peakRatio = world.HighestPeakMiB[1] / one;
    const double peakGoal = (one + 4.0 * (world.Workstations - 1)) / one;
    std::printf(
        "  server peak memory all at once against one setup at a time: %.2fx (%.0f MiB against %.0f MiB; "
        "goal: at most %.2fx, 4 MiB per further session) %s\n",
        peakRatio, world.HighestPeakMiB[1], one, peakGoal, benchsupport::Verdict(peakRatio, peakGoal));
    benchsupport::PrintBaseline("the server's peak memory with one set-up at a time");
    // A heap keeps at most 16 MiB of what it freed.
    const double kept = world.AfterBurstMiB - world.IdleMiB;
    std::printf(
        "  server size 10 s after the burst: %.0f MiB, %.0f MiB %s its %.0f MiB before it (goal: at most 16 "
        "MiB above) %s\n",
        world.AfterBurstMiB, std::abs(kept), kept < 0 ? "below" : "above", world.IdleMiB,
        benchsupport::Verdict(kept, 16));
    benchsupport::PrintBaseline("the server's size when idle before the burst");
  } else {
    std::fputs("bench_server_load: no figures\n", stderr);
    status = 1;
  }
  if (copySequential.count("server_cpu_s") && copyParallel.count("server_cpu_s")) {
    const double copyRatio = copyParallel["server_cpu_s"] / copySequential["server_cpu_s"];
    std::printf(
        "  reference (the same rows read page by page, copied, allocated and sent, %d threads beside %d "
        "stations) all at once against one after another: %.2fx (%.2f s against %.2f s)\n",
        world.Workstations, world.Workstations, copyRatio, copyParallel["server_cpu_s"],
        copySequential["server_cpu_s"]);
    if (sequential.count("server_cpu_s") && parallel.count("server_cpu_s"))
      std::printf("  server's ratio over the reference's: %.2f\n",
                  parallel["server_cpu_s"] / sequential["server_cpu_s"] / copyRatio);
  }
  benchmark::Shutdown();
  return status;
}
