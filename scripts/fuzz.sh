#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (only those and what they link) and runs each from its seeds for
# its share of a fixed total: FUZZ_TOTAL_SECONDS (default 480) is the wall time of the whole run, the
# targets run JOBS (default: the number of cores) at a time, so each gets total * JOBS / targets seconds,
# at least FUZZ_MIN_SECONDS (default 10). The seeds of target fuzz_x are the files of a folder tests/**/fuzz/corpus/fuzz_x; a
# target without seeds fails the run, as does one that finds a crash, a leak, a time-out or undefined
# behaviour (its input is kept in the build folder as crash-*, leak-*, timeout-* or oom-*). FUZZ_TARGETS
# limits the run to the targets named (blank-separated).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$top/build-fuzz}
total=${FUZZ_TOTAL_SECONDS:-480}
minimum=${FUZZ_MIN_SECONDS:-10}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Warnings are errors here as in the gcc build: clang warns of other things than gcc does.
CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRAMLIND_WERROR=ON \
  -DBRAMLIND_FUZZ=ON -DBRAMLIND_UNITY="${BRAMLIND_UNITY:-OFF}" -DBRAMLIND_SANITIZE=ON -DBRAMLIND_BENCH=OFF "${launcher[@]}" >/dev/null
targets=$(ninja -C "$build_dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | grep -v '_autogen' | sort -u)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  targets=$(printf '%s\n' $FUZZ_TARGETS | sort -u)
fi
# FUZZ_SKIP names targets left out of this run (each with its reason where it is set).
for skip in ${FUZZ_SKIP:-}; do
  targets=$(printf '%s\n' $targets | grep -vx "$skip" || true)
done
if [ -z "$targets" ]; then
  echo "no fuzz targets were configured" >&2
  exit 1
fi
count=$(echo "$targets" | wc -w)
jobs=${JOBS:-$(nproc)}
[ "$jobs" -le "$count" ] || jobs=$count
seconds=$((total * jobs / count))
[ "$seconds" -ge "$minimum" ] || seconds=$minimum
# shellcheck disable=SC2086
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target $targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
echo "fuzzing $count targets for ${seconds}s each, $jobs at a time"
# Each target's program is found before any of them runs: a running target makes and removes temporary
# folders in its own work folder, which a search of the build folder could meet half gone.
declare -A programs=()
for t in $targets; do
  programs[$t]=$(find "$build_dir" -path "$build_dir/work" -prune -o -type f -name "$t" -perm -u+x -print | head -n 1)
done
# fuzz_one <target>: runs one target in its own work folder; its log and result go to the build folder.
fuzz_one() {
  local t=$1 exe=${programs[$1]} seeds corpus log work rc=0
  log="$build_dir/$t.log"
  seeds=$(find "$top/tests" -type d -path "*/fuzz/corpus/$t" | head -n 1)
  if [ -z "$exe" ]; then
    echo "$t: no program was built" >"$log"
    return 1
  fi
  if [ -z "$seeds" ] || [ -z "$(find "$seeds" -type f | head -n 1)" ]; then
    echo "$t: no seeds in tests/**/fuzz/corpus/$t" >"$log"
    return 1
  fi
  # New inputs go to the build folder; the seeds in the tree are only read.
  corpus="$build_dir/corpus/$t"
  work="$build_dir/work/$t"
  mkdir -p "$corpus" "$work"
  echo "fuzzing $t for ${seconds}s from $(find "$seeds" -type f | wc -l) seeds (${seeds#"$top"/})" >"$log"
  (cd "$work" && "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$build_dir/$t-" "$corpus" "$seeds") >>"$log" 2>&1 || rc=$?
  return "$rc"
}
# report <target> <rc>: prints a passed target's figures, or a failed one's whole log.
report() {
  local t=$1 rc=$2 log="$build_dir/$1.log"
  if [ "$rc" -ne 0 ]; then
    cat "$log" 2>/dev/null || echo "$t: stopped before it wrote its log" >&2
    echo "$t: FAILED ($rc), input kept as $build_dir/$t-*" >&2
    failed+=("$t")
  else
    head -n 1 "$log"
    grep -E '^(#[0-9]+.*(INITED|DONE)|stat::number_of_executed_units|stat::new_units_added)' "$log" || tail -n 3 "$log"
  fi
}
failed=()
declare -A running=()
for t in $targets; do
  while [ "${#running[@]}" -ge "$jobs" ]; do
    rc=0
    wait -n -p done_pid "${!running[@]}" || rc=$?
    report "${running[$done_pid]}" "$rc"
    unset "running[$done_pid]"
  done
  fuzz_one "$t" &
  running[$!]=$t
done
while [ "${#running[@]}" -gt 0 ]; do
  rc=0
  wait -n -p done_pid "${!running[@]}" || rc=$?
  report "${running[$done_pid]}" "$rc"
  unset "running[$done_pid]"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
