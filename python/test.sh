#!/usr/bin/env bash
# The Python module's tests: a virtual environment made anew in build/
# from Debian's Python (its numpy, pytest and setuptools), the module
# installed into it by pip as the README says (with --no-index, to hold that
# nothing is fetched from a registry), and pytest run against
# velmora-pitch of the default build (built here when missing).
#   python/test.sh [PYTEST ARGS]        as the test command runs it
#   python/test.sh asan [PYTEST ARGS]   on demand: the native half built with
#                                       AddressSanitizer and UBSan, loaded into
#                                       the same tests
set -euo pipefail
cd "$(dirname "$0")/.."
sanitized=0
if [ "${1:-}" = asan ]; then
  sanitized=1
  shift
fi
venv=build/python-venv
[ $sanitized = 1 ] && venv=build/python-asan-venv
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation ./python
[ -x build/default/pitch/velmora-pitch ] || {
  cmake --preset default >/dev/null
  cmake --build --preset default -j 4 --target velmora-pitch
}
preload=()
if [ $sanitized = 1 ]; then
  flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
  cmake -S . -B build/python-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DVELMORA_PYTHON=ON -DVELMORA_WERROR=ON -DVELMORA_TESTS=OFF \
    -DVELMORA_BENCH=OFF -DVELMORA_HOST=OFF -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
  cmake --build build/python-asan --target _velmora -j 4
  cp build/python-asan/python/_velmora.*.so "$venv"/lib/python3*/site-packages/velmora/
  # The interpreter itself is not instrumented: the runtimes go first, and
  # its own allocations, never freed at exit, are not counted as leaks.
  preload=(env ASAN_OPTIONS=detect_leaks=0
           "LD_PRELOAD=$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)")
fi
# From the tests' folder, so that the module imported is the installed one.
cd python/tests
VELMORA_PITCH="$PWD/../../build/default/pitch/velmora-pitch" \
  "${preload[@]}" "../../$venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
