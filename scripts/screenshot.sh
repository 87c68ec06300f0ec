#!/usr/bin/env bash
# Makes docs/screenshot.png: the viewer, run without a window by
# velmora-headless, after analysing a short sung-like phrase that sox
# synthesises (sawtooth notes with glides, softened by a low-pass filter).
#   scripts/screenshot.sh [BUILD_DIR]    (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target velmora-headless
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A phrase of notes and glides between them, G3 up to D4 and back.
notes=(196 220 247 262-294 294 330 294-247 247 220 196-220 262 247)
parts=()
for i in "${!notes[@]}"; do
  sox -n -r 44100 -b 16 -c 2 "$tmp/part$i.wav" synth 0.75 sawtooth "${notes[$i]}" \
      vol 0.5 lowpass 2500 fade 0.03 0.75 0.03
  parts+=("$tmp/part$i.wav")
done
sox "${parts[@]}" "$tmp/phrase.wav"

# The view centred a little before half way, on a held note, so that the
# plot is full on both sides and the ring marks a steady estimate.
"$build/headless/velmora-headless" -p 430 "$tmp/phrase.wav" docs/screenshot.png
