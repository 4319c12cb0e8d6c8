#!/usr/bin/env bash
# The README's first command: builds the program and runs it. Until the whole setup runs end to end it
# runs the parts that stand and says where the project is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
BUILD_DIR=${BUILD_DIR:-$top/build} "$top/scripts/build.sh"
echo
echo "Bramlind client setup: the build stands; the runtime layer is in place."
echo "The setup program itself is not built yet, so there is nothing to run against a server."
