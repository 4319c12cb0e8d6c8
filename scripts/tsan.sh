#!/usr/bin/env bash
# Builds the test programs that run clean under ThreadSanitizer (clang, BRAMLIND_TSAN) and runs them: the
# runtime layer (its read-ahead thread), the os layer, the transports (reader, callback and heartbeat
# threads), the server (a thread per connection, the relay hub) with its secured methods, the secured
# transports and key agreement, the client data module (its connection and relay threads), the helper units,
# the archive layer (its finishing thread), the client image's packing workers (the set-up's client files and
# the image's archives through the server) and the built-in dictionary read ahead on a thread of its own. A
# data race, a lock-order inversion or any other report fails the run. tests/support/tsan.supp holds the
# suppressions, each for a race inside a system library with its reason. TSAN_BUILD_DIR (default
# build-tsan), JOBS and BRAMLIND_UNITY may be set by the caller.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TSAN_BUILD_DIR:-$top/build-tsan}
jobs=${JOBS:-$(nproc)}
# Whole test programs, and the programs of which only some cases are run here (program:gtest filter).
# Left out are the cases that start a program as a child process (the server's ProgramTest.* and its
# acceptor stress test, which runs the server program, the os
# layer's process starts and the cases that run a system tool): ThreadSanitizer's runtime fails its own
# check (in its fork handling) when Qt starts a process, and those cases share no memory with the process
# they start.
# Left out whole are the other programs of window code (frames, forms, the set-up's windows): every report
# they give pairs the main thread with one of Qt's own pool threads inside Qt's libraries, which are not
# built with ThreadSanitizer, so that their locking cannot be seen; suppressing those reports by Qt's frames
# would also hide a race of our own that passes through the same frames. Of the window side, the data
# module (its connection and relay threads), the set-up's client file cases (the packing workers) and the
# dictionary cases (the read ahead, no window) run.
programs=(test_nx test_nx_server test_connection test_zip test_SecuredMethods test_rtl test_nxsecured test_DataModule
          test_KTTools test_KTToolsGui test_ClientImage)
os_processes='ProcessStart.*:ElevatedStart.*:SingleInstance.*:ShellLinks.ProgramAndUrlLinksRoundTripAndValidate'
os_processes+=':ShellLinks.AwkwardDescriptionsReadBackAsWrittenOrAreRefused:SecurityDescriptors.KeySecurityOpensTheKeyToTheUsersGroup'
os_processes+=':FileAccessLists.GrantOnAFolderReachesItsTreeButNoLinkOut:MimeFileTypes.RegisteredTypesAreFoundAndValid'
os_processes+=':SecretSettings.AFolderDefaultListDoesNotOpenTheFile'
partial=(
  'test_ZeltDBServer:-ProgramTest.*:AcceptorStressTest.*'
  "test_os:-$os_processes"
  'test_ZeltClientSetup:ClientFile*'
  'test_translation:BuiltInDictionary.*'
)
# Warnings are errors here as in the gcc build: clang warns of other things than gcc does.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The programs run here whole, not through ctest: one test per program spares the build from listing each
# program's cases (a run of each under ThreadSanitizer) after every link.
CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRAMLIND_TSAN=ON -DBRAMLIND_UNITY="${BRAMLIND_UNITY:-OFF}" \
  -DBRAMLIND_WERROR=ON -DBRAMLIND_BENCH=OFF -DBRAMLIND_TEST_WHOLE_PROGRAMS=ON "${launcher[@]}" >/dev/null
targets=("${programs[@]}")
for p in "${partial[@]}"; do targets+=("${p%%:*}"); done
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 suppressions=$top/tests/support/tsan.supp ${TSAN_OPTIONS:-}"
# Each program runs whole in one process (a process start under ThreadSanitizer is dear, and threads of one
# case meeting the next are worth seeing), several programs at once, each in its own folder of the build
# as ctest runs it. A program's log is shown when it fails; all logs stay in tsan-logs/ of the build.
log_dir=$build_dir/tsan-logs
rm -rf "$log_dir"
mkdir -p "$log_dir"
run_one() {
  local name=${1%%:*} filter='*' exe
  [[ $1 == *:* ]] && filter=${1#*:}
  exe=$(find "$build_dir/tests" -type f -name "$name" -perm -u+x -print -quit)
  if [ -z "$exe" ]; then
    echo "$name was not built" >"$log_dir/$name.log"
    touch "$log_dir/$name.failed"
    return 0
  fi
  # A filter that picks no case is a failure too.
  if ! (cd "$(dirname "$exe")" && "$exe" --gtest_filter="$filter") >"$log_dir/$name.log" 2>&1 ||
    ! grep -qE '^\[==========\] [1-9][0-9]* tests? from' "$log_dir/$name.log"; then
    touch "$log_dir/$name.failed"
  fi
}
export -f run_one
export build_dir log_dir
# The longest first, so that the others fill the time beside it.
printf '%s\n' "${partial[@]}" "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}
failed=0
for p in "${programs[@]}" "${partial[@]}"; do
  name=${p%%:*}
  if [ -e "$log_dir/$name.failed" ]; then
    echo "=== $name FAILED under ThreadSanitizer:"
    cat "$log_dir/$name.log"
    failed=1
  else
    echo "=== $name passed ($(grep -m1 -oE '[0-9]+ tests? from [0-9]+ test suites? ran' "$log_dir/$name.log"))"
  fi
done
[ "$failed" -eq 0 ] || { echo "ThreadSanitizer run FAILED"; exit 1; }
echo "ThreadSanitizer run passed"
