#!/usr/bin/env bash
# Regenerates the small WAV fixtures of analysis/testdata/ and the seeds of the
# WAV fuzz target. Needs sox and python3. Each admitted fixture comes with a
# .raw file of the same samples, written by sox, that the tests compare
# against what the reader copies out.
set -euo pipefail
cd "$(dirname "$0")/../analysis/testdata"

gen() {  # gen NAME SOX-OUTPUT-OPTIONS... -- SYNTH-ARGUMENTS...
  local name=$1; shift
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  sox -D -n --comment "" "${opts[@]}" "$name" synth "$@"
}

# Admitted: 5 ms of tone, one and two channels.
gen mono.wav -r 44100 -b 16 -c 1 -- 0.005 sine 440
gen stereo.wav -r 44100 -b 16 -c 2 -- 0.005 sine 440 sine 660
sox mono.wav -t raw mono.raw
sox stereo.wav -t raw stereo.raw

# The mono file with a LIST chunk between the format and data chunks, as
# tagging tools write it.
python3 - mono.wav list.wav <<'PY'
import struct, sys
src = open(sys.argv[1], 'rb').read()
fmt_end = 20 + struct.unpack_from('<I', src, 16)[0]
info = b'INFO' + b'ICMT' + struct.pack('<I', 6) + b'hello\0'
chunk = b'LIST' + struct.pack('<I', len(info)) + info
out = bytearray(src[:fmt_end] + chunk + src[fmt_end:])
struct.pack_into('<I', out, 4, len(out) - 8)
open(sys.argv[2], 'wb').write(out)
PY

# Rejected: another rate, other sample sizes, float samples.
gen rate48000.wav -r 48000 -b 16 -c 1 -- 0.002 sine 440
gen bits8.wav -r 44100 -b 8 -c 1 -- 0.002 sine 440
gen bits24.wav -r 44100 -b 24 -c 1 -- 0.002 sine 440
gen float.wav -r 44100 -e floating-point -b 32 -c 1 -- 0.002 sine 440

mkdir -p wav_fuzz
cp mono.wav stereo.wav list.wav float.wav wav_fuzz/
