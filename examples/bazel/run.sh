#!/usr/bin/env bash
# Runs the example workspace under Bazel, offline, against an installed
# vorn-elf, and checks what a build cluster relies on: the four shards
# together run every case once, each leaves its JUnit file where Bazel looks
# for it beside the shard status file, --test_filter selects a case, and a
# case that ends the process early fails the test.
#
# Usage: examples/bazel/run.sh PREFIX   (an install prefix of vorn-elf)
#
# Nothing is downloaded: the three repositories Bazel 4 fetches for a
# cc_test (rules_cc, rules_java, remote_coverage_tools) are overridden with
# the small stand-ins beside this script, and the installed package is the
# repository @vorn_elf.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(cd "${1:?usage: examples/bazel/run.sh PREFIX}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-bazel.XXXXXX")"
root="$work/output-root"
cleanup() {
  bazel --output_user_root="$root" shutdown >/dev/null 2>&1 || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "bazel example failed: $*" >&2; exit 1; }

# The workspace is copied, so that Bazel's output links stay out of the tree.
cp -r "$here/workspace" "$work/workspace"
repo="$work/vorn_elf"
mkdir -p "$repo/lib"
echo 'workspace(name = "vorn_elf")' >"$repo/WORKSPACE"
cp "$here/workspace/vorn_elf.BUILD" "$repo/BUILD"
cp -r "$prefix/include" "$repo/include"
libdir="$(dirname "$(find "$prefix" -name libcheck_harness.a -print -quit)")"
cp "$libdir/libcheck_harness.a" "$libdir/libcheck_harness_main.a" "$repo/lib/"

overrides=()
for stand_in in rules_cc rules_java remote_coverage_tools; do
  overrides+=("--override_repository=$stand_in=$here/stand-ins/$stand_in")
done
bazel_test() {
  (cd "$work/workspace" && bazel --output_user_root="$root" --max_idle_secs=60 test //:suite_checks \
    "--override_repository=vorn_elf=$repo" "${overrides[@]}" --noshow_progress --nosandbox_debug --test_output=errors "$@")
}
logs="$work/workspace/bazel-testlogs/suite_checks"
testcases() { cat "$@" | grep -o '<testcase classname="[^"]*" name="[^"]*"' | sort; }

echo "--- four shards ---"
started=$SECONDS
bazel_test
echo "(the first bazel test took $((SECONDS - started)) s, the server's start and the analysis included)"
shopt -s nullglob
documents=("$logs"/shard_*_of_4/test.xml)
((${#documents[@]} == 4)) || fail "expected 4 shard documents in $logs, found ${#documents[@]}"
ran="$(testcases "${documents[@]}")"
binary="$work/workspace/bazel-bin/suite_checks"
expected="$("$binary" --list --format terse | sed -E -n 's/^(.*)::([^:]*): test$/<testcase classname="\1" name="\2"/p' | sort)"
echo "$ran"
[[ "$ran" == "$expected" ]] || fail "the shards ran"$'\n'"$ran"$'\n'"instead of every case once:"$'\n'"$expected"
# Bazel numbers its shard folders from 1; each shard's log is one run's report.
for shard in 1 2 3 4; do
  log="$logs/shard_${shard}_of_4/test.log"
  grep -q '^running [0-9]* tests*$' "$log" || fail "shard $shard did not run its share: $(cat "$log")"
  # TEST_SHARD_STATUS_FILE, touched by the harness to say that it shards.
  [[ -f "$logs/shard_${shard}_of_4/test.shard" ]] || fail "shard $shard left no status file"
done

echo "--- --test_filter selects one case ---"
bazel_test --test_filter=alignment::rounds_up --test_sharding_strategy=disabled
ran="$(testcases "$logs/test.xml")"
[[ "$ran" == '<testcase classname="alignment" name="rounds_up"' ]] || fail "--test_filter ran"$'\n'"$ran"

echo "--- a case that ends the process early fails the test ---"
status=0
bazel_test --test_filter=premature::exits_early --test_arg=--include-ignored --test_sharding_strategy=disabled \
  >"$work/premature.out" 2>&1 || status=$?
cat "$work/premature.out"
((status == 3)) || fail "bazel test ended with $status, not 3 (tests failed), for a case that exits early"
grep -q 'suite_checks.*FAILED' "$work/premature.out" || fail "Bazel did not report the test as failed"

echo
echo "bazel example: all checks passed"
