#!/usr/bin/env bash
# End-to-end test of the Linux viewer on a private X server (Xvfb), driven
# the way a user would drive it with xdotool:
#   - the viewer starts from another directory, a window titled "Velmora"
#     appears, and it shows the logo and "Open Wav" (compared with the
#     headless driver's rendering of the same screen);
#   - a click on "Open Wav" opens zenity; a fixture's path typed into it is
#     loaded and analysed, and the window shows the same track as the
#     headless driver;
#   - "Play" sends the sound to SDL's disk audio driver: the captured output
#     holds the file's samples divided by 8, after the ring's latency;
#     "Stop" takes the place of "Play" and the output falls silent;
#   - closing the window ends the process;
#   - without a display the viewer points to velmora-pitch and
#     velmora-headless in one line, and scripts/start.sh builds both and
#     prints their paths;
#   - without a sound device (SDL asked for an audio driver it lacks) it
#     starts anyway, says so once, and "Play" runs the cursor through the
#     file at the pace of its sound; a bad word ends it with status 2;
#   - with axis = semitone in its settings file, velmora FILE.wav shows the
#     semitone plot, the same as the headless driver given that file;
#   - without assets/logo.png the viewer ends at once without a window,
#     saying in one line which file it missed in which folder;
#   - velmora --ui studio FILE.wav: the studio at the window's own size, its
#     title naming the file; two notches of the wheel zoom time, one with
#     Shift frequency, a click seeks, a drag selects, L loops, and the window
#     then shows what the headless driver shows after the same script, pixel
#     for pixel, with its status line reading out the note in cents, the
#     selection and the loop; the same script leaves the classic viewer's
#     headless rendering as it was; Ctrl+S and Ctrl+E then save the
#     selection's track and the view through zenity's save dialog, the
#     bytes the headless driver saves after the same script, and Ctrl+C
#     puts the status line on the clipboard;
#   - velmora FILE and velmora --ui studio FILE with a file each refuses: the
#     reason on screen as the headless driver draws it, until a click;
#   - then host/sdl/listen_e2e.sh: listening, the disk driver as the
#     microphone.
# The screen is 2000 x 1280, so that the window (half the screen) and the
# drawing surface are both 1000 x 640 and screenshots compare pixel for pixel.
#
#   host/sdl/e2e.sh             builds and uses build/default
#   VELMORA_BUILD_DIR=build/x host/sdl/e2e.sh   uses an existing build tree
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. "$root/host/e2e_lib.sh"
build=${VELMORA_BUILD_DIR:-build/default}
if [ "$build" = build/default ]; then cmake --preset default >/dev/null; fi
cmake --build "$build" -j2 --target velmora velmora-headless >/dev/null
viewer=$root/$build/host/sdl/velmora
headless=$root/$build/headless/velmora-headless

e2e_begin e2e

# ---- the fixture: 5 s of two-channel tone, the left channel gliding -------
fixture=$work/glide.wav
sox -n -r 44100 -b 16 -c 2 "$fixture" synth 5 sine 220-440 sine 330 vol 0.8

# ---- no display: one line that points elsewhere --------------------------------
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$viewer" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || status=$?
[ "$status" != 0 ] || fail "without a display the viewer reported success"
[ "$(wc -l <"$work/nodisplay.err")" = 1 ] && grep -q 'velmora-pitch' "$work/nodisplay.err" &&
  grep -q 'velmora-headless' "$work/nodisplay.err" || fail "without a display: $(cat "$work/nodisplay.err")"
say "ok: without a display: $(cat "$work/nodisplay.err")"
# scripts/start.sh, likewise, builds the two programs and names them by path.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER scripts/start.sh >"$work/start.out" 2>&1 || status=$?
[ "$status" = 1 ] || fail "start.sh without a display: exit $status"
for program in pitch/velmora-pitch headless/velmora-headless; do
  path=$(grep -o "/[^ ]*/build/default/$program" "$work/start.out" | head -1)
  [ -n "$path" ] && "$path" --help >/dev/null || fail "start.sh without a display gives no path to $program"
done
say "ok: start.sh without a display built velmora-pitch and velmora-headless and printed their paths"

