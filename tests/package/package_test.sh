#!/usr/bin/env bash
# Builds the Debian package from a finished build folder, unpacks it into a scratch
# root and checks what a desktop system gets from it: the programs, the menu entry,
# the version-2 file type, the icons, the software-centre data and the manual pages.
# The validators run when they are installed.
# usage: package_test.sh BUILD_DIR [CPACK]
set -euo pipefail
build=$1
cpack=${2:-cpack}
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
have() { command -v "$1" >/dev/null; }

if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  exit 1
fi
debs=("$scratch"/out/tabulon_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# The dependencies come from the libraries the programs link, so both must be there.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwxgtk3.2 libsqlite3; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
share=$root/usr/share
app=org.tabulon.Tabulon
desktop=$share/applications/$app.desktop

for program in tabulon tabulon-sql; do
  [ -x "$root/usr/bin/$program" ] || fail "no program usr/bin/$program"
  gzip -t "$share/man/man1/$program.1.gz" 2>/dev/null || fail "no manual page $program(1)"
done
for file in "$desktop" "$share/metainfo/$app.metainfo.xml" "$share/mime/packages/tabulon.xml" \
            "$share/icons/hicolor/scalable/apps/tabulon.svg"; do
  [ -s "$file" ] || fail "no ${file#"$root"/}"
done

# Each PNG must have the size its folder names (width and height from the IHDR chunk).
for size in 16 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/tabulon.png
  if [ ! -f "$icon" ]; then
    fail "no icon ${icon#"$root"/}"
    continue
  fi
  header=$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')
  [ "$((16#${header:0:8}))x$((16#${header:8:8}))" = "${size}x${size}" ] ||
    fail "${icon#"$root"/} is not ${size}x${size}"
done

# prefs and history live in the folder the program starts in: the menu entry must
# start it where the desktop does (the home folder), not in a folder of its own.
! grep -q '^Path=' "$desktop" || fail "the menu entry sets a working folder"

if have desktop-file-validate; then
  out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
# validate-tree also checks that the metadata names the installed menu entry.
if have appstreamcli; then
  out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli: $out"
fi
if have groff; then
  for program in tabulon tabulon-sql; do
    out=$(zcat "$share/man/man1/$program.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) &&
      [ -z "$out" ] || fail "$program(1): $out"
  done
fi
# With only the package's file types known, a version-2 file is recognised by its header.
if have update-mime-database && have gio; then
  # It reports mistakes in the XML but always exits 0.
  out=$(update-mime-database "$share/mime" 2>&1)
  ! grep -qiE 'error|failed' <<<"$out" || fail "update-mime-database: $out"
  type=$(XDG_DATA_HOME="$scratch/home" XDG_DATA_DIRS="$share" \
         gio info -a standard::content-type "$fixtures/v2/views.db" | sed -n 's/.*content-type: //p') || true
  [ "$type" = application/x-sqlite2 ] || fail "a version-2 file is taken for '$type'"
fi

# Run in the scratch folder: a program that took the option for a file name would
# create that file there and nowhere else.
version=$(dpkg-deb -f "$deb" Version)
out=$(cd "$scratch" && "$root/usr/bin/tabulon-sql" --version 2>&1) || fail "tabulon-sql --version failed: $out"
[ "$out" = "tabulon-sql $version" ] || fail "tabulon-sql --version says '$out', the package is $version"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): all checks passed"
