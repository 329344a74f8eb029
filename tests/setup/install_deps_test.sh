#!/usr/bin/env bash
# scripts/install-deps against a made-up machine: a dpkg database that lists
# only the packages a case says are installed, a PATH that holds only the
# tools it says are there, and stand-ins for apt-get, sudo and npm that record
# their calls instead of installing anything.
#
# Usage: install_deps_test.sh REPOSITORY_ROOT
set -euo pipefail

source_root="$(cd "${1:?usage: install_deps_test.sh REPOSITORY_ROOT}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Readable by the unprivileged user of the non-root cases.
chmod 755 "$work"

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_equal() {  # name actual expected
  [[ "$2" == "$3" ]] || fail "$1"$'\n'"--- got:"$'\n'"$2"$'\n'"--- expected:"$'\n'"$3"
}

# A copy of the script in a tree of its own, with JUnit readers already installed.
repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/tests/junit-readers/node_modules"
cp "$source_root/scripts/install-deps" "$repo/scripts/"
echo '{}' >"$repo/tests/junit-readers/package-lock.json"
touch -d '2 minutes ago' "$repo/tests/junit-readers/package-lock.json"
echo '{}' >"$repo/tests/junit-readers/node_modules/.package-lock.json"

calls="$work/calls"
mkdir -m 777 "$calls"
stubs="$work/stubs"
mkdir "$stubs"
for tool in apt-get npm; do
  printf '#!/bin/bash\necho "%s $*" >>%q\n' "$tool" "$calls/log" >"$stubs/$tool"
done
# A sudo that works without a password: runs the command as it is.
printf '#!/bin/bash\n[[ $1 == -n ]] && shift\nexec "$@"\n' >"$stubs/sudo"
chmod 755 "$stubs"/*

every_package=(cmake ninja-build g++ make pkg-config nettle-dev libncurses-dev libgtest-dev catch2 doctest-dev nlohmann-json3-dev
  libxml2-utils jq nodejs npm libbenchmark-dev libssl-dev hyperfine time python3 clang-19 libclang-rt-19-dev
  clang-format libxml2-dev bazel-bootstrap)

# machine NAME "installed packages..." "tools on PATH (beyond the stubs)..."
# Writes $work/NAME/admin/status and $work/NAME/bin.
machine() {
  local dir="$work/$1"
  mkdir -p "$dir/admin/updates" "$dir/bin"
  for package in $2; do
    printf 'Package: %s\nStatus: install ok installed\nMaintainer: none\nDescription: stand-in\nVersion: 1\nArchitecture: amd64\n\n' \
      "$package" >>"$dir/admin/status"
  done
  touch "$dir/admin/status"
  # What the script itself runs, whatever the case.
  for tool in bash env dpkg-query mktemp rm cat true $3; do
    ln -s "$(type -P "$tool" || echo "/usr/bin/$tool")" "$dir/bin/$tool"
  done
}

# run_script MACHINE [as-nobody] [with-sudo] -- TARGETS...
# Sets $status, $out, $err and $log.
run_script() {
  local name=$1 nobody=0 sudo=0
  shift
  while [[ $1 != -- ]]; do
    case $1 in
      as-nobody) nobody=1 ;;
      with-sudo) sudo=1 ;;
    esac
    shift
  done
  shift
  local path="$work/$name/bin"
  ln -sf "$stubs/apt-get" "$stubs/npm" "$path/"
  rm -f "$path/sudo" "$calls/log"
  ((sudo)) && ln -s "$stubs/sudo" "$path/sudo"
  local prefix=()
  if ((nobody)) && ((EUID == 0)); then
    prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  elif ((!nobody)) && ((EUID != 0)); then
    echo "SKIPPED: the root cases need root" >&2
    status=skip out='' err='' log=''
    return
  fi
  status=0
  "${prefix[@]}" env -i PATH="$path" DPKG_ADMINDIR="$work/$name/admin" TMPDIR="$calls" \
    bash "$repo/scripts/install-deps" "$@" >"$work/out" 2>"$work/err" || status=$?
  out="$(cat "$work/out")" err="$(cat "$work/err")" log="$(cat "$calls/log" 2>/dev/null || true)"
}

# Everything there: nothing installed, nothing printed.
machine complete "${every_package[*]}" ""
run_script complete -- ci bench
if [[ $status != skip ]]; then
  expect_equal "complete machine: status" "$status" 0
  expect_equal "complete machine: output" "$out$err" ""
  expect_equal "complete machine: calls" "$log" ""
fi

# The fresh machine of the set-up guide: no nlohmann, hyperfine or clang-19.
# npm is not a Debian package here but comes with Node.js, as on hosts that
# take Node.js from its own archive.
fresh=("${every_package[@]}")
for absent in nlohmann-json3-dev hyperfine clang-19 libclang-rt-19-dev npm; do
  fresh=("${fresh[@]/#$absent/}")
done
machine fresh "${fresh[*]}" "npm"
run_script fresh -- run
[[ $status != skip ]] && expect_equal "fresh machine, run: output" "$status|$out$err|$log" "0||"

run_script fresh -- test
if [[ $status != skip ]]; then
  expect_equal "fresh machine, test: status" "$status" 0
  expect_equal "fresh machine, test: output" "$out$err" "install-deps: installing nlohmann-json3-dev"
  expect_equal "fresh machine, test: calls" "$log" \
    "apt-get update"$'\n'"apt-get install -y --no-install-recommends nlohmann-json3-dev"
fi

run_script fresh -- test bench fuzz
[[ $status != skip ]] && expect_equal "fresh machine, every target: calls" "$log" \
  "apt-get update"$'\n'"apt-get install -y --no-install-recommends nlohmann-json3-dev hyperfine clang-19 libclang-rt-19-dev"

# Not root: through sudo when it works without a password...
run_script fresh as-nobody with-sudo -- test
expect_equal "not root, sudo: status and output" "$status|$out$err" "0|install-deps: installing nlohmann-json3-dev"
expect_equal "not root, sudo: calls" "$log" \
  "apt-get update"$'\n'"apt-get install -y --no-install-recommends nlohmann-json3-dev"

# ... otherwise stop with the command to run.
run_script fresh as-nobody -- test
expect_equal "not root, no sudo: status" "$status" 1
expect_equal "not root, no sudo: calls" "$log" ""
expect_equal "not root, no sudo: message" "$err" "install-deps: missing Debian packages: nlohmann-json3-dev
install them as root, then run make again:
  sudo apt-get update && sudo apt-get install -y --no-install-recommends nlohmann-json3-dev"

# JUnit readers older than their lock file are installed again.
touch "$repo/tests/junit-readers/package-lock.json"
touch -d '2 minutes ago' "$repo/tests/junit-readers/node_modules/.package-lock.json"
run_script complete as-nobody -- test
expect_equal "stale readers: output" "$status|$out$err" \
  "0|install-deps: installing the JUnit readers (npm ci in tests/junit-readers)"
expect_equal "stale readers: calls" "$log" "npm ci --prefix $repo/tests/junit-readers --no-audit --no-fund"

if ((failures > 0)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "install-deps: every case passed"
