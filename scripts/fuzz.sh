#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each briefly (FUZZ_SECONDS, default 30). A target that
# finds a crash, a leak or undefined behaviour fails the run; its input is left in the build folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRAMLIND_FUZZ=ON -DBRAMLIND_SANITIZE=ON -DBRAMLIND_BENCH=OFF >/dev/null
targets=$(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | grep -v '_autogen' | sort -u)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi
# shellcheck disable=SC2086
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target $targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in $targets; do
  exe=$(find "$build_dir" -type f -name "$t" -perm -u+x | head -n 1)
  corpus="$build_dir/corpus/$t"
  mkdir -p "$corpus"
  seeds=$(find "$top/tests" -type d -path "*/fuzz/seeds/$t" | head -n 1)
  echo "fuzzing $t for ${seconds}s"
  (cd "$build_dir" && "$exe" -max_total_time="$seconds" -print_final_stats=1 "$corpus" ${seeds:+"$seeds"} 2>&1 | tail -n 5)
done
echo "fuzzing passed"
