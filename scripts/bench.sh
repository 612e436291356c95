#!/usr/bin/env bash
# Builds Tabulon optimized (-O3, in ./build-release) and runs every benchmark in bench/
# (under Xvfb, since some build windows). Each benchmark prints its own figures; the
# status is 1 when any of them could not run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-release" -j"$(nproc)"
status=0
for source in "$top"/bench/*.cpp; do
  name=$(basename "$source" .cpp)
  echo "== $name"
  xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$top/build-release/bench/$name" || status=1
done
exit $status
