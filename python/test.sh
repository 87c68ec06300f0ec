#!/usr/bin/env bash
# The Python module's tests: a virtual environment made anew in build/
# from Debian's Python (its numpy, pytest and setuptools), the module
# installed into it by pip as the README says (with --no-index, to hold that
# nothing is fetched from a registry), and pytest run against
# velmora-pitch of the default build (built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
venv=build/python-venv
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation ./python
[ -x build/default/pitch/velmora-pitch ] || {
  cmake --preset default >/dev/null
  cmake --build --preset default -j 4 --target velmora-pitch
}
# From the tests' folder, so that the module imported is the installed one.
cd python/tests
VELMORA_PITCH="$PWD/../../build/default/pitch/velmora-pitch" "../../$venv/bin/python" -m pytest -q -p no:cacheprovider "$@"
