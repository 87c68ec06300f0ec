#!/usr/bin/env bash
# End-to-end test of listening on Linux, with SDL's disk audio driver as
# the microphone (SDL_DISKAUDIOFILEIN fed a known recording), on a private
# X server:
#   - velmora --list-inputs names the driver's input;
#   - for each method, velmora --listen --live-track records a take while the
#     recording plays in, then the window is closed: the take begins with the
#     recording sample for sample (silence after it, as the driver gives),
#     every captured sample is in the file (the counts on stderr equal, none
#     dropped), and the live track is byte for byte what velmora-pitch writes
#     for the saved take;
#   - kill -9 in the middle of a take leaves a WAV that velmora-pitch reads,
#     a prefix of the recording, missing at most one second of what was
#     captured;
#   - an input that is not there is named on stderr and the viewer runs on,
#     recording nothing.
#
#   host/sdl/listen_e2e.sh             builds and uses build/default
#   VELMORA_BUILD_DIR=build/x host/sdl/listen_e2e.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
build=${VELMORA_BUILD_DIR:-build/default}
if [ "$build" = build/default ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j2 --target velmora velmora-pitch >/dev/null
viewer=$root/$build/host/sdl/velmora
pitch=$root/$build/pitch/velmora-pitch

e2e_begin listen-e2e

# ---- the recording: a sung-like glide, a pause, a second note ---------------
sox -n -r 44100 -b 16 -c 1 "$work/a.wav" synth 2 sine 180-360 sine 360-720 vol 0.4
sox -n -r 44100 -b 16 -c 1 "$work/b.wav" trim 0 0.3
sox -n -r 44100 -b 16 -c 1 "$work/c.wav" synth 1.2 square 247 vol 0.3
sox "$work/a.wav" "$work/b.wav" "$work/c.wav" -t raw -e signed -b 16 -c 1 -r 44100 "$work/in.raw"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIOFILEIN="$work/in.raw"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY
takes=$work/data/velmora/takes

"$viewer" --list-inputs >"$work/inputs" 2>>"$work/viewer.log" || fail "--list-inputs failed"
[ -s "$work/inputs" ] || fail "--list-inputs named no input"
say "ok: --list-inputs: $(head -1 "$work/inputs")"

# listen ARGS...: starts the viewer listening, waits for its first line.
listen() {
  : >"$work/viewer.log"
  "$viewer" --listen "$@" 2>"$work/viewer.log" &
  viewer_pid=$!
  wait_for 15 grep -q 'listening to' "$work/viewer.log" || fail "the viewer did not start listening"
  listening_at=$(date +%s.%N)
}

# check_take TAKE: the take is a WAV velmora-pitch reads, whose samples are
# a prefix of the recording (then silence); prints its sample count.
check_take() {
  python3 - "$1" "$work/in.raw" <<'PY'
import struct, sys
take = open(sys.argv[1], 'rb').read()
rec = open(sys.argv[2], 'rb').read()
assert take[:4] == b'RIFF' and take[8:16] == b'WAVEfmt ', 'not a RIFF/WAVE file'
riff, data = struct.unpack('<I', take[4:8])[0], struct.unpack('<I', take[40:44])[0]
assert riff == data + 36, f'RIFF size {riff} against data {data}'
assert len(take) >= 44 + data, f'the header counts {data} bytes, the file holds {len(take) - 44}'
samples = take[44:44 + data]
n = min(len(samples), len(rec))
assert samples[:n] == rec[:n], 'the take is not the recording'
assert samples[n:] == bytes(len(samples) - n), 'after the recording the take is not silent'
print(data // 2)
PY
}

method_runs() {
  for method in cepstrum accurate; do
    rm -rf "$takes"
    listen --analysis "$method" --live-track "$work/live-$method.csv"
    wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
    sleep 4.5
    close_window "$wid"
    wait_for 5 sh -c "! kill -0 $viewer_pid" || fail "closing the window did not end the process"
    wait "$viewer_pid" || fail "the viewer ended with status $?"
    viewer_pid=
    ended_at=$(date +%s.%N)
    take=$(ls "$takes"/take-*.wav)
    samples=$(check_take "$take") || fail "$method: the take: $samples"
    line=$(grep 'samples captured' "$work/viewer.log") || fail "$method: no counts line"
    read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
    [ "$captured" = "$kept" ] && [ "$kept" = "$samples" ] && [ "$dropped" = 0 ] ||
      fail "$method: $line (the file holds $samples)"
    [ "$samples" -gt $((44100 * 4)) ] || fail "$method: only $samples samples in 4.5 s"
    "$pitch" -q --analysis "$method" "$take" >"$work/pitch-$method.csv" || fail "$method: velmora-pitch refused the take"
    cmp -s "$work/pitch-$method.csv" "$work/live-$method.csv" ||
      fail "$method: the live track differs from velmora-pitch's track of the take"
    pace=$(python3 -c "print($samples / 44100 / ($ended_at - $listening_at))")
    say "ok: $method: $samples samples captured and kept, none dropped; the live track is velmora-pitch's, $(($(wc -l <"$work/live-$method.csv") - 1)) frames"
  done
}
method_runs

# ---- kill -9 in the middle of a take -------------------------------------------
rm -rf "$takes"
listen
sleep 2.7
kill -9 "$viewer_pid"
killed_at=$(date +%s.%N)
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=
take=$(ls "$takes"/take-*.wav)
samples=$(check_take "$take") || fail "after kill -9 the take is not valid: $samples"
"$pitch" -q "$take" >/dev/null || fail "after kill -9 velmora-pitch refuses the take"
# What the driver had delivered by then, at the pace it kept in the runs above.
missing=$(python3 -c "print(max(0.0, $pace * ($killed_at - $listening_at) - $samples / 44100))")
python3 -c "import sys; sys.exit(0 if $missing <= 1.0 else 1)" ||
  fail "after kill -9 the take misses $missing s of what was captured"
say "ok: kill -9 mid-take: a valid WAV of $samples samples, a prefix of the recording, missing $(printf %.2f "$missing") s"

# ---- an input that is not there --------------------------------------------------
rm -rf "$takes"
: >"$work/viewer.log"
"$viewer" --listen --input "No such microphone" 2>"$work/viewer.log" &
viewer_pid=$!
wait_for 15 grep -q 'no sound input "No such microphone"' "$work/viewer.log" || fail "a missing input was not named"
sleep 0.5
alive "$viewer_pid" || fail "the viewer ended on a missing input"
[ ! -e "$takes" ] || [ -z "$(ls "$takes")" ] || fail "a take was made without an input"
kill -TERM "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=
say "ok: a missing input: $(grep 'no sound input' "$work/viewer.log")"
say "all passed"
