#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says, and names the files that are
# not. `scripts/check-format.sh --fix` lays them out in place. The layout depends on clang-format's
# version; the one scripts/install-deps.sh installs is the reference. It also fails on a merge's conflict
# markers left in any tracked file.
set -euo pipefail
cd "$(dirname "$0")/.."
if git grep -nE '^(<<<<<<<|>>>>>>>)( |$)' -- . ':!scripts/check-format.sh' >&2; then
  echo "conflict markers of a merge are left in the files above" >&2
  exit 1
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror -- "${files[@]}" 2>/dev/null; then
  echo "These files are not laid out as .clang-format says (run scripts/check-format.sh --fix):" >&2
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror -- "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  exit 1
fi
echo "all ${#files[@]} C++ files are laid out as .clang-format says"
