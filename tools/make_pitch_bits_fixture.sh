#!/usr/bin/env bash
# Regenerates analysis/testdata/pitch_sweep.wav (half a second: a sawtooth sweep,
# noise, silence) and analysis/testdata/expected_pitch_sweep.txt and
# expected_accurate_sweep.txt, the bits of its pitch tracks (cepstral and
# accurate) as this Linux build computes them. Every other target (the
# Windows cross-build under Wine) must reproduce those bits exactly.
# Needs sox and the default build (cmake --preset default && cmake --build
# --preset default --target analysis_tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=$(realpath "${1:-$root/build/default/analysis/analysis_tests}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
gen() { local name=$1; shift; sox -R -D -n --comment "" -r 44100 -b 16 -c 1 "$name" synth "$@"; }
gen sweep.wav 0.4 sawtooth 110-620 vol 0.5
gen noise.wav 0.1 whitenoise vol 0.3
gen silence.wav 0.05 sine 100 vol 0
sox -R -D sweep.wav noise.wav silence.wav --comment "" "$root/analysis/testdata/pitch_sweep.wav"
VELMORA_WRITE_PITCH_BITS=1 "$tests" --gtest_filter='PitchBits.*:AccurateBits.*'