# ---- the X server -----------------------------------------------------------
Xvfb -displayfd 3 -screen 0 2000x1280x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"  # it starts in a fraction of a second
export DISPLAY=":$(cat "$work/display")"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw"
# The settings file is this test's own, not the user's.
export XDG_CONFIG_HOME=$work/config
# zenity without a session bus: settings in memory, no accessibility bus.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
say "X server on $DISPLAY"

shot() { import -window "$1" -depth 8 "ppm:$2"; }

# settle SECONDS NAME same|differs X0 Y0 X1 Y1: screenshots of the window into
# NAME.ppm until the rectangle is the same as in the headless rendering (or
# differs from it), for at most SECONDS; prints how many pixels differ.
# SECONDS counts tries 0.25 s apart, so a slower machine's screenshots only
# stretch it; each bound below is many times what its wait takes here.
settle() {
  local limit=$(( $1 * 4 )) name=$2 want=$3 d=; shift 3
  for ((i = 0; i < limit; i++)); do
    # A shot that fails is tried again, not compared.
    if shot "$wid" "$work/$name.ppm"; then
      d=$(image diff "$work/$name.ppm" "$work/${reference:-track}.ppm" "$@")
      { [ "$want" = same ] && [ "$d" = 0 ]; } || { [ "$want" = differs ] && [ "$d" != 0 ]; } && break
    fi
    sleep 0.25
  done
  echo "$d"
}

# ---- the references from the headless driver --------------------------------
logo_w=$(identify -format %w "$root/assets/logo.png")
logo_h=$(identify -format %h "$root/assets/logo.png")
(cd "$root" && "$headless" -s 2000x1280 "$fixture" "$work/track.ppm" >/dev/null) || fail "headless driver"
# The buttons: "Open Wav" 5 pixels right of the logo, bottom-aligned with it,
# 96 x 32; "Play" and "Stop" 5 pixels further right.
open_x0=$((logo_w + 5)); open_y0=$((logo_h - 32)); open_x1=$((open_x0 + 95)); open_y1=$((logo_h - 1))
play_x0=$((open_x1 + 6)); play_x1=$((play_x0 + 95))
open_cx=$((open_x0 + 48)); open_cy=$((open_y0 + 16)); play_cx=$((play_x0 + 48))

# ---- no logo: no window -------------------------------------------------------
mkdir "$work/bare"
cp "$viewer" "$work/bare/velmora"
"$work/bare/velmora" 2>"$work/bare.err" &
bare_pid=$!
seen=0
# It ends in milliseconds; the 300 tries (30 s or more) only end one that runs on.
for ((i = 0; i < 300 && seen == 0; i++)); do
  alive "$bare_pid" || break
  xdotool search --name '^Velmora$' >/dev/null 2>&1 && seen=1
  sleep 0.1
done
alive "$bare_pid" && { kill "$bare_pid"; fail "without assets/logo.png the viewer kept running"; }
wait "$bare_pid" && fail "without assets/logo.png the viewer reported success"
[ "$seen" = 0 ] || fail "without assets/logo.png a window appeared"
[ "$(wc -l <"$work/bare.err")" = 1 ] && grep -qF "assets/logo.png: not found (looked in $work/bare)" "$work/bare.err" ||
  fail "without assets/logo.png: $(cat "$work/bare.err")"
say "ok: without assets/logo.png it ends at once, without a window: $(cat "$work/bare.err")"

# ---- start from another directory ------------------------------------------------
(cd / && exec "$viewer") >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
# A window shows within a second here; the bound only ends a run that shows none.
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window titled Velmora"
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 1000 ] && [ "$HEIGHT" = 640 ] || fail "window is ${WIDTH}x$HEIGHT, not 1000x640"
d=$(settle 10 start same 0 0 $((logo_w - 1)) $((logo_h - 1)))
[ "$d" = 0 ] || fail "the logo differs from the headless rendering in $d pixels"
size=$(image size "$work/start.ppm")
[ "$size" = "1000 640" ] || fail "screenshot is $size"
ink=$(image ink "$work/start.ppm" "$open_x0" "$open_y0" "$open_x1" "$open_y1")
[ "$ink" -gt 200 ] || fail "no \"Open Wav\" button ($ink pixels drawn)"
ink=$(image ink "$work/start.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$ink" = 0 ] || fail "\"Play\" is shown before a file is open"
say "ok: window \"Velmora\" ${WIDTH}x$HEIGHT shows the logo and \"Open Wav\""

