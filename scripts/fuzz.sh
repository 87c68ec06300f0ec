#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz over its seed corpus.
#   scripts/fuzz.sh short        a few seconds each (part of the test command)
#   scripts/fuzz.sh long [SECS]  a longer run by hand, 600 s each by default
# A target's seeds live in the folder named like it, under testdata/ beside
# its source: image/testdata/inflate_fuzz/ for image/inflate_fuzz.cpp.
# New inputs go to build/fuzz/corpus/TARGET so the committed seeds stay small.
set -euo pipefail
cd "$(dirname "$0")/.."
# Third-party leaks the sanitizer runs pass over, each by name with its reason.
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

mode=${1:-short}
case "$mode" in
  short) secs=${FUZZ_SECONDS:-15} ;;
  long) secs=${2:-600} ;;
  *) echo "usage: $0 short|long [seconds]" >&2; exit 2 ;;
esac

# The targets run side by side, each for the same time, so that the short
# run costs the time of one target on a machine with a core for each.
pids=()
names=()
for src in */*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  bin=build/fuzz/$(dirname "$src")/$name
  [ -x "$bin" ] || { echo "missing $bin: build the fuzz preset first" >&2; exit 1; }
  seeds=$(dirname "$src")/testdata/$name
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "fuzzing $name for ${secs}s"
  # How long it fuzzes changes how much is tried, never whether a run passes;
  # -timeout=10 only calls an input hung, and these inputs take milliseconds.
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="build/fuzz/$name-" "${dirs[@]}" > "build/fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
[ ${#pids[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" || true)"
  else
    tail -n 40 "build/fuzz/$name.log" >&2
    echo "fuzz target $name failed; see build/fuzz/$name.log" >&2
    failed=1
  fi
done
exit $failed
