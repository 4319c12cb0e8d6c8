// How the comparison of the install folder with the client file table grows with the number of files, when
// nothing changed: for 200, 2,000 and 20,000 files it runs, interleaved, against the plain way to make the
// same comparison (the table read with SQLite from the server's database file, the folder listed with readdir
// and stat, every file looked up among the rows, all in this process). Each size has its own ZeltDBServer
// on 127.0.0.1 (in-process, inside a throw-away BRAMLIND_ROOT) and an install folder whose files match the
// table's rows.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "BenchServer.h"
#include "BenchSession.h"
#include "KTTools/KTToolsFiles.h"
#include "Tools/FileTools.h"
#include "ZeltClientSetup/ClientFiles.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"

namespace {

// How long each run goes on, after a warm-up of its own.
constexpr double kRunSeconds = 1.0;
constexpr double kWarmUpSeconds = 0.5;

struct TImage {
  std::unique_ptr<TZeltDBServer> Server;
  std::unique_ptr<benchsupport::TBenchClient> Client;
  QString Install;
  QString Database;  // the server's file that holds the client file table
};
std::map<int, std::unique_ptr<TImage>> Images;

// A server whose client file table has `files` rows and an install folder holding the same files with the
// same FileDate values, so the comparison selects nothing.
bool MakeImage(const QString &root, int files, QString &error) {
  auto image = std::make_unique<TImage>();
  const QString base = QStringLiteral("%1/size%2").arg(root).arg(files);
  TServerSettings settings = BenchServerSettings(base);
  image->Server = std::make_unique<TZeltDBServer>(settings);
  if (!image->Server->Start(error)) return false;
  image->Client = std::make_unique<benchsupport::TBenchClient>(image->Server->TcpPort(), settings);
  image->Install = base + QStringLiteral("/install/");
  image->Database = settings.DataFolder + QStringLiteral("/SYS.db");
  QDir().mkpath(image->Install);

  TnxQuery query;
  query.SetSession(&image->Client->Session);
  QStringList values;
  for (int i = 0; i < files; ++i) {
    const QString name =
        QStringLiteral("Module%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 10 ? "dll" : "exe");
    QFile f(image->Install + name);
    if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1) {
      error = QStringLiteral("cannot write %1").arg(f.fileName());
      return false;
    }
    f.close();
    values.append(
        QStringLiteral("('%1', %2, 1, x'00')").arg(name.toUpper()).arg(GetFileDateStamp(f.fileName())));
    if (values.size() == 500) benchsupport::InsertClientImageRows(query, values);
  }
  benchsupport::InsertClientImageRows(query, values);
  Images[files] = std::move(image);
  return true;
}

void BM_Compare(benchmark::State &state) {
  TImage &image = *Images.at(int(state.range(0)));
  TnxQuery query;
  query.SetSession(&image.Client->Session);
  TClientUpdateFiles files;
  for (auto _ : state)
    if (OpenClientFilesQuery(files, image.Install, query))
      state.SkipWithError("the comparison selected rows");
}

// The folder listed as a plain program would: readdir, and one stat per entry for what it is. The count of
// files, or -1 when the folder cannot be read.
int PlainListing(const QString &folder, std::vector<std::string> &names) {
  names.clear();
  DIR *dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return -1;
  const int fd = ::dirfd(dir);
  while (const dirent *entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return int(names.size());
}

// The baseline: the same comparison the plain way, in this process: the table's names and dates read from
// the server's database file with SQLite, the folder listed with readdir and stat, and each file looked up
// among the rows. What the comparison pays for its protocol, its session and its server is on its side.
void BM_PlainCompare(benchmark::State &state) {
  TImage &image = *Images.at(int(state.range(0)));
  sqlite3 *db = nullptr;
  sqlite3_stmt *select = nullptr;
  const QByteArray path = QFile::encodeName(image.Database);
  const QByteArray sql =
      (QStringLiteral("SELECT FileName, FileDate FROM \"") + kClientImageTable + QStringLiteral("\""))
          .toUtf8();
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, sql.constData(), -1, &select, nullptr) != SQLITE_OK) {
    state.SkipWithError("the database file cannot be read");
  } else {
    std::unordered_map<std::string, int64_t> rows;
    std::vector<std::string> names;
    for (auto _ : state) {
      rows.clear();
      while (sqlite3_step(select) == SQLITE_ROW)
        rows.emplace(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)),
                     sqlite3_column_int64(select, 1));
      sqlite3_reset(select);
      int changed = 0;
      if (PlainListing(image.Install, names) != state.range(0))
        state.SkipWithError("the folder was not listed");
      for (std::string &name : names) {
        for (char &c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        const auto row = rows.find(name);
        if (row == rows.end() || row->second <= 0) ++changed;
      }
      if (changed != 0 || int(rows.size()) != state.range(0)) state.SkipWithError("the table did not match");
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}

// The project's listing of the install folder as the comparison calls it (names without their folder, and
// each file's status, which gives its write time), against the plain listing.
void BM_GetAllFilesInDir(benchmark::State &state) {
  TImage &image = *Images.at(int(state.range(0)));
  for (auto _ : state) {
    TStringList names;
    QList<TFileEntryInfo> listed;
    KTTools::GetAllFilesInDir(names, image.Install, QStringLiteral("*"), false, 0,
                              FileTools::FILE_ATTRIBUTE_DIRECTORY, &listed);
    if (names.Count() != state.range(0) || listed.size() != state.range(0))
      state.SkipWithError("the folder was not listed");
  }
}

void BM_PlainListing(benchmark::State &state) {
  TImage &image = *Images.at(int(state.range(0)));
  std::vector<std::string> names;
  for (auto _ : state)
    if (PlainListing(image.Install, names) != state.range(0))
      state.SkipWithError("the folder was not listed");
}

}  // namespace

