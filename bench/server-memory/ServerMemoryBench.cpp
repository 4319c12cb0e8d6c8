// How much memory ZeltDBServer takes for a large file and keeps after a burst. One ZeltDBServer process on
// 127.0.0.1 (data in a throw-away BRAMLIND_ROOT) serves, in this order: BuildClientImage storing a folder
// with one random file of 960,000,000 bytes (incompressible, so its archive is as large; SQLite holds no
// value above 10^9 bytes, so a 1 GiB archive cannot be a row), a workstation reading every row of that image
// and unpacking its archive as it is read (with a sync per file, as the set-up does), and a burst of 50
// workstations at once reading every row of an image of 150 small rows. The server's figures are the kernel's
// for its process: its resident size when idle (after its start, and 10 s after the burst) and its high-water
// mark during each step, reset before it (/proc/<pid>/clear_refs). BuildClientImage's peak is its own
// process's. Each is printed against its goal and ends in "met" or "missed"; a step that failed misses its
// goal. The time BuildClientImage takes to store the file is set against `zip -1` of the same file into an
// archive in the same throw-away root (the same disk as the server's data), run after it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServerProcess.h"
#include "BenchSession.h"
#include "nx/nxDB.h"
#include "zip/ZipForge.h"

namespace {

struct TWorld {
  QString Root;
  QString Program;
  int64_t LargeBytes = 960000000;
  int Workstations = 50;
  int Rows = 150;
  int SettleSeconds = 10;
  benchsupport::TChildProcess Server;
  int Port = 0;
  double IdleMiB = 0;
};
TWorld *World = nullptr;

// A line of /proc/<pid>/status in MiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
double StatusMiB(pid_t pid, const char *field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0;
}

// Starts the high-water mark of the process's resident size again from its present size.
bool ResetPeak(pid_t pid) {
  std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

bool StartServer() {
  World->Server.WatchPeak = false;
  return benchsupport::StartServerProcess(World->Server, QStringLiteral(ZELTDB_SERVER_PROGRAM),
                                          World->Root + QStringLiteral("/data"), World->Port);
}

QString MakeLargeFolder() {
  const QString folder = World->Root + QStringLiteral("/large");
  QDir().mkpath(folder);
  QFile file(folder + QStringLiteral("/Large.dll"));
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  QRandomGenerator random(20261215u);
  QByteArray piece(16 << 20, '\0');
  for (int64_t written = 0; written < World->LargeBytes; written += piece.size()) {
    random.fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
    const QByteArray part =
        piece.left(qsizetype(std::min<int64_t>(piece.size(), World->LargeBytes - written)));
    if (file.write(part) != part.size()) std::abort();
  }
  return folder;
}

// One workstation: unpacks every row of the client file table into an empty folder, or with unpack false
// only reads every row's archive.
int Install(int port, const QString &folder, bool unpack = true) {
  benchsupport::TBenchClient client(port);
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  TnxQuery query;
  query.SetSession(&client.Session);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("SELECT * FROM ") + kClientImageTable});
  query.Open();
  if (query.RecordCount() == 0) return 3;
  TZipForge zip;
  zip.Options.FlushBuffers = true;
  zip.SetBaseDir(folder + QLatin1Char('/'));
  for (query.First(); !query.Eof(); query.Next()) {
    auto &field = dynamic_cast<TBlobField &>(*query.FieldByName(QStringLiteral("FileZip")));
    if (!unpack) {
      TMemoryStream bytes;
      field.SaveToStream(bytes);
      continue;
    }
    const std::unique_ptr<TStream> archive = field.CreateBlobStream();
    zip.OpenArchive(*archive, false);
    zip.ExtractFiles(QStringLiteral("*.*"), faAnyFile, QString());
    zip.CloseArchive();
  }
  query.Close();
  client.Session.Close();
  return 0;
}

