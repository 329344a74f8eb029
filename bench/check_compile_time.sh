#!/usr/bin/env bash
# Compile time of a case file of 500 checks against the check header of a
# given commit and against the working tree's: the least user CPU time of
# several alternating compiles each (user time, since on a shared machine the
# wall clock measures the neighbours).
#
#   bench/check_compile_time.sh [BASE_COMMIT [RUNS]]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-c2ca5e1}
runs=${2:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/base/check_harness"
for header in $(git ls-tree --name-only "$base" crates/check-harness/include/check_harness/); do
  git show "$base:$header" >"$scratch/base/check_harness/$(basename "$header")"
done

# Five kinds of check in turn, on integers, strings, bytes and a condition.
{
  printf '#include <check_harness/check_harness.hpp>\n#include <cstdint>\n#include <string>\n#include <vector>\n\n'
  printf 'void checks(int a, unsigned b, const std::string& s, const std::vector<std::uint8_t>& v) {\n'
  for ((i = 0; i < 500; i++)); do
    case $((i % 5)) in
      0) printf '  VORN_CHECK_EQ(a + %d, %d);\n' "$i" "$i" ;;
      1) printf '  VORN_CHECK_NE(b, %du);\n' "$i" ;;
      2) printf '  VORN_CHECK_EQ(s, "text %d");\n' "$i" ;;
      3) printf '  VORN_CHECK_LT(a, %d);\n' "$i" ;;
      4) printf '  VORN_CHECK(v.size() != %d);\n' "$i" ;;
    esac
  done
  printf '}\n'
} >"$scratch/checks500.cpp"

least() {
  local include=$1 best=""
  for ((run = 0; run < runs; run++)); do
    local t
    t=$({ /usr/bin/time -f %U g++ -std=c++23 -O2 -I"$include" -c "$scratch/checks500.cpp" -o /dev/null; } 2>&1 | tail -1)
    if [[ -z $best ]] || (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  echo "$best"
}
base_time=$(least "$scratch/base")
tree_time=$(least crates/check-harness/include)
echo "500 checks, g++ -O2, least user time of $runs: $base ${base_time}s, working tree ${tree_time}s," \
  "ratio $(echo "scale=2; $tree_time / $base_time" | bc)"
