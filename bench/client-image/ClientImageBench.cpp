// How BuildClientImage fills the client file table against zip packing the same files into one archive at
// the same compression level (1, the image's: zip -1): folders of 200, 2,000 and 20,000 client files (4 to
// 40 KiB, compressible about as program files are) and of 200, 2,000 and 20,000 incompressible 4 KiB
// files, where compression cannot hide the cost per file. The table lives in a ZeltDBServer on 127.0.0.1 (a
// process of its own, inside a throw-away BRAMLIND_ROOT) and already holds the folder's rows, as when the
// image is built again: each run replaces them. BuildClientImage and zip run as programs. Printed at the
// end: the ratio to zip beside its goal (at most 2x), in time and in CPU time (BuildClientImage's and the
// server's against zip's), and the time per file of each against that of 200 files, which shows whether the
// packing grows linearly with the file count;
// and BuildClientImage's peak memory for the 2,000 files and for one sparse 1 GiB file, against its bound
// of 64 MiB besides the one compressed archive in flight.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServerProcess.h"
#include "BenchSession.h"
#include "ClientImage/ClientImage.h"
#include "nx/nxDB.h"

namespace {

struct TWorld {
  QString Root;
  benchsupport::TChildProcess Server;
  int Port = 0;
  std::unique_ptr<benchsupport::TBenchClient> Client;
};
TWorld *World = nullptr;

enum class TContent { Compressible, Incompressible };

QString MakeFolder(const QString &label, int files, TContent kind) {
  const QString folder = QStringLiteral("%1/%2").arg(World->Root, label);
  QDir().mkpath(folder);
  QRandomGenerator random(static_cast<quint32>(20261214 + files + int(kind)));
  for (int i = 0; i < files; ++i) {
    QByteArray content;
    if (kind == TContent::Compressible) {
      const int size = 4096 + random.bounded(36 * 1024);
      content = QByteArray(size, '\0');
      for (int j = 0; j < size; ++j) content[j] = char(random.bounded(j % 3 == 0 ? 256 : 16));
    } else {
      QList<quint32> words(1024);
      random.fillRange(words.data(), words.size());
      content = QByteArray(reinterpret_cast<const char *>(words.constData()), 4096);
    }
    QFile f(QStringLiteral("%1/Part%2.%3")
                .arg(folder)
                .arg(i, 5, 10, QLatin1Char('0'))
                .arg(i % 10 ? "dll" : "exe"));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) std::abort();
  }
  return folder;
}

// One sparse file of 1 GiB: it costs no disk, and reads as zeros.
QString MakeLargeFolder() {
  const QString folder = World->Root + QStringLiteral("/large");
  QDir().mkpath(folder);
  QFile f(folder + QStringLiteral("/Large.dll"));
  if (!f.open(QIODevice::WriteOnly) || !f.resize(1024LL * 1024 * 1024)) std::abort();
  return folder;
}

void EmptyTable() {
  TnxQuery query;
  query.SetSession(&World->Client->Session);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("DELETE FROM ") + kClientImageTable});
  query.ExecSQL();
}

// BuildClientImage over the folder, as one run of the tool; false when it failed.
bool BuildImage(const QString &folder, int files, benchsupport::TChildUsage &usage) {
  const QString server = QStringLiteral("BENCH@127.0.0.1:%1").arg(World->Port);
  QStringList lines;
  usage = benchsupport::RunChild(QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
                                 {QStringLiteral("--server"), server, folder}, &lines);
  return usage.ExitCode == 0 && lines.size() == files;
}

// Each run replaces the rows of the run before it; the first fills the table with them, untimed.
void BM_BuildClientImage(benchmark::State &state, const QString &folder, int files) {
  benchsupport::TChildUsage usage;
  EmptyTable();
  if (!BuildImage(folder, files, usage)) {
    state.SkipWithError("BuildClientImage failed");
    return;
  }
  double peak = 0, cpu = 0, serverCpu = 0;
  for (auto _ : state) {
    const double serverBefore = World->Server.CpuSecondsSoFar();
    if (!BuildImage(folder, files, usage)) state.SkipWithError("BuildClientImage failed");
    serverCpu += World->Server.CpuSecondsSoFar() - serverBefore;
    cpu += usage.CpuSeconds;
    peak = std::max(peak, usage.PeakRssMiB);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cpu_s"] = cpu / double(std::max<int64_t>(1, state.iterations()));
  state.counters["server_cpu_s"] = serverCpu / double(std::max<int64_t>(1, state.iterations()));
}

void BM_Zip(benchmark::State &state, const QString &folder) {
  const QString archive = World->Root + QStringLiteral("/all.zip");
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(archive);
    state.ResumeTiming();
    const benchsupport::TChildUsage usage = benchsupport::RunChild(
        QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-1"), QStringLiteral("-j"),
                                         QStringLiteral("-r"), archive, folder});
    if (usage.ExitCode != 0) state.SkipWithError("zip failed");
    cpu += usage.CpuSeconds;
  }
  state.counters["cpu_s"] = cpu / double(std::max<int64_t>(1, state.iterations()));
}

}  // namespace

