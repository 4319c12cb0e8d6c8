// How the client update compares with unzip: a generated client image (a few hundred files, some tens of
// MB) lies in ZeltDBServer's client file table on 127.0.0.1 (in-process, inside a throw-away BRAMLIND_ROOT).
// One run of the client update compares an empty install folder with the table and unpacks every selected
// row's archive through the archive component, row by row, as the update dialog does; the baseline unpacks
// the same archives from disk with one `unzip` process. Printed at the end: the time ratio and the peak
// memory of both, which shows that the update streams the image row by row instead of holding it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "BenchRatio.h"
#include "BenchServer.h"
#include "ClientFiles.h"
#include "ZeltDBServer.h"
#include "ZipForge.h"
#include "nxDB.h"

namespace {

constexpr int kFiles = 300;

struct TWorld {
  QString Root;
  TServerSettings Settings;
  std::unique_ptr<TZeltDBServer> Server;
  TnxWinsockTransport Transport;
  TnxSimpleCommandHandler Handler;
  TnxRemoteServerEngine Engine;
  TnxSession Session;
  QString ArchiveFolder;  // the same archives as files, for unzip
  int64_t ImageBytes = 0;
};
TWorld *World = nullptr;

long PeakRssKb(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

void EmptyFolder(const QString &path) {
  QDir(path).removeRecursively();
  QDir().mkpath(path);
}

// Files of mixed sizes (4 KiB to 400 KiB) whose content compresses about as program files do.
void MakeImage(const QString &folder) {
  QDir().mkpath(folder);
  QRandomGenerator random(20261214);
  for (int i = 0; i < kFiles; ++i) {
    const int size = 4096 + int(random.bounded(400 * 1024));
    QByteArray content(size, '\0');
    for (int j = 0; j < size; ++j) content[j] = char(random.bounded(j % 3 == 0 ? 256 : 16));
    QFile f(QStringLiteral("%1/Module%2.%3")
                .arg(folder)
                .arg(i, 3, 10, QLatin1Char('0'))
                .arg(i % 10 ? "dll" : "exe"));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != size) std::abort();
    World->ImageBytes += size;
  }
}

void BM_ClientUpdate(benchmark::State &state) {
  const QString install = World->Root + QStringLiteral("/install/");
  TnxQuery query;
  query.SetSession(&World->Session);
  TZipForge zip;
  TClientUpdateFiles files;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyFolder(install);
    state.ResumeTiming();
    if (!OpenClientFilesQuery(files, install, query)) state.SkipWithError("nothing selected");
    zip.SetBaseDir(install);
    int unpacked = 0;
    for (query.First(); !query.Eof(); query.Next()) {
      TMemoryStream archive;
      dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")))->SaveToStream(archive);
      zip.OpenArchive(archive, false);
      unpacked += zip.ExtractFiles(QStringLiteral("*.*"));
      zip.CloseArchive();
    }
    query.Close();
    if (unpacked != kFiles) state.SkipWithError("not every file was unpacked");
  }
  state.counters["peak_rss_kb"] = double(PeakRssKb(RUSAGE_SELF));
}

// unzip runs under GNU time, which reports unzip's own peak memory: a child of this process would carry
// this process's peak into its own figure.
void BM_Unzip(benchmark::State &state) {
  const QString target = World->Root + QStringLiteral("/unzip");
  double peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EmptyFolder(target);
    state.ResumeTiming();
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/time"),
                {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("unzip"), QStringLiteral("-q"),
                 QStringLiteral("-o"), World->ArchiveFolder + QStringLiteral("/*.zip"), QStringLiteral("-d"),
                 target});
    if (!unzip.waitForFinished(-1) || unzip.exitCode() != 0) state.SkipWithError("unzip failed");
    const QList<QByteArray> lines = unzip.readAllStandardError().trimmed().split('\n');
    peakKb = std::max(peakKb, lines.isEmpty() ? 0.0 : lines.last().toDouble());
  }
  state.counters["peak_rss_kb"] = peakKb;
}


}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir root;
  qputenv("BRAMLIND_ROOT", root.path().toLocal8Bit());
  QCoreApplication app(argc, argv);
  TWorld world;
  World = &world;
  world.Root = root.path();
  world.Settings = BenchServerSettings(root.path());
  world.Server = std::make_unique<TZeltDBServer>(world.Settings);
  QString error;
  if (!world.Server->Start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  try {
    world.Transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(world.Server->TcpPort()));
    world.Transport.SetCommandHandler(&world.Handler);
    world.Engine.SetTransport(&world.Transport);
    world.Session.SetServerEngine(&world.Engine);
    world.Session.SetUserName(world.Settings.UserName);
    world.Session.SetPassword(world.Settings.Password);
    world.Session.Open();

    const QString image = root.path() + QStringLiteral("/image");
    MakeImage(image);
    TnxTable table;
    table.SetSession(&world.Session);
    table.SetAliasName(QStringLiteral("SYS"));
    table.SetTableName(kClientImageTable);
    table.Open();
    TZipForge zip;
    world.ArchiveFolder = root.path() + QStringLiteral("/archives");
    QDir().mkpath(world.ArchiveFolder);
    for (const QString &name : QDir(image).entryList(QDir::Files, QDir::Name)) {
      const QString row = PackClientFile(image, name, table, zip);
      QFile out(world.ArchiveFolder + QLatin1Char('/') + row + QStringLiteral(".zip"));
      if (!out.open(QIODevice::WriteOnly) ||
          out.write(dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->AsBytes()) < 0)
        return 1;
    }
    table.Close();
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("Client image: %d files, %.1f MiB\n", kFiles, double(world.ImageBytes) / (1024.0 * 1024.0));

  benchmark::RegisterBenchmark("ClientUpdate", BM_ClientUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Unzip", BM_Unzip)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string update = "ClientUpdate/real_time", unzip = "Unzip/real_time";
  if (reporter.Times.count(update) && reporter.Times.count(unzip)) {
    std::printf("\nClient update against unzip of the same archives: %.2fx the time\n",
                reporter.Times[update] / reporter.Times[unzip]);
    std::printf(
        "Peak memory: client update %.1f MiB (the whole process, server included; the image is %.1f MiB),"
        " unzip %.1f MiB\n",
        reporter.Counters[update]["peak_rss_kb"] / 1024.0, double(world.ImageBytes) / (1024.0 * 1024.0),
        reporter.Counters[unzip]["peak_rss_kb"] / 1024.0);
  }
  world.Session.Close();
  world.Server->Stop();
  benchmark::Shutdown();
  return 0;
}
