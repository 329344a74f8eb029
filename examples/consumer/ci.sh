#!/usr/bin/env bash
# Installs a build of vorn-elf into a temporary prefix and checks that another
# project can use it: the CMake package (this consumer, its checks and their
# CTest registration, per case and as two shards) and the pkg-config file (a
# tiny program built with g++ alone).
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
cmake --build "$build" --target vorn_elf check_harness vorn-elf-check
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/vorn-elf-check" --list --format terse >/dev/null

step "CMake consumer: configure, build, run"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$here" -B "$work/consumer" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/consumer"
"$work/consumer/consumer-checks"
"$work/consumer/consumer-checks" --include-ignored --exact image::every_type_7_field_round_trips

step "CMake consumer: CTest"
listed="$(ctest --test-dir "$work/consumer" -N)"
echo "$listed"
for name in image::split_field_is_image_relative fingerprint::include_edit_changes_fingerprint \
  consumer-checks/shard-0-of-2 consumer-checks/shard-1-of-2; do
  grep -qF ": $name" <<<"$listed" || fail "ctest does not list $name"
done
ctest --test-dir "$work/consumer" -j2 --output-on-failure

step "two shards ran every case that is not ignored exactly once"
shopt -s nullglob
documents=("$work/consumer/junit/"*.xml)
((${#documents[@]} == 2)) || fail "expected two shard documents in $work/consumer/junit, found ${#documents[@]}"
cases="$(cat "${documents[@]}" | grep -o '<testcase classname="[^"]*" name="[^"]*"' | sort)"
expected="$("$work/consumer/consumer-checks" --list --format terse | sed 's/: test$//' |
  grep -vx 'image::every_type_7_field_round_trips' |
  sed -E 's/^(.*)::([^:]*)$/<testcase classname="\1" name="\2"/' | sort)"
[[ "$cases" == "$expected" ]] || fail "shard documents hold"$'\n'"$cases"$'\n'"instead of"$'\n'"$expected"
echo "$cases"

step "pkg-config consumer"
pc_dir="$(dirname "$(find "$prefix" -name vorn_elf.pc -print -quit)")"
export PKG_CONFIG_PATH="$pc_dir${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
pkg-config --cflags --libs --static vorn_elf
# shellcheck disable=SC2046 # the flags are meant to split into words
g++ -std=c++23 -Wall -Wextra -Wpedantic "$here/pkg-config/tiny.cpp" -o "$work/tiny" \
  $(pkg-config --cflags --libs --static vorn_elf)
"$work/tiny"
# shellcheck disable=SC2046
g++ -std=c++23 "$here/pkg-config/tiny.cpp" -o "$work/tiny-plain-flags" $(pkg-config --cflags --libs vorn_elf)
"$work/tiny-plain-flags" >/dev/null

if command -v groff >/dev/null && command -v man >/dev/null; then
  step "manual page"
  page="$prefix/share/man/man1/vorn-elf-check.1"
  groff -man -Tutf8 -ww -z "$page" 2>&1 | { ! grep .; } || fail "the manual page has formatting warnings"
  MANWIDTH=80 man -l "$page" >/dev/null && echo "vorn-elf-check.1 renders"
fi

echo
echo "consumer example: all checks passed"
