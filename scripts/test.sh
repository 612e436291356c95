#!/usr/bin/env bash
# Installs what is missing, builds Tabulon and runs every test (window tests under Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"
