#!/usr/bin/env bash
# Builds Tabulon and runs every benchmark in bench/ (under Xvfb, since some build windows).
# Each benchmark prints its own figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
for source in "$top"/bench/*.cpp; do
  name=$(basename "$source" .cpp)
  echo "== $name"
  xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "$top/build/bench/$name"
done
