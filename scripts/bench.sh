#!/usr/bin/env bash
# Builds the benchmarks in Release (their own build folder, default build-release/) and runs them; each
# prints its figures as ratios against a baseline measured in the same run, every figure that has a goal
# with the goal and "met" or "missed". At the end the goals missed are listed again. Arguments name the benchmarks
# to run (e.g. "secured client-compare"); none runs them all. Everything they start listens on 127.0.0.1 and
# writes below a throw-away BRAMLIND_ROOT.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build-release}
BUILD_DIR=$build_dir BUILD_TYPE=Release CMAKE_ARGS="-DBRAMLIND_BENCH=ON -DBUILD_TESTING=OFF ${CMAKE_ARGS:-}" "$top/scripts/build.sh" >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for dir in "$top"/bench/*/; do
    name=$(basename "$dir")
    [ "$name" = support ] || names+=("$name")
  done
fi
status=0
goals=$(mktemp)
trap 'rm -f "$goals"' EXIT
for name in "${names[@]}"; do
  program="$build_dir/bench/$name/bench_${name//-/_}"
  if [ ! -x "$program" ]; then
    echo "bench.sh: no benchmark \"$name\" ($program)" >&2
    status=1
    continue
  fi
  echo "== $name"
  output=$(mktemp)
  QT_QPA_PLATFORM=offscreen "$program" | tee "$output" || status=1
  # A goal's line ends in its verdict.
  grep -E '(met|missed)$' "$output" | sed "s/^/$name: /" >>"$goals" || true
  rm -f "$output"
done
met=$(grep -c ' met$' "$goals" || true)
missed=$(grep -c ' missed$' "$goals" || true)
echo
echo "== goals: $met met, $missed missed"
grep ' missed$' "$goals" || true
exit $status
