// The first install of a workstation as a person starts it: `ZeltClientSetup -Auto` (offscreen) from its
// start to its end, the launcher and its elevated copy, the windows, the connection over the server's
// default secured method (its key agreement included) and every step of the workstation's set-up, against
// ZeltDBServer on 127.0.0.1 (in-process, one server per image offering the secured methods as an installed
// server does, everything inside a throw-away BRAMLIND_ROOT). The baseline is the plain way to put the same
// files on disk started the same way: a first Qt application that starts a second one through the same
// elevated start as the launcher's and waits for it, the second unpacking the same archives from disk with
// libzip, with an fsync per file and one for the folder. The two run as a pair, one right after the other
// in a random order, each after the disk has written out what it held; each image's pairs, several of
// them, come by turns with the other images' and count with their medians. Images:
//   small   200 files of 10-100 KB        large   20 files of 5-20 MB      tiny   2,000 files of a few bytes
//   one     one file of 200 MiB (random)   many    4,000 archives of 60 KB (random)
// The program's time holds the timer steps the set-up's design waits for (the wizard's start timer runs
// each of its three phases one interval of 1000 ms after the last, and the update dialog unpacks on the
// first tick of its 200 ms timer); they are taken out of its time against the baseline's and shown apart.
// The wizard closes as soon as its end is painted: that is part of the program's time.
// Printed at the end: the time ratio per image, and the peak memory of the program's processes (the highest
// of the launcher and its elevated copy) beside the baseline's, against its goal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <zip.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "SecuredMethods/SecuredMethods.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "nx/nxDB.h"
#include "os/Process.h"
#include "zip/ZipForge.h"

