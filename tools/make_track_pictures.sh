#!/usr/bin/env bash
# Redraws docs/track-cepstrum.png and docs/track-accurate.png: the viewer
# (velmora-headless) on one synthetic sentence, once with each pitch track.
# Needs espeak-ng, sox and the default build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headless=$(realpath "${1:-$root/build/default/headless/velmora-headless}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -p 25 -w "$tmp/raw.wav" "The quick brown fox jumps over the lazy dog."
sox -R "$tmp/raw.wav" -r 44100 -b 16 -c 1 "$tmp/speech.wav" rate -h 44100 pad 0.3 0.3 dither
for mode in cepstrum accurate; do
    "$headless" -s 1280x720 -p 400 -C "$root" --analysis "$mode" "$tmp/speech.wav" "$root/docs/track-$mode.png"
done
