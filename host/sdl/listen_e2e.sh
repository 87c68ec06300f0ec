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
# Then 60 s of silence, as the driver would give after the end, but read
# from the file: how far the driver has read it tells what it captured.
head -c $((60 * 44100 * 2)) /dev/zero >>"$work/in.raw"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"  # it starts in a fraction of a second
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" SDL_DISKAUDIOFILEIN="$work/in.raw"
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset WAYLAND_DISPLAY
takes=$work/data/velmora/takes

"$viewer" --list-inputs >"$work/inputs" 2>>"$work/viewer.log" || fail "--list-inputs failed"
[ -s "$work/inputs" ] || fail "--list-inputs named no input"
say "ok: --list-inputs: $(head -1 "$work/inputs")"

# listen ARGS...: starts the viewer listening, waits for its first line
# and its window (a second or so here; the bounds only end a broken run).
listen() {
  : >"$work/viewer.log"
  "$viewer" --listen "$@" 2>"$work/viewer.log" &
  viewer_pid=$!
  wait_for 15 grep -q 'listening to' "$work/viewer.log" || fail "the viewer did not start listening"
  wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window while listening"
  wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
}

# close_viewer WHAT: the window's close, as a title bar's button sends it;
# the viewer ends in a fraction of a second, and the bound only ends one
# that runs on.
close_viewer() {
  close_window "$wid"
  wait_for 30 sh -c "! kill -0 $viewer_pid" || fail "$1: closing the window did not end the process"
}

# take_holds SECONDS: the take's header counts at least SECONDS of samples,
# what a reader of the file as it stands gets. The take grows at the pace
# the driver delivers, so the tests wait for this rather than for a time.
take_holds() {
  local take data
  take=$(ls "$takes"/take-*.wav 2>/dev/null | head -1)
  [ -n "$take" ] || return 1
  data=$(od -An -t u4 -j 40 -N 4 "$take" | tr -d ' ')
  [ -n "$data" ] && python3 -c "import sys; sys.exit(0 if $data >= $1 * 88200 else 1)"
}

# read_of PID FILE: how many bytes of FILE the process PID has read so far.
read_of() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    if [ "$(readlink "$fd")" = "$2" ]; then
      sed -n 's/^pos:[[:space:]]*//p' /proc/"$1"/fdinfo/"${fd##*/}"
      return
    fi
  done
  echo "read_of: $2 is not open in $1" >&2
  return 1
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
    # 4.5 s of take, the whole recording and some silence after it: 4.5 s
    # here, longer where the driver is held up; the bound ends a stalled run.
    wait_for 60 take_holds 4.5 || fail "$method: the take did not reach 4.5 s"
    # The screen shows the live view: the recording mark and the track
    # (pixels of the track's blue, a little lighter where the accurate
    # method's confidence makes it see-through, and of the mark's red).
    # The picture is not compared with velmora-headless --listen-from's:
    # here the ring is drained every 10 ms and frames come at the window's
    # pace, so which frames a picture shows depends on the timing.
    shot "$wid" "$work/live-$method.ppm" || fail "$method: no screenshot while listening"
    track_px=$(image colour "$work/live-$method.ppm" 0 64 255 12)
    mark_px=$(image colour "$work/live-$method.ppm" 224 0 0)
    [ "$track_px" -gt 100 ] && [ "$mark_px" -gt 20 ] ||
      fail "$method: the screen shows no live track ($track_px track pixels, $mark_px of the mark)"
    # R ends the take and opens it: the title names it.
    xdotool key --window "$wid" r
    wait_for 15 xdotool search --onlyvisible --name '^Velmora - take-.*\.wav' ||
      fail "$method: R did not open the take"  # a frame or two; the bound ends a broken run
    say "ok: $method: the live view on screen ($track_px track pixels); R opened the take"
    close_viewer "$method"
    wait "$viewer_pid" || fail "the viewer ended with status $?"
    viewer_pid=
    take=$(ls "$takes"/take-*.wav)
    samples=$(check_take "$take") || fail "$method: the take: $samples"
    line=$(grep 'samples captured' "$work/viewer.log") || fail "$method: no counts line"
    read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
    [ "$captured" = "$kept" ] && [ "$kept" = "$samples" ] && [ "$dropped" = 0 ] ||
      fail "$method: $line (the file holds $samples)"
    [ "$samples" -gt $((44100 * 4)) ] || fail "$method: only $samples samples after 4.5 s on file"
    "$pitch" -q --analysis "$method" "$take" >"$work/pitch-$method.csv" || fail "$method: velmora-pitch refused the take"
    cmp -s "$work/pitch-$method.csv" "$work/live-$method.csv" ||
      fail "$method: the live track differs from velmora-pitch's track of the take"
    say "ok: $method: $samples samples captured and kept, none dropped; the live track is velmora-pitch's, $(($(wc -l <"$work/live-$method.csv") - 1)) frames"
  done
}
method_runs

# ---- kill -9 in the middle of a take -------------------------------------------
# Two seconds on file, inside the recording; then the viewer is stopped
# where it stands (SIGSTOP), so that how far the driver had read the
# recording, at most what it captured, is read before kill -9 ends it.
rm -rf "$takes"
listen
wait_for 60 take_holds 2 || fail "the take did not reach 2 s"  # as above
kill -STOP "$viewer_pid"
read_bytes=$(read_of "$viewer_pid" "$work/in.raw") || fail "the driver's recording is not open"
kill -9 "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=
take=$(ls "$takes"/take-*.wav)
samples=$(check_take "$take") || fail "after kill -9 the take is not valid: $samples"
"$pitch" -q "$take" >/dev/null || fail "after kill -9 velmora-pitch refuses the take"
# The driver's read-ahead counts as captured: a bound from above, exact to
# a buffer or two.
missing=$(python3 -c "print(max(0.0, ($read_bytes / 2 - $samples) / 44100))")
python3 -c "import sys; sys.exit(0 if $missing <= 1.0 else 1)" ||
  fail "after kill -9 the take misses $missing s of what was captured"
say "ok: kill -9 mid-take: a valid WAV of $samples samples, a prefix of the recording, missing $(printf %.2f "$missing") s"

# ---- an input that is not there --------------------------------------------------
rm -rf "$takes"
: >"$work/viewer.log"
"$viewer" --listen --input "No such microphone" 2>"$work/viewer.log" &
viewer_pid=$!
wait_for 15 grep -q 'no sound input "No such microphone"' "$work/viewer.log" || fail "a missing input was not named"
# It runs on: its window shows and answers the close as ever, ending with
# status 0 (bounds as above).
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "the viewer ended on a missing input"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
alive "$viewer_pid" || fail "the viewer ended on a missing input"
close_viewer "with a missing input"
wait "$viewer_pid" || fail "with a missing input the viewer ended with status $?"
viewer_pid=
[ ! -e "$takes" ] || [ -z "$(ls "$takes")" ] || fail "a take was made without an input"
say "ok: a missing input: $(grep 'no sound input' "$work/viewer.log")"
say "all passed"
