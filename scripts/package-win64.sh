#!/usr/bin/env bash
# Makes dist/velmora-win64.zip for Windows users: a folder velmora-win64/
# with velmora.exe and velmora-pitch.exe (cross-built by the win64 preset,
# statically linked and stripped, so they need no DLL of ours), the assets/
# the viewer loads from beside itself, the Vamp plugin library in vamp/
# (velmora.dll with its .cat and .n3, for the folder Vamp hosts search),
# and README.txt (how to use them and where the settings file goes).
# Unpack anywhere and run velmora.exe.
#   scripts/package-win64.sh                                 builds in build/win64
#   VELMORA_WIN_BUILD_DIR=build/x scripts/package-win64.sh   uses another cross-build tree
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORA_WIN_BUILD_DIR:-build/win64}
if [ ! -f "$build/build.ninja" ]; then cmake --preset win64 -B "$build" >/dev/null; fi
cmake --build "$build" -j "$(nproc)" --target velmora velmora-pitch velmora_vamp >/dev/null

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/velmora-win64/assets" "$stage/velmora-win64/vamp" dist
x86_64-w64-mingw32-strip -o "$stage/velmora-win64/velmora.exe" "$build/host/win32/velmora.exe"
x86_64-w64-mingw32-strip -o "$stage/velmora-win64/velmora-pitch.exe" "$build/pitch/velmora-pitch.exe"
cp assets/logo.png "$stage/velmora-win64/assets/"
x86_64-w64-mingw32-strip -o "$stage/velmora-win64/vamp/velmora.dll" "$build/vamp/velmora.dll"
cp vamp/velmora.cat vamp/velmora.n3 "$stage/velmora-win64/vamp/"
# Windows line ends, for Notepad.
sed 's/$/\r/' packaging/README-win64.txt >"$stage/velmora-win64/README.txt"
rm -f dist/velmora-win64.zip
(cd "$stage" && zip -q -r -X "$OLDPWD/dist/velmora-win64.zip" velmora-win64)
echo "dist/velmora-win64.zip:"
unzip -l dist/velmora-win64.zip | sed 's/^/  /'
