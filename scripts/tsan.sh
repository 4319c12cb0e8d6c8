#!/usr/bin/env bash
# Builds only the tests of the threaded code with ThreadSanitizer (clang, BRAMLIND_TSAN) and runs them:
# the transports (reader, callback and heartbeat threads), the server (a thread per connection, the relay
# hub) with its secured methods, the secured transports of the client, the archive layer (its finishing
# thread) and the client image's packing workers. A data race, a lock-order inversion or any other report
# fails the run. tests/support/tsan.supp holds the suppressions, each for a race inside a system library
# with its reason. TSAN_BUILD_DIR (default build-tsan) and JOBS may be set by the caller.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TSAN_BUILD_DIR:-$top/build-tsan}
jobs=${JOBS:-$(nproc)}
# Whole test programs, and the one program of which only some suites touch threads (label:regex).
programs=(test_nx test_nx_server test_zeltdb test_zeltdb_secured test_connection test_zip)
partial=("test_ZeltClientSetup:^ClientFile")
# Warnings are the CI build's business (gcc, -Werror); this build is about races only.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRAMLIND_TSAN=ON \
  -DBRAMLIND_WERROR=OFF -DBRAMLIND_BENCH=OFF "${launcher[@]}" >/dev/null
targets=("${programs[@]}")
for p in "${partial[@]}"; do targets+=("${p%%:*}"); done
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 suppressions=$top/tests/support/tsan.supp ${TSAN_OPTIONS:-}"
labels=$(IFS='|'; echo "${programs[*]}")
# Each program's cases run one by one under ctest, several programs at once.
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --no-tests=error -L "^($labels)\$"
for p in "${partial[@]}"; do
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" --no-tests=error -L "^${p%%:*}\$" -R "${p#*:}"
done
echo "ThreadSanitizer run passed"
