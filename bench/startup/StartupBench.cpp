// Start-up to the first window a person works in: ZeltClientSetup's elevated copy (the process that shows
// the wizard) from its start until the window system maps the wizard, against a Qt hello world (one window
// that says "Hello world") from its start until its window is mapped. Both run on a display of their own
// (Xvfb, no window manager), in a throw-away BRAMLIND_ROOT; the clock stops at the map, read from the
// display's own notifications, and the windows either maps before that one are counted and named by size. The
// size each start mapped the window at is counted too: a window should come up at its one designed size every
// time.
// Beside it, the path a person takes: the launcher (ZeltClientSetup without "-SecondInstance"), which starts
// the elevated copy and waits for it, from its start until the wizard is mapped, against a hello world
// reached the same way: a first Qt application that starts a second one through the same elevated start and
// waits, the second showing the hello world. Each of the launcher's processes shows the dictionary start-up's
// busy window while it loads the language given with "-Lang=" (the language a person would pick). With that
// language given, the launcher starts its copy before its own start-up, so the two run side by side. The
// times those earlier windows were mapped at are printed too (medians): the launcher's busy window, then the
// copy's.
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchRatio.h"
#include "BenchRoot.h"
#include "os/Process.h"

namespace {

// The display the children show their windows on, and a connection that hears every window mapped there.
struct TDisplay {
  pid_t Server = -1;
  QString Name;
  xcb_connection_t *Connection = nullptr;
  xcb_atom_t Utf8Name = XCB_ATOM_NONE, Utf8 = XCB_ATOM_NONE;
};
TDisplay *gDisplay = nullptr;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                            nullptr),
      &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString WindowTitle(xcb_window_t window) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
      xcb_get_property_reply(
          gDisplay->Connection,
          xcb_get_property(gDisplay->Connection, 0, window, gDisplay->Utf8Name, gDisplay->Utf8, 0, 256),
          nullptr),
      &free);
  if (!reply || xcb_get_property_value_length(reply.get()) <= 0) return QString();
  return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
}

// Starts Xvfb on a free display of its own (never :0 or :99) and listens to the maps on its root window.
bool StartDisplay(TDisplay &display) {
  for (int n = 171; n < 230; ++n) {
    if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
    const std::string name = ":" + std::to_string(n);
    const char *argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (benchsupport::DieWithBench(parent)) ::execvp("Xvfb", const_cast<char **>(argv));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !display.Connection; ++i) {
      QThread::msleep(20);
      xcb_connection_t *c = xcb_connect(name.c_str(), nullptr);
      if (c && !xcb_connection_has_error(c)) {
        display.Connection = c;
      } else if (c) {
        xcb_disconnect(c);
      }
    }
    if (!display.Connection) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      continue;
    }
    display.Server = pid;
    display.Name = QString::fromStdString(name);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display.Connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(display.Connection, root, XCB_CW_EVENT_MASK, &mask);
    display.Utf8Name = Atom(display.Connection, "_NET_WM_NAME");
    display.Utf8 = Atom(display.Connection, "UTF8_STRING");
    xcb_flush(display.Connection);
    return true;
  }
  return false;
}

void StopDisplay(TDisplay &display) {
  if (display.Connection) xcb_disconnect(display.Connection);
  if (display.Server > 0) {
    ::kill(display.Server, SIGTERM);
    ::waitpid(display.Server, nullptr, 0);
  }
}

// What one start showed: the time to the window with the title, and the windows mapped before it.
struct TStart {
  double Seconds = -1;
  int EarlierWindows = 0;
  QString Earlier;
  std::vector<double> EarlierSeconds;  // when each of them was mapped
  QString Size;                        // of the window with the title, as it was mapped
};

// The size of every start's window with the title, by how often it came up so.
std::map<std::string, std::map<QString, int>> gSizes;
// The windows (title and size) mapped before the one with the title, of the start that mapped the most.
std::map<std::string, QString> gEarlier;
// When the first, second ... of those windows was mapped, in every start that mapped it: where the time
// to the window with the title goes (for the launcher: its own busy window, then the copy's).
std::map<std::string, std::vector<std::vector<double>>> gEarlierSeconds;

QString WindowSize(xcb_window_t window) {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
      xcb_get_geometry_reply(gDisplay->Connection, xcb_get_geometry(gDisplay->Connection, window), nullptr),
      &free);
  return geometry ? QStringLiteral("%1x%2").arg(geometry->width).arg(geometry->height) : QStringLiteral("?");
}

