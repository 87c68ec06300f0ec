# Listening on Windows, under Wine: a part of host/win32/e2e.sh, sourced
# there once its X server, Wine server and program folder are up (it uses
# their $work, $wine, $root and helpers, and registers its sound server's
# PID for their cleanup).
#
# The microphone is a PulseAudio server of the test's own (its socket,
# runtime and state in $work/pulse, so nothing of the user's is reached),
# whose pipe source reads a FIFO that testdata/pulse_feed.py fills with a
# known recording at the pace it plays; Wine's winepulse driver offers the
# source as a WASAPI capture endpoint named by its description. A pipe
# source delivers exactly what is written, when it is written, so the
# feeder's count of bytes is what was there to capture at any moment. The
# feeder sends silence until the viewer listens, then the recording, then
# silence again.
#   - velmora.exe --list-inputs names the feed;
#   - for each method, velmora.exe --listen --live-track records the whole
#     recording: while it plays the window shows the live view (the tuner
#     reads the fed note, the track's and the recording mark's pixels are
#     there, the plot is not that of a take that heard nothing); then R
#     ends the take and opens it (the title names it) for one method, and
#     the window's close ends it for the other: the process ends with
#     status 0, the take is the recording sample for sample (silence before
#     and after allowed), every captured sample is in the file (none
#     dropped), and the live track is byte for byte what velmora-pitch
#     writes for the take;
#   - killing the Wine process in the middle of a take leaves a WAV that
#     velmora-pitch reads, a prefix of the recording, missing at most one
#     second of what was fed;
#   - an input whose stream the sound server drops in the middle of a take
#     (as if unplugged) ends the take, named on stderr and in a message
#     box, the take kept;
#   - an input that is not there is named on stderr and in a message box,
#     and the viewer runs on, recording nothing.

pulse=$work/pulse
mkdir -p "$pulse/state"
pitch=$root/$linux_build/pitch/velmora-pitch
feed_name="Velmora test feed"
cat >"$pulse/velmora.pa" <<EOF
load-module module-native-protocol-unix socket=$pulse/native auth-anonymous=1
load-module module-cli-protocol-unix socket=$pulse/cli
load-module module-pipe-source source_name=feed file=$pulse/feed format=s16le rate=44100 channels=1 source_properties="device.description='$feed_name'"
load-module module-null-sink sink_name=out rate=44100 channels=2
set-default-source feed
set-default-sink out
EOF
PULSE_RUNTIME_PATH=$pulse PULSE_STATE_PATH=$pulse/state pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --realtime=no --high-priority=no --log-target=stderr -F "$pulse/velmora.pa" \
  >"$work/pulse.log" 2>&1 &
pulse_pid=$!
wait_for 10 test -p "$pulse/feed" || fail "the sound server did not start: $(tail -3 "$work/pulse.log")"  # a second at most
wait_for 10 test -S "$pulse/native" || fail "the sound server has no socket"
# Only the viewers started below reach it.
listen_env=(PULSE_SERVER="unix:$pulse/native" PULSE_RUNTIME_PATH="$pulse")

# ---- the recording: a sung-like glide, a pause, a second note ---------------
sox -n -r 44100 -b 16 -c 1 "$work/a.wav" synth 1.6 sine 180-360 sine 360-720 vol 0.4
sox -n -r 44100 -b 16 -c 1 "$work/b.wav" trim 0 0.3
sox -n -r 44100 -b 16 -c 1 "$work/c.wav" synth 1.1 square 247 vol 0.3
sox "$work/a.wav" "$work/b.wav" "$work/c.wav" -t raw -e signed -b 16 -c 1 -r 44100 "$work/in.raw"
recording_bytes=$(stat -c %s "$work/in.raw")
takes=$work/app/takes

# One name a line, in Windows's line ends.
env "${listen_env[@]}" "$wine" "$work/app/velmora.exe" --list-inputs >"$work/inputs.txt" 2>>"$work/wine.log" ||
  fail "--list-inputs failed"
