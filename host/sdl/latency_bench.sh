#!/usr/bin/env bash
# On demand: the sound-to-screen time of the live view in the real Linux
# viewer. SDL's disk audio driver plays a stepped tone (0.25 s steps between
# 220 and 330 Hz, SECONDS long, a minute by default) in as the microphone on
# a private X server, the window 1920 x 1080; `velmora --listen --latency`
# stamps each put into the ring (the driver's thread) and each present
# (the render thread) and prints, when the window is closed, each frame's
# time from the arrival of the last sample it reads to the first present
# showing its estimate: the median and the 95th percentile, per method;
# and the viewer's share of one core while it listens, against the idle
# studio's in the same window.
#
#   host/sdl/latency_bench.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
build=${VELMORA_BUILD_DIR:-build/default}
seconds=${1:-60}
cmake --build "$build" -j2 --target velmora >/dev/null
viewer=$root/$build/host/sdl/velmora

e2e_begin latency-bench
sox -n -r 44100 -b 16 -c 1 "$work/a.wav" synth 0.25 sine 220 vol 0.4
sox -n -r 44100 -b 16 -c 1 "$work/b.wav" synth 0.25 sine 330 vol 0.4
sox "$work/a.wav" "$work/b.wav" "$work/ab.wav"
sox "$work/ab.wav" -t raw -e signed -b 16 -c 1 -r 44100 "$work/in.raw" repeat $((seconds * 2))

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIOFILEIN="$work/in.raw"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, all threads
# share PID SECONDS: the process's % of one core over the next SECONDS.
share() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$2"
  after=$(cpu_ticks "$1")
  python3 -c "print('%.1f' % (100.0 * ($after - $before) / $ticks / $2))"
}

"$viewer" --ui studio 2>"$work/viewer.log" &
viewer_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
xdotool windowsize "$wid" 1920 1080
sleep 2
say "idle studio: $(share "$viewer_pid" $((seconds - 2))) % of a core"
close_window "$wid"
wait_for 30 sh -c "! kill -0 $viewer_pid" || fail "the viewer did not end"
viewer_pid=

for method in cepstrum accurate; do
  : >"$work/viewer.log"
  "$viewer" --listen --latency --analysis "$method" 2>"$work/viewer.log" &
  viewer_pid=$!
  wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window"
  wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
  xdotool windowsize "$wid" 1920 1080
  # The tone's length and a little more, at the driver's own pace.
  sleep 2
  say "$method: listening: $(share "$viewer_pid" $((seconds - 2))) % of a core"
  sleep 3
  close_window "$wid"
  wait_for 30 sh -c "! kill -0 $viewer_pid" || fail "the viewer did not end"
  wait "$viewer_pid" || true
  viewer_pid=
  line=$(grep 'sound to screen' "$work/viewer.log") || fail "$method: no figures"
  say "$method: ${line#velmora: }"
done
