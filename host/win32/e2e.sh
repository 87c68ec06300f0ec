#!/usr/bin/env bash
# End-to-end test of velmora.exe, the Windows build, under Wine on a private
# X server (Xvfb), driven the way a user would drive it with xdotool:
#   - without assets/logo.png it ends at once, without a window or message;
#   - started from another directory, a window titled "Velmora" appears and
#     shows the logo and "Open Wav";
#   - a click on "Open Wav" shows the system's open-file dialog; a fixture's
#     path typed into it is loaded and analysed, and the window shows the
#     same pixels as the Linux headless driver's rendering of the track;
#   - "Play" sends the sound through DirectSound to a capturing ALSA device
#     (testdata/alsa_capture.c): the captured output holds the file's
#     samples divided by 8; "Stop" takes the place of "Play" and the output
#     falls silent;
#   - closing the window ends the process;
#   - with axis = semitone in velmora.conf beside velmora.exe, a file given
#     on its command line is shown on the semitone axis, the same pixels as
#     the headless driver's with that settings file;
#   - with Wine's audio driver left out and a bad line in velmora.conf, it
#     starts anyway, a message box says each, and "Play" moves the cursor;
#   - a bad word shows the usage in a message box and ends with status 2.
#   - velmora.exe --ui studio FILE.wav: the studio at the window's own size,
#     its title naming the file; the wheel (with Shift too), a click, a drag
#     and L give the same pixels as the headless driver given the same
#     script; Ctrl+S and Ctrl+E then save the selection's track and the
#     view through the system's save dialog, the bytes the headless driver
#     saves after the same script;
#   - listening (host/win32/listen_e2e.sh, sourced here): takes of a fed
#     recording through WASAPI, whole, with velmora-pitch's live track, the
#     live view on screen (the tuner's note, the track, the recording mark)
#     and R opening the take, a kill mid-take, a missing input.
# Its Xvfb, its sound server, its wineserver and its WINEPREFIX (in a temporary directory,
# with HOME there too, so the user's own Wine and ALSA settings are never
# touched) are its own, stopped by their PIDs; nothing is left running.
#
#   host/win32/e2e.sh                                 uses build/win64 (made by the preset if missing)
#   VELMORA_WIN_BUILD_DIR=build/x host/win32/e2e.sh   uses another cross-build tree
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"

# closed WHAT: the viewer ended after WHAT, within 15 s (a close is a few
# frames' work; the bound only ends a viewer that hangs), and with status 0:
# a crash on the way out is a fault, not an end.
closed() {
  wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "$1 did not end the process"
  local status=0
  wait "$viewer_pid" || status=$?
  viewer_pid=
  [ "$status" = 0 ] || fail "$1: velmora.exe ended with status $status"
}
started_at=$(date +%s)
win_build=${VELMORA_WIN_BUILD_DIR:-build/win64}
linux_build=${VELMORA_BUILD_DIR:-build/default}
if [ ! -f "$win_build/build.ninja" ]; then cmake --preset win64 -B "$win_build" >/dev/null; fi
cmake --build "$win_build" -j2 --target velmora >/dev/null
if [ ! -f "$linux_build/build.ninja" ]; then cmake --preset default -B "$linux_build" >/dev/null; fi
cmake --build "$linux_build" -j2 --target velmora-headless velmora-pitch >/dev/null
exe=$root/$win_build/host/win32/velmora.exe
headless=$root/$linux_build/headless/velmora-headless

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64  # Debian keeps the loader off PATH
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64

work=$(mktemp -d /tmp/velmora-win-e2e.XXXXXX)
xvfb_pid=
server_pid=
viewer_pid=
watchdog_pid=
pulse_pid=
feed_pid=
cleanup() {
  set +e
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [ -n "$feed_pid" ] && kill -9 "$feed_pid" 2>/dev/null && wait "$feed_pid" 2>/dev/null
  if [ -n "$server_pid" ]; then
    # Ends every process of this prefix, then the server itself.
    WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
    for ((i = 0; i < 50; i++)); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null && wait "$watchdog_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
say() { echo "e2e-win32: $*"; }
fail() {
  echo "e2e-win32: FAIL: $*" >&2
  [ -s "$work/wine.log" ] && tail -n 20 "$work/wine.log" | sed 's/^/  wine: /' >&2
  [ -s "$work/listen.log" ] && sed "s/^/  listen: /" "$work/listen.log" >&2
  exit 1
}
# A test that hangs is a failure too: fifteen minutes for the whole run,
# which takes 30 s here and 45 s on two busy cores, so only a hang gets there.
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 900 & nap=$!
  wait "$nap"
  echo "e2e-win32: FAIL: timed out" >&2
  kill -TERM $$
) &
watchdog_pid=$!