# ---- open the fixture through zenity -------------------------------------------
xdotool mousemove --window "$wid" "$open_cx" "$open_cy" click 1
wait_for 20 xdotool search --onlyvisible --name '^Open Wav$' || fail "no zenity dialog"  # zenity: a second or two
zid=$(xdotool search --onlyvisible --name '^Open Wav$' | head -1)
say "ok: \"Open Wav\" opened zenity"
# Typed into the location field; a dialog still busy drawing itself may
# miss keys, so the typing is tried again while the dialog stays: however
# long it takes to be ready, an attempt after that takes the path. The
# pauses give each attempt its best chance; none decides the outcome.
dialog_open() { xdotool search --onlyvisible --name '^Open Wav$' >/dev/null 2>&1; }
for ((attempt = 1; ; attempt++)); do
  sleep 1
  xdotool windowfocus --sync "$zid" 2>/dev/null || true
  xdotool key ctrl+l
  sleep 0.3
  xdotool type --delay 20 "$fixture"
  sleep 0.3
  xdotool key Return
  wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Open Wav\$'" && break
  # Ten tries (over a minute) only end a dialog that never takes a path.
  [ "$attempt" -ge 10 ] && fail "zenity did not take the path"
  dialog_open || break
done
# The analysis: 5 s of sound is some 860 estimates at 32 a frame; then the
# message box closes ("Play" shows) and the cursor goes where the headless
# driver's rests: while the box holds the focus the buttons would not see it.
settle 30 loaded same "$play_x0" "$open_y0" "$play_x1" "$open_y1" >/dev/null
xdotool mousemove --window "$wid" 1 1 sleep 0.2 mousemove --window "$wid" "$open_cx" "$open_cy"
d=$(settle 10 loaded same 0 0 999 639)
[ "$d" = 0 ] || fail "the window differs from the headless rendering of the track in $d pixels"
say "ok: the file was analysed and the window shows its track, pixel for pixel"

# ---- resize: the surface follows the window's shape, stretched over it --------------
xdotool windowsize "$wid" 800 400
# The scroll bars still run along the right and bottom edges of the client
# area (3200 and 804 pixels there when they do). Polled until they do: 40
# tries, 10 s or more, for what takes a frame or two.
for ((i = 0; i < 40; i++)); do
  shot "$wid" "$work/small.ppm"
  size=$(image size "$work/small.ppm")
  bottom=$(image ink "$work/small.ppm" 0 396 799 399 2>/dev/null || echo 0)
  right=$(image ink "$work/small.ppm" 796 100 799 300 2>/dev/null || echo 0)
  [ "$size" = "800 400" ] && [ "$bottom" -gt 3000 ] && [ "$right" -gt 700 ] && break
  sleep 0.25
done
[ "$size" = "800 400" ] || fail "resized screenshot is $size"
[ "$bottom" -gt 3000 ] || fail "after the resize the horizontal bar is not at the bottom ($bottom)"
[ "$right" -gt 700 ] || fail "after the resize the vertical bar is not at the right ($right)"
xdotool windowsize "$wid" 1000 640
d=$(settle 10 back same 0 0 999 639)
[ "$d" = 0 ] || fail "back at 1000x640 the window differs from the headless rendering in $d pixels"
say "ok: resized to 800x400 the picture fills the window; back at 1000x640 it is as before"

# ---- play, stop -----------------------------------------------------------------
play_bytes_before=$(stat -c %s "$work/out.raw")
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1
# Enough sound to compare below: 1 s of the file in the capture, however
# long this machine takes to get it there (the bound only ends a silent run).
wait_for 20 python3 "$root/host/e2e_sound.py" --begun 1 "$fixture" "$work/out.raw" "$play_bytes_before" ||
  fail "\"Play\" sent no sound to the output"
