#!/usr/bin/env bash
# `make bench`: installs what is missing, builds the Release tree with the
# benchmarks, runs every benchmark and renders docs/performance.md.
#
# Settings (environment):
#   VORN_BENCH_BUILD_DIR   build tree [build-bench]
#   VORN_BENCH_QUICK=1     fewer runs and repetitions, for a trial of the pipeline
#   VORN_BENCH_QUIET_LOAD  wait until the 1-minute load average is below this [1.0] ...
#   VORN_BENCH_QUIET_WAIT  ... but at most this many seconds [180]
#   VORN_BENCH_NICE        niceness of the measured processes [-10 as root, else 0]:
#                          background jobs at normal or lower priority then
#                          disturb the figures less
set -euo pipefail
cd "$(dirname "$0")/.."

build=${VORN_BENCH_BUILD_DIR:-build-bench}
results=$build/bench-results
quick=${VORN_BENCH_QUICK:-0}

scripts/install-deps bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

rm -rf "$results"
mkdir -p "$results"
bin=$build/bench
machine=$results/machine.json

if ((EUID == 0)); then
  niceness=${VORN_BENCH_NICE:--10}
else
  niceness=${VORN_BENCH_NICE:-0}
fi
measure() { nice -n "$niceness" "$@"; }

# The figures are only as good as the machine is quiet: give whatever ran
# before (our own build included) a chance to finish, and record the load.
quiet_load=${VORN_BENCH_QUIET_LOAD:-1.0}
quiet_wait=${VORN_BENCH_QUIET_WAIT:-180}
waited=0
while (( waited < quiet_wait )) && awk -v limit="$quiet_load" '{ exit !($1 >= limit) }' /proc/loadavg; do
  sleep 10
  waited=$((waited + 10))
done
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) (waited ${waited}s)"
VORN_BENCH_NICENESS=$niceness python3 bench/report/record_machine.py "$machine" start
python3 bench/report/record_machine.py "$machine" needed vorn-elf-check "$build/vorn-elf-check"

if [[ $quick == 1 ]]; then
  probe_runs=30 rss_runs=1
else
  probe_runs=300 rss_runs=5
fi

bash bench/report/library_phases.sh "$bin" "$results" "$quick" "$niceness"
python3 bench/report/record_machine.py "$machine" phase library

echo "=== start-up probes ==="
probes=()
probe_names=(empty-static empty libstdcxx libstdcxx-static-runtime iostream iostream-static-runtime thread
  tinfo-linked tinfo-lookup nettle-linked)
for probe in "${probe_names[@]}"; do
  probes+=(-n "$probe" "$bin/probe-$probe")
done
TERM=xterm-256color measure hyperfine -N --style basic --warmup 20 --runs "$probe_runs" \
  --export-json "$results/startup.json" "${probes[@]}"
python3 bench/report/record_machine.py "$machine" phase startup

# The harness rows: the self-check executable beside its peer, and many trivial
# cases beside the thread floor, in alternating rounds.
source bench/report/harness_phases.sh
source bench/report/realistic_phase.sh
source bench/report/devices_phase.sh

echo "=== peak memory and page faults ==="
rss=()
for count in 1000 5000 10000; do
  rss+=(
    --case "harness-many-$count --test-threads=1" "$bin/harness-many-$count --test-threads=1"
    --case "harness-many-$count --test-threads=2" "$bin/harness-many-$count --test-threads=2"
    --case "gtest-many-$count" "$bin/gtest-many-$count"
  )
done
rss+=(--case "thread-floor 10000 1" "$bin/thread-floor 10000 1" --case "thread-floor 10000 2" "$bin/thread-floor 10000 2")
for probe in "${probe_names[@]}"; do
  rss+=(--case "probe-$probe" "$bin/probe-$probe")
done
TERM=xterm-256color measure python3 bench/report/measure_rss.py --runs "$rss_runs" --output "$results/rss.json" "${rss[@]}"
python3 bench/report/record_machine.py "$machine" phase rss

python3 bench/report/render_report.py --results "$results" --notes bench/report/findings.md --output docs/performance.md
echo "wrote docs/performance.md"
