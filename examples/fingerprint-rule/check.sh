#!/usr/bin/env bash
# Runs the fingerprint rule in a copy of this folder, once with Ninja
# (build.ninja) and once with GNU make (Makefile), as a build would: it reruns
# when the fingerprint would change, and only then. The source includes
# ../common/registers.inc (which includes bits.inc), board/pins.inc through
# the folder link src/board, and local.inc, which is absent at first.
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

check_with() {
  local tool=$1 copy="$work/$1"
  mkdir "$copy"
  cp -R "$here/build.ninja" "$here/Makefile" "$here/src" "$here/common" "$here/boards" "$copy"
  cd "$copy"

  fail() { echo "fingerprint rule check failed with $tool: $*" >&2; exit 1; }
  # Runs the tool and says whether the rule ran. A file changed within the
  # clock tick of the last build would look no newer than its output.
  reran() {
    local output
    sleep 0.02
    if [[ $tool == ninja ]]; then
      output="$(ninja)" || fail "ninja stopped: $output"
    else
      output="$(make --no-print-directory 2>&1)" || fail "make stopped: $output"
    fi
    [[ "$output" == *"src/kernel.S"* ]]
  }
  changed() { [[ "$(cat kernel.fp)" != "$1" ]]; }

  reran || fail "the first build did not run the rule"
  grep -Eqx '[0-9a-f]{64}' kernel.fp || fail "kernel.fp holds no fingerprint: $(cat kernel.fp)"
  local fingerprint
  fingerprint="$(cat kernel.fp)"
  ! reran || fail "the rule reran with nothing changed"

  touch src/notes.txt boards/beta/pins.inc
  ! reran || fail "the rule reran after unrelated files changed"

  touch common/bits.inc
  reran || fail "the rule did not rerun after an included file was touched"
  ! changed "$fingerprint" || fail "the fingerprint changed although no content did"

  echo '.equ LOW, 0x7FF' >common/bits.inc
  reran || fail "the rule did not rerun after an included file changed"
  changed "$fingerprint" || fail "the fingerprint did not change with an included file"
  fingerprint="$(cat kernel.fp)"

  echo '.equ LOCAL, 1' >src/local.inc
  reran || fail "the rule did not rerun when an included file appeared"
  changed "$fingerprint" || fail "the fingerprint did not change when an included file appeared"
  fingerprint="$(cat kernel.fp)"

  ln -sfn ../boards/beta src/board
  reran || fail "the rule did not rerun when a folder link was pointed elsewhere"
  changed "$fingerprint" || fail "the fingerprint did not change with the folder link"
  fingerprint="$(cat kernel.fp)"

  # The directive dropped and its file deleted: the build goes on.
  grep -v local.inc src/kernel.S >src/kernel.S.new && mv src/kernel.S.new src/kernel.S
  rm src/local.inc
  reran || fail "the rule did not rerun when an include was dropped and its file deleted"
  changed "$fingerprint" || fail "the fingerprint did not change when an include was dropped"
  ! reran || fail "the rule reran after the rebuild"
  cd "$here"
}

check_with ninja
check_with make
echo "fingerprint rule: Ninja and make rerun it exactly when the fingerprint would change"