# ---- the program, as a Windows user unpacks it, and one without its logo ----
mkdir -p "$work/app/assets" "$work/bare" "$work/elsewhere"
cp "$exe" "$work/app/velmora.exe"
cp "$root/assets/logo.png" "$work/app/assets/logo.png"
cp "$exe" "$work/bare/velmora.exe"

# ---- the fixture: 4 s of two-channel tone, the left channel gliding ---------
fixture=$work/glide.wav
sox -n -r 44100 -b 16 -c 2 "$fixture" synth 4 sine 220-440 sine 330 vol 0.8
(cd "$root" && "$headless" -s 2000x1280 "$fixture" "$work/track.ppm" >/dev/null) || fail "headless driver"

# ---- the sound card: every frame Wine plays goes to out.raw, in real time ----
mkdir -p "$work/home"
gcc -O2 -Wall -Wextra -DPIC -shared -fPIC -o "$work/libasound_module_pcm_velcap.so" "$root/host/win32/testdata/alsa_capture.c" -lasound
cat >"$work/home/.asoundrc" <<EOF
pcm_type.velcap { lib "$work/libasound_module_pcm_velcap.so" }
pcm.!default { type velcap file "$work/out.raw" }
EOF
: >"$work/out.raw"

# ---- the X server and the Wine server ------------------------------------------------
Xvfb -displayfd 3 -screen 0 2000x1280x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"  # it starts in a fraction of a second
export DISPLAY=":$(cat "$work/display")"
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's PulseAudio driver is tried before its ALSA one: pointed at a server
# that is not there, it never reaches the user's own (nor starts one), and
# Wine plays through ALSA as above. Only the listening part points it at the
# test's own server.
export PULSE_SERVER=unix:$work/pulse/none
# Direct2D runs on Wine's OpenGL, here Mesa's software rasteriser. Without
# worker threads of its own it draws on the render thread: one core for a
# loop that never waits, and no rasteriser threads still running when the
# window's close ends the process (with them, Wine's exit crashes in Mesa
# about every other time).
export LP_NUM_THREADS=0
unset WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
"$wineserver" -f -p >>"$work/wine.log" 2>&1 &
server_pid=$!
"$wine" wineboot -i >>"$work/wine.log" 2>&1 || fail "wineboot -i"
say "X server on $DISPLAY, Wine prefix ready after $(( $(date +%s) - started_at )) s"

shot() { import -window "$1" -depth 8 "ppm:$2"; }

# The buttons: "Open Wav" 5 pixels right of the logo, bottom-aligned with it,
# 96 x 32; "Play" and "Stop" 5 pixels further right.
logo_w=$(identify -format %w "$root/assets/logo.png")
logo_h=$(identify -format %h "$root/assets/logo.png")
open_x0=$((logo_w + 5)); open_y0=$((logo_h - 32)); open_x1=$((open_x0 + 95)); open_y1=$((logo_h - 1))
play_x0=$((open_x1 + 6)); play_x1=$((play_x0 + 95))
open_cx=$((open_x0 + 48)); open_cy=$((open_y0 + 16)); play_cx=$((play_x0 + 48))

# ---- no logo: no window, no message ------------------------------------------------
bare_start=$(date +%s%N)
(cd "$work/elsewhere" && exec "$wine" "$work/bare/velmora.exe") >>"$work/wine.log" 2>&1 &
bare_pid=$!
seen=
# It ends as soon as Wine has started it, seconds at most; the 600 tries
# (a minute or more) only end one that runs on.
for ((i = 0; i < 600; i++)); do
  alive "$bare_pid" || break
  for name in '^Velmora$' '^error$'; do
    xdotool search --name "$name" >/dev/null 2>&1 && seen="$seen $name"
  done
  sleep 0.1