// Starts the program and waits (up to 20 s) until a window whose title ends in titleEnd is mapped.
TStart TimeStart(const QString &program, const QStringList &arguments, const QString &titleEnd) {
  TStart start;
  // Maps of an earlier child that came late are not this one's.
  while (xcb_generic_event_t *stale = xcb_poll_for_event(gDisplay->Connection)) free(stale);
  benchsupport::TChildProcess child;
  child.WatchPeak = false;
  child.OwnGroup = true;  // the launcher's elevated copy ends with it
  QElapsedTimer clock;
  clock.start();
  if (!child.Start(program, arguments)) return start;
  while (clock.elapsed() < 20000) {
    std::unique_ptr<xcb_generic_event_t, decltype(&free)> event(xcb_poll_for_event(gDisplay->Connection),
                                                                &free);
    if (!event) {
      if (xcb_connection_has_error(gDisplay->Connection)) break;
      QThread::usleep(200);
      continue;
    }
    if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
    const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const QString title = WindowTitle(map->window);
    if (title.endsWith(titleEnd)) {
      start.Seconds = seconds;
      start.Size = WindowSize(map->window);
      break;
    }
    ++start.EarlierWindows;
    start.Earlier += QStringLiteral(" \"%1\" %2").arg(title, WindowSize(map->window));
    start.EarlierSeconds.push_back(seconds);
  }
  child.Signal(SIGKILL);
  child.Wait();
  return start;
}

void Measure(benchmark::State &state, const char *run, const QString &program, const QStringList &arguments,
             const QString &titleEnd) {
  int earlier = 0;
  QString earlierWindows;
  for (auto _ : state) {
    const TStart start = TimeStart(program, arguments, titleEnd);
    if (start.Seconds < 0) {
      state.SkipWithError("the window did not appear");
      return;
    }
    if (start.EarlierWindows > earlier) earlierWindows = start.Earlier;
    earlier = std::max(earlier, start.EarlierWindows);
    auto &times = gEarlierSeconds[run];
    if (times.size() < start.EarlierSeconds.size()) times.resize(start.EarlierSeconds.size());
    for (size_t i = 0; i < start.EarlierSeconds.size(); ++i) times[i].push_back(start.EarlierSeconds[i]);
    ++gSizes[run][start.Size];
    state.SetIterationTime(start.Seconds);
  }
  state.counters["windows_before"] = earlier;
  gEarlier[run] = earlierWindows;
}

