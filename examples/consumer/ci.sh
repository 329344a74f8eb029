#!/usr/bin/env bash
# Installs a build of vorn-elf into a temporary prefix and checks that other
# projects can use it: the CMake package (this consumer, its checks and their
# CTest registration, per case or as two shards, each case once), the package's
# harness component alone on a machine without Nettle, the consumer with
# vorn-elf as a subdirectory of its build and fetched by FetchContent (and the
# harness alone that way, without Nettle), CTest labels from tags, the
# pkg-config files (small programs built with g++ alone), the ready main with
# the example suite of every case form (examples/suites), a case file compiled
# at C++17 and C++20 (examples/language-levels), the shell transcripts of the
# guides, a sharded cc_test under Bazel (examples/bazel), the GoogleTest front
# end with the suite of examples/gtest-suite (CMake, gtest_discover_tests and
# pkg-config), a suite in Catch2's names on the component catch2_compat
# (examples/catch2-consumer), and the consumer built with AddressSanitizer and
# UBSan against the plain installed archives.
#
# Usage: examples/consumer/ci.sh [BUILD_DIR]   (default: build, as `make` makes it)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-consumer.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

step() { echo; echo "--- $* ---"; }
fail() { echo "consumer check failed: $*" >&2; exit 1; }

step "install $build into a temporary prefix"
cmake --build "$build" --target vorn_elf check_harness check_harness_main vorn-elf-check vorn-elf-fingerprint \
  vorn_gtest vorn_gtest_main vorn_catch2 vorn_catch2_main
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/vorn-elf-check" --list --format terse >/dev/null
# An adopter links these archives: no debug information in them to read.
for archive in "$prefix"/lib*/lib{check_harness,check_harness_main,vorn_elf,vorn_gtest,vorn_gtest_main,vorn_catch2,vorn_catch2_main}.a; do
  if objdump -h "$archive" | grep -qF .debug_info; then
    fail "the installed $(basename "$archive") holds debug information"
  fi
done

step "CMake consumer: configure, build, run"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$here" -B "$work/consumer" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/consumer"
"$work/consumer/consumer-checks"
"$work/consumer/consumer-checks" --include-ignored --exact image::every_type_7_field_round_trips

step "CMake consumer: CTest, one test per case"
cases="$("$work/consumer/consumer-checks" --list --format terse | sed 's/: test$//')"
listed="$(ctest --test-dir "$work/consumer" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
echo "$listed"
[[ "$listed" == "$cases" ]] || fail "ctest lists"$'\n'"$listed"$'\n'"instead of each case once:"$'\n'"$cases"
ctest --test-dir "$work/consumer" -j2 --output-on-failure

step "CMake consumer: CTest, two shards"
cmake -S "$here" -B "$work/consumer" -DCONSUMER_SHARDS=2 >/dev/null
cmake --build "$work/consumer"
listed="$(ctest --test-dir "$work/consumer" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
echo "$listed"
[[ "$listed" == $'consumer-checks/shard-0-of-2\nconsumer-checks/shard-1-of-2' ]] ||
  fail "ctest lists"$'\n'"$listed"$'\n'"instead of the two shards alone"
ctest --test-dir "$work/consumer" -j2 --output-on-failure

