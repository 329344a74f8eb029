# The harness rows of docs/performance.md, sourced by bench/run.sh, which sets
# build, bin, results, machine, quick and measure. Every command runs in
# alternating rounds beside its peer or floor (bench/report/alternate.py), so that
# load from elsewhere lands on all of them alike; the report takes medians.

if [[ $quick == 1 ]]; then
  selfcheck_rounds=20 many_rounds=2
else
  # About 30 s and 2 minutes on a quiet machine.
  selfcheck_rounds=200 many_rounds=12
fi
alternate() { measure python3 bench/report/alternate.py --launcher "$bin/run-measured" "$@"; }

echo "=== self-check executable against its peer ==="
alternate --rounds "$selfcheck_rounds" --warmup 5 --output "$results/selfcheck.json" \
  --case vorn-elf-check "$build/vorn-elf-check" \
  --case selfcheck-gtest "$bin/selfcheck-gtest-dynamic" \
  --case selfcheck-gtest-static-runtime "$bin/selfcheck-gtest-static-runtime" \
  --case vorn-elf-check-dynamic-runtime "$bin/vorn-elf-check-dynamic-runtime" \
  --case "vorn-elf-check --test-threads=1" "$build/vorn-elf-check --test-threads=1" \
  --case "vorn-elf-check --list" "$build/vorn-elf-check --list"
python3 bench/report/record_machine.py "$machine" phase selfcheck

echo "=== many trivial cases against the thread floor, GoogleTest, Catch2 and doctest ==="
# "harness" is a new thread per case (judged against the thread floor),
# "harness reuse" the default reused workers (judged against GoogleTest, which
# runs every test on its main thread, as Catch2 and doctest do).
many=()
for count in 1000 10000; do
  for width in 1 2; do
    many+=(
      --case "harness $count --test-threads=$width"
      "env VORN_CHECK_REUSE_THREADS=0 $bin/harness-many-$count --test-threads=$width"
      --case "harness reuse $count --test-threads=$width" "$bin/harness-many-$count --test-threads=$width"
      --case "thread-floor $count $width" "$bin/thread-floor $count $width"
      --case "thread-floor $count $width queue" "$bin/thread-floor $count $width queue"
    )
  done
  many+=(--case "gtest $count" "$bin/gtest-many-$count" --case "catch2 $count" "$bin/catch2-many-$count"
    --case "doctest $count" "$bin/doctest-many-$count")
done
alternate --rounds "$many_rounds" --warmup 1 --output "$results/many_cases.json" "${many[@]}"
python3 bench/report/record_machine.py "$machine" phase many_cases
