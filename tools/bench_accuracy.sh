#!/usr/bin/env bash
# The quality benchmark of both pitch estimators, on demand (not a test):
# makes its test set (espeak-ng, sox, numpy), takes Praat's track as the
# speech reference, runs aubio as a peer, and prints a Markdown table.
# Needs espeak-ng, sox, praat and aubio-tools, and the default build
# (cmake --preset default && cmake --build --preset default --target accuracy_probe).
# BENCH_DETAIL=1 adds the gross pitch error of every voice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=$(realpath "${1:-$root/build/default/probe/accuracy_probe}")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$root/tools/bench_accuracy.py" "$probe" "$tmp"
