#!/usr/bin/env bash
# Checks the layers of a built tree: neither ZeltDBServer nor BuildClientImage links or loads the window
# layer (the target graph and the libraries the program loads), neither ZeltClientSetup nor BuildClientImage
# loads Qt Network (with it come Kerberos and proxy libraries, loaded at every start), nor do the headless helpers (Tools,
# KTTools, QVBaseFunctions, ClientImage) and, past the common test main, their test program (test_Tools)
# link it, each program names as needed (readelf -d) the crypto library and libzip it calls, neither the
# server's folder nor BuildClientImage links the set-up's own folders (src/) and what both share (shared/)
# links neither src/ nor server/, the library graph (and that of the product's folders) has no cycle, and
# every library and program (tools included) includes only from what it links directly, in whatever form,
# links nothing of the tree or of a known outside library it does not include, and links PUBLIC exactly
# what its headers include.
# The table of docs/architecture.md of what each library links directly is the one the build's graph gives;
# --write-table rewrites it there (between its marker lines) before the checks.
# BUILD_DIR (default build/) is the configured and built tree.
set -euo pipefail
write_table=()
case "${1:-}" in
  --write-table) write_table=(--write-table) ;;
  '') ;;
  *)
    echo "usage: $0 [--write-table]" >&2
    exit 2
    ;;
esac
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
python3 "$checker" "$work/targets.dot" "$build_dir/bramlind-target-files.txt" "$top" "${write_table[@]}" || faults=1

# refuse_loaded PROGRAM PATTERN WHAT: a fault when PROGRAM is missing or loads a library matching PATTERN.
refuse_loaded() {
  local program=$1 pattern=$2 what=$3 libraries loaded
  if [[ ! -x "$program" ]]; then
    echo "check-layers: $program is not built" >&2
    faults=1
  elif ! libraries=$(ldd "$program"); then
    echo "check-layers: ldd cannot read $program" >&2
    faults=1
  elif loaded=$(grep -E "$pattern" <<<"$libraries"); then
    echo "$(basename "$program") loads $what:" >&2
    echo "$loaded" >&2
    faults=1
  fi
}
for program in "$build_dir/server/ZeltDBServer/ZeltDBServer" "$build_dir/tools/BuildClientImage/BuildClientImage"; do
  refuse_loaded "$program" 'libQt6(Widgets|Gui)\.so' "the window libraries"
done
# Only the server has a use for Qt Network; the client's sockets are the system's.
for program in "$build_dir/src/ZeltClientSetup/ZeltClientSetup" "$build_dir/tools/BuildClientImage/BuildClientImage"; do
  refuse_loaded "$program" 'libQt6Network\.so' "Qt Network"
done

# require_needed PROGRAM PATTERN WHAT: a fault when PROGRAM is missing or names no needed library matching
# PATTERN, so that ldd and packaging see the library and a missing one stops the program before it starts.
require_needed() {
  local program=$1 pattern=$2 what=$3 dynamic
  if [[ ! -x "$program" ]]; then
    echo "check-layers: $program is not built" >&2
    faults=1
  elif ! dynamic=$(readelf -d "$program"); then
    echo "check-layers: readelf cannot read $program" >&2
    faults=1
  elif ! grep -E "\(NEEDED\).*\[$pattern\]" <<<"$dynamic" >/dev/null; then
    echo "$(basename "$program") does not name $what as needed" >&2
    faults=1
  fi
}
crypto='libcrypto\.so\.[0-9]+' zip='libzip\.so\.[0-9]+'
require_needed "$build_dir/src/ZeltClientSetup/ZeltClientSetup" "$crypto" "the crypto library"
require_needed "$build_dir/src/ZeltClientSetup/ZeltClientSetup" "$zip" "libzip"
require_needed "$build_dir/server/ZeltDBServer/ZeltDBServer" "$crypto" "the crypto library"
require_needed "$build_dir/tools/BuildClientImage/BuildClientImage" "$zip" "libzip"

if ((faults)); then
  echo "check-layers: FAILED" >&2
  exit 1
fi
echo "check-layers: the server, the image builder and the headless helpers link no window layer, the client programs load no Qt Network, the programs name the crypto library and libzip they call as needed, the server's side and shared/ link nothing of the set-up's folders, shared/ nothing of the server's, the library graph and the product's folders have no cycle, every target includes only what it links directly, links only what it includes, and PUBLIC only what its headers include, and the dependency table of docs/architecture.md is the build's"
