#!/usr/bin/env bash
# On demand: velmora-pitch beside aubiopitch on the same files, in one run.
#   tools/bench_pitch.sh path/to/velmora-pitch [WORKDIR]
# Prints wall time and peak RSS for 200 short files and one 10-minute stereo
# file, then the false-voicing rate of the cepstrum on espeak-ng speech
# against Praat's voicing, with and without a --min-cpp gate.
# Needs scripts/deps.sh bench.
set -euo pipefail
tool=$(realpath "$1")
work=${2:-$(mktemp -d)}
mkdir -p "$work/short"
cd "$work"

# 200 short files: 3 s glides with a fifth above, at 44.1 kHz, 16 bits.
if [ ! -f short/s199.wav ]; then
  for i in $(seq 0 199); do
    f=$((110 + i % 40 * 7))
    sox -D -n -r 44100 -b 16 -c 1 "short/s$i.wav" synth 3 sine $f-$((f * 2)) sine $((f * 3 / 2)) remix 1-2 vol 0.7
  done
fi
# One 10-minute stereo file (about 106 MB).
[ -f long.wav ] || sox -D -n -r 44100 -b 16 -c 2 long.wav synth 600 sine 110-440 sine 220

measure() {  # measure LABEL COMMAND...: wall seconds and peak RSS
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o time.txt "$@" >/dev/null 2>&1
  read -r secs kb <time.txt
  printf '%-44s %8.2f s %8.1f MB\n' "$label" "$secs" "$(echo "$kb / 1024" | bc -l)"
}
aubio_loop() { for f in "$@"; do aubiopitch -i "$f"; done; }
export -f aubio_loop

echo "cores: $(nproc)"
rm -rf out
measure "velmora-pitch -o, 200 short files" "$tool" -q -o out short
measure "... --analysis cepstrum" "$tool" --analysis cepstrum -q -o out short
measure "aubiopitch loop, 200 short files" bash -c 'aubio_loop short/*.wav'
measure "velmora-pitch, 10-min stereo" "$tool" long.wav
measure "velmora-pitch -j1, 10-min stereo" "$tool" -j1 long.wav
measure "... --analysis cepstrum" "$tool" --analysis cepstrum long.wav
measure "... --analysis cepstrum -j1" "$tool" --analysis cepstrum -j1 long.wav
measure "aubiopitch, 10-min stereo" aubiopitch -i long.wav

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
