#!/usr/bin/env bash
# Compile time of case files of 500 checks against the check header of a
# given commit and against the working tree's: alternating compiles, the
# least and the median user CPU time of each (user time, since on a shared
# machine the wall clock measures the neighbours). Two layouts of the same
# checks: all in one function, and in 50 functions of 10.
#
#   bench/check_compile_time.sh [BASE_COMMIT [RUNS]]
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

# Five kinds of check in turn, on integers, strings, bytes and a condition;
# a new function every `per_function` checks.
write_case_file() {
  local per_function=$1
  printf '#include <check_harness/check_harness.hpp>\n#include <cstdint>\n#include <string>\n#include <vector>\n\n'
  for ((i = 0; i < 500; i++)); do
    if ((i % per_function == 0)); then
      ((i == 0)) || printf '}\n\n'
      printf 'void checks_%d(int a, unsigned b, const std::string& s, const std::vector<std::uint8_t>& v) {\n' "$i"
    fi
    case $((i % 5)) in
      0) printf '  VORN_CHECK_EQ(a + %d, %d);\n' "$i" "$i" ;;
      1) printf '  VORN_CHECK_NE(b, %du);\n' "$i" ;;
      2) printf '  VORN_CHECK_EQ(s, "text %d");\n' "$i" ;;
      3) printf '  VORN_CHECK_LT(a, %d);\n' "$i" ;;
      4) printf '  VORN_CHECK(v.size() != %d);\n' "$i" ;;
    esac
  done
  printf '}\n'
}
write_case_file 500 >"$scratch/one_function.cpp"
write_case_file 10 >"$scratch/fifty_functions.cpp"

compile_time() {
  { /usr/bin/time -f %U g++ -std=c++23 -O2 -I"$1" -c "$2" -o /dev/null; } 2>&1 | tail -1
}
summary() { # least and median of the times in file $1
  sort -n "$1" | awk '{ t[NR] = $1 } END { printf "%.2f %.2f", t[1], t[int((NR + 1) / 2)] }'
}
for file in one_function fifty_functions; do
  for ((run = 0; run < runs; run++)); do
    compile_time "$scratch/base" "$scratch/$file.cpp" >>"$scratch/$file.base"
    compile_time crates/check-harness/include "$scratch/$file.cpp" >>"$scratch/$file.tree"
  done
  read -r base_least base_median <<<"$(summary "$scratch/$file.base")"
  read -r tree_least tree_median <<<"$(summary "$scratch/$file.tree")"
  echo "$file: user time over $runs alternating compiles, least / median:" \
    "$base ${base_least} / ${base_median} s, working tree ${tree_least} / ${tree_median} s," \
    "ratio $(echo "scale=2; $tree_least / $base_least" | bc) / $(echo "scale=2; $tree_median / $base_median" | bc)"
done
