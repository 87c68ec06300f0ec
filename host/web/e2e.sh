#!/usr/bin/env bash
# End-to-end test of the viewer in a browser: the web build served on
# 127.0.0.1 with the cross-origin isolation headers, opened in headless
# Chromium and driven over the DevTools protocol (e2e_driver.js):
#   - served without the headers, the page says in one sentence why it
#     cannot run; with an unreadable logo it says that it could not start;
#   - the page is titled "Velmora" and its 1000 x 640 canvas shows the logo
#     and "Open Wav" as the headless driver draws them (on a 2000 x 1280
#     screen, whose window is half of it);
#   - a click on "Open Wav" shows the file input; a fixture given to it is
#     analysed, and the canvas shows the same track as the headless driver;
#   - the page resized to 800 x 400 has the picture stretched over it, and
#     back at 1000 x 640 it is as before;
#   - "Play" becomes "Stop" and back; the sound the worklet read holds the
#     file's samples divided by 8 (host/e2e_sound.py), then silence;
#   - a cancelled input opens nothing and can be shown again; a file that is
#     not a WAV leaves the viewer idle and silent;
#   - ?listen=1 with Chromium's fake microphone playing a recording: a click
#     on "Listen" starts it in the studio, whose plot draws the take as it
#     comes (against the idle studio's) and whose tuner, in the status line
#     Ctrl+C copies, reads the fed square's note; "End take" downloads the
#     take, which the studio opens, a WAV that
#     velmora-pitch reads holding every sample captured (none dropped); the
#     live track the page wrote is byte for byte velmora-pitch's track of the
#     downloaded take; an input that is not there is named on the page and
#     nothing is kept;
#   - takes kept as they come in the origin's storage: two takes in one load,
#     each downloaded whole and then gone from the storage; the renderer
#     crashed two seconds into a third, the next load offers it, "Open"
#     opens it in the studio, and "Download" gives a valid WAV with the
#     page's samples up to at most a second before the crash; the same kept
#     in IndexedDB with the page left mid-take, then discarded;
#   - ?ui=studio: the studio; the wheel (with Shift too), a click, a drag and
#     the L key give the canvas the headless driver's pixels after the same
#     script, and the page's title names the file and the method; then
#     Ctrl+S and Ctrl+E ask for a name in the page's prompt and download the
#     selection's PitchTier and the view, the bytes the headless driver
#     saves after the same script, and Ctrl+C puts the status line on the
#     browser's clipboard;
#   - the pitch export built by the same compiler (run with node) writes the
#     native velmora-pitch's CSV byte for byte: the estimates are bit-identical.
# It also prints the start-up time, the frame figures and the idle page's
# CPU share. Everything is bounded in time; the server and the browser are
# stopped by their PIDs.
#
#   host/web/e2e.sh              builds build/web and uses build/default's headless driver
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
cmake --preset web >/dev/null
cmake --build --preset web -j2 >/dev/null
cmake --build build/web -j2 --target velmora-pitch >/dev/null
cmake --preset default >/dev/null
cmake --build build/default -j2 --target velmora-headless velmora-pitch >/dev/null
node --experimental-websocket --no-warnings -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' ||
  fail "node $(node --version) has no WebSocket: the driver needs node 20.10 or later"
dist=$root/build/web/dist
headless=$root/build/default/headless/velmora-headless

work=$(mktemp -d /tmp/velmora-web-e2e.XXXXXX)
server_pid=
plain_pid=
browser_pid=
# Each one stopped whatever became of the others (wait gives the killed
# process' status, which must not end the clean-up).
stop() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop "$browser_pid"
  stop "$server_pid"
  stop "$plain_pid"
  # The browser's helper processes may still be writing into its profile
  # for a moment after it has gone.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 0.5; done
  true
}
trap cleanup EXIT
say() { echo "e2e: $*"; }
fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