tr -d '\r' <"$work/inputs.txt" >"$work/inputs"
grep -qxF "$feed_name" "$work/inputs" || fail "--list-inputs does not name the feed: $(tr '\n' ';' <"$work/inputs")"
say "ok: --list-inputs names the feed among $(wc -l <"$work/inputs") inputs"

feed_pid=
# feed [HOLD]: silence into the FIFO at its own pace, its counts in
# $work/fed (stopping itself once HOLD bytes of the recording are fed);
# feed_recording: the recording from now on.
feed() {
  python3 "$root/host/win32/testdata/pulse_feed.py" "$work/in.raw" "$pulse/feed" "$work/fed" "$@" &
  feed_pid=$!
  wait_for 10 test -s "$work/fed" || fail "the feeder did not start"
}
feed_recording() { kill -USR1 "$feed_pid"; }
feed_end() {
  [ -n "$feed_pid" ] || return 0
  kill -9 "$feed_pid" 2>/dev/null
  wait "$feed_pid" 2>/dev/null || true
  feed_pid=
}
# fed_recording_bytes: how much of the recording the feeder has handed on.
fed_recording_bytes() {
  python3 -c "import sys; total, began = map(int, open(sys.argv[1]).read().split()); \
print(0 if began < 0 else min(total - began, int(sys.argv[2])))" "$work/fed" "$recording_bytes"
}

# listen ARGS...: velmora.exe listening, up to its line saying so and its
# window (seconds here under Wine; the bounds only end a broken run).
listen() {
  : >"$work/listen.log"
  (cd "$work/elsewhere" && exec env "${listen_env[@]}" "$wine" "$work/app/velmora.exe" --listen "$@") \
    >"$work/listen.log" 2>&1 &
  viewer_pid=$!
  wait_for 30 grep -q 'listening to' "$work/listen.log" || fail "the viewer did not start listening: $(cat "$work/listen.log")"
  wait_for 20 xdotool search --onlyvisible --name '^Velmora$' || fail "no window while listening"
  wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
}

# take_holds SAMPLES: the take's header counts at least SAMPLES, what a
# reader of the file as it stands gets. The take grows at the pace the feed
# comes in, so the tests wait for this rather than for a time.
take_holds() {
  local take data
  take=$(ls "$takes"/take-*.wav 2>/dev/null | head -1)
  [ -n "$take" ] || return 1
  data=$(od -An -t u4 -j 40 -N 4 "$take" | tr -d ' ')
  [ -n "$data" ] && [ "$data" -ge $(($1 * 2)) ]
}

# check_take TAKE: the take is a WAV whose samples are silence, then a
# prefix of the recording, then silence; prints its sample count, the
# silence before the recording and how many of the recording's samples it
# holds.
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
# The silence before the feed, and where the recording begins after it
# (the recording's own first zero samples make the place ambiguous only
# among those).
quiet = len(samples) - len(samples.lstrip(b'\0'))
quiet -= quiet % 2
for start in range(quiet, -1, -2):
    n = min(len(samples) - start, len(rec))
    if samples[start:start + n] == rec[:n] and samples[start + n:] == bytes(len(samples) - start - n):
        print(data // 2, start // 2, n // 2)
        sys.exit(0)
sys.exit(f'the take ({data // 2} samples) is not the recording after silence')
PY
}