int main(int argc, char **argv) {
  benchsupport::TBenchProgram<TWorld> program(argc, argv, World);
  TWorld &world = program.World;
  if (!benchsupport::StartServerProcess(world.Server, QStringLiteral(ZELTDB_SERVER_PROGRAM),
                                        world.Root + QStringLiteral("/data"), world.Port)) {
    std::fputs("bench_client_image: ZeltDBServer did not start\n", stderr);
    return 1;
  }
  try {
    world.Client = std::make_unique<benchsupport::TBenchClient>(world.Port);
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  struct TSet {
    std::string Label;
    int Files;
    TContent Kind;
  };
  const std::vector<TSet> sets =
      benchsupport::Smoke() ? std::vector<TSet>{{"compressible-20", 20, TContent::Compressible},
                                                {"incompressible-20", 20, TContent::Incompressible}}
                            : std::vector<TSet>{{"compressible-200", 200, TContent::Compressible},
                                                {"compressible-2000", 2000, TContent::Compressible},
                                                {"compressible-20000", 20000, TContent::Compressible},
                                                {"incompressible-200", 200, TContent::Incompressible},
                                                {"incompressible-2000", 2000, TContent::Incompressible},
                                                {"incompressible-20000", 20000, TContent::Incompressible}};
  for (const TSet &set : sets) {
    const QString folder = MakeFolder(QString::fromStdString(set.Label), set.Files, set.Kind);
    const int files = set.Files;
    for (auto *run :
         {benchmark::RegisterBenchmark(
              ("BuildClientImage/" + set.Label).c_str(),
              [folder, files](benchmark::State &state) { BM_BuildClientImage(state, folder, files); }),
          benchmark::RegisterBenchmark(("Zip/" + set.Label).c_str(),
                                       [folder](benchmark::State &state) { BM_Zip(state, folder); })}) {
      // One run of 2,000 files takes seconds: several make a figure that one busy moment cannot decide.
      run->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(benchsupport::Smoke() ? 1 : 3);
    }
  }
  // Memory only: one run of one sparse 1 GiB file (left out of the quick check).
  if (!benchsupport::Smoke()) {
    const QString large = MakeLargeFolder();
    benchmark::RegisterBenchmark("BuildClientImage/sparse-1GiB",
                                 [large](benchmark::State &state) { BM_BuildClientImage(state, large, 1); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string suffix = benchsupport::Smoke() ? "/iterations:1/real_time" : "/iterations:3/real_time";
  std::printf(
      "\nBuildClientImage replacing the image's rows against zip -1 of the same files: the time, the CPU time"
      " (BuildClientImage's and the server's against zip's) and the time per file against that of the 200"
      " files of its kind:\n");
  benchsupport::PrintBaseline(
      "zip -1 of the same files into one archive (its time and CPU time); for the time per file, that of the"
      " 200 files of the same kind");
  std::map<TContent, double> perFileAt200;
  for (const TSet &set : sets) {
    const std::string build = "BuildClientImage/" + set.Label + suffix;
    const std::string zip = "Zip/" + set.Label + suffix;
    double ratio = 0;
    if (!reporter.Ratio(build, zip, ratio)) continue;
    const double perFile = reporter.Times[build] / set.Files;
    if (!perFileAt200.count(set.Kind)) perFileAt200[set.Kind] = perFile;
    auto &counters = reporter.Counters[build];
    const double cpu = counters["cpu_s"] + counters["server_cpu_s"], zipCpu = reporter.Counters[zip]["cpu_s"];
    const double cpuRatio = zipCpu > 0 ? cpu / zipCpu : 0;
    const double linear = perFile / perFileAt200[set.Kind];
    std::printf("  %-22s time %6.2fx (%.0f ms against %.0f ms; goal: at most 2x) %s\n", set.Label.c_str(),
                ratio, reporter.Times[build], reporter.Times[zip], benchsupport::Verdict(ratio, 2.0));
    std::printf(
        "  %-22s CPU  %6.2fx (%.2f s = %.2f s + the server's %.2f s, against %.2f s; goal: at most 2x) %s\n",
        "", cpuRatio, cpu, counters["cpu_s"], counters["server_cpu_s"], zipCpu,
        benchsupport::Verdict(cpuRatio, 2.0));
    std::printf("  %-22s %.3f ms per file, %.2fx that of the first (goal: at most 1.25x) %s\n", "", perFile,
                linear, benchsupport::Verdict(linear, 1.25));
  }
  // The largest compressed archive here is the sparse file's, about 1 MiB (deflate packs zeros about 1000:1).
  constexpr double kPeakGoalMiB = 64 + 2;
  std::printf(
      "\nBuildClientImage's peak memory (goal: at most 64 MiB besides one compressed archive in flight, %.0f "
      "MiB"
      " here):\n",
      kPeakGoalMiB);
  benchsupport::PrintBaseline("a fixed 64 MiB and the largest compressed archive, which is in flight whole");
  for (const auto &[name, counters] : reporter.Counters) {
    const auto peak = counters.find("peak_MiB");
    if (name.rfind("BuildClientImage/", 0) == 0 && peak != counters.end())
      std::printf("  %-45s %6.1f MiB %s\n", name.c_str(), peak->second,
                  benchsupport::Verdict(peak->second, kPeakGoalMiB));
  }
  world.Client->Session.Close();
  world.Client.reset();
  world.Server.Signal(SIGTERM);
  const int serverExit = world.Server.Wait().ExitCode;
  benchmark::Shutdown();
  return serverExit == 0 ? 0 : 1;
}
