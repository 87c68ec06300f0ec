#!/usr/bin/env bash
# On demand: a long take under Wine on a loaded machine, the microphone a
# PulseAudio server of its own fed a recording at its pace (the route of
# host/win32/listen_e2e.sh). velmora.exe listens on two cores that two busy
# loops keep loaded, for SECONDS (default 600) of a recording as long; the
# take must hold every sample captured, none dropped, and be the recording
# after the silence fed before it.
#   host/win32/listen_long.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
seconds=${1:-600}
if [ ! -f build/win64/build.ninja ]; then cmake --preset win64 >/dev/null; fi
cmake --build build/win64 -j2 --target velmora >/dev/null
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64

e2e_begin listen-long-win32
server_pid=
pulse_pid=
feed_pid=
load_pids=()
cleanup() {
  set +e
  for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$feed_pid" ] && kill -9 "$feed_pid" 2>/dev/null && wait "$feed_pid" 2>/dev/null
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  viewer_pid=
  if [ -n "$server_pid" ]; then
    WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
    for ((i = 0; i < 50; i++)); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  e2e_cleanup
}
trap cleanup EXIT

mkdir -p "$work/app/assets" "$work/home" "$work/pulse/state"
cp build/win64/host/win32/velmora.exe "$work/app/velmora.exe"
cp assets/logo.png "$work/app/assets/logo.png"
sox -n -r 44100 -b 16 -c 1 -t raw -e signed "$work/in.raw" synth "$seconds" sine 150-600 vol 0.4

pulse=$work/pulse
cat >"$pulse/velmora.pa" <<EOF
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-pipe-source source_name=feed file=$pulse/feed format=s16le rate=44100 channels=1
load-module module-null-sink sink_name=out rate=44100 channels=2
set-default-source feed
set-default-sink out
EOF
HOME=$work/home PULSE_RUNTIME_PATH=$pulse PULSE_STATE_PATH=$pulse/state pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no -F "$pulse/velmora.pa" \
  >"$work/pulse.log" 2>&1 &
pulse_pid=$!
wait_for 10 test -S "$pulse/native" || fail "the sound server did not start"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LP_NUM_THREADS=0
export PULSE_SERVER=unix:$pulse/native PULSE_RUNTIME_PATH=$pulse
unset WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
"$wineserver" -f -p >"$work/wine.log" 2>&1 &
server_pid=$!
"$wine" wineboot -i >>"$work/wine.log" 2>&1 || fail "wineboot -i"

python3 "$root/host/win32/testdata/pulse_feed.py" "$work/in.raw" "$pulse/feed" "$work/fed" &
feed_pid=$!
for core in 0 1; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  load_pids+=($!)
done
taskset -c 0,1 "$wine" "$work/app/velmora.exe" --listen >"$work/viewer.log" 2>&1 &
viewer_pid=$!
wait_for 60 grep -q 'listening to' "$work/viewer.log" || fail "the viewer did not start listening"
wait_for 30 xdotool search --onlyvisible --name '^Velmora$' || fail "no window"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
kill -USR1 "$feed_pid"
began=$SECONDS
sleep "$seconds"
close_window "$wid"
wait_for 30 sh -c "! kill -0 $viewer_pid" || fail "closing the window did not end the process"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
[ "$status" = 0 ] || fail "velmora.exe ended with status $status"
for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null || true; done
line=$(grep 'samples captured' "$work/viewer.log") || fail "no counts line"
read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
take=$(ls "$work"/app/takes/take-*.wav)
# The take: silence, then the recording from its start, as far as it goes.
python3 - "$take" "$work/in.raw" "$kept" <<'PY' || fail "the take is not the recording"
import struct, sys
take, rec, kept = sys.argv[1], sys.argv[2], int(sys.argv[3])
t = open(take, 'rb').read()
r = open(rec, 'rb').read()
data = struct.unpack('<I', t[40:44])[0]
assert data == 2 * kept, (data, kept)
samples = t[44:44 + data]
quiet = len(samples) - len(samples.lstrip(b'\0'))
quiet -= quiet % 2
n = min(len(samples) - quiet, len(r))
# The recording's first sample may be a zero itself.
assert any(samples[s:s + n] == r[:n] for s in (quiet, quiet - 2) if s >= 0), 'not the recording after silence'
print(quiet // 2, n // 2)
PY
[ "$captured" = "$kept" ] && [ "$dropped" = 0 ] || fail "$line"
grep -q 'lost samples' "$work/viewer.log" && fail "$(grep 'lost samples' "$work/viewer.log")"
say "ok: $((SECONDS - began)) s on two loaded cores: $captured samples captured ($(python3 -c "print(round($captured / 44100, 1))") s), all in the take, none dropped"