# ---- the live view's references, from the headless driver ---------------------
# The viewer drains every 10 ms and draws at the window's pace, so which
# frames a shot shows depends on timing: its picture is not compared with
# velmora-headless --listen-from's whole. What is compared is what timing
# does not move: the tuner's note name, read while the feed is held inside
# the last note (the square wave's B3), against the driver's picture of the
# recording fed up to there; and the plot against the driver's of a take
# that heard only silence.
held_at=$((recording_bytes - 26460))  # 0.3 s before the end: inside the last note, 0.8 s into it
head -c "$held_at" "$work/in.raw" | sox -t raw -e signed -b 16 -c 1 -r 44100 - "$work/held.wav"
sox -n -r 44100 -b 16 -c 1 "$work/quiet.wav" trim 0 1
# headless_listen NAME ARGS...: the driver's picture of the studio after
# $work/NAME.wav fed whole, and its status line.
headless_listen() {
  local name=$1
  shift
  (cd "$root" && XDG_DATA_HOME=$work/headless-data "$headless" --ui studio -s 1000x640 --status "$@" \
    --listen-from "$work/${name%-*}.wav" "$work/$name.ppm" >"$work/$name.status" 2>/dev/null) ||
    fail "headless driver listening to ${name%-*}.wav"
}
headless_listen quiet
# The note each method's tuner reads there: the accurate method B3, the
# cepstral one B4 (it hears this square wave an octave high, here as in
# velmora-pitch), so the shot is held to the driver's name for its method.
declare -A held_note
for method in cepstrum accurate; do
  headless_listen "held-$method" --analysis "$method"
  held_note[$method]=$(sed -n 's/.* | \([A-G]#\{0,1\}-\{0,1\}[0-9]\) .*/\1/p' "$work/held-$method.status")
  [ -n "${held_note[$method]}" ] || fail "the headless driver's tuner reads no note: $(cat "$work/held-$method.status")"
done
[ "${held_note[accurate]}" = B3 ] || fail "the headless driver's tuner reads ${held_note[accurate]} for the accurate method, not B3"
# tuner_name SHOT REF: the pixels of the tuner's note name that differ
# between SHOT and REF, in the button row right of the recording mark (a
# disc 7 pixels in radius, then "REC m:ss.sss" and 12 pixels: the name
# begins 127 pixels right of the disc's left edge, two letters of 8). The
# place is found in REF; the name there must be ink.
tuner_name() { python3 "$root/host/e2e_image.py" tuner "$1" "$2"; }
for method in cepstrum accurate; do
  tuner_name "$work/held-$method.ppm" "$work/held-$method.ppm" >/dev/null ||
    fail "the tuner's name: $(tuner_name "$work/held-$method.ppm" "$work/held-$method.ppm" 2>&1)"
done

# feed_held: the feeder has stopped itself where it was told to.
feed_held() { [ "$(cut -d' ' -f3 "/proc/$feed_pid/stat")" = T ] && [ "$(fed_recording_bytes)" = "$held_at" ]; }

