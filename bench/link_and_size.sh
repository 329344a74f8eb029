#!/usr/bin/env bash
# Link time of a program of many cases and size of a one-case program, on the
# installed harness beside Catch2's single header and GoogleTest (both from
# Debian: catch2, libgtest-dev), as an adopter builds them: the case files are
# compiled once per framework, then each program is linked in alternating
# rounds and the median and least link times are reported, with the load.
#
# Usage: bench/link_and_size.sh PREFIX [CASES] [FILES] [ROUNDS]
#   PREFIX  an install prefix of vorn-elf (cmake --install build --prefix PREFIX)
set -euo pipefail

prefix="$(cd "${1:?usage: bench/link_and_size.sh PREFIX [CASES] [FILES] [ROUNDS]}" && pwd)"
cases=${2:-10000}
files=${3:-4}
rounds=${4:-7}
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-link.XXXXXX")"
trap 'rm -rf "$work"' EXIT
libdir="$(dirname "$(find "$prefix" -name libcheck_harness.a -print -quit)")"
per_file=$((cases / files))
cxx=(g++ -std=c++17 -O0 -c)

write_cases() {  # framework file-index
  local index=$2 first=$(($2 * per_file))
  case $1 in
    vorn) echo '#include <check_harness/check_harness.hpp>'; echo '#include <check_harness/registration.hpp>' ;;
    catch2) echo '#include <catch2/catch.hpp>' ;;
    gtest) echo '#include <gtest/gtest.h>' ;;
  esac
  echo "static int value_$index(int i) { return i * 3 + 1; }"
  for ((i = first; i < first + per_file; i++)); do
    case $1 in
      vorn) echo "VORN_CHECK_CASE(m$index, c$i) { VORN_CHECK_EQ(value_$index($i), $((i * 3 + 1))); }" ;;
      catch2) echo "TEST_CASE(\"m$index c$i\") { REQUIRE(value_$index($i) == $((i * 3 + 1))); }" ;;
      gtest) echo "TEST(M$index, C$i) { ASSERT_EQ(value_$index($i), $((i * 3 + 1))); }" ;;
    esac
  done
}

one_case() {
  case $1 in
    vorn) printf '#include <check_harness/check_harness.hpp>\n#include <check_harness/registration.hpp>\nVORN_CHECK_CASE(one, adds) { VORN_CHECK_EQ(1 + 1, 2); }\n' ;;
    catch2) printf '#define CATCH_CONFIG_MAIN\n#include <catch2/catch.hpp>\nTEST_CASE("one adds") { REQUIRE(1 + 1 == 2); }\n' ;;
    gtest) printf '#include <gtest/gtest.h>\nTEST(One, Adds) { ASSERT_EQ(1 + 1, 2); }\n' ;;
  esac
}

libraries() {
  case $1 in
    vorn) echo "-L$libdir -lcheck_harness_main -lcheck_harness -pthread" ;;
    catch2) echo "" ;;
    gtest) echo "-lgtest_main -lgtest -pthread" ;;
  esac
}

frameworks=(vorn catch2 gtest)
for framework in "${frameworks[@]}"; do
  mkdir -p "$work/$framework"
  objects=()
  for ((index = 0; index < files; index++)); do
    write_cases "$framework" "$index" >"$work/$framework/cases_$index.cpp"
    objects+=("$work/$framework/cases_$index.o")
  done
  if [[ $framework == catch2 ]]; then
    printf '#define CATCH_CONFIG_MAIN\n#include <catch2/catch.hpp>\n' >"$work/$framework/main.cpp"
    objects+=("$work/$framework/main.o")
  fi
  for source in "$work/$framework"/*.cpp; do
    "${cxx[@]}" -I"$prefix/include" "$source" -o "${source%.cpp}.o" &
  done
  wait
  echo "${objects[*]}" >"$work/$framework/objects"
  one_case "$framework" >"$work/$framework/one.cpp"
  # shellcheck disable=SC2046 # the flags are meant to split into words
  g++ -std=c++17 -O2 -I"$prefix/include" "$work/$framework/one.cpp" -o "$work/$framework/one" $(libraries "$framework")
  strip -o "$work/$framework/one-stripped" "$work/$framework/one"
done

declare -A times
for ((round = 0; round < rounds; round++)); do
  for framework in "${frameworks[@]}"; do
    start=$(date +%s%N)
    # shellcheck disable=SC2046 # the flags are meant to split into words
    g++ $(cat "$work/$framework/objects") -o "$work/$framework/many" $(libraries "$framework")
    times[$framework]+="$((($(date +%s%N) - start) / 1000000)) "
  done
done
"$work/vorn/many" --list --format terse | tail -1

echo "load: $(uptime | sed 's/.*load average: //')"
printf '%-8s %14s %14s %14s %18s\n' framework "link median" "link least" "one-case size" "one-case stripped"
for framework in "${frameworks[@]}"; do
  sorted=($(tr ' ' '\n' <<<"${times[$framework]}" | grep . | sort -n))
  median=${sorted[$((${#sorted[@]} / 2))]}
  printf '%-8s %11s ms %11s ms %12s B %16s B\n' "$framework" "$median" "${sorted[0]}" \
    "$(stat -c %s "$work/$framework/one")" "$(stat -c %s "$work/$framework/one-stripped")"
done
