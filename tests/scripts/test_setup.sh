#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins' bodies expand when they run
# setup.sh on machines it must refuse or serve: stand-ins for dpkg-query, id, sudo, apt-get and
# cmake report what such a machine has and record what they were asked to do.
# Usage: test_setup.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($case): $*" >&2; failures=$((failures + 1)); }

# The real tools setup.sh may use, and nothing else, so that a missing sudo is really missing.
tools="$work/tools"
mkdir -p "$tools"
for t in bash sh env sed grep dirname cat mkdir printf dpkg rm; do
    ln -s "$(command -v "$t")" "$tools/$t"
done

stub() { # name body
    printf '#!/bin/bash\n%s\n' "$2" >"$work/stubs/$1"
    chmod +x "$work/stubs/$1"
}
mkdir -p "$work/stubs"
stub dpkg-query 'package=${@: -1}
case "$*" in
*Status*) [[ " $STUB_MISSING " == *" $package "* ]] || echo "install ok installed" ;;
*Version*) echo "$STUB_QT" ;;
esac'
stub id 'echo "$STUB_UID"'
stub apt-get 'echo "apt-get $*" >>"$STUB_LOG"'
stub sudo 'echo "sudo $1" >>"$STUB_LOG"; exec "$@"'
stub cmake '[ "$1" = --version ] && { echo "cmake version $STUB_CMAKE"; exit 0; }
echo "cmake $*" >>"$STUB_LOG"
[ "$1" != --preset ] || mkdir -p "build/$2"'

# One case: MODE UID SUDO(yes/no) MISSING QT CMAKE EXPECT(ok/refused) WANTED-LOG-LINES... with
# the output held in $out and the log in $log.
run_case() {
    local mode=$1 uid=$2 sudo=$3 missing=$4 qt=$5 cmake=$6
    local tree="$work/tree-$case_no"
    case_no=$((case_no + 1))
    mkdir -p "$tree/scripts" "$work/bin-$case_no"
    cp "$src/scripts/setup.sh" "$src/scripts/packages.sh" "$tree/scripts/"
    cp "$src/CMakeLists.txt" "$tree/"
    printf '#!/bin/bash\necho "make-demo $1" >>"$STUB_LOG"\n' >"$tree/scripts/make-demo.sh"
    chmod +x "$tree/scripts/make-demo.sh"
    local bin="$work/bin-$case_no" s
    for s in "$work"/stubs/*; do
        [ "$(basename "$s")" = sudo ] && [ "$sudo" = no ] && continue
        ln -s "$s" "$bin/"
    done
    log="$tree/log"
    : >"$log"
    status=0
    out=$(env -i PATH="$bin:$tools" STUB_UID="$uid" STUB_MISSING="$missing" STUB_QT="$qt" \
        STUB_CMAKE="$cmake" STUB_LOG="$log" bash "$tree/scripts/setup.sh" "$mode" 2>&1) || status=$?
}
case_no=0

case="not root, no sudo, packages missing"
run_case run 1000 no "xvfb cmake" 6.4.2+dfsg-10 3.25.1
[ "$status" -ne 0 ] || fail "went on"
grep -qxF "apt-get update && apt-get install --no-install-recommends cmake" <<<"$out" ||
    fail "no install line for root: $out"
[ ! -s "$log" ] || fail "ran $(cat "$log")"
grep -q "command not found\|line [0-9]" <<<"$out" && fail "a shell error: $out"

case="not root, with sudo"
run_case test 1000 yes "xvfb" 6.4.2+dfsg-10 3.25.1
[ "$status" -eq 0 ] || fail "stopped: $out"
grep -qx "sudo env" "$log" || fail "apt-get not through sudo: $(cat "$log")"
grep -qx "apt-get install -y -q --no-install-recommends xvfb" "$log" || fail "$(cat "$log")"

# Releases too old, each part alone and both: one line, nothing configured.
while read -r qt cmake; do
    case="Qt $qt, CMake $cmake"
    run_case run 0 no "" "$qt" "$cmake"
    [ "$status" -ne 0 ] || fail "went on"
    [ "$(wc -l <<<"$out")" -eq 1 ] || fail "not one line: $out"
    grep -qF "CMake ${cmake%%[+~-]*} and Qt ${qt%%[+~-]*};" <<<"$out" || fail "does not say what it found: $out"
    grep -qF "Debian 12, Ubuntu 24.04 or later" <<<"$out" || fail "does not say what works: $out"
    [ ! -s "$log" ] || fail "ran $(cat "$log")"
done <<'TABLE'
6.2.4+dfsg-2ubuntu1 3.22.1
6.2.4+dfsg-2ubuntu1 3.28.3
6.4.2+dfsg-10 3.22.1
6.3.99 3.25.1
6.4.2+dfsg-10 3.24.4
TABLE

# New enough: run builds the program alone, test builds everything.
while read -r mode qt cmake build; do
    case="$mode with Qt $qt, CMake $cmake"
    run_case "$mode" 0 no "" "$qt" "$cmake"
    [ "$status" -eq 0 ] || fail "stopped: $out"
    grep -qx "cmake --preset dev" "$log" || fail "not configured: $(cat "$log")"
    grep -qx "cmake $build" "$log" || fail "built otherwise than '$build': $(cat "$log")"
    grep -q "^make-demo " "$log" || fail "no demo folder: $(cat "$log")"
done <<'TABLE'
run 6.4.2+dfsg-10 3.25.1 --build --preset dev --target kalv-sst
test 6.4.2+dfsg-10 3.25.1 --build --preset dev
run 6.6.2+dfsg-7ubuntu2 3.28.3 --build --preset dev --target kalv-sst
run 1:6.10.0 4.0.2 --build --preset dev --target kalv-sst
TABLE

[ "$failures" -eq 0 ] || exit 1
echo "setup.sh: all cases passed"