namespace {

struct TImageSpec {
  const char *Name;
  int Files;
  qint64 MinBytes, MaxBytes;
  bool Random;  // incompressible content; otherwise compressible about as program files are
  int Pairs;    // how many pairs of runs count: more where a run is short and the disk's moments weigh more
};

struct TImage {
  TImageSpec Spec;
  TuqSecuredCommandHandler Secured;  // the server's secured methods, as an installed server offers them
  std::unique_ptr<TZeltDBServer> Server;
  QString Archives;  // the same archives as files, for the baseline
  qint64 LargestFile = 0, LargestArchive = 0, Bytes = 0;
};

struct TWorld {
  QString Root;
  std::map<std::string, std::unique_ptr<TImage>> Images;
};
TWorld *World = nullptr;

// The folder both sides put their files in: the program's default install folder, the same for both.
QString TargetFolder() {
  return World->Root + QStringLiteral("/opt/Tarvenic Devices/Zelt3Client");
}

// Empties the target folder for the next run by setting the last run's folder aside, files and all, under a
// name of its own (they go with the bench's root at its end), and making the folder anew. Nothing is removed
// between runs: a file system without a journal (ext4 so made) gives a new file no inode freed in the last
// minute and looks at each such inode of the group in turn, so a run after one whose thousands of files
// were removed would pay seconds for it, more or less by chance of the group its folder landed in.
void EmptyFolder(const QString &path) {
  static int spent = 0;
  const QString aside = World->Root + QStringLiteral("/spent");
  if (QDir(path).exists() &&
      !(QDir().mkpath(aside) && QDir().rename(path, aside + QStringLiteral("/%1").arg(++spent))))
    QDir(path).removeRecursively();
  QDir().mkpath(path);
}

QByteArray Content(QRandomGenerator &random, qint64 size, bool incompressible) {
  QByteArray content(size, Qt::Uninitialized);
  if (incompressible) {
    random.fillRange(reinterpret_cast<quint32 *>(content.data()), size / 4);
    for (qint64 j = size / 4 * 4; j < size; ++j) content[j] = char(random.generate());
  } else {
    for (qint64 j = 0; j < size; ++j) content[j] = char(random.bounded(j % 3 == 0 ? 256 : 16));
  }
  return content;
}

// Packs the image's files one archive per file into its server's table (small archives in batches of SQL,
// large ones through the table's staged BLOB writes) and onto disk for the baseline.
bool MakeImage(const TImageSpec &spec, QString &error) {
  auto image = std::make_unique<TImage>();
  image->Spec = spec;
  const QString base = World->Root + QLatin1Char('/') + QLatin1String(spec.Name);
  TServerSettings settings = BenchServerSettings(base);
  image->Server = std::make_unique<TZeltDBServer>(settings);
  if (!InstallSecuredMethods(*image->Server, image->Secured, error) || !image->Server->Start(error))
    return false;
  image->Archives = base + QStringLiteral("/archives");
  const QString source = base + QStringLiteral("/source");
  QDir().mkpath(image->Archives);
  QDir().mkpath(source);
  benchsupport::TBenchClient client(image->Server->TcpPort(), settings);
  TnxQuery query;
  query.SetSession(&client.Session);
  TnxTable table;
  table.SetSession(&client.Session);
  table.SetAliasName(QStringLiteral("SYS"));
  table.SetTableName(kClientImageTable);
  QStringList values;
  qsizetype valueChars = 0;
  auto flush = [&] {
    benchsupport::InsertClientImageRows(query, values);
    valueChars = 0;
  };
  const QString scratch = source + QStringLiteral("/content");
  QRandomGenerator random(static_cast<quint32>(20261214 + spec.Files));
  TZipForge zip;
  for (int i = 0; i < spec.Files; ++i) {
    const QString name =
        QStringLiteral("Module%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 10 ? "dll" : "exe");
    const qint64 size = spec.MinBytes + qint64(random.bounded(double(spec.MaxBytes - spec.MinBytes + 1)));
    {
      // Each file's content goes through the one file, written over: no file is removed on the way (see
      // EmptyFolder).
      QFile f(scratch);
      if (!f.open(QIODevice::WriteOnly) || f.write(Content(random, size, spec.Random)) != size) {
        error = QStringLiteral("cannot write %1").arg(f.fileName());
        return false;
      }
    }
    TMemoryStream archive;
    zip.SetBaseDir(source + QLatin1Char('/'));
    zip.OpenArchive(archive, true);
    zip.AddFile(scratch, name);
    zip.CloseArchive();
    const QByteArray bytes = archive.Bytes();
    QFile out(image->Archives + QLatin1Char('/') + name + QStringLiteral(".zip"));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
      error = QStringLiteral("cannot write %1").arg(out.fileName());
      return false;
    }
    image->LargestFile = std::max(image->LargestFile, size);
    image->LargestArchive = std::max<qint64>(image->LargestArchive, bytes.size());
    image->Bytes += size;
    if (bytes.size() <= 1024 * 1024) {
      values.append(QStringLiteral("('%1', 1000, %2, x'%3')")
                        .arg(name.toUpper())
                        .arg(bytes.size())
                        .arg(QString::fromLatin1(bytes.toHex())));
      valueChars += values.last().size();
      if (valueChars > 2 * 1024 * 1024) flush();
    } else {
      flush();
      table.Open();
      table.Append();
      table.FieldByName(QStringLiteral("FileName"))->SetAsString(name.toUpper());
      table.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(1000);
      table.FieldByName(QStringLiteral("FileSize"))->SetAsInteger(static_cast<int32_t>(bytes.size()));
      archive.SetPosition(0);
      dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->LoadFromStream(archive);
      table.Post();
      table.Close();
    }
  }
  flush();
  client.Session.Close();
  World->Images[spec.Name] = std::move(image);
  return true;
}

// The name google benchmark gives the pairs of an image (a --benchmark_filter selects by it).
std::string RunName(const TImageSpec &spec) {
  return "Pair/" + std::string(spec.Name) +
         "/iterations:1/repeats:" + std::to_string(benchsupport::Smoke() ? 1 : spec.Pairs) + "/manual_time";
}

// The timer steps of one whole set-up: the three ticks of the wizard's start timer of 1000 ms that start
// its phases (searching the server, choosing the folder, setting up the workstation), each counted from
// the end of the step before, and the first tick of the update dialog's timer of 200 ms, on which it
// starts to unpack.
constexpr double kTimerStepsMs = 3 * 1000 + 200;

// What one run of either side gave: its time from its start to its end, its CPU time and its peak memory.
struct TRunFigures {
  double Seconds = 0, CpuSeconds = 0, PeakRssMiB = 0;
};

// Writes out whatever the system still holds unwritten (the images just made, the files of the run before,
// another program's), so that its write-back does not fall into the run that follows: a file's fsync on
// ext4 waits for the journal, and with it for other files' data written back at the same time.
void SettleDisk() {
  ::sync();
}

// The whole program, as a person starts it for an unattended first install into the default folder.
// False (with the reason in `error`) when the set-up failed or did not put every file in place.
bool RunWholeSetup(const TImage &image, TRunFigures &figures, QString &error) {
  const QString install = TargetFolder();
  // The user's desktop, as a graphical session has it: the set-up puts the program's link there.
  if (const struct passwd *user = ::getpwuid(::geteuid()))
    QDir().mkpath(World->Root +
                  QStringLiteral("/home/%1/Desktop").arg(QString::fromLocal8Bit(user->pw_name)));
  // A sanitized build's leak report at the program's end is not part of the set-up.
  qputenv("ASAN_OPTIONS", "detect_leaks=0");
  EmptyFolder(install);
  SettleDisk();
  const auto started = std::chrono::steady_clock::now();
  QStringList lines;
  const benchsupport::TChildUsage usage = benchsupport::RunChild(
      QStringLiteral(ZELT_CLIENT_SETUP_PROGRAM),
      {QStringLiteral("-Auto"), QStringLiteral("-Lang=2"), QStringLiteral("-Server=BENCH@127.0.0.1"),
       QStringLiteral("-Port=%1").arg(image.Server->TcpPort()), QStringLiteral("-Path=DEFAULT")},
      &lines);
  figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.CpuSeconds = usage.CpuSeconds;
  figures.PeakRssMiB = usage.PeakRssMiB;
  const int installed = int(QDir(install).entryList(QDir::Files).size());
  if (usage.ExitCode != 0 || installed != image.Spec.Files) {
    error = QStringLiteral("ZeltClientSetup ended with %1, %2 of %3 files installed:\n%4")
                .arg(usage.ExitCode)
                .arg(installed)
                .arg(image.Spec.Files)
                .arg(lines.join(QLatin1Char('\n')));
    return false;
  }
  return true;
}

// The baseline's second process: "unpack <archive folder> <target folder>", a Qt application that unpacks
// every archive of the folder with libzip: each file written and fsynced, and the folder fsynced once at the
// end, as the client update makes its folder entries durable. Prints the count of files it wrote.
int UnpackChild(const QStringList &args) {
  if (args.size() != 2) return 2;
  const QString source = args[0], target = args[1];
  const QStringList archives = QDir(source).entryList(QDir::Files, QDir::Name);
  std::vector<char> buffer(1 << 20);
  const int folder = ::open(target.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return 3;
  int files = 0;
  bool ok = true;
  for (const QString &archiveName : archives) {
    int err = 0;
    zip_t *archive =
        zip_open((source + QLatin1Char('/') + archiveName).toLocal8Bit().constData(), ZIP_RDONLY, &err);
    if (!archive) return 4;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
      zip_file_t *entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
      const QString out = target + QLatin1Char('/') +
                          QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
      const int fd = ::open(out.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      zip_int64_t n = 0;
      while (entry && fd >= 0 && (n = zip_fread(entry, buffer.data(), buffer.size())) > 0)
        if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) ok = false;
      ok = ok && entry && fd >= 0 && n == 0;
      if (fd >= 0) {
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        ++files;
      }
      if (entry) zip_fclose(entry);
    }
    zip_close(archive);
  }
  ok = ::fsync(folder) == 0 && ok;
  ::close(folder);
  std::printf("%d\n", files);
  return ok ? 0 : 5;
}

// The baseline's first process: "unpack-launcher <archive folder> <target folder>", a Qt application that
// starts the unpacking one as the launcher starts its elevated copy, waits for it and passes on its output
// and exit code.
int UnpackLauncher(int argc, char **argv, const QStringList &args) {
  QApplication app(argc, argv);
  TProcessRequest request;
  request.Program = QCoreApplication::applicationFilePath();
  request.Arguments = QStringList{QStringLiteral("--child"), QStringLiteral("unpack")} + args;
  const TProcessResult result = RunElevated(request);
  return result.Started && result.Finished ? result.ExitCode : 1;
}

// The baseline: its first process from its start to its end.
bool RunBaseline(const TImage &image, TRunFigures &figures, QString &error) {
  const QString target = TargetFolder();
  EmptyFolder(target);
  SettleDisk();
  const auto started = std::chrono::steady_clock::now();
  QStringList lines;
  const benchsupport::TChildUsage usage = benchsupport::RunChild(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--child"), QStringLiteral("unpack-launcher"), image.Archives, target}, &lines);
  figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.PeakRssMiB = usage.PeakRssMiB;
  if (usage.ExitCode != 0 || lines.value(0).toInt() != image.Spec.Files) {
    error = QStringLiteral("the baseline did not unpack every file");
    return false;
  }
  return true;
}

// One pair: the whole program and the baseline one right after the other, in a random order, so that a
// busy moment of the machine (another program's writes reaching the disk) falls on both of a pair rather
// than on one side of the comparison. The pair's ratio sets the program's time less its timer steps
// against the baseline's; the repetitions count with the median of each figure.
void BM_Pair(benchmark::State &state, const std::string &name) {
  const TImage &image = *World->Images.at(name);
  for (auto _ : state) {
    TRunFigures whole, baseline;
    QString error;
    const bool wholeFirst = QRandomGenerator::global()->bounded(2) == 0;
    const bool ok = wholeFirst ? RunWholeSetup(image, whole, error) && RunBaseline(image, baseline, error)
                               : RunBaseline(image, baseline, error) && RunWholeSetup(image, whole, error);
    if (!ok) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      state.SkipWithError("the set-up or its baseline failed");
      return;
    }
    state.SetIterationTime(whole.Seconds);
    const double wholeMs = whole.Seconds * 1000, baselineMs = baseline.Seconds * 1000;
    state.counters["whole_ms"] = wholeMs;
    state.counters["baseline_ms"] = baselineMs;
    state.counters["ratio"] = (wholeMs - kTimerStepsMs) / baselineMs;
    state.counters["cpu_s"] = whole.CpuSeconds;
    state.counters["peak_rss_mib"] = whole.PeakRssMiB;
    state.counters["baseline_peak_rss_mib"] = baseline.PeakRssMiB;
  }
}

}  // namespace

