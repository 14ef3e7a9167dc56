#!/bin/sh
# Runs the fuzz target from the seeds kept with the tests: a fixed number of
# runs from a fixed seed, so that every run of the test makes the same
# inputs, and every run makes them all; the limit in seconds only guards
# against a hang, and a run that reaches it fails. What it finds new goes
# to a folder of the run's own, never into the seeds; a broken promise ends
# the run, and the input that broke it is shown, to be kept as a seed and as
# a fixed case.
#   run_fuzz.sh FUZZER SEEDS RUNS SECONDS
set -u
fuzzer=$1
seeds=$2
runs=$3
seconds=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
"$fuzzer" -runs="$runs" -max_total_time="$seconds" -seed=1 -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" "$seeds" >"$work/log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  tail -n 40 "$work/log"
  for found in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -f "$found" ] || continue
    echo "the input, as bytes: $(od -An -tx1 -v "$found" | tr -s ' \n' ' ')"
  done
  exit 1
fi
grep -E "^stat::number_of_executed_units|^Done" "$work/log"
made=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
[ "$made" = "$runs" ] ||
  { echo "made ${made:-no} runs of $runs: the guard of $seconds seconds against a hang ended the run"; exit 1; }
echo "no broken promise in $runs runs from the seeds"
