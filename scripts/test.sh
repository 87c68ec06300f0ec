#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the ASan+UBSan build, the
# thread tests under ThreadSanitizer, the Windows cross-build with its unit
# tests under Wine, a short bounded run of every fuzz target, and the
# end-to-end tests of the desktop hosts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
stage() { echo; echo "=== $*"; }

for preset in default asan tsan; do
  stage "$preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  stage "$preset tests"
  ctest --preset "$preset"
done

stage "win64 cross-build, tests under Wine"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
ctest --preset win64

stage "fuzz targets (short run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scripts/fuzz.sh short

for e2e in host/*/e2e.sh; do
  [ -e "$e2e" ] || continue
  stage "end to end: $e2e"
  bash "$e2e"
done
echo
echo "All tests passed."