# "Stop" before the file's end: 4 s of it are left, played at about real
# time (the disk driver runs a few per cent fast), and one screenshot and a
# click take a fraction of that; the
# shot is compared after the click.
xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
shot "$wid" "$work/playing.ppm"
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1
d=$(image diff "$work/playing.ppm" "$work/track.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$d" -gt 0 ] || fail "\"Play\" is still shown while playing"
d=$(image diff "$work/playing.ppm" "$work/track.ppm" 0 "$logo_h" 975 $((640 - 26)))
[ "$d" -gt 0 ] || fail "the plot did not follow the playback"
xdotool sleep 0.2 mousemove --window "$wid" "$open_cx" "$open_cy"  # off the button; events keep their order
d=$(settle 10 stopped same "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$d" = 0 ] || fail "\"Play\" did not come back after \"Stop\" ($d pixels differ)"
say "ok: \"Play\" became \"Stop\" while playing, and \"Stop\" became \"Play\" again"

# ---- what reached the sound output ------------------------------------------------
# The ring's 160 ms and the driver's buffer played out after "Stop": half a
# second more of output in the capture, at whatever pace the driver keeps.
stopped_bytes=$(stat -c %s "$work/out.raw")
wait_for 20 sh -c "[ \$(stat -c %s '$work/out.raw') -ge $((stopped_bytes + 88200)) ]" ||
  fail "the sound output stopped after \"Stop\""
sound=$(python3 "$root/host/e2e_sound.py" "$fixture" "$work/out.raw" "$play_bytes_before") || fail "captured sound"
read -r played latency <<<"$sound"
say "ok: $played s of the file came out exactly divided by 8, $latency s after \"Play\" was clicked, then silence"

# ---- close ---------------------------------------------------------------------------
close_window "$wid"
# It ends in a fraction of a second; the bound only ends one that runs on.
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "closing the window did not end the process"
wait "$viewer_pid" || fail "the viewer ended with status $?"
viewer_pid=
say "ok: closing the window ended the process"

# ---- a file on the command line, relative to the shell's directory ---------------
(cd "$work" && exec "$viewer" glide.wav) >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window for velmora FILE.wav"  # as above
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
# Once the analysis is over ("Play" shows), the cursor goes where the
# headless driver's rests; while the message box holds the focus the
# buttons would not see it.
settle 30 argument same "$play_x0" "$open_y0" "$play_x1" "$open_y1" >/dev/null
xdotool mousemove --window "$wid" 1 1 sleep 0.2 mousemove --window "$wid" "$open_cx" "$open_cy"
d=$(settle 10 argument same 0 0 999 639)
[ "$d" = 0 ] || fail "velmora FILE.wav: the window differs from the headless rendering in $d pixels"
kill -TERM "$viewer_pid"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"  # as after the close
viewer_pid=
say "ok: velmora FILE.wav opened and analysed the file at start"

# ---- without a sound device: it shows, and "Play" moves the cursor silently -----
# SDL is asked for an audio driver it does not have, so no device opens.
(cd "$work" && exec env SDL_AUDIODRIVER=none-such "$viewer" glide.wav) >"$work/nosound.log" 2>&1 &
viewer_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "without a sound device: no window ($(cat "$work/nosound.log"))"  # as above
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
settle 30 nosound same "$play_x0" "$open_y0" "$play_x1" "$open_y1" >/dev/null
xdotool mousemove --window "$wid" 1 1 sleep 0.2 mousemove --window "$wid" "$open_cx" "$open_cy"
d=$(settle 10 nosound same 0 0 999 639)
[ "$d" = 0 ] || fail "without a sound device the window differs from the headless rendering in $d pixels"
[ "$(grep -c 'no sound output' "$work/nosound.log")" = 1 ] || fail "without a sound device: $(cat "$work/nosound.log")"
# The file is 5 s long, played on the silent ring's clock, so the cursor
# reaches the end 5.2 s after the click (the ring's 160 ms on top) on any
# machine: a shot finished within 4.8 s of it that shows the cursor moved
# must show it short of the end; 6.5 s after, it rests at the end, where
# the headless driver puts the view dragged to the end of the bar.
(cd "$root" && "$headless" -s 2000x1280 -p 1000 "$fixture" "$work/end.ppm" >/dev/null) || fail "headless driver -p 1000"
xdotool mousemove --window "$wid" "$play_cx" "$open_cy" click 1
clicked=$(date +%s%N)
xdotool mousemove --window "$wid" "$open_cx" "$open_cy"
# Shots until one shows the cursor moved and "Stop": a frame or two after
# the click, seconds before 4.8 s however slow the screenshots.
while :; do
  shot "$wid" "$work/silent.ppm"
  taken=$(( ($(date +%s%N) - clicked) / 1000000 ))
  [ "$taken" -lt 4800 ] || fail "without a sound device the plot did not follow \"Play\" within 4.8 s"
  # Below the button row, whose hover frames fade in the plot's top rows.
  d=$(image diff "$work/silent.ppm" "$work/track.ppm" 0 $((logo_h + 4)) 975 $((640 - 26)))
  [ "$d" -gt 0 ] && break
  sleep 0.1
