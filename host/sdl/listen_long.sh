#!/usr/bin/env bash
# On demand: a long take on a loaded machine, SDL's disk audio driver as
# the microphone. The viewer listens on two cores that two busy loops keep
# loaded, for SECONDS (default 600) of a recording as long; the take must
# hold every sample captured, none dropped, and begin with the recording.
#   host/sdl/listen_long.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
seconds=${1:-600}
cmake --build build/default -j2 --target velmora >/dev/null
viewer=$root/build/default/host/sdl/velmora

e2e_begin listen-long
sox -n -r 44100 -b 16 -c 1 -t raw -e signed "$work/in.raw" synth "$seconds" sine 150-600 vol 0.4
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIOFILEIN="$work/in.raw"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY

load_pids=()
for core in 0 1; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  load_pids+=($!)
done
stop_load() { for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap 'stop_load; e2e_cleanup' EXIT

taskset -c 0,1 "$viewer" --listen 2>"$work/viewer.log" &
viewer_pid=$!
wait_for 15 grep -q 'listening to' "$work/viewer.log" || fail "the viewer did not start listening"
began=$SECONDS
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
sleep "$seconds"
close_window "$wid"
wait_for 10 sh -c "! kill -0 $viewer_pid" || fail "closing the window did not end the process"
viewer_pid=
stop_load
line=$(grep 'samples captured' "$work/viewer.log") || fail "no counts line"
read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
take=$(ls "$work"/data/velmora/takes/take-*.wav)
python3 - "$take" "$work/in.raw" "$kept" <<'PY' || fail "the take is not the recording"
import struct, sys
take, rec, kept = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(take, 'rb') as t, open(rec, 'rb') as r:
    head = t.read(44)
    data = struct.unpack('<I', head[40:44])[0]
    assert data == 2 * kept, (data, kept)
    while True:
        a, b = t.read(1 << 20), r.read(1 << 20)
        if not a or not b:
            break
        n = min(len(a), len(b))
        assert a[:n] == b[:n]
        if len(a) != len(b):
            break
PY
[ "$captured" = "$kept" ] && [ "$dropped" = 0 ] || fail "$line"
say "ok: $((SECONDS - began)) s on two loaded cores: $captured samples captured ($(python3 -c "print(round($captured / 44100, 1))") s), all in the take, none dropped"