# ---- a take of the whole recording by each method, the live view on screen -----
for method in cepstrum accurate; do
  rm -rf "$takes"
  # One run names the feed, the other takes the system's default input,
  # which the sound server's default source makes the feed.
  if [ "$method" = cepstrum ]; then input=(--input "$feed_name"); else input=(); fi
  feed "$held_at"
  listen "${input[@]}" --analysis "$method" --live-track "Z:${work//\//\\}\\live-$method.csv"
  feed_recording
  # The feed held inside the last note: the viewer, given nothing more,
  # comes to rest on it, its tuner on the note however late it draws. The hold is
  # kept under the 3 s without a packet after which the viewer takes the
  # input for gone: shots until the name shows, for at most 2 s (a shot
  # takes a tenth of that here; Wine hands on what was fed within a period
  # or two).
  wait_for 60 feed_held || fail "$method: the feeder did not reach the last note"  # 2.7 s of feed
  tuner_shown() {
    shot "$wid" "$work/tuner-$method.ppm" && [ "$(tuner_name "$work/tuner-$method.ppm" "$work/held-$method.ppm")" = 0 ]
  }
  read_note=0
  held_since=$(date +%s%N)
  wait_for 2 tuner_shown || read_note=1
  kill -CONT "$feed_pid"
  held_ms=$((($(date +%s%N) - held_since) / 1000000))
  [ "$read_note" = 0 ] ||
    fail "$method: the tuner does not read ${held_note[$method]} ($(tuner_name "$work/tuner-$method.ppm" "$work/held-$method.ppm" 2>&1) pixels of its name differ)"
  # The whole recording on file and counted, and some silence after it:
  # the header is brought up to date each half second of samples, so half
  # a second past the end. 3.5 s of feed at its own pace, longer where Wine
  # is held up; the bound ends a stalled run.
  wait_for 60 take_holds $((recording_bytes / 2 + 22050)) ||
    fail "$method: the take did not reach the recording's end (fed: $(fed) bytes; $(ls -l "$takes" 2>&1 | tr '\n' ' '))"
  # The live view, still listening: the track's blue (a little lighter
  # where the accurate method's confidence makes it see-through) and the
  # mark's red, and a plot other than that of a take that heard silence.
  shot "$wid" "$work/live-$method.ppm" || fail "$method: no screenshot while listening"
  track_px=$(image colour "$work/live-$method.ppm" 0 64 255 12)
  mark_px=$(image colour "$work/live-$method.ppm" 224 0 0)
  plot_px=$(image diff "$work/live-$method.ppm" "$work/quiet.ppm" 0 $((logo_h + 4)) 975 $((640 - 26)))
  [ "$track_px" -gt 100 ] && [ "$mark_px" -gt 20 ] && [ "$plot_px" -gt 100 ] ||
    fail "$method: the screen shows no live track ($track_px track pixels, $mark_px of the mark, $plot_px of the plot not the silent take's)"
  if [ "$method" = cepstrum ]; then
    # R ends the take and opens it: the title names it (a frame or two;
    # the bound ends a broken run).
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key r
    wait_for 20 xdotool search --onlyvisible --name '^Velmora - take-.*\.wav' || fail "$method: R did not open the take"
    ended="R opened the take, $(xdotool getwindowname "$wid")"
    close_window "$wid"
    closed "$method: closing the window after R"
  else
    ended="the window closed during the take"
    close_window "$wid"
    closed "$method: closing the window during the take"
  fi
  feed_end
  grep -q 'Unhandled\|page fault' "$work/listen.log" && fail "$method: Wine reported a crash: $(cat "$work/listen.log")"
  take=$(ls "$takes"/take-*.wav)
  read -r samples before recorded < <(check_take "$take") || fail "$method: the take: $(check_take "$take" 2>&1)"
  [ "$recorded" = $((recording_bytes / 2)) ] || fail "$method: the take holds $recorded of the recording's $((recording_bytes / 2)) samples"
  line=$(grep 'samples captured' "$work/listen.log") || fail "$method: no counts line: $(cat "$work/listen.log")"
  read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
  [ "$captured" = "$kept" ] && [ "$kept" = "$samples" ] && [ "$dropped" = 0 ] ||
    fail "$method: $line (the file holds $samples)"
  grep -q 'lost samples' "$work/listen.log" && fail "$method: $(grep 'lost samples' "$work/listen.log")"
  "$pitch" -q --analysis "$method" "$take" >"$work/pitch-$method.csv" || fail "$method: velmora-pitch refused the take"
  cmp -s "$work/pitch-$method.csv" "$work/live-$method.csv" ||
    fail "$method: the live track differs from velmora-pitch's track of the take"
  format=$(sed -n 's/^velmora: .* records \(.*\)\r\{0,1\}$/\1/p' "$work/listen.log" | head -1)
  say "ok: $method: the live view on screen: the tuner read ${held_note[$method]} as the headless driver's (the feed held $held_ms ms), $track_px track pixels, $mark_px of the mark; $ended"
  say "ok: $method${input[*]:+ (--input)}: the device's $format into a take of $samples samples, the recording's $recorded after $before of silence, none dropped; the live track is velmora-pitch's, $(($(wc -l <"$work/live-$method.csv") - 1)) frames"
done

# ---- the Wine process killed in the middle of a take ----------------------------
# Two seconds on file, inside the recording; then the viewer and the
# feeder are stopped where they stand, the feeder second, so that its
# count, at least what the viewer was given, is read before the kill.
rm -rf "$takes"
feed
listen --input "$feed_name"
feed_recording
wait_for 60 take_holds 88200 || fail "the take did not reach 2 s"  # as above
kill -STOP "$viewer_pid"
kill -STOP "$feed_pid"
fed_bytes=$(fed_recording_bytes)
kill -9 "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=
feed_end
take=$(ls "$takes"/take-*.wav)
read -r samples before recorded < <(check_take "$take") ||
  fail "after the kill the take is not valid: $(check_take "$take" 2>&1)"
