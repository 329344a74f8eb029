#!/usr/bin/env bash
# Runs the fingerprint rule in a copy of this folder, as a build would: it
# reruns when a file the source includes (directly or not) changes, and not
# when an unrelated file does.
#
# Usage: examples/fingerprint-rule/check.sh [BUILD_DIR]   (default: build, as `make` makes it)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
[[ -f "$build/build.ninja" ]] || cmake --preset default -S "$repo" >/dev/null
build="$(cd "$build" && pwd)"
cmake --build "$build" --target vorn-elf-fingerprint >/dev/null
export PATH="$build:$PATH"

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-fingerprint-rule.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp -R "$here/build.ninja" "$here/src" "$here/common" "$work"
cd "$work"

fail() { echo "fingerprint rule check failed: $*" >&2; exit 1; }
# Runs ninja and says whether the rule ran.
reran() {
  local output
  output="$(ninja)"
  [[ "$output" == *"FINGERPRINT src/kernel.S"* ]]
}

reran || fail "the first build did not run the rule"
grep -Eqx '[0-9a-f]{64}' kernel.fp || fail "kernel.fp holds no fingerprint: $(cat kernel.fp)"
first="$(cat kernel.fp)"
! reran || fail "the rule reran with nothing changed"

touch src/notes.txt
! reran || fail "the rule reran after an unrelated file changed"

touch common/bits.inc
reran || fail "the rule did not rerun after an included file was touched"
[[ "$(cat kernel.fp)" == "$first" ]] || fail "the fingerprint changed although no content did"

echo '.equ LOW, 0x7FF' >common/bits.inc
reran || fail "the rule did not rerun after an included file changed"
[[ "$(cat kernel.fp)" != "$first" ]] || fail "the fingerprint did not change with an included file"
! reran || fail "the rule reran after the rebuild"
echo "fingerprint rule: reruns exactly when an included file changes"
