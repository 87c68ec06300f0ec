#!/usr/bin/env bash
# Makes docs/axis-hz.png and docs/axis-semitone.png for the README: the
# viewer, run without a window by velmora-headless, on the same phrase with
# the default linear axis and with `--axis semitone --labels both`. The
# phrase, which sox synthesises from sawtooth notes and glides, climbs two
# octaves from G2, so that the crowded low notes of the linear axis show.
#   scripts/axis-pictures.sh [BUILD_DIR]    (default build/default)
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

# The view half way along, where the phrase turns at its top.
"$build/headless/velmora-headless" -p 500 "$tmp/phrase.wav" docs/axis-hz.png
"$build/headless/velmora-headless" -p 500 --axis semitone --labels both "$tmp/phrase.wav" docs/axis-semitone.png