step "the two shards' documents hold every case exactly once"
shopt -s nullglob
documents=("$work/consumer/junit/"*.xml)
((${#documents[@]} == 2)) || fail "expected two shard documents in $work/consumer/junit, found ${#documents[@]}"
ran="$(cat "${documents[@]}" | grep -o '<testcase classname="[^"]*" name="[^"]*"' | sort)"
expected="$(sed -E 's/^(.*)::([^:]*)$/<testcase classname="\1" name="\2"/' <<<"$cases" | sort)"
[[ "$ran" == "$expected" ]] || fail "shard documents hold"$'\n'"$ran"$'\n'"instead of"$'\n'"$expected"
echo "$ran"
cat "${documents[@]}" | grep -qE \
  '<testcase classname="image" name="every_type_7_field_round_trips" file="[^"]+" line="[0-9]+" time="0"><skipped message="exhaustive; run with --include-ignored"/></testcase>' ||
  fail "the shard documents do not show the ignored case as skipped"

step "example suite on the ready main: rows, fixtures, names and tags, a benchmark"
cmake -S "$repo/examples/suites" -B "$work/suites" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/suites"
"$work/suites/example-suites"
"$work/suites/example-suites" --bench patches_a
suite_cases="$("$work/suites/example-suites" --list --format terse | sed -E 's/: (test|benchmark)$//')"
listed="$(ctest --test-dir "$work/suites" -N | sed -n 's/^ *Test *#[0-9]*: example-suites\///p')"
[[ "$listed" == "$suite_cases" ]] || fail "ctest lists"$'\n'"$listed"$'\n'"instead of each row and case once:"$'\n'"$suite_cases"
ctest --test-dir "$work/suites" -j2 --output-on-failure

# A pkg-config search path with nothing in it: the harness needs no module,
# and a machine without nettle-dev offers none of Nettle.
no_nettle="$work/pkgconfig-without-nettle"
mkdir -p "$no_nettle"

step "harness component alone, without Nettle"
PKG_CONFIG_LIBDIR="$no_nettle" cmake -S "$here/harness-only" -B "$work/harness-only" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/harness-only"
if [[ -f "$work/harness-only/build.ninja" ]]; then
  if ninja -C "$work/harness-only" -t deps | grep -F /nettle/; then
    fail "the harness-only consumer compiled with Nettle's headers"
  fi
fi
"$work/harness-only/version-checks"
ctest --test-dir "$work/harness-only" -j2 --output-on-failure

# What a project that pulls vorn-elf into its own build must see, whichever
# way it does: every case a CTest test of its own, nothing of ours built but
# what it links (no executable, no test of ours), and nothing of ours in its
# install.
check_subproject_consumer() {
  local dir=$1 what=$2
  cmake --build "$dir"
  local built
  built="$(find "$dir" -type f \( -name 'vorn-elf-check' -o -name 'vorn-elf-fingerprint' -o -name '*-fixture' \))"
  [[ -z "$built" ]] || fail "$what built executables of vorn-elf's own:"$'\n'"$built"
  "$dir/consumer-checks"
  listed="$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p')"
  [[ "$listed" == "$cases" ]] || fail "$what: ctest lists"$'\n'"$listed"$'\n'"instead of each case once:"$'\n'"$cases"
  ctest --test-dir "$dir" -j2 --output-on-failure
  cmake --install "$dir" --prefix "$dir-prefix" >/dev/null
  installed="$(cd "$dir-prefix" && find . -type f | sort)"
  [[ "$installed" == "./bin/consumer-checks" ]] ||
    fail "$what: the adopter's install installed more than its own program:"$'\n'"$installed"
}

step "CMake consumer with vorn-elf as a subdirectory of its build"
cmake -S "$here/subdirectory" -B "$work/subdirectory" "${generator[@]}" -DVORN_ELF_SOURCE_DIR="$repo" >/dev/null
check_subproject_consumer "$work/subdirectory" "the add_subdirectory consumer"

step "CMake consumer with vorn-elf fetched by FetchContent from a local clone, offline"
git clone -q --no-hardlinks "$repo" "$work/vorn-elf-clone"
cmake -S "$here/fetchcontent" -B "$work/fetchcontent" "${generator[@]}" \
  -DVORN_ELF_GIT_REPOSITORY="$work/vorn-elf-clone" -DVORN_ELF_GIT_TAG="$(git -C "$repo" rev-parse HEAD)" >/dev/null
check_subproject_consumer "$work/fetchcontent" "the FetchContent consumer"

step "harness alone as a subdirectory, without Nettle"
PKG_CONFIG_LIBDIR="$no_nettle" cmake -S "$here/harness-only" -B "$work/harness-only-subdirectory" \
  "${generator[@]}" -DVORN_ELF_SOURCE_DIR="$repo" >/dev/null
cmake --build "$work/harness-only-subdirectory"
ctest --test-dir "$work/harness-only-subdirectory" -j2 --output-on-failure

step "tags are CTest labels"
listed="$(ctest --test-dir "$work/suites" -N -L '^relocation$' | sed -n 's/^ *Test *#[0-9]*: //p')"
echo "$listed"
[[ "$listed" == $'example-suites/relocation::type 0 (none) changes nothing\nexample-suites/relocation::type 10 is refused, image untouched' ]] ||
  fail "ctest -L relocation lists"$'\n'"$listed"
ctest --test-dir "$work/suites" -L '^errors$' --output-on-failure | grep -F '100% tests passed, 0 tests failed out of 1'

step "pkg-config consumer"
pc_dir="$(dirname "$(find "$prefix" -name vorn_elf.pc -print -quit)")"
export PKG_CONFIG_PATH="$pc_dir${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
# One file per component; the plain flags link, since only static archives
# are installed and each file lists what its archive needs.
pkg-config --cflags --libs vorn_elf check_harness
# shellcheck disable=SC2046 # the flags are meant to split into words
g++ -std=c++23 -Wall -Wextra -Wpedantic "$here/pkg-config/tiny.cpp" -o "$work/tiny" \
  $(pkg-config --cflags --libs vorn_elf check_harness)
"$work/tiny"
# The harness alone needs nothing of Nettle, which this search path lacks.
flags="$(PKG_CONFIG_LIBDIR="$no_nettle:$pc_dir" pkg-config --cflags --libs check_harness)"
echo "$flags"
[[ "$flags" != *nettle* ]] || fail "the harness's pkg-config flags name Nettle: $flags"
# shellcheck disable=SC2086 # the flags are meant to split into words
g++ -std=c++23 -Wall -Wextra -Wpedantic "$here/harness-only/src/version_checks.cpp" -o "$work/version-checks" $flags
"$work/version-checks" >/dev/null

# The ready main through pkg-config: the cases file is the whole program.
# shellcheck disable=SC2046 # the flags are meant to split into words
g++ -std=c++23 -Wall -Wextra -Wpedantic "$repo/examples/suites/src/named_cases.cpp" -o "$work/named-cases" \
  $(pkg-config --cflags --libs vorn_elf check_harness_main)
"$work/named-cases" @relocation

step "a case file at C++17 and C++20 against the C++23 package, through CMake and pkg-config"
# The package asks C++17 of a case file and no more: the level a project sets
# is the level its cases compile at, and its reports are the same at each.
levels="$repo/examples/language-levels"
harness_cflags="$(pkg-config --cflags check_harness)"
[[ "$harness_cflags" != *-std=* ]] || fail "the harness's pkg-config flags set a language level: $harness_cflags"
# A run's report with what differs by build alone masked: the path the file
# was compiled from, the columns (g++ 12 has none before C++20), the duration.
level_report() {
  "$1" --test-threads 1 | sed -E -e 's#[^ ]*level_checks\.cpp:([0-9]+):[0-9]+:#level_checks.cpp:\1:{col}:#' \
    -e 's/finished in [0-9.]+s/finished in {d}/'
}
for level in 17 20; do
  cmake -S "$levels" -B "$work/levels-$level" "${generator[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_STANDARD="$level" >/dev/null
  cmake --build "$work/levels-$level"
  if [[ -f "$work/levels-$level/build.ninja" ]]; then
    compile="$(ninja -C "$work/levels-$level" -t commands level-checks | grep -F level_checks.cpp)"
    [[ "$compile" == *"-std=c++$level "* && "$compile" != *-std=c++23* ]] ||
      fail "the C++$level case file did not compile at C++$level: $compile"
  fi
  level_report "$work/levels-$level/level-checks" >"$work/levels-cmake-$level.out"
  # shellcheck disable=SC2046 # the flags are meant to split into words
  g++ -std=c++"$level" -Wall -Wextra -Wpedantic -Werror "$levels/level_checks.cpp" -o "$work/level-checks-$level" \
    $(pkg-config --cflags --libs check_harness)
  level_report "$work/level-checks-$level" >"$work/levels-pkg-config-$level.out"
done
cat "$work/levels-cmake-17.out"
for report in levels-cmake-20 levels-pkg-config-17 levels-pkg-config-20; do
  diff -u "$work/levels-cmake-17.out" "$work/$report.out" || fail "$report reports otherwise than levels-cmake-17"
done
grep -qxF 'test result: FAILED. 8 passed; 5 failed; 1 ignored; 0 measured; 0 filtered out; finished in {d}' \
  "$work/levels-cmake-17.out" || fail "the case file's run did not end as it should"
grep -qxF 'run_cases returned 101' "$work/levels-cmake-17.out" || fail "run_cases did not return 101"

step "documentation examples, built against the installed package"
# Every complete program of the README and the guides, with the command and
# the output they show (scripts/extract-doc-examples says how they are found).
"$repo/scripts/extract-doc-examples" "$work/doc-examples" "$repo" "$repo/README.md" "$repo"/docs/*.md
# shellcheck disable=SC2046 # the flags are meant to split into words
g++ -std=c++23 -Wall -Wextra -Wpedantic "$repo/examples/doc-examples/doc_examples.cpp" -o "$work/doc-examples-run" \
  $(pkg-config --cflags --libs check_harness)
DOC_EXAMPLES="$work/doc-examples" "$work/doc-examples-run" --test-threads 2

step "documentation examples: a shown output that differs fails, the markers hold"
"$repo/scripts/extract-doc-examples" "$work/doc-selftest" "$repo" "$repo/examples/doc-examples/selftest.md"
status=0
DOC_EXAMPLES="$work/doc-selftest" "$work/doc-examples-run" --test-threads 2 >"$work/doc-selftest.out" || status=$?
results="$(grep '^test .* \.\.\. ' "$work/doc-selftest.out" | sort)"
echo "$results"
module="docs::examples_doc_examples_selftest_md"
expected="test $module::example_at_line_20 - compile fail ... ok
test $module::example_at_line_26 - compile ... ok
test $module::example_at_line_30 ... ok
test $module::example_at_line_6 ... FAILED"
((status == 101)) || fail "the runner's self-check ended with $status instead of 101"
[[ "$results" == "$expected" ]] || fail "the runner's self-check reported"$'\n'"$results"$'\n'"instead of"$'\n'"$expected"
grep -qF 'the output differs from the document' "$work/doc-selftest.out" ||
  fail "the failing block's report does not say that its output differs"

step "shell transcripts of the README and the guides, against the installed package"
# The fixtures that the guides run come from the test build, when there is one.
if grep -qs '^VORN_BUILD_TESTS:BOOL=ON$' "$build/CMakeCache.txt"; then
  cmake --build "$build" --target harness-fixture capture-fixture crash-fixture checks-fixture sections-fixture \
    suite-fixture
  BUILD="$build" "$repo/scripts/check-transcripts" "$repo" "$prefix/bin:$build/tests" "$repo/README.md" \
    "$repo"/docs/*.md
else
  echo "skipped: $build is not a test build, which the guides' fixtures come from"
fi

step "a sharded cc_test under Bazel, offline"
if command -v bazel >/dev/null; then
  "$repo/examples/bazel/run.sh" "$prefix"
else
  echo "skipped: bazel is not installed (scripts/install-deps ci installs Debian's bazel-bootstrap)"
fi

step "CMake consumer under AddressSanitizer and UBSan, against the plain installed archives"
# What an adopter's sanitizer build meets: optimised, with LeakSanitizer on,
# and CTest's listing of the cases right after the build.
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$here" -B "$work/consumer-asan" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$work/consumer-asan"
"$work/consumer-asan/consumer-checks" --list
"$work/consumer-asan/consumer-checks"
ctest --test-dir "$work/consumer-asan" -j2 --output-on-failure
unset ASAN_OPTIONS UBSAN_OPTIONS

step "GoogleTest front end: a suite in GoogleTest's names against the component gtest_compat"
cmake -S "$repo/examples/gtest-suite" -B "$work/gtest-suite" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/gtest-suite"
listed="$(ctest --test-dir "$work/gtest-suite" -N | sed -n 's/^ *Test *#[0-9]*: //p' | wc -l)"
tests="$("$work/gtest-suite/gtest-suite" --gtest_list_tests | grep -c '^  ')"
((listed == tests)) || fail "gtest_discover_tests registered $listed tests of $tests"
ctest --test-dir "$work/gtest-suite" -j2 --output-on-failure
g++ -std=c++17 -Wall -Wextra -Werror -I"$repo/examples/gtest-suite" "$repo/examples/gtest-suite/basics_test.cpp" \
  -o "$work/gtest-basics" $(pkg-config --cflags --libs vorn_gtest_main)
"$work/gtest-basics" --gtest_filter='Checks.*'

step "a suite in Catch2's names: component catch2_compat, catch_discover_tests, pkg-config vorn_catch2_main"
cmake -S "$repo/examples/catch2-consumer" -B "$work/catch2" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/catch2"
ctest --test-dir "$work/catch2" -j2 --output-on-failure
[[ "$(ctest --test-dir "$work/catch2" -N | grep -c 'Test #')" == 2 ]] || fail "catch_discover_tests did not find 2 cases"
g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror "$repo/examples/catch2-consumer/stack_tests.cpp" -o "$work/catch2-pc" \
  $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs vorn_catch2_main)
"$work/catch2-pc" "[vector]"

if command -v groff >/dev/null && command -v man >/dev/null; then
  step "manual page"
  page="$prefix/share/man/man1/vorn-elf-check.1"
  groff -man -Tutf8 -ww -z "$page" 2>&1 | { ! grep .; } || fail "the manual page has formatting warnings"
  MANWIDTH=80 man -l "$page" >/dev/null && echo "vorn-elf-check.1 renders"
fi

echo
echo "consumer example: all checks passed"
