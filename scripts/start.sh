#!/usr/bin/env bash
# Builds the viewer and starts it. Any arguments go to the viewer:
#   scripts/start.sh [FILE.wav]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh start
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target velmora
exec build/default/host/sdl/velmora "$@"