"$pitch" -q "$take" >/dev/null || fail "after the kill velmora-pitch refuses the take"
missing=$(python3 -c "print(max(0.0, ($fed_bytes / 2 - $recorded) / 44100))")
python3 -c "import sys; sys.exit(0 if $missing <= 1.0 else 1)" ||
  fail "after the kill the take misses $missing s of what was fed ($recorded of $((fed_bytes / 2)) samples)"
say "ok: killed mid-take: a valid WAV of $samples samples, a prefix of the recording, missing $(printf %.2f "$missing") s of what was fed"

# ---- the input's stream dropped in the middle of a take -----------------------------
# The sound server ends the capture stream, as it would for a device gone:
# the endpoint hands on nothing more, which the viewer takes for the
# device lost after 3 s, the take so far kept.
# pulse_cli COMMAND: the server's answer to one command line.
pulse_cli() {
  python3 -c "
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b'\n')
s.shutdown(socket.SHUT_WR)
out = b''
while True:
    got = s.recv(65536)
    if not got:
        break
    out += got
print(out.decode(errors='replace'))" "$pulse/cli" "$1"
}
rm -rf "$takes"
feed
listen --input "$feed_name"
feed_recording
wait_for 60 take_holds 44100 || fail "the take did not reach 1 s"  # as above
streams=$(pulse_cli list-source-outputs | sed -n 's/^ *index: *\([0-9]*\).*/\1/p')
[ -n "$streams" ] || fail "the sound server lists no capture stream"
for stream in $streams; do pulse_cli "kill-source-output $stream" >/dev/null; done
# 3 s without a packet, then the next check: the bound only ends a viewer that never notices.
wait_for 20 grep -q 'the sound input failed' "$work/listen.log" || fail "a dropped stream was not noticed"
wait_for 20 xdotool search --onlyvisible --name '^Velmora: listening$' || fail "a dropped stream: no message box"
close_window "$(xdotool search --onlyvisible --name '^Velmora: listening$' | head -1)"
alive "$viewer_pid" || fail "the viewer ended when its input went"
close_window "$wid"
closed "closing the window after the input went"
feed_end
take=$(ls "$takes"/take-*.wav)
read -r samples before recorded < <(check_take "$take") ||
  fail "after the input went the take is not valid: $(check_take "$take" 2>&1)"
[ "$samples" -ge 44100 ] || fail "after the input went the take holds $samples samples, under the 1 s waited for"
line=$(grep 'samples captured' "$work/listen.log") || fail "after the input went: no counts line"
read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' <<<"$line")
[ "$captured" = "$kept" ] && [ "$kept" = "$samples" ] && [ "$dropped" = 0 ] || fail "after the input went: $line (the file holds $samples)"
say "ok: the input's stream dropped mid-take: $(grep 'the sound input failed' "$work/listen.log" | sed 's/^velmora: //' | tr -d '\r'); a valid WAV of $samples samples kept"

# ---- an input that is not there --------------------------------------------------
rm -rf "$takes"
: >"$work/listen.log"
(cd "$work/elsewhere" && exec env "${listen_env[@]}" "$wine" "$work/app/velmora.exe" --listen --input "No such microphone") \
  >"$work/listen.log" 2>&1 &
viewer_pid=$!
wait_for 20 grep -q 'no sound input "No such microphone"' "$work/listen.log" || fail "a missing input was not named: $(cat "$work/listen.log")"
wait_for 20 xdotool search --onlyvisible --name '^Velmora: listening$' || fail "a missing input: no message box"
close_window "$(xdotool search --onlyvisible --name '^Velmora: listening$' | head -1)"
# It runs on: its window shows and answers the close as ever (bounds as above).
wait_for 20 xdotool search --onlyvisible --name '^Velmora$' || fail "the viewer ended on a missing input"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
alive "$viewer_pid" || fail "the viewer ended on a missing input"
close_window "$wid"
closed "closing the window with a missing input"
[ ! -e "$takes" ] || [ -z "$(ls "$takes")" ] || fail "a take was made without an input"
say "ok: a missing input: $(grep 'no sound input' "$work/listen.log" | tr -d '\r'), in a message box too"

kill "$pulse_pid" 2>/dev/null
wait "$pulse_pid" 2>/dev/null || true
pulse_pid=