done
d=$(image diff "$work/silent.ppm" "$work/end.ppm" 0 "$logo_h" 999 639)
[ "$d" -gt 0 ] || fail "without a sound device the cursor was at the end $taken ms after \"Play\""
d=$(image diff "$work/silent.ppm" "$work/track.ppm" "$play_x0" "$open_y0" "$play_x1" "$open_y1")
[ "$d" -gt 0 ] || fail "without a sound device \"Play\" is still shown while playing"
# 6.5 s, then 2 s of tries: over 3 s for a frame drawn after the clock's end.
sleep $(( 6500 - ($(date +%s%N) - clicked) / 1000000 ))e-3
# Below the button row, whose hover frame reaches into the plot's top rows.
d=$(reference=end settle 2 silent-end same 0 $((logo_h + 4)) 999 639)
[ "$d" = 0 ] || fail "without a sound device the cursor is not at the end 6.5 s after \"Play\" ($d pixels differ)"
[ "$(grep -c 'no sound output' "$work/nosound.log")" = 1 ] || fail "the missing sound was told more than once"
kill -TERM "$viewer_pid"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"  # as after the close
viewer_pid=
say "ok: without a sound device: $(cat "$work/nosound.log"); the cursor ran through the 5 s file silently"

# ---- a bad word: the usage and status 2, before any window ------------------------
status=0
"$viewer" --axis sideways glide.wav >"$work/badword.out" 2>"$work/badword.err" || status=$?
[ "$status" = 2 ] || fail "--axis sideways: status $status"
grep -qF -- "--axis sideways: not one of its words" "$work/badword.err" && grep -q '^usage: velmora ' "$work/badword.err" ||
  fail "--axis sideways: $(cat "$work/badword.err")"
say "ok: a bad word ends with the usage and status 2: $(head -1 "$work/badword.err")"

# ---- the semitone axis from the settings file ------------------------------------
mkdir -p "$XDG_CONFIG_HOME/velmora"
printf '# the musical axis\naxis = semitone\nlabels = both\n' >"$XDG_CONFIG_HOME/velmora/velmora.conf"
# A sawtooth gliding 80 ... 400 Hz: its track lies inside the lowest view.
sox -n -r 44100 -b 16 -c 1 "$work/saw.wav" synth 3 sawtooth 80-400 vol 0.5
(cd "$root" && "$headless" -s 2000x1280 --settings "$XDG_CONFIG_HOME/velmora/velmora.conf" "$work/saw.wav" \
  "$work/semitone.ppm" >/dev/null) || fail "headless driver with the settings file"
(cd "$root" && "$headless" -s 2000x1280 "$work/saw.wav" "$work/saw-hz.ppm" >/dev/null) || fail "headless driver"
d=$(image diff "$work/semitone.ppm" "$work/saw-hz.ppm" 0 "$logo_h" 975 $((640 - 26)))
[ "$d" -gt 1000 ] || fail "the semitone plot is hardly different from the default one ($d pixels)"
(cd "$work" && exec "$viewer" saw.wav) >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "no window with the semitone axis"  # as above
wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
reference=semitone settle 30 semitone same "$play_x0" "$open_y0" "$play_x1" "$open_y1" >/dev/null
xdotool mousemove --window "$wid" 1 1 sleep 0.2 mousemove --window "$wid" "$open_cx" "$open_cy"
d=$(reference=semitone settle 10 semitone same 0 0 999 639)
[ "$d" = 0 ] || fail "axis = semitone: the window differs from the headless rendering in $d pixels"
kill -TERM "$viewer_pid"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"  # as after the close
viewer_pid=
say "ok: axis = semitone in the settings file: the semitone plot, pixel for pixel"
rm -f "$XDG_CONFIG_HOME/velmora/velmora.conf"