int main(int argc, char **argv) {
  QStringList childArgs;
  const QString role = benchsupport::BenchChildRole(argc, argv, childArgs);
  if (role == QLatin1String("unpack")) {
    QApplication app(argc, argv);
    return UnpackChild(childArgs);
  }
  if (role == QLatin1String("unpack-launcher")) return UnpackLauncher(argc, argv, childArgs);
  benchsupport::TBenchProgram<TWorld> program(argc, argv, World);
  TWorld &world = program.World;
  constexpr qint64 KB = 1000, MB = 1000 * 1000, MiB = 1024 * 1024;
  const bool smoke = benchsupport::Smoke();
  std::vector<TImageSpec> specs = smoke ? std::vector<TImageSpec>{{"small", 10, 10 * KB, 100 * KB, false, 1},
                                                                  {"one", 1, 2 * MiB, 2 * MiB, true, 1}}
                                        : std::vector<TImageSpec>{{"small", 200, 10 * KB, 100 * KB, false, 7},
                                                                  {"large", 20, 5 * MB, 20 * MB, false, 3},
                                                                  {"tiny", 2000, 10, 200, false, 3},
                                                                  {"one", 1, 200 * MiB, 200 * MiB, true, 5},
                                                                  {"many", 4000, 60 * KB, 60 * KB, true, 3}};
  // Only the images of the runs a --benchmark_filter selects are made (a large image takes a while).
  std::regex filter(".*");
  for (int i = 1; i < argc; ++i)
    if (std::string arg = argv[i]; arg.rfind("--benchmark_filter=", 0) == 0)
      filter = std::regex(arg.substr(19));
  std::vector<TImageSpec> selected;
  for (const TImageSpec &spec : specs)
    if (std::regex_search(RunName(spec), filter)) selected.push_back(spec);
  specs = selected;
  try {
    for (const TImageSpec &spec : specs) {
      QString error;
      if (!MakeImage(spec, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
      }
    }
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  for (const TImageSpec &spec : specs) {
    const std::string name = spec.Name;
    benchmark::RegisterBenchmark(("Pair/" + name).c_str(), BM_Pair, name)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(smoke ? 1 : spec.Pairs)
        ->Unit(benchmark::kMillisecond);
  }
  // The pairs of the images by turns in a random order; each image counts with its medians.
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, smoke ? 1 : 3, reporter);
  std::printf(
      "\nFirst install through the whole program (ZeltClientSetup -Auto, start to end, over the server's "
      "default"
      " secured method) with the %.0f ms of timer steps the set-up waits for set apart, the rest (its"
      " start-up included) against the baseline; the peak memory of each:\n",
      kTimerStepsMs);
  benchsupport::PrintBaseline(
      "a first Qt application that starts a second through the same elevated start and waits, the second"
      " unpacking the same archives with libzip, an fsync per file and one for the folder");
  int status = 0;
  for (const TImageSpec &spec : specs) {
    const auto found = reporter.Counters.find(RunName(spec));
    if (found == reporter.Counters.end() || !found->second.count("ratio")) {
      std::fprintf(stderr, "bench_client_update: no figures for %s\n", spec.Name);
      status = 1;
      continue;
    }
    std::map<std::string, double> &figures = found->second;
    const TImage &image = *world.Images.at(spec.Name);
    const double ratio = figures["ratio"];
    std::printf(
        "  %-6s %5d files %7.1f MiB: %5.2fx the time (median of %d pairs; medians %.0f ms = %.0f ms timer "
        "steps"
        " + %.0f ms, against %.0f ms; goal: at most 1.2x) %s\n",
        spec.Name, spec.Files, double(image.Bytes) / MiB, ratio, smoke ? 1 : spec.Pairs, figures["whole_ms"],
        kTimerStepsMs, figures["whole_ms"] - kTimerStepsMs, figures["baseline_ms"],
        benchsupport::Verdict(ratio, 1.2));
    // Memory goals: one large file may cost itself and its archive; otherwise a fixed amount.
    const double goal =
        64.0 +
        (std::string(spec.Name) == "one" ? double(image.LargestArchive + image.LargestFile) / MiB : 0.0);
    const double peak = figures["peak_rss_mib"];
    std::printf(
        "  %-6s %.2f s CPU; peak %.0f MiB against the baseline's %.0f MiB (goal: at most %.0f MiB) %s\n", "",
        figures["cpu_s"], peak, figures["baseline_peak_rss_mib"], goal, benchsupport::Verdict(peak, goal));
  }
  for (auto &[name, image] : world.Images) image->Server->Stop();
  benchmark::Shutdown();
  return status;
}
