#!/usr/bin/env bash
# On demand: velmora-pitch beside aubiopitch on the same files, in one run.
#   tools/bench_pitch.sh path/to/velmora-pitch [WORKDIR]
# Prints the speed figures (tools/bench_speed.py: one core and many on ten
# minutes of speech-like audio and of a sweep, 200 short files, a long file
# among them, against aubio yinfft at 1024/256), then the false-voicing rate
# of the cepstrum on espeak-ng speech against Praat's voicing, with and
# without a --min-cpp gate (BENCH_SPEED_ONLY=1 stops after the speed).
# Needs scripts/deps.sh bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "$1")
work=$(realpath "${2:-$(mktemp -d)}")
cd "$work"

# Speed beside aubio's yinfft at the same frame and hop, pinned, in turn,
# medians: one core, five, all of them, many short files, one long file
# among them; then the README's table rows.
/usr/bin/python3 "$root/tools/bench_speed.py" "$tool" "$work"
[ "${BENCH_SPEED_ONLY:-0}" = 1 ] && exit 0

# False voicing on speech: frames Praat calls unvoiced that we call voiced.
mkdir -p speech
sentences=("The quick brown fox jumps over the lazy dog."
           "She sells sea shells by the sea shore, and the shells she sells are surely seashells."
           "Peter Piper picked a peck of pickled peppers; how many pickled peppers did he pick?"
           "A shower of sparks flew from the forge as the smith struck the hot iron."
           "Whisper softly: this is a test of voicing, with fricatives, stops and silences.")
for i in "${!sentences[@]}"; do
  espeak-ng -w "speech/raw$i.wav" "${sentences[$i]}"
  sox "speech/raw$i.wav" -r 44100 -b 16 -c 1 "speech/s$i.wav"
  "$tool" --analysis cepstrum -c cpp_db "speech/s$i.wav" >"speech/s$i.csv"
  cat >"speech/s$i.praat" <<PRAAT
sound = Read from file: "$work/speech/s$i.wav"
pitch = To Pitch: 0.0, 75, 600
lines = Read Strings from raw text file: "$work/speech/s$i.csv"
n = Get number of strings
out$ = ""
for k from 2 to n
  selectObject: lines
  line$ = Get string: k
  t = number(left\$(line$, index(line$, ",") - 1)) + 512 / 44100
  selectObject: pitch
  f = Get value at time: t, "Hertz", "linear"
  if f = undefined
    out$ = out$ + "0" + newline$
  else
    out$ = out$ + "1" + newline$
  endif
endfor
writeFile: "$work/speech/s$i.praat.txt", out$
PRAAT
  praat --run "speech/s$i.praat"
done
/usr/bin/python3 - "$work/speech" <<'PY'
import glob, sys
import numpy as np
ours, cpp, praat = [], [], []
for csv in sorted(glob.glob(sys.argv[1] + '/s*.csv')):
    rows = [l.split(',') for l in open(csv).read().splitlines()[1:]]
    voiced = [int(l) for l in open(csv[:-4] + '.praat.txt').read().split()]
    ours += [float(r[1]) > 0 for r in rows]
    cpp += [float(r[2]) for r in rows]
    praat += voiced
ours, cpp, praat = np.array(ours), np.array(cpp), np.array(praat, bool)
unv = ~praat
print(f'speech frames: {len(praat)}, Praat unvoiced: {unv.sum()}, voiced: {praat.sum()}')
for gate in [None, 17.0, 18.0, 19.0, 20.0]:
    v = ours if gate is None else ours & (cpp >= gate)
    name = 'no gate' if gate is None else f'--min-cpp {gate:g}'
    print(f'{name:16s} false voicing {100 * (v & unv).sum() / unv.sum():5.1f} %   '
          f'voiced frames kept {100 * (v & praat).sum() / praat.sum():5.1f} %')
PY
