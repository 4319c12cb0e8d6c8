#!/usr/bin/env bash
# Configures and builds the tree. BUILD_DIR (default build/) and CMAKE_ARGS may be set by the caller.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
jobs=${JOBS:-$(nproc)}
# shellcheck disable=SC2086
cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$jobs"
