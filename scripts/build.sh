#!/usr/bin/env bash
# Configures and builds the tree. BUILD_DIR (default build/), CMAKE_ARGS and BRAMLIND_UNITY (ON: compile
# in joined batches, see CMakeLists.txt) may be set by the caller.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
launcher=()
# A compiler cache, where the machine has one, makes rebuilds of several work trees cheap.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# shellcheck disable=SC2086
cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DBRAMLIND_UNITY=${BRAMLIND_UNITY:-OFF} ${CMAKE_ARGS:-} "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"