# ---- fixtures and the headless driver's rendering ------------------------------
sox -n -r 44100 -b 16 -c 2 "$work/glide.wav" synth 5 sine 220-440 sine 330 vol 0.8
# The microphone's recording: a sung-like glide, a pause, a second note.
sox -n -r 44100 -b 16 -c 1 "$work/mic-a.wav" synth 2 sine 180-360 vol 0.4
sox -n -r 44100 -b 16 -c 1 "$work/mic-b.wav" trim 0 0.3
sox -n -r 44100 -b 16 -c 1 "$work/mic-c.wav" synth 1.2 square 247 vol 0.3
sox "$work/mic-a.wav" "$work/mic-b.wav" "$work/mic-c.wav" "$work/mic.wav"
printf 'RIFF\x24\x00\x00\x00WAVEnot a format chunk' >"$work/bad.wav"
(cd "$root" && "$headless" -s 2000x1280 "$work/glide.wav" "$work/track.ppm" >/dev/null) || fail "headless driver"
# The studio after the analysis, and after the script that the page plays
# with the DevTools protocol's wheel, clicks, drag and key.
printf 'move 500 300\n' >"$work/studio-loaded.events"
printf '%s\n' 'move 500 300' 'wheel 500 300 120' 'wheel 500 300 120' 'wheel 500 300 120 shift' \
  'move 300 300' 'down 300 300' 'up 300 300' 'move 400 350' 'down 400 350' 'move 700 350' 'up 700 350' \
  'key l' 'move 600 250' >"$work/studio.events"
for script in studio-loaded studio; do
  (cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/$script.events" "$work/glide.wav" \
    "$work/$script.ppm" >/dev/null) || fail "headless driver in the studio"
done
# The page's exports after that script: the selection as PitchTier, the
# view as PNG and the status line, as the headless driver saves them.
{ cat "$work/studio.events"; printf 'key ctrl+s\nframes 60\nkey ctrl+e\nframes 60\nkey ctrl+c\n'; } >"$work/export.events"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/export.events" --save "$work/headless.PitchTier" \
  --save "$work/headless.png" --status "$work/glide.wav" "$work/export.ppm" >"$work/export.status") ||
  fail "headless driver saving"
logo_w=$(identify -format %w "$root/assets/logo.png")
logo_h=$(identify -format %h "$root/assets/logo.png")

# ---- the estimates, bit for bit ------------------------------------------------------
# (Debian's emscripten fetches its .wasm with node's fetch, which takes no
# file paths: node reads it from the disk without.)
for wav in "$work/glide.wav" "$root/analysis/testdata/pitch_sweep.wav"; do
  "$root/build/default/pitch/velmora-pitch" "$wav" >"$work/native.csv"
  # The bound only ends a hung run: a second or two of work, even under node.
  timeout 120 node --no-experimental-fetch "$root/build/web/pitch/velmora-pitch.js" "$wav" -j 2 >"$work/web.csv" ||
    fail "velmora-pitch under node failed on $wav"
  cmp -s "$work/native.csv" "$work/web.csv" || fail "the WebAssembly estimates of $wav differ from the native ones"
done
say "ok: the WebAssembly build's estimates are the native ones, bit for bit ($(($(wc -l <"$work/web.csv") - 1)) frames of pitch_sweep.wav)"

# ---- the servers: one with the headers, one without ---------------------------
# Beside the page a copy whose preloaded logo is unreadable, which cannot
# start (as the desktop viewer without assets/logo.png).
mkdir "$work/site"
ln -s "$dist" "$work/site/app"
cp -r "$dist" "$work/site/broken"
head -c "$(stat -c %s "$dist/velmora.data")" /dev/zero >"$work/site/broken/velmora.data"
python3 "$root/host/web/serve.py" "$work/site" >"$work/server" 2>"$work/server.log" &
server_pid=$!
python3 "$root/host/web/serve.py" "$dist" 0 plain >"$work/plain" 2>>"$work/server.log" &
plain_pid=$!
# Each bound below is many times what its step takes, and only ends a broken run.
wait_for 10 test -s "$work/server" || fail "the server did not start"
wait_for 10 test -s "$work/plain" || fail "the plain server did not start"
url=$(cat "$work/server")app/
say "serving $dist at $url"

# ---- the browser ------------------------------------------------------------------
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --mute-audio --user-data-dir="$work/profile"
       --remote-debugging-port=0 --remote-debugging-address=127.0.0.1
       --use-fake-device-for-media-stream --use-fake-ui-for-media-stream
       --use-file-for-fake-audio-capture="$work/mic.wav")
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)  # Chromium refuses root otherwise
chromium "${flags[@]}" about:blank >"$work/browser.log" 2>&1 &
browser_pid=$!
wait_for 20 test -s "$work/profile/DevToolsActivePort" || fail "Chromium did not start: $(tail -3 "$work/browser.log")"
port=$(head -1 "$work/profile/DevToolsActivePort")

