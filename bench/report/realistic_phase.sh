# The realistic suite (bench/programs/realistic), sourced by bench/run.sh, which
# sets build, bin, results, machine, quick and measure. Every run goes in
# alternating rounds beside the others (bench/report/alternate.py), so that load
# from elsewhere lands on all of them alike; the report takes medians.

if [[ $quick == 1 ]]; then
  realistic_rounds=7 ctest_rounds=1
else
  realistic_rounds=21 ctest_rounds=3
fi
alternate() { measure python3 bench/report/alternate.py --launcher "$bin/run-measured" "$@"; }

echo "=== the realistic suite: both modes, GoogleTest, Catch2, doctest and the thread floor ==="
alternate --rounds "$realistic_rounds" --warmup 1 --output "$results/realistic.json" \
  --case "harness --test-threads=1" "$bin/realistic-harness --test-threads=1" \
  --case "harness --test-threads=2" "$bin/realistic-harness --test-threads=2" \
  --case "harness, reuse --test-threads=1" "$bin/realistic-harness-reuse --test-threads=1" \
  --case "harness, reuse --test-threads=2" "$bin/realistic-harness-reuse --test-threads=2" \
  --case "gtest serial" "$bin/realistic-gtest" \
  --case "catch2" "$bin/realistic-catch2" \
  --case "doctest" "$bin/realistic-doctest" \
  --case "thread floor 1" "$bin/realistic-floor 1" \
  --case "thread floor 2" "$bin/realistic-floor 2" \
  --case "bodies alone" "$bin/realistic-floor 0"
python3 bench/report/record_machine.py "$machine" phase realistic

echo "=== the realistic suite: one process per case under ctest -j2 ==="
ctest_tree=$build/realistic-ctest
cmake -S bench/realistic-ctest -B "$ctest_tree" -G Ninja -DREALISTIC_GTEST="$(realpath "$bin/realistic-gtest")" >/dev/null
# The first ctest run lists the cases (gtest_discover_tests, PRE_TEST): a
# listing pays that outside the measured rounds. Each round starts 2,000
# processes, so there is no warm-up round.
ctest --test-dir "$ctest_tree" -N >/dev/null
alternate --rounds "$ctest_rounds" --warmup 0 --output "$results/realistic_ctest.json" \
  --case "gtest, ctest -j2" "ctest --test-dir $ctest_tree -j2 --quiet" \
  --case "harness --test-threads=2 (beside ctest)" "$bin/realistic-harness --test-threads=2"
python3 bench/report/record_machine.py "$machine" phase realistic_ctest
