// The main of a fuzz target outside the fuzz build: runs the target's entry point once on every file of the
// folders given (its seeds, the inputs of mended findings among them), so that the ordinary test run, with
// its sanitizers, replays every corpus. Each input is named before it runs: a crash, a sanitizer report or a
// failed property ends the run there, the input named last being the culprit. A run that meets no input
// fails, as a target without seeds would test nothing.
//
// The fuzzer's timer signal (SIGALRM) interrupts whatever system call the running input is in, every few
// seconds; a target that takes an interrupted call for a failure fails now and then after hours of fuzzing.
// Here a timer sends that signal to the thread that runs the inputs every millisecond, so that such a target
// fails on its seeds.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Only some targets have it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

void Interrupted(int) {}

// Starts the interrupting timer for the calling thread; false (with the reason printed) when the system
// refuses it.
bool InterruptThisThreadOften() {
  struct sigaction action {};
  action.sa_handler = Interrupted;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no call is restarted after it
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = ::gettid();
  timer_t timer{};
  const itimerspec every{{0, 1000000}, {0, 1000000}};
  if (::sigaction(SIGALRM, &action, nullptr) != 0 || ::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
      ::timer_settime(timer, 0, &every, nullptr) != 0) {
    std::fprintf(stderr, "cannot start the interrupting timer: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder of inputs>...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  QStringList inputs;
  for (int i = 1; i < argc; ++i) {
    const QString folder = QString::fromLocal8Bit(argv[i]);
    if (!QFileInfo(folder).isDir()) {
      std::fprintf(stderr, "%s is no folder\n", argv[i]);
      return 1;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) inputs << it.next();
  }
  inputs.sort();
  if (inputs.isEmpty()) {
    std::fprintf(stderr, "no inputs in the folders given\n");
    return 1;
  }
  if (!InterruptThisThreadOften()) return 1;
  for (const QString &path : inputs) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
      return 1;
    }
    const QByteArray bytes = file.readAll();
    std::printf("replaying %s (%s bytes)\n", qPrintable(path), qPrintable(QString::number(bytes.size())));
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()),
                           static_cast<size_t>(bytes.size()));
  }
  std::printf("%s inputs replayed\n", qPrintable(QString::number(inputs.size())));
  return 0;
}
