#!/usr/bin/env bash
# Writes analysis/testdata/expected_export_*.csv: what `velmora-pitch FILE`
# printed for the WAV fixtures before the tool read its files as streams.
# The CLI tests hold every later version to these bytes, so run this only
# with a build of that earlier export (commit 0d42e86):
#   tools/make_export_fixture.sh path/to/old/velmora-pitch
set -euo pipefail
old=$1
cd "$(dirname "$0")/../analysis/testdata"
for name in pitch_sweep stereo mono list; do
  "$old" -j 3 "$name.wav" >"expected_export_$name.csv"
done
