#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer, checks that the harness
# starts threads through the sanitizer runtime linked into them, then runs
# each target for a bounded time on a working copy of its seed corpus. Any
# finding (a crash, a sanitizer report, a violated property, a timeout or
# leak) fails the script, after every target has had its turn.
#
# Settings, from the environment:
#   FUZZ_SECONDS   time per target in seconds (default 60; 0 means no limit)
#   FUZZ_RUNS      stop each target after this many executions (default: none)
#   FUZZ_TARGETS   space-separated subset of the targets (default: all)
#   FUZZ_BUILD_DIR build directory (default: build-fuzz in the repository)
#   FUZZ_CXX       the clang compiler (default: clang++-19)
#   FUZZ_ARGS      further libFuzzer flags, e.g. "-max_len=512"
# The logs go to $FUZZ_BUILD_DIR/fuzz-logs/<target>.log, where
# fuzz/report.py reads the execution counts.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
runs="${FUZZ_RUNS:-}"
cxx="${FUZZ_CXX:-clang++-19}"
all_targets="fuzz_apply_relocation fuzz_apply_relocations fuzz_align fuzz_include_scan fuzz_dependency_file fuzz_command_line fuzz_report_formats"
read -r -a targets <<<"${FUZZ_TARGETS:-$all_targets}"
read -r -a extra <<<"${FUZZ_ARGS:-}"

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DVORN_BUILD_FUZZ=ON -DVORN_BUILD_TESTS=OFF
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" thread_start_check

# The harness's thread start hook must keep the statically linked sanitizer
# runtime's interceptor in the chain; a thread started past it fails this run.
echo "=== thread_start_check ==="
if ! "$build/fuzz/thread_start_check" --test-threads=1 >"$build/thread_start_check.log" 2>&1; then
  echo "FINDING in thread_start_check; log: $build/thread_start_check.log"
  tail -n 20 "$build/thread_start_check.log"
  exit 1
fi
grep -E '^test result' "$build/thread_start_check.log"

mkdir -p "$build/fuzz-logs"
failed=()
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$target"
  work="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts"

  flags=(-print_final_stats=1 -timeout=10 -artifact_prefix="$artifacts/")
  if ((seconds > 0)); then flags+=(-max_total_time="$seconds"); fi
  if [[ -n "$runs" ]]; then flags+=(-runs="$runs"); fi
  flags+=("${extra[@]}")

  echo "=== $target (${seconds}s${runs:+, at most $runs runs}) ==="
  # New inputs go to the working corpus only; the seeds, regression inputs
  # among them, are replayed first on every run.
  status=0
  "$build/fuzz/$target" "${flags[@]}" "$work" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz-logs/$target.status"
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  if ((status != 0)); then
    echo "FINDING in $target (status $status); log: $log"
    grep -E 'property violated|ERROR:|SUMMARY:|Test unit written to|deadly signal' "$log" || tail -n 20 "$log"
    failed+=("$target")
  fi
done

if ((${#failed[@]} > 0)); then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings"
