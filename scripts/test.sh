#!/usr/bin/env bash
# Builds and runs every test: the optimised build, the ASan+UBSan build, the
# Python module built by pip with its tests, the thread tests under
# ThreadSanitizer, the Windows cross-build with its unit tests under Wine,
# the Windows zip and the Debian package made and checked, a short bounded
# run of every fuzz target, the end-to-end tests of the desktop hosts, and
# the browser build with its end-to-end test in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
began=$SECONDS
# Each stage's time is printed at its end, and all of them again at the end
# of the run, so that a slow stage is seen without reading the whole log.
stage_name=""
stage_began=0
times=()
stage_end() {
  [ -n "$stage_name" ] || return 0
  times+=("$(printf '%5d s  %s' $((SECONDS - stage_began)) "$stage_name")")
  echo "--- $stage_name: $((SECONDS - stage_began)) s"
  stage_name=""
}
stage() {
  stage_end
  stage_name=$*
  stage_began=$SECONDS
  echo
  echo "=== $* (at $((SECONDS - began)) s)"
}

stage "layers: each folder includes and links only what it builds on"
python3 tools/check_layers_test.py
python3 tools/check_layers.py

stage "format: every tracked C++ file in the layout of .clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

for preset in default asan; do
  stage "$preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  stage "$preset tests"
  ctest --preset "$preset"
done

stage "python module: built by pip in a fresh virtual environment, its tests against velmora-pitch"
python/test.sh

# ThreadSanitizer only has something to say about the tests that run threads
# against each other, so only they are built; each is a target of its name.
stage "tsan build (thread tests)"
cmake --preset tsan >/dev/null
mapfile -t thread_tests < <(ctest --test-dir build/tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build --preset tsan -j "$jobs" --target "${thread_tests[@]}"
stage "tsan tests"
ctest --preset tsan

stage "win64 cross-build, tests under Wine"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
# One Wine server for the prefix kept up while the tests run, instead of one
# started and stopped for every test program (some 2 s each). It and the
# prefix's services are started here, apart from ctest, so that they hold
# none of its pipes open.
export WINEPREFIX=$PWD/build/wineprefix
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1  # makes the prefix on first use
"$wineserver" -w
"$wineserver" -p </dev/null >/dev/null 2>&1
scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1
trap '"$wineserver" -k 2>/dev/null || true' EXIT
ctest --preset win64
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
trap - EXIT
unset WINEPREFIX

stage "packaging: the Windows zip and the Debian package, made and checked"
scripts/package-win64.sh >/dev/null
scripts/check-zip.sh
scripts/package-deb.sh >/dev/null
scripts/check-deb.sh

stage "fuzz targets (short run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
scripts/fuzz.sh short

for e2e in host/*/e2e.sh; do
  [ -e "$e2e" ] || continue
  [ "$e2e" = host/web/e2e.sh ] && continue  # below, after its build
  stage "end to end: $e2e"
  bash "$e2e"
done
# Every target of the web preset: the page and the two programs as Node
# programs (the end-to-end test compares the web velmora-pitch's estimates
# with the native ones). The test starts and stops its own server and
# browser; the whole stage is bounded.
stage "web build (Emscripten)"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
stage "end to end: host/web/e2e.sh (headless Chromium)"
# The bound only ends a hung browser: the stage takes some 45 s on two cores.
timeout 900 bash host/web/e2e.sh

stage_end
echo
echo "Time of each stage:"
printf '%s\n' "${times[@]}"
echo "All tests passed in $((SECONDS - began)) s."
