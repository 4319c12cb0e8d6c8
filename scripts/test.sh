#!/usr/bin/env bash
# Builds the tree and runs every test. Needs no display: the tests use the offscreen platform and a
# throw-away BRAMLIND_ROOT of their own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build_dir=${BUILD_DIR:-$top/build}
BUILD_DIR=$build_dir "$top/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each program writes its results, skipped cases with their reasons included, below the build folder: a case
# that skips for the account the run has (as root, or without it) is named in the log after the run.
results=$build_dir/test-results
rm -rf "$results"
mkdir -p "$results"
export GTEST_OUTPUT="xml:$results/"
rc=0
ctest --test-dir "$build_dir" --output-on-failure -j "${JOBS:-$(nproc)}" "$@" || rc=$?
python3 - "$results" "$(id -un)" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
skipped = set()
for path in glob.glob(sys.argv[1] + "/*.xml"):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    for case in root.iter("testcase"):
        for skip in case.iter("skipped"):
            reason = (skip.get("message") or "").strip().splitlines()
            skipped.add(f"{case.get('classname')}.{case.get('name')}: {reason[-1] if reason else 'no reason given'}")
if skipped:
    print(f"=== {len(skipped)} test cases did not run as {sys.argv[2]} (skipped):")
    for line in sorted(skipped):
        print("  " + line)
PY
exit "$rc"