done
alive "$bare_pid" && fail "without assets/logo.png velmora.exe kept running"
status=0
wait "$bare_pid" || status=$?
bare_ms=$(( ($(date +%s%N) - bare_start) / 1000000 ))
[ -z "$seen" ] || fail "without assets/logo.png a window appeared:$seen"
[ "$status" = 0 ] || fail "without assets/logo.png velmora.exe ended with status $status"
say "ok: without assets/logo.png it ends at once ($bare_ms ms, Wine's start included), without a window or message"

# ---- start from another directory ------------------------------------------------------
(cd "$work/elsewhere" && exec "$wine" "$work/app/velmora.exe") >>"$work/wine.log" 2>&1 &
viewer_pid=$!
# Every wait_for below polls for what it names; its bound is many times what
# the step takes here under Wine, and only ends a run that never gets there.
wait_for 20 xdotool search --onlyvisible --name '^Velmora$' || fail "no window titled Velmora"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
# The window appears at its first size and is then corrected to a 1000 x 640
# client area, so the size is read until it settles.
client_sized() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  [ "$WIDTH" = 1000 ] && [ "$HEIGHT" = 640 ]
}
wait_for 15 client_sized || { client_sized || true; fail "the client area is ${WIDTH}x$HEIGHT, not 1000x640"; }
logo_shown() {
  shot "$wid" "$work/start.ppm"
  [ "$(image diff "$work/start.ppm" "$work/track.ppm" 0 0 $((logo_w - 1)) $((logo_h - 1)))" = 0 ]
}
wait_for 10 logo_shown || fail "the logo differs from the headless rendering"
ink=$(image ink "$work/start.ppm" "$open_x0" "$open_y0" "$open_x1" "$open_y1")
[ "$ink" -gt 200 ] || fail "no \"Open Wav\" button ($ink pixels drawn)"
ink=$(image ink "$work/start.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$ink" = 0 ] || fail "\"Play\" is shown before a file is open"
say "ok: window \"Velmora\" ${WIDTH}x$HEIGHT shows the logo and \"Open Wav\""

# ---- open the fixture through the system's dialog -------------------------------------
xdotool mousemove --window "$wid" "$open_cx" "$open_cy" click 1
wait_for 20 xdotool search --onlyvisible --name '^Open$' || fail "no open-file dialog"
did=$(xdotool search --onlyvisible --name '^Open$' | head -1)
say "ok: \"Open Wav\" showed the open-file dialog"
# Typed once the dialog has drawn itself (two shots alike) and has the
# focus: keys sent to a dialog still drawing may be lost. The pauses
# between the steps are pacing; none decides the outcome.
dialog_drawn() {
  shot "$did" "$work/dialog-a.ppm" && sleep 0.3 && shot "$did" "$work/dialog-b.ppm" &&
    cmp -s "$work/dialog-a.ppm" "$work/dialog-b.ppm"
}
wait_for 20 dialog_drawn || fail "the open-file dialog never came to rest"
xdotool windowfocus --sync "$did"
sleep 0.3
# Wine maps / to drive Z:.
xdotool type --delay 20 "Z:${fixture//\//\\}"
sleep 0.3
xdotool key Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Open\$'" || fail "the dialog did not take the path"
# The analysis runs 32 steps a frame; the cursor then rests where the
# headless driver's does, and the window must come to the same pixels.
track_shown() {
  xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
  shot "$wid" "$work/loaded.ppm"
  [ "$(image diff "$work/loaded.ppm" "$work/track.ppm" 0 0 999 639)" = 0 ]
}
wait_for 40 track_shown ||
  fail "the window differs from the headless rendering of the track in $(image diff "$work/loaded.ppm" "$work/track.ppm" 0 0 999 639) pixels"
say "ok: the file was analysed and the window shows its track, pixel for pixel"

# ---- play, stop ---------------------------------------------------------------------------
play_bytes_before=$(stat -c %s "$work/out.raw")
[ "$play_bytes_before" -gt 0 ] || fail "DirectSound sent nothing to the sound card"
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1
# 1 s of the file on the sound card, however long this machine takes to get
# it there; "Stop" then comes well before the end: 3 s of the file are left,
# played no faster than real time, and one shot and a click take far less.
wait_for 20 python3 "$root/host/e2e_sound.py" --begun 1 "$fixture" "$work/out.raw" "$play_bytes_before" ||
  fail "\"Play\" sent no sound to the sound card"
xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
xdotool sleep 0.3  # off the button, its hover frame faded
shot "$wid" "$work/playing.ppm"
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1  # the shot is compared after "Stop"
d=$(image diff "$work/playing.ppm" "$work/track.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$d" -gt 0 ] || fail "\"Play\" is still shown while playing"
d=$(image diff "$work/playing.ppm" "$work/track.ppm" 0 "$logo_h" 975 $((640 - 26)))
[ "$d" -gt 0 ] || fail "the plot did not follow the playback"
play_shown() {
  xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
  shot "$wid" "$work/stopped.ppm"
  [ "$(image diff "$work/stopped.ppm" "$work/track.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")" = 0 ]
}
wait_for 15 play_shown || fail "\"Play\" did not come back after \"Stop\""
say "ok: \"Play\" became \"Stop\" while playing, and \"Stop\" became \"Play\" again"

# ---- what reached the sound card ----------------------------------------------------------
# The ring's 160 ms and the device's own buffer played out: 0.8 s more on
# the sound card, at whatever pace it takes them.
stopped_bytes=$(stat -c %s "$work/out.raw")
wait_for 20 sh -c "[ \$(stat -c %s '$work/out.raw') -ge $((stopped_bytes + 141120)) ]" ||
  fail "the sound card stopped after \"Stop\""
sound=$(python3 "$root/host/e2e_sound.py" "$fixture" "$work/out.raw" "$play_bytes_before") || fail "captured sound"
read -r played latency <<<"$sound"
say "ok: $played s of the file came out through DirectSound exactly divided by 8, $latency s after \"Play\" was clicked, then silence"

# ---- close -----------------------------------------------------------------------------------
close_window "$wid"
closed "closing the window"
say "ok: closing the window ended the process"

# ---- the semitone axis from velmora.conf beside the program ---------------------
# Written as Notepad would, with CR LF line ends.
printf 'axis = semitone\r\nlabels = both\r\n' >"$work/app/velmora.conf"
sox -n -r 44100 -b 16 -c 1 "$work/saw.wav" synth 3 sawtooth 80-400 vol 0.5
(cd "$root" && "$headless" -s 2000x1280 --settings "$work/app/velmora.conf" "$work/saw.wav" "$work/semitone.ppm" \
  >/dev/null) || fail "headless driver with the settings file"
saw=$work/saw.wav
(cd "$work/elsewhere" && exec "$wine" "$work/app/velmora.exe" "Z:${saw//\//\\}") >>"$work/wine.log" 2>&1 &
viewer_pid=$!
wait_for 20 xdotool search --onlyvisible --name '^Velmora$' || fail "no window with the semitone axis"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
wait_for 15 client_sized || fail "the client area is ${WIDTH}x$HEIGHT, not 1000x640"
semitone_shown() {
  xdotool mousemove --window "$wid" 1 1
  xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
  shot "$wid" "$work/semitone-shot.ppm"
  [ "$(image diff "$work/semitone-shot.ppm" "$work/semitone.ppm" 0 0 999 639)" = 0 ]
}
wait_for 40 semitone_shown ||
  fail "axis = semitone: the window differs from the headless rendering in $(image diff "$work/semitone-shot.ppm" "$work/semitone.ppm" 0 0 999 639) pixels"
close_window "$wid"
closed "closing the window"
say "ok: axis = semitone in velmora.conf: the file from the command line on the semitone axis, pixel for pixel"

