// A stand-in for a benchmark killed mid-run. "bench_child_holder plain|group" starts itself as a child in the
// role "wait" the way the benchmarks start theirs (in a process group of its own with "group"), writes the
// child's process number on a line of its own and waits until it is killed; "wait" waits until killed.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "BenchChild.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const bool wait = std::strcmp(argv[1], "wait") == 0;
  const bool group = std::strcmp(argv[1], "group") == 0;
  if (!wait && !group && std::strcmp(argv[1], "plain") != 0) return 2;
  benchsupport::TChildProcess child;
  if (!wait) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed) return 1;
    child.OwnGroup = group;
    if (!child.Start(QString::fromStdString(self.string()), {QStringLiteral("wait")})) return 1;
    if (std::printf("%d\n", child.Pid()) < 0 || std::fflush(stdout) != 0) return 1;
  }
  for (;;) ::pause();
}
