#!/usr/bin/env bash
# Builds the viewer and starts it. Any arguments go to the viewer:
#   scripts/start.sh [FILE.wav]
# Or builds the browser build and serves build/web/dist/ on 127.0.0.1 with
# the cross-origin isolation headers it needs, printing the address:
#   scripts/start.sh --web [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --web ]; then
  scripts/deps.sh web
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)"
  echo "Open the address below in a browser; Ctrl+C stops the server."
  exec /usr/bin/python3 host/web/serve.py build/web/dist "${2:-8000}"
fi
scripts/deps.sh start
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target velmora
exec build/default/host/sdl/velmora "$@"
