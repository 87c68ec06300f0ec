#!/usr/bin/env bash
# Builds the viewer and starts it. Any arguments go to the viewer:
#   scripts/start.sh [FILE.wav]
# Without a display (no DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER) there
# is no window to open: it builds the two programs that need none instead
# and prints how to run them, with their paths.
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
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
  cmake --build --preset default -j "$(nproc)" --target velmora-pitch velmora-headless
  here=$PWD
  cat <<TEXT
No display, so no viewer window. The two programs that need none are built:
  $here/build/default/pitch/velmora-pitch FILE.wav > track.csv
      the pitch track as CSV (--help lists its options)
  $here/build/default/headless/velmora-headless -C $here FILE.wav OUT.png
      the viewer drawn into an image (-C: the folder of assets/logo.png)
TEXT
  exit 1
fi
cmake --build --preset default -j "$(nproc)" --target velmora
exec build/default/host/sdl/velmora "$@"