# ---- the studio: zoom, readout, seek, select and loop ------------------------------
printf 'move 500 300\n' >"$work/studio-loaded.events"
printf '%s\n' 'move 500 300' 'wheel 500 300 120' 'wheel 500 300 120' 'wheel 500 300 120 shift' \
  'move 300 300' 'down 300 300' 'up 300 300' 'move 400 350' 'down 400 350' 'move 700 350' 'up 700 350' \
  'key l' 'move 600 250' >"$work/studio.events"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/studio-loaded.events" "$fixture" \
  "$work/studio-loaded.ppm" >/dev/null) || fail "headless driver in the studio"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/studio.events" --status "$fixture" \
  "$work/studio.ppm" >"$work/studio.status") || fail "headless driver with the studio's script"
status_line=$(cat "$work/studio.status")
note='[A-G]#?[0-9] (0|[-+][0-9]+) c'
# The studio's defaults: the accurate method (with its confidence), notes first.
[[ "$status_line" =~ ^glide\.wav\ \|\ accurate\ \|\ 0:0[0-9]\.[0-9]{3}\ $note\ [0-9.]+\ Hz\ conf\ [01]\.[0-9]+\ \|\ sel\ 0:0[0-9]\.[0-9]{3}\ mean\ $note\ [0-9.]+\ Hz\ \|\ loop$ ]] ||
  fail "the studio's status line: $status_line"
# In the classic viewer the script's wheel and keys change nothing: the
# picture is that of its mouse alone.
grep -v -e '^wheel' -e '^key' "$work/studio.events" >"$work/mouse.events"
for script in studio mouse; do
  (cd "$root" && "$headless" -s 2000x1280 --events "$work/$script.events" "$fixture" "$work/classic-$script.ppm" \
    >/dev/null) || fail "headless driver with the $script script in the classic viewer"
done
d=$(image diff "$work/classic-studio.ppm" "$work/classic-mouse.ppm" 0 0 999 639)
[ "$d" = 0 ] || fail "the wheel and keys changed the classic viewer's picture in $d pixels"
(cd "$work" && exec "$viewer" --ui studio glide.wav) >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
wait_for 15 xdotool search --onlyvisible --name '^Velmora' || fail "no window in the studio"  # as above
# The cursor goes to its place by way of another pixel each try: a move made
# before the window took input would be lost, and one to where the cursor
# already is makes no event. Tried until the picture is the reference's,
# so it holds however late the window takes input.
wid=$(xdotool search --onlyvisible --name '^Velmora' | head -1)
studio_loaded() {
  xdotool mousemove --window "$wid" 501 301 mousemove --window "$wid" 500 300
  shot "$wid" "$work/studio-loaded-shot.ppm"
  [ "$(image diff "$work/studio-loaded-shot.ppm" "$work/studio-loaded.ppm" 0 0 999 639)" = 0 ]
}
wait_for 30 studio_loaded ||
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
d=$(reference=studio settle 10 studio-shot same 0 0 999 639)
[ "$d" = 0 ] || fail "after zoom, seek, selection and loop the studio differs from the headless rendering in $d pixels"
# Ctrl+S and Ctrl+E through zenity's save dialog: the selection's track and
# the view, the bytes the headless driver saves after the same script.
{ cat "$work/studio.events"; printf 'key ctrl+s\nframes 60\nkey ctrl+e\n'; } >"$work/export.events"
(cd "$root" && "$headless" --ui studio -s 1000x640 --events "$work/export.events" --save "$work/headless.csv" \
  --save "$work/headless.png" "$fixture" "$work/export.ppm" >/dev/null) || fail "headless driver saving"