int Workstation(const QStringList &args) {
  if (args.size() != 2) return 2;
  try {
    return Install(args[0].toInt(), args[1], false);
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

pid_t ServerPid() {
  return World->Server.Pid();
}

void BM_StoreLarge(benchmark::State &state, const QString &folder) {
  for (auto _ : state) {
    if (!ResetPeak(ServerPid())) state.SkipWithError("the server's peak cannot be reset");
    const auto started = std::chrono::steady_clock::now();
    QStringList lines;
    const benchsupport::TChildUsage usage = benchsupport::RunChild(
        QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
        {QStringLiteral("--server"), QStringLiteral("BENCH@127.0.0.1:%1").arg(World->Port), folder}, &lines);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (usage.ExitCode != 0) state.SkipWithError("BuildClientImage failed");
    state.counters["server_above_idle_MiB"] = StatusMiB(ServerPid(), "VmHWM") - World->IdleMiB;
    state.counters["tool_peak_MiB"] = usage.PeakRssMiB;
  }
}

// The baseline of storing the file: zip at the image's compression level packing it into an archive
// beside the server's data.
void BM_ZipLarge(benchmark::State &state, const QString &folder) {
  const QString archive = World->Root + QStringLiteral("/large.zip");
  for (auto _ : state) {
    QFile::remove(archive);
    const auto started = std::chrono::steady_clock::now();
    const benchsupport::TChildUsage usage = benchsupport::RunChild(
        QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-1"), QStringLiteral("-j"),
                                         archive, folder + QStringLiteral("/Large.dll")});
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (usage.ExitCode != 0) state.SkipWithError("zip failed");
    QFile::remove(archive);
  }
}

void BM_ServeLarge(benchmark::State &state) {
  for (auto _ : state) {
    if (!ResetPeak(ServerPid())) state.SkipWithError("the server's peak cannot be reset");
    const auto started = std::chrono::steady_clock::now();
    int rc = 1;
    try {
      rc = Install(World->Port, World->Root + QStringLiteral("/install"));
    } catch (const Exception &e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (rc != 0) state.SkipWithError("the install failed");
    state.counters["server_above_idle_MiB"] = StatusMiB(ServerPid(), "VmHWM") - World->IdleMiB;
    QDir(World->Root + QStringLiteral("/install")).removeRecursively();
  }
}

void BM_Burst(benchmark::State &state) {
  for (auto _ : state) {
    // The image of small rows takes the large one's place.
    try {
      benchsupport::TBenchClient client(World->Port);
      TnxQuery query;
      query.SetSession(&client.Session);
      query.SetAliasName(QStringLiteral("SYS"));
      query.SetSQL({QStringLiteral("DELETE FROM ") + kClientImageTable});
      query.ExecSQL();
      QStringList values;
      for (int i = 0; i < World->Rows; ++i)
        values.append(QStringLiteral("('FILE%1.DLL', 1000, %2, randomblob(%2))")
                          .arg(i)
                          .arg(20 * 1024 + (int64_t(i) * 7919) % (100 * 1024)));
      benchsupport::InsertClientImageRows(query, values);
      client.Session.Close();
    } catch (const Exception &e) {
      state.SkipWithError(e.what());
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(World->SettleSeconds));
    const double before = StatusMiB(ServerPid(), "VmRSS");
    ResetPeak(ServerPid());
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<benchsupport::TChildProcess>> stations;
    bool ok = true;
    for (int i = 0; i < World->Workstations; ++i) {
      auto station = std::make_unique<benchsupport::TChildProcess>();
      station->WatchPeak = false;
      ok = station->Start(World->Program, {QStringLiteral("--child"), QStringLiteral("workstation"),
                                           QString::number(World->Port),
                                           QStringLiteral("%1/ws%2").arg(World->Root).arg(i)}) &&
           ok;
      stations.push_back(std::move(station));
    }
    for (auto &station : stations) ok = station->Wait().ExitCode == 0 && ok;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!ok) state.SkipWithError("a workstation failed");
    const double peak = StatusMiB(ServerPid(), "VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(World->SettleSeconds));
    state.counters["before_MiB"] = before;
    state.counters["peak_MiB"] = peak;
    state.counters["after_MiB"] = StatusMiB(ServerPid(), "VmRSS");
  }
}

}  // namespace

int main(int argc, char **argv) {
  QStringList childArgs;
  const QString role = benchsupport::BenchChildRole(argc, argv, childArgs);
  if (role == QLatin1String("workstation"))
    return benchsupport::WithApplication(argc, argv, [&] { return Workstation(childArgs); });
  benchsupport::TBenchProgram<TWorld> program(argc, argv, World);
  TWorld &world = program.World;
  world.Program = QCoreApplication::applicationFilePath();
  if (benchsupport::Smoke()) {
    world.LargeBytes = 16 << 20;
    world.Workstations = 4;
    world.Rows = 10;
    world.SettleSeconds = 3;
  }
  const QString large = MakeLargeFolder();
  if (!StartServer()) {
    std::fprintf(stderr, "ZeltDBServer did not start\n");
    return 1;
  }
  // Idle: started, one session come and gone, and the time the server waits before it gives freed heap back.
  try {
    benchsupport::TBenchClient client(world.Port);
    client.Session.Close();
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  world.IdleMiB = StatusMiB(world.Server.Pid(), "VmRSS");

  benchmark::RegisterBenchmark("StoreLarge",
                               [large](benchmark::State &state) { BM_StoreLarge(state, large); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ZipLarge", [large](benchmark::State &state) { BM_ZipLarge(state, large); })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ServeLarge", BM_ServeLarge)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Burst", BM_Burst)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto &store = reporter.Counters["StoreLarge/iterations:1/manual_time"];
  auto &serve = reporter.Counters["ServeLarge/iterations:1/manual_time"];
  auto &burst = reporter.Counters["Burst/iterations:1/manual_time"];
  const double mib = double(world.LargeBytes) / (1 << 20);
  constexpr double kLargeGoalMiB = 64, kKeptGoalMiB = 4;
  // A step that gave no figure (it failed) misses its goal: nothing shows that it was met.
  const auto figure = [](std::map<std::string, double> &counters, const char *name, double &value) {
    const auto it = counters.find(name);
    if (it == counters.end()) return false;
    value = it->second;
    return true;
  };
  const auto line = [](const char *what, bool measured, double value, double goal, const char *baseline) {
    if (measured)
      std::printf("  %s: %.1f MiB (goal: at most %.0f MiB) %s\n", what, value, goal,
                  benchsupport::Verdict(value, goal));
    else
      std::printf("  %s: no figure, the step failed (goal: at most %.0f MiB) missed\n", what, goal);
    benchsupport::PrintBaseline(baseline);
  };
  const char *idle = "the server's size when idle (started, one session come and gone)";
  std::printf("\nZeltDBServer idle: %.1f MiB\n", world.IdleMiB);
  double value = 0;
  bool measured = figure(store, "server_above_idle_MiB", value);
  line(qPrintable(QStringLiteral("storing one random file of %1 MiB, the server's peak above idle")
                      .arg(mib, 0, 'f', 0)),
       measured, value, kLargeGoalMiB, idle);
  measured = figure(store, "tool_peak_MiB", value);
  line("BuildClientImage's own peak storing it", measured, value, kLargeGoalMiB,
       "none: a fixed bound, whatever the file's size");
  double storeRatio = 0;
  constexpr double kStoreGoal = 1.2;
  const char *zipBaseline =
      "zip -1 of the same file into an archive beside the server's data (the same disk)";
  if (reporter.Ratio("StoreLarge/iterations:1/manual_time", "ZipLarge/iterations:1/manual_time", storeRatio))
    std::printf(
        "  storing it with BuildClientImage: %.2fx the time of zip -1 (%.1f s against %.1f s; goal: at "
        "most %.1fx) %s\n",
        storeRatio, reporter.Times["StoreLarge/iterations:1/manual_time"] / 1000,
        reporter.Times["ZipLarge/iterations:1/manual_time"] / 1000, kStoreGoal,
        benchsupport::Verdict(storeRatio, kStoreGoal));
  else
    std::printf(
        "  storing it with BuildClientImage: no figure, the step failed (goal: at most %.1fx the time "
        "of zip -1) missed\n",
        kStoreGoal);
  benchsupport::PrintBaseline(zipBaseline);
  measured = figure(serve, "server_above_idle_MiB", value);
  line("serving its install, the server's peak above idle", measured, value, kLargeGoalMiB, idle);
  double before = 0, peak = 0, after = 0;
  measured = figure(burst, "before_MiB", before) && figure(burst, "peak_MiB", peak) &&
             figure(burst, "after_MiB", after);
  if (measured)
    std::printf("  %d workstations at once: the server %.1f MiB before, peak %.1f MiB, %d s after %.1f MiB\n",
                world.Workstations, before, peak, world.SettleSeconds, after);
  line(qPrintable(QStringLiteral("%1 s after %2 workstations at once, the server above its size before")
                      .arg(world.SettleSeconds)
                      .arg(world.Workstations)),
       measured, after - before, kKeptGoalMiB,
       "the server's size when idle before the burst (10 s after the image's rows were replaced)");
  world.Server.Signal(SIGTERM);
  const int exitCode = world.Server.Wait().ExitCode;
  benchmark::Shutdown();
  return exitCode == 0 ? 0 : 1;
}
