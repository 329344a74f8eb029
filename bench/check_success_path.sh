#!/usr/bin/env bash
# What a check that holds costs at run time, against the check header of a
# given commit and against a bare comparison: one program, built three ways
# with g++ -O2, times 2 x 4096 x 5000 holding checks (VORN_CHECK_EQ and
# VORN_CHECK_LT on values the compiler cannot see); alternating runs, the
# median nanoseconds per check of each.
#
#   bench/check_success_path.sh [BASE_COMMIT [RUNS]]
# Needs the harness library built in build/ (make build).
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-c2ca5e1}
runs=${2:-9}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/base/check_harness"
for header in $(git ls-tree --name-only "$base" crates/check-harness/include/check_harness/); do
  git show "$base:$header" >"$scratch/base/check_harness/$(basename "$header")"
done

cat >"$scratch/holding_checks.cpp" <<'PROGRAM'
#include <check_harness/check_harness.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef BASE_HEADER
// The base header's failing branch names this; no check here fails, so the
// program needs no library.
void check_harness::fail_check(std::string, std::source_location) {
  std::abort();
}
#endif

int main(int argc, char**) {
  constexpr int kValues = 4096;
  constexpr int kRounds = 5000;
  std::vector<int> left(kValues);
  std::vector<int> right(kValues);
  for (int i = 0; i < kValues; ++i)
    left[i] = right[i] = i * argc;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kValues; ++i) {
#ifdef BARE_COMPARISON
      if (!(left[i] == right[i]) || !(left[i] < right[i] + 1))
        std::abort();
#else
      VORN_CHECK_EQ(left[i], right[i]);
      VORN_CHECK_LT(left[i], right[i] + 1);
#endif
    }
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", elapsed.count() / (2.0 * kValues * kRounds));
}
PROGRAM

build() {
  g++ -std=c++23 -O2 "$@"
}
build -DBASE_HEADER -I"$scratch/base" "$scratch/holding_checks.cpp" -o "$scratch/base_header"
build -Icrates/check-harness/include "$scratch/holding_checks.cpp" -o "$scratch/tree_header" \
  build/crates/check-harness/libcheck_harness.a -pthread
build -DBARE_COMPARISON -Icrates/check-harness/include "$scratch/holding_checks.cpp" -o "$scratch/bare" \
  build/crates/check-harness/libcheck_harness.a -pthread

for ((run = 0; run < runs; run++)); do
  for program in bare base_header tree_header; do
    "$scratch/$program" >>"$scratch/$program.ns"
  done
done
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] }'; }
echo "ns per holding check, median of $runs alternating runs: bare comparison $(median "$scratch/bare.ns")," \
  "$base $(median "$scratch/base_header.ns"), working tree $(median "$scratch/tree_header.ns")"
