#!/usr/bin/env bash
# Makes dist/velmora-win64.zip for Windows users: a folder velmora-win64/
# with velmora.exe and velmora-pitch.exe (cross-built by the win64 preset,
# statically linked and stripped, so they need no DLL of ours), the assets/
# the viewer loads from beside itself, and README.txt (how to use both and
# where the settings file goes). Unpack anywhere and run velmora.exe.
#   scripts/package-win64.sh                                 builds in build/win64
#   VELMORA_WIN_BUILD_DIR=build/x scripts/package-win64.sh   uses another cross-build tree
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_WIN_BUILD_DIR:-build/win64}
if [ ! -f "$build/build.ninja" ]; then cmake --preset win64 -B "$build" >/dev/null; fi
cmake --build "$build" -j "$(nproc)" --target velmora velmora-pitch >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/velmora-win64/assets" dist
x86_64-w64-mingw32-strip -o "$stage/velmora-win64/velmora.exe" "$build/host/win32/velmora.exe"
x86_64-w64-mingw32-strip -o "$stage/velmora-win64/velmora-pitch.exe" "$build/pitch/velmora-pitch.exe"
cp assets/logo.png "$stage/velmora-win64/assets/"
# Windows line ends, for Notepad.
sed 's/$/\r/' packaging/README-win64.txt >"$stage/velmora-win64/README.txt"
rm -f dist/velmora-win64.zip
(cd "$stage" && zip -q -r -X "$OLDPWD/dist/velmora-win64.zip" velmora-win64)
echo "dist/velmora-win64.zip:"
unzip -l dist/velmora-win64.zip | sed 's/^/  /'