save_through() {  # KEYS TITLE PATH: the keys open the save dialog, PATH typed into its name
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key "$1"
  wait_for 20 xdotool search --onlyvisible --name "^$2\$" || fail "$1: no dialog titled $2"  # as the open dialog
  local sid; sid=$(xdotool search --onlyvisible --name "^$2\$" | head -1)
  xdotool windowfocus --sync "$sid" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 20 "$3"
  xdotool key Return
  wait_for 10 test -s "$3" || fail "$1: nothing saved at $3"  # written in milliseconds once the dialog ends
}
save_through ctrl+s "Save Track" "$work/saved.csv"
cmp -s "$work/saved.csv" "$work/headless.csv" || fail "Ctrl+S saved another track than the headless driver's"
save_through ctrl+e "Save Picture" "$work/saved.png"
cmp -s "$work/saved.png" "$work/headless.png" || fail "Ctrl+E saved another picture than the headless driver's"
say "ok: Ctrl+S and Ctrl+E through zenity saved the selection's track ($(($(wc -l <"$work/saved.csv") - 1)) frames) and the view, as the headless driver does"
# Ctrl+C: the status line, which the headless driver printed for this view,
# on X11's clipboard (put there on the window's thread within its second's wait).
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key ctrl+c
clipboard_holds() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$status_line" ]; }
wait_for 10 clipboard_holds || fail "Ctrl+C: the clipboard holds \"$(xclip -selection clipboard -o 2>&1)\""
say "ok: Ctrl+C put the readout on the clipboard"
kill -TERM "$viewer_pid"
wait_for 15 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"  # as after the close
viewer_pid=
say "ok: the studio zoomed, read out, sought, selected and looped as the headless driver did: $status_line"

# ---- a refused start file: its reason on screen until a click, in both interfaces --
# The classic viewer refuses 8 bits; nothing reads a text file, so the studio
# (which converts the 8-bit file) refuses that. The window then shows what
# the headless driver draws for the same file, pixel for pixel.
sox -n -r 22050 -b 8 -c 1 "$work/eight.wav" synth 1 sine 300
printf 'not a sound\n' >"$work/text.wav"
for run in "classic eight.wav 2000x1280" "studio text.wav 1000x640"; do
  read -r ui file size <<<"$run"
  status=0
  (cd "$root" && "$headless" --ui "$ui" -s "$size" "$work/$file" "$work/refused-$ui.ppm") >/dev/null \
    2>"$work/refused-$ui.err" || status=$?
  [ "$status" = 1 ] && [ -s "$work/refused-$ui.ppm" ] || fail "headless driver on $file: status $status"
  reason=$(sed 's/^[^:]*: [^:]*: //' "$work/refused-$ui.err")
  (cd "$work" && exec "$viewer" --ui "$ui" "$file") >"$work/refused-$ui.log" 2>&1 &
  viewer_pid=$!
  wait_for 15 xdotool search --onlyvisible --name '^Velmora$' || fail "$ui, $file: no window"
  wid=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
  d=$(reference=refused-$ui settle 10 refused-$ui-shot same 0 0 999 639)
  [ "$d" = 0 ] || fail "$ui, $file: the window differs from the headless rendering of the reason in $d pixels"
  grep -qF "/$file: $reason" "$work/refused-$ui.log" || fail "$ui, $file: $(cat "$work/refused-$ui.log")"
  # Still there a second later; a click dismisses it.
  sleep 1
  d=$(reference=refused-$ui settle 1 refused-$ui-later same 0 0 999 639)
  [ "$d" = 0 ] || fail "$ui, $file: the reason did not stay on screen"
  xdotool mousemove --window "$wid" 500 300 click 1
  sleep 1  # the box's closing
  shot "$wid" "$work/dismissed-$ui.ppm"
  d=$(image diff "$work/dismissed-$ui.ppm" "$work/refused-$ui.ppm" 0 0 999 639)
  [ "$d" -gt 100000 ] || fail "$ui, $file: a click did not dismiss the reason ($d pixels changed)"
  kill -TERM "$viewer_pid"
  wait_for 5 sh -c "! kill -0 $viewer_pid" || fail "SIGTERM did not end the viewer"
  viewer_pid=
  say "ok: $ui, velmora $file: \"$reason\" on screen as the headless driver draws it, until a click"
done
say "all passed"

# Listening, with the disk driver as the microphone: a test of its own.
VELMORA_BUILD_DIR=$build bash "$root/host/sdl/listen_e2e.sh"
