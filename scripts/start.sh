#!/usr/bin/env bash
# Installs what is missing, builds Tabulon and starts it in the current folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
exec "$top/build/tabulon"