# ---- without a sound device, with a bad line in velmora.conf -------------------
# Wine's only audio driver left out: DirectSound finds no device. The
# viewer starts anyway, and says so, and names the bad line, each in a
# message box of its own beside the window; "Play" moves the cursor.
printf 'labels = sideways\r\n' >"$work/app/velmora.conf"
: >"$work/nosound.log"
(cd "$work/elsewhere" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv=d" exec "$wine" "$work/app/velmora.exe" \
  "Z:${fixture//\//\\}") >"$work/nosound.log" 2>&1 &
viewer_pid=$!
wait_for 20 xdotool search --onlyvisible --name '^Velmora$' || fail "without a sound device: no window"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
wait_for 10 xdotool search --onlyvisible --name '^Velmora: no sound$' || fail "without a sound device: no message box"
wait_for 10 xdotool search --onlyvisible --name '^Velmora: settings$' || fail "a bad line in velmora.conf: no message box"
grep -q 'no sound output: no playback device' "$work/nosound.log" || fail "without a sound device: $(cat "$work/nosound.log")"
grep -q 'velmora.conf:1: ' "$work/nosound.log" || fail "a bad line in velmora.conf: $(cat "$work/nosound.log")"
# Read, and put away as a user would; they may cover part of the window.
for name in '^Velmora: no sound$' '^Velmora: settings$'; do
  close_window "$(xdotool search --onlyvisible --name "$name" | head -1)"
  wait_for 15 sh -c "! xdotool search --onlyvisible --name '$name'" || fail "the message box $name did not close"
done
wait_for 15 client_sized || fail "without a sound device the client area is ${WIDTH}x$HEIGHT, not 1000x640"
wait_for 40 track_shown ||
  fail "without a sound device the window differs from the headless rendering in $(image diff "$work/loaded.ppm" "$work/track.ppm" 0 0 999 639) pixels"
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1
clicked=$(date +%s%N)
xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
# The 4 s file plays on the silent ring's clock: "Stop" shows until 4.2 s
# after the click on any machine. Shots until one shows the cursor moved, a
# frame or two after the click, which must come within 3.5 s of it.
while :; do
  shot "$wid" "$work/silent.ppm"
  taken=$(( ($(date +%s%N) - clicked) / 1000000 ))
  [ "$taken" -lt 3500 ] || fail "without a sound device the plot did not follow \"Play\" within 3.5 s"
  # Below the button row, whose hover frames fade in the plot's top rows.
  d=$(image diff "$work/silent.ppm" "$work/track.ppm" 0 $((logo_h + 4)) 975 $((640 - 26)))
  [ "$d" -gt 0 ] && break
  sleep 0.1
done
d=$(image diff "$work/silent.ppm" "$work/track.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$d" -gt 0 ] || fail "without a sound device \"Play\" is still shown while playing"
[ "$(grep -c 'no sound output' "$work/nosound.log")" = 1 ] || fail "the missing sound was told more than once"
close_window "$wid"
closed "closing the window"
say "ok: without a sound device and with a bad line in velmora.conf it starts, with a message box for each; \"Play\" moved the cursor silently"

# ---- a bad word: a message box with the usage, then status 2, no window ----------
(cd "$work/elsewhere" && exec "$wine" "$work/app/velmora.exe" --axis sideways) >"$work/badword.log" 2>&1 &
viewer_pid=$!
wait_for 20 xdotool search --onlyvisible --name '^Velmora: usage$' || fail "a bad word: no message box"
xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1 && fail "a bad word: a window appeared"
close_window "$(xdotool search --onlyvisible --name '^Velmora: usage$' | head -1)"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "a bad word: velmora.exe did not end after its message box"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
[ "$status" = 2 ] || fail "a bad word: status $status"
grep -qF -- "--axis sideways: not one of its words" "$work/badword.log" || fail "a bad word: $(cat "$work/badword.log")"
say "ok: a bad word shows the usage in a message box and ends with status 2, without a window"

# ---- the studio: zoom, readout, seek, select and loop ----------------------------------
rm -f "$work/app/velmora.conf"
printf 'move 500 300\n' >"$work/studio-loaded.events"
printf '%s\n' 'move 500 300' 'wheel 500 300 120' 'wheel 500 300 120' 'wheel 500 300 120 shift' \
  'move 300 300' 'down 300 300' 'up 300 300' 'move 400 350' 'down 400 350' 'move 700 350' 'up 700 350' \
  'key l' 'move 600 250' >"$work/studio.events"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/studio-loaded.events" "$fixture" \
  "$work/studio-loaded.ppm" >/dev/null) || fail "headless driver in the studio"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/studio.events" --status "$fixture" \
  "$work/studio.ppm" >"$work/studio.status") || fail "headless driver with the studio's script"
(cd "$work/elsewhere" && exec "$wine" "$work/app/velmora.exe" --ui studio "Z:${fixture//\//\\}") >>"$work/wine.log" 2>&1 &
viewer_pid=$!
wait_for 20 xdotool search --onlyvisible --name '^Velmora' || fail "no window in the studio"
wid=$(xdotool search --onlyvisible --name '^Velmora' | head -1)
wait_for 15 client_sized || fail "the studio's client area is ${WIDTH}x$HEIGHT, not 1000x640"
# The cursor goes to its place by way of another pixel each time: a move
# to where it already is makes no event, and one made before the window
# took input would be lost.
studio_loaded() {
  xdotool mousemove --window "$wid" 501 301 mousemove --window "$wid" 500 300
  shot "$wid" "$work/studio-loaded-shot.ppm"
  [ "$(image diff "$work/studio-loaded-shot.ppm" "$work/studio-loaded.ppm" 0 0 999 639)" = 0 ]
}
wait_for 40 studio_loaded ||
  fail "the studio after the analysis differs from the headless rendering in $(image diff "$work/studio-loaded-shot.ppm" "$work/studio-loaded.ppm" 0 0 999 639) pixels"
title=$(xdotool getwindowname "$wid")
[ "$title" = "Velmora - glide.wav (accurate)" ] || fail "the studio's window title is \"$title\""
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" 500 300 click 4 sleep 0.1 click 4
xdotool sleep 0.1 keydown shift click 4 keyup shift
xdotool mousemove --window "$wid" 300 300 click 1
xdotool mousemove --window "$wid" 400 350 mousedown 1 mousemove --window "$wid" 700 350 mouseup 1
xdotool key l
xdotool mousemove --window "$wid" 600 250
studio_done() {
  shot "$wid" "$work/studio-shot.ppm"
  [ "$(image diff "$work/studio-shot.ppm" "$work/studio.ppm" 0 0 999 639)" = 0 ]
}
wait_for 10 studio_done ||
  fail "after zoom, seek, selection and loop the studio differs from the headless rendering in $(image diff "$work/studio-shot.ppm" "$work/studio.ppm" 0 0 999 639) pixels"
# Ctrl+S and Ctrl+E through the system's save dialog: the selection's track
# and the view, the bytes the headless driver saves after the same script.
{ cat "$work/studio.events"; printf 'key ctrl+s\nframes 60\nkey ctrl+e\n'; } >"$work/export.events"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/export.events" --save "$work/headless.csv" \
  --save "$work/headless.png" "$fixture" "$work/export.ppm" >/dev/null) || fail "headless driver saving"
save_through() {  # KEYS TITLE PATH: the keys open the save dialog, PATH typed over the name offered
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key "$1"
  wait_for 20 xdotool search --onlyvisible --name "^$2\$" || fail "$1: no dialog titled $2"  # as the open dialog
  did=$(xdotool search --onlyvisible --name "^$2\$" | head -1)
  wait_for 20 dialog_drawn || fail "$1: the save dialog never came to rest"
  xdotool windowfocus --sync "$did"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 20 "Z:${3//\//\\}"
  sleep 0.3
  xdotool key Return
  wait_for 10 test -s "$3" || fail "$1: nothing saved at $3"  # written in milliseconds once the dialog ends
}
save_through ctrl+s "Save Track" "$work/saved.csv"
cmp -s "$work/saved.csv" "$work/headless.csv" || fail "Ctrl+S saved another track than the headless driver's"
save_through ctrl+e "Save Picture" "$work/saved.png"
cmp -s "$work/saved.png" "$work/headless.png" || fail "Ctrl+E saved another picture than the headless driver's"
say "ok: Ctrl+S and Ctrl+E through the save dialog saved the selection's track and the view, as the headless driver does"
close_window "$wid"
closed "closing the studio"
say "ok: the studio zoomed, read out, sought, selected and looped as the headless driver did: $(cat "$work/studio.status")"

# ---- listening ------------------------------------------------------------------------------
. "$root/host/win32/listen_e2e.sh"

# ---- nothing left behind ------------------------------------------------------------------
WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null || true
wait_for 10 sh -c "! kill -0 $server_pid" || fail "the Wine server did not stop"
wait "$server_pid" 2>/dev/null || true
server_pid=
# A process's environ is the one it was started with: this shell's and
# its subshells' predate the export, and grep is started without it.
left=$(env -u WINEPREFIX grep -lsa "WINEPREFIX=$work/prefix" /proc/[0-9]*/environ || true)
[ -z "$left" ] || fail "processes of the prefix still running: $left"
say "ok: the Wine server and every process of the prefix stopped"
say "all passed in $(( $(date +%s) - started_at )) s"
