#!/usr/bin/env bash
# Checks the layers of a built tree: neither ZeltDBServer nor BuildClientImage links or loads the window
# layer (the target graph and the libraries the program loads), nor do the headless helpers (Tools,
# KTTools, QVBaseFunctions, ClientImage) and, past the common test main, their test program (test_Tools)
# link it, the library graph has no cycle, and every library and
# program includes only from what it links directly and links nothing of the tree it does not include.
# BUILD_DIR (default build/) is the configured and built tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
checker="$top/scripts/check-layers.py"

# The checks themselves first: each must refuse a small tree that breaks it.
python3 "$checker" --self-test

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The target graph as the build's own configuration has it, and which target owns which file.
cmake -S "$top" -B "$build_dir" --graphviz="$work/targets.dot" >/dev/null
faults=0
python3 "$checker" "$work/targets.dot" "$build_dir/bramlind-target-files.txt" "$top" || faults=1

for program in "$build_dir/server/program/ZeltDBServer" "$build_dir/tools/client-image/BuildClientImage"; do
  name=$(basename "$program")
  if [[ ! -x "$program" ]]; then
    echo "check-layers: $program is not built" >&2
    faults=1
  elif ! libraries=$(ldd "$program"); then
    echo "check-layers: ldd cannot read $program" >&2
    faults=1
  elif loaded=$(grep -E 'libQt6(Widgets|Gui)\.so' <<<"$libraries"); then
    echo "$name loads the window libraries:" >&2
    echo "$loaded" >&2
    faults=1
  fi
done

if ((faults)); then
  echo "check-layers: FAILED" >&2
  exit 1
fi
echo "check-layers: the server, the image builder and the headless helpers link no window layer, the library graph has no cycle, every target includes only what it links directly and links only what it includes"