# The driver's whole run: 33 s here; the bound only ends a hung one (each
# of its waits has a bound of its own besides).
timeout 600 node --experimental-websocket --no-warnings "$root/host/web/e2e_driver.js" \
  "$port" "$url" "$(cat "$work/plain")" "$work" "$logo_w" "$logo_h" "$browser_pid" ||
  fail "in the browser (status $?)"

# ---- what the worklet read -----------------------------------------------------------
sound=$(python3 "$root/host/e2e_sound.py" "$work/glide.wav" "$work/out.raw" "$(cat "$work/before")") ||
  fail "captured sound"
read -r played latency <<<"$sound"
say "ok: $played s of the file came out exactly divided by 8, $latency s after \"Play\" was clicked, then silence"
# ---- the takes and the live tracks ----------------------------------------------------
for method in cepstrum accurate; do
  take=$work/web-take-$method.wav
  frames=$(python3 - "$take" <<'PY'
import struct, sys
take = open(sys.argv[1], 'rb').read()
assert take[:4] == b'RIFF' and take[8:16] == b'WAVEfmt ' and take[36:40] == b'data', 'not a RIFF/WAVE file'
channels, rate, bits = struct.unpack('<H', take[22:24])[0], struct.unpack('<I', take[24:28])[0], struct.unpack('<H', take[34:36])[0]
assert (channels, rate, bits) == (1, 44100, 16), f'{channels} channels, {rate} Hz, {bits} bits'
riff, data = struct.unpack('<I', take[4:8])[0], struct.unpack('<I', take[40:44])[0]
assert riff == data + 36 and len(take) == 44 + data, f'RIFF {riff}, data {data}, file {len(take)}'
assert any(take[44:]), 'the take is silent'
print(data // 2)
PY
  ) || fail "$method: the downloaded take: $frames"
  read -r captured kept dropped < <(sed -E 's/.*: ([0-9]+) samples captured .*, ([0-9]+) in the file, ([0-9]+) dropped.*/\1 \2 \3/' "$work/web-counts-$method")
  [ "$captured" = "$kept" ] && [ "$kept" = "$frames" ] && [ "$dropped" = 0 ] ||
    fail "$method: the page's take: $(cat "$work/web-counts-$method") (the file holds $frames)"
  [ "$frames" -gt $((44100 * 3)) ] || fail "$method: only $frames samples after 3.5 s on file"
  "$root/build/default/pitch/velmora-pitch" -q --analysis "$method" "$take" >"$work/take.csv" ||
    fail "$method: velmora-pitch refused the downloaded take"
  cmp -s "$work/take.csv" "$work/web-live-$method.csv" ||
    fail "$method: the page's live track differs from velmora-pitch's track of its take: $(diff "$work/take.csv" "$work/web-live-$method.csv" | head -4)"
  say "ok: $method: the downloaded take is a 16-bit mono 44100 Hz WAV of $frames samples, every one captured, none dropped; the page's live track is velmora-pitch's, $(($(wc -l <"$work/web-live-$method.csv") - 1)) frames"
done
say "dist/ is $(du -cb "$dist"/* | tail -1 | cut -f1) bytes: $(cd "$dist" && ls | tr '\n' ' ')"
say "all passed"
