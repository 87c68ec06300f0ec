#!/usr/bin/env bash
# The idle viewer's share of one core, on demand: each VIEWER given (default
# the build's) starts on its own Xvfb with a 5-second track, is left alone
# until the analysis is over, and its CPU time over SECONDS (default 10) is
# read from /proc. Prints one line per viewer, "PATH: N.N % of a core".
# VIEWER_ARGS are given to each viewer before the file (--ui studio).
#
#   host/sdl/idle_cpu.sh [VIEWER...]        SECONDS=20 host/sdl/idle_cpu.sh
#   VIEWER_ARGS='--ui studio' host/sdl/idle_cpu.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
seconds=${SECONDS_IDLE:-${SECONDS:-10}}
[ "$seconds" -gt 0 ] 2>/dev/null || seconds=10
viewers=("$@")
[ ${#viewers[@]} -gt 0 ] || viewers=("$root/build/default/host/sdl/velmora")

e2e_begin idle

fixture=$work/glide.wav
sox -n -r 44100 -b 16 -c 2 "$fixture" synth 5 sine 220-440 sine 330 vol 0.8

Xvfb -displayfd 3 -screen 0 2000x1280x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, all threads
for viewer in "${viewers[@]}"; do
  # shellcheck disable=SC2086  # the arguments are words
  "$viewer" ${VIEWER_ARGS:-} "$fixture" 2>"$work/viewer.log" &
  viewer_pid=$!
  wait_for 10 xdotool search --name '^Velmora' || { echo "$viewer: no window" >&2; exit 1; }
  sleep 3  # the analysis and the message box are over well within this
  before=$(cpu_ticks "$viewer_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$viewer_pid")
  kill "$viewer_pid"
  wait "$viewer_pid" 2>/dev/null || true
  viewer_pid=
  awk -v t=$((after - before)) -v hz="$ticks" -v s="$seconds" -v v="$viewer" -v a="${VIEWER_ARGS:+ $VIEWER_ARGS}" \
    'BEGIN { printf "%s%s: %.1f %% of a core\n", v, a, 100 * t / hz / s }'
done