int main(int argc, char **argv) {
  // The server in this process runs as the server program does: without SQLite's count of its memory, which
  // that program turns off before anything else (the count takes one lock of the whole process per
  // allocation). Only the first thing the process does with SQLite can turn it off.
  if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK) {
    std::fprintf(stderr, "SQLite's count of its memory cannot be turned off\n");
    return 1;
  }
  benchsupport::TBenchRoot root;
  QCoreApplication app(argc, argv);
  const QList<int> sizes = benchsupport::Smoke() ? QList<int>{200} : QList<int>{200, 2000, 20000};
  try {
    for (int files : sizes) {
      QString error;
      if (!MakeImage(root.Path(), files, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
      }
    }
  } catch (const Exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  for (int files : sizes) {
    for (auto *run : {benchmark::RegisterBenchmark("Compare", BM_Compare),
                      benchmark::RegisterBenchmark("PlainCompare", BM_PlainCompare),
                      benchmark::RegisterBenchmark("GetAllFilesInDir", BM_GetAllFilesInDir),
                      benchmark::RegisterBenchmark("PlainListing", BM_PlainListing)}) {
      run->Arg(files)->UseRealTime()->Unit(benchmark::kMillisecond);
      // Each side starts on a warm folder and table (whichever runs first would otherwise pay for reading
      // them in), and runs long enough that the largest size is several iterations; a longer run moves
      // the medians no more than one run from the next does, and makes the whole program take minutes.
      if (!benchsupport::Smoke()) run->MinWarmUpTime(kWarmUpSeconds)->MinTime(kRunSeconds);
    }
  }
  // Each run three times, the runs of all sizes and sides in a random order, each figure their median: a
  // busy moment of the machine falls on one repetition of one side, not on all of a side's.
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, benchsupport::Smoke() ? 1 : 3, reporter);
  auto print = [&](const char *title, const char *run, const char *baseline, double goal,
                   const char *baselineText) {
    std::printf("%s", title);
    benchsupport::PrintBaseline(baselineText);
    for (int files : sizes) {
      std::string suffix = "/";
      suffix += std::to_string(files);
      if (!benchsupport::Smoke()) {
        char times[64];
        std::snprintf(times, sizeof times, "/min_time:%.3f/min_warmup_time:%.3f", kRunSeconds,
                      kWarmUpSeconds);
        suffix += times;
      }
      suffix += "/real_time";
      const std::string a = run + suffix, b = baseline + suffix;
      double ratio = 0;
      if (reporter.Ratio(a, b, ratio))
        std::printf("  %6d files: %6.2fx  (%.1f ms against %.1f ms; goal: at most %.1fx) %s\n", files, ratio,
                    reporter.Times[a], reporter.Times[b], goal, benchsupport::Verdict(ratio, goal));
    }
  };
  print(
      "\nComparison with nothing changed (through the session to the server) against the same comparison the"
      " plain way (the table read with SQLite from its file, the folder with readdir and stat):\n",
      "Compare", "PlainCompare", 2.0,
      "the table's names and dates read with SQLite from the server's database file, the folder listed with"
      " readdir and stat, each file looked up among the rows, all in this process");
  print("GetAllFilesInDir against listing the folder with readdir and stat:\n", "GetAllFilesInDir",
        "PlainListing", 1.2, "the folder listed with readdir and one stat per entry");
  for (auto &[files, image] : Images) {
    image->Client->Session.Close();
    image->Server->Stop();
  }
  Images.clear();
  benchmark::Shutdown();
  return 0;
}