void BM_Setup(benchmark::State &state) {
  Measure(state, "the wizard", QStringLiteral(ZELT_CLIENT_SETUP_PROGRAM),
          {QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=2")}, QStringLiteral(" - Client Setup"));
}

void BM_Launcher(benchmark::State &state) {
  Measure(state, "the wizard through the launcher", QStringLiteral(ZELT_CLIENT_SETUP_PROGRAM),
          {QStringLiteral("-Lang=2")}, QStringLiteral(" - Client Setup"));
}

void BM_HelloLauncher(benchmark::State &state) {
  Measure(state, "the hello world through a first process", QCoreApplication::applicationFilePath(),
          {QStringLiteral("--child"), QStringLiteral("hello-launcher")}, QStringLiteral("Hello world"));
}

void BM_HelloWorld(benchmark::State &state) {
  Measure(state, "the hello world", QCoreApplication::applicationFilePath(),
          {QStringLiteral("--child"), QStringLiteral("hello")}, QStringLiteral("Hello world"));
}

// The baseline: the plainest Qt program with one window of the wizard's size that says "Hello world", as a
// hello world does. It sizes itself from its text, as a hello world does (the wizard's size is its least), so
// it reads the font configuration and loads its font before its window is mapped, as every window that is
// laid out from its text must; a window given its size alone is mapped before any font is loaded and reads
// them only when it paints, after the clock has stopped.
int HelloWorld(int argc, char **argv) {
  QApplication app(argc, argv);
  QLabel window(QStringLiteral("Hello world"));
  window.setWindowTitle(QStringLiteral("Hello world"));
  window.setMinimumSize(450, 285);
  window.show();
  return app.exec();
}

// The baseline's first process: a Qt hello world's start (its application on the display, as the launcher's
// is) that starts the second hello world as the launcher starts its elevated copy, and waits for it.
int HelloLauncher(int argc, char **argv) {
  QApplication app(argc, argv);
  TProcessRequest request;
  request.Program = QCoreApplication::applicationFilePath();
  request.Arguments = {QStringLiteral("--child"), QStringLiteral("hello")};
  const TProcessResult result = RunElevated(request);
  return result.Started && result.Finished ? result.ExitCode : 1;
}

}  // namespace

int main(int argc, char **argv) {
  QStringList childArgs;
  const QString role = benchsupport::BenchChildRole(argc, argv, childArgs);
  if (role == QLatin1String("hello")) return HelloWorld(argc, argv);
  if (role == QLatin1String("hello-launcher")) return HelloLauncher(argc, argv);
  benchsupport::TBenchRoot root;
  QCoreApplication app(argc, argv);
  TDisplay display;
  if (!StartDisplay(display)) {
    std::fputs("bench_startup: Xvfb did not start on a display of its own\n", stderr);
    return 1;
  }
  gDisplay = &display;
  // The children show their windows there.
  qputenv("DISPLAY", display.Name.toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "xcb");
  const bool smoke = benchsupport::Smoke();
  const int iterations = smoke ? 1 : 5;
  for (auto *run : {benchmark::RegisterBenchmark("Setup", BM_Setup),
                    benchmark::RegisterBenchmark("HelloWorld", BM_HelloWorld),
                    benchmark::RegisterBenchmark("Launcher", BM_Launcher),
                    benchmark::RegisterBenchmark("HelloLauncher", BM_HelloLauncher)})
    run->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchsupport::TRatioReporter reporter;
  benchsupport::RunRepeated(argc, argv, smoke ? 1 : 3, reporter);
  const std::string suffix = "/iterations:" + std::to_string(iterations) + "/manual_time";
  int status = 0;
  // The windows each path may map before the wizard: the dictionary start-up's busy window, once in each of
  // its processes that loads the language given with "-Lang=".
  // `starts` names the program's starts as Measure() counted them.
  auto print = [&](const char *title, const char *run, const char *baseline, const char *baselineText,
                   double goal, const char *starts, int allowedEarlier) {
    double ratio = 0;
    if (!reporter.Ratio(run + suffix, baseline + suffix, ratio)) {
      std::fprintf(stderr, "bench_startup: no figures for %s\n", run);
      status = 1;
      return;
    }
    const int earlier = int(reporter.Counters[run + suffix]["windows_before"]);
    std::printf("%s: %.2fx (%.0f ms against %.0f ms; goal: at most %.1fx) %s\n", title, ratio,
                reporter.Times[run + suffix], reporter.Times[baseline + suffix], goal,
                benchsupport::Verdict(ratio, goal));
    benchsupport::PrintBaseline(baselineText);
    std::printf(
        "  windows mapped before the wizard: %d%s (goal: at most %d, the busy window of each process) %s\n",
        earlier, qPrintable(gEarlier[starts]), allowedEarlier,
        benchsupport::Verdict(earlier, allowedEarlier));
    // The median time each earlier window came up at, beside the median to the window with the title.
    std::string when;
    for (std::vector<double> times : gEarlierSeconds[starts]) {
      std::sort(times.begin(), times.end());
      when +=
          (when.empty() ? " " : ", ") + std::to_string(std::lround(times[times.size() / 2] * 1000)) + " ms";
    }
    if (!when.empty()) std::printf("  they were mapped at (medians):%s\n", when.c_str());
  };
  std::printf("\n");
  print(
      "Start-up of the elevated copy to the wizard's window against a Qt hello world to its window", "Setup",
      "HelloWorld",
      "a Qt hello world (one window of the wizard's size sized from its text) from its start until its window"
      " is mapped",
      1.3, "the wizard", 1);
  print(
      "Start-up through the launcher to the wizard's window against a hello world started by a first process",
      "Launcher", "HelloLauncher",
      "two Qt hello-world starts made the same way: a first Qt application that starts a second through the"
      " same elevated start and waits, the second showing the hello world, until its window is mapped",
      1.1, "the wizard through the launcher", 2);
  // Every start should show each window at one and the same size, the one it was designed for.
  for (const auto &[run, sizes] : gSizes) {
    std::printf("  %s as mapped:", run.c_str());
    for (const auto &[size, count] : sizes) std::printf(" %s in %d start(s)", qPrintable(size), count);
    std::printf(" (goal: one size) %s\n", benchsupport::Verdict(double(sizes.size()), 1));
  }
  benchmark::Shutdown();
  StopDisplay(display);
  return status;
}
