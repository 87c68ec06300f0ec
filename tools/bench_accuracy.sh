#!/usr/bin/env bash
# The quality benchmark of the pitch estimators, on demand (not a test):
# builds the evaluation set in a cache folder (tools/eval_set.py: recorded
# voices, sampled instruments, synthetic checks), takes Praat's track as the
# voices' reference and the notes as the instruments', runs aubio beside us,
# and prints Markdown tables.
#
#   tools/bench_accuracy.sh [dev|held|both] [VELMORA_PITCH [OLD_VELMORA_PITCH]]
#
# The set is built once in $VELMORA_EVAL_CACHE (default build/eval); Praat's
# and aubio's tracks are kept there too. Needs `scripts/deps.sh bench` and the
# default build (cmake --preset default && cmake --build --preset default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
part=${1:-dev}
pitch=$(realpath "${2:-$root/build/default/pitch/velmora-pitch}")
old=${3:+$(realpath "$3")}
cache=$(realpath -m "${VELMORA_EVAL_CACHE:-$root/build/eval}")
mkdir -p "$cache"
/usr/bin/python3 "$root/tools/eval_set.py" "$cache"
/usr/bin/python3 "$root/tools/bench_accuracy.py" "$cache" "$part" "$pitch" ${old:+"$old"}
