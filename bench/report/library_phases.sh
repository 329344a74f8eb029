#!/usr/bin/env bash
# The library's part of `make bench`, called by bench/run.sh: apply_relocation
# against its floors, the fingerprint against its floors in alternating
# rounds, and the fingerprint's peak memory on one 256 MiB source.
#
# usage: bench/report/library_phases.sh BIN_DIR RESULTS_DIR QUICK(0|1) NICENESS
set -euo pipefail
bin=$1 results=$2 quick=$3 niceness=$4
measure() { nice -n "$niceness" "$@"; }

if [[ $quick == 1 ]]; then
  repetitions=1 min_time=0.05 rounds=3
else
  # Repetitions interleave at random, so a burst of load from elsewhere
  # lands on a few repetitions of many benchmarks, which the medians drop.
  repetitions=9 min_time=0.2 rounds=11
fi

echo "=== library: apply_relocation ==="
measure "$bin/vorn_elf_bench" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_min_time="$min_time" \
  --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$results/library.json" \
  --benchmark_out_format=json

echo "=== library: hash_local_source in alternating rounds ==="
measure "$bin/vorn_elf_fingerprint_rounds" "$results/fingerprint_rounds.json" "$rounds"

echo "=== library: hash_local_source peak memory ==="
measure "$bin/vorn_elf_fingerprint_peak_memory" "$results/fingerprint_peak_memory.json"
