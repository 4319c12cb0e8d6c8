#!/usr/bin/env bash
# compile-include.sh COMPILER HEADER FLAGS...: compiles a file that holds only '#include "HEADER"', read from
# the standard input in the current folder, which the compiler takes for the file's own folder.
set -euo pipefail
compiler=$1 header=$2
shift 2
printf '#include "%s"\n' "$header" | "$compiler" -std=c++20 -fsyntax-only -x c++ "$@" -
