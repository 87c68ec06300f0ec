#!/usr/bin/env bash
# Makes docs/classic.png, docs/studio.png and docs/studio-live.png for the
# README: the same phrase in the classic viewer, in the studio (`--ui studio
# --labels both`) and heard live in the studio (`--listen-from`, stopped
# 4.8 s in), all drawn without a window by velmora-headless on a 1000 x 640
# window.
# In the studio an input script zooms into the phrase's turn at its top,
# selects two notes, turns the loop on and rests the mouse on a note, so
# that the readout, the selection and the thinned labels show.
#   scripts/studio-pictures.sh [BUILD_DIR]    (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target velmora-headless >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# G2 A2 B2 D3, a glide to G3, B3 D4, a glide to G4, back down.
notes=(98 110 123.47 146.83 146.83-196 246.94 293.66 293.66-392 392 293.66 196 146.83-98)
parts=()
for i in "${!notes[@]}"; do
  sox -n -r 44100 -b 16 -c 1 "$tmp/part$i.wav" synth 0.6 sawtooth "${notes[$i]}" \
      vol 0.5 lowpass 2500 fade 0.03 0.6 0.03
  parts+=("$tmp/part$i.wav")
done
sox "${parts[@]}" "$tmp/phrase.wav"

# The plot spans rows 63 ... 579 of the 1000 x 640 window: two notches in
# about the middle, three with Shift low down where the voice is, a drag over
# two notes, the loop, and the mouse on the top note.
printf '%s\n' 'move 500 400' 'wheel 500 400 120' 'wheel 500 400 120' \
  'wheel 500 560 120 shift' 'wheel 500 560 120 shift' 'wheel 500 560 120 shift' \
  'move 430 300' 'down 430 300' 'move 560 300' 'up 560 300' 'key l' 'move 520 200' >"$tmp/studio.events"
"$build/headless/velmora-headless" -s 2000x1280 -p 500 "$tmp/phrase.wav" docs/classic.png
"$build/headless/velmora-headless" -s 1000x640 --ui studio --labels both --events "$tmp/studio.events" --status \
  "$tmp/phrase.wav" docs/studio.png
XDG_DATA_HOME=$tmp/data "$build/headless/velmora-headless" -s 1000x640 --labels both -n 300 --status \
  --listen-from "$tmp/phrase.wav" docs/studio-live.png 2>/dev/null
