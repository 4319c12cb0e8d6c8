// How BuildClientImage fills the client file table against zip packing the same files into one archive:
// folders of 200 and 2,000 client files (4 to 40 KiB, compressible about as program files are). The table
// lives in a ZeltDBServer on 127.0.0.1 (in-process, inside a throw-away BRAMLIND_ROOT) and is emptied
// before each run; BuildClientImage and zip run as programs. Printed at the end: the ratio to zip and the
// time per file, which shows whether the packing grows linearly with the file count.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>
#include <map>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "ClientFiles.h"
#include "ZeltDBServer.h"
#include "nxDB.h"

namespace {

struct TWorld {
  QString Root;
  TServerSettings Settings;
  std::unique_ptr<TZeltDBServer> Server;
  std::unique_ptr<benchsupport::TBenchClient> Client;
  std::map<int, QString> Folders;  // by file count
};
TWorld *World = nullptr;

QString MakeFolder(int files) {
  const QString folder = QStringLiteral("%1/files%2").arg(World->Root).arg(files);
  QDir().mkpath(folder);
  QRandomGenerator random(20261214 + files);
  for (int i = 0; i < files; ++i) {
    const int size = 4096 + int(random.bounded(36 * 1024));
    QByteArray content(size, '\0');
    for (int j = 0; j < size; ++j) content[j] = char(random.bounded(j % 3 == 0 ? 256 : 16));
    QFile f(QStringLiteral("%1/Part%2.%3").arg(folder).arg(i, 5, 10, QLatin1Char('0')).arg(i % 10 ? "dll" : "exe"));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != size) std::abort();
  }
  return folder;
}

void EmptyTable() {
  TnxQuery query;
  query.SetSession(&World->Client->Session);
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL({QStringLiteral("DELETE FROM ") + kClientImageTable});
  query.ExecSQL();
}

void BM_BuildClientImage(benchmark::State &state) {
  const QString folder = World->Folders.at(int(state.range(0)));
  const QString server = QStringLiteral("BENCH@127.0.0.1:%1").arg(World->Server->TcpPort());
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTable();
    state.ResumeTiming();
    QStringList lines;
    const benchsupport::TChildUsage usage = benchsupport::RunChild(
        QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM), {QStringLiteral("--server"), server, folder}, &lines);
    if (usage.ExitCode != 0 || lines.size() != state.range(0)) state.SkipWithError("BuildClientImage failed");
  }
}

void BM_Zip(benchmark::State &state) {
  const QString folder = World->Folders.at(int(state.range(0)));
  const QString archive = World->Root + QStringLiteral("/all.zip");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(archive);
    state.ResumeTiming();
    const benchsupport::TChildUsage usage = benchsupport::RunChild(
        QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-j"), QStringLiteral("-r"), archive, folder});
    if (usage.ExitCode != 0) state.SkipWithError("zip failed");
  }
}

}  // namespace

int main(int argc, char **argv) {
  benchsupport::TBenchRoot root;
  QCoreApplication app(argc, argv);
  TWorld world;
  World = &world;
  world.Root = root.Path();
  world.Settings = BenchServerSettings(root.Path());
  world.Server = std::make_unique<TZeltDBServer>(world.Settings);
  QString error;
  if (!world.Server->Start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const QList<int> sizes = benchsupport::Smoke() ? QList<int>{20} : QList<int>{200, 2000};
  try {
    world.Client = std::make_unique<benchsupport::TBenchClient>(world.Server->TcpPort(), world.Settings);
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  for (int files : sizes) {
    world.Folders[files] = MakeFolder(files);
    for (auto *run : {benchmark::RegisterBenchmark("BuildClientImage", BM_BuildClientImage),
                      benchmark::RegisterBenchmark("Zip", BM_Zip)}) {
      run->Arg(files)->UseRealTime()->Unit(benchmark::kMillisecond);
      // One run of 2,000 files takes seconds: several make a figure that one busy moment cannot decide.
      if (!benchsupport::Smoke()) run->MinTime(8.0);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nBuildClientImage against zip of the same files (goal: at most 2x, linear in the file count):\n");
  for (int files : sizes) {
    std::string run = std::to_string(files);
    if (!benchsupport::Smoke()) run += "/min_time:8.000";
    run.insert(run.begin(), '/');
    const std::string build = "BuildClientImage" + run + "/real_time";
    const std::string zip = "Zip" + run + "/real_time";
    double ratio = 0;
    if (reporter.Ratio(build, zip, ratio))
      std::printf("  %5d files: %6.2fx  (%.0f ms, %.2f ms per file; zip %.0f ms)\n", files, ratio,
                  reporter.Times[build], reporter.Times[build] / files, reporter.Times[zip]);
  }
  world.Client->Session.Close();
  world.Server->Stop();
  benchmark::Shutdown();
  return 0;
}
