#!/usr/bin/env bash
# Cross-compiles every Qt-free Win32 source of the platform layer with warnings as errors and links
# them, the Wine test's server and the executable's resource script into a Windows GUI program:
# the calls, their import libraries and the icon are checked here on every test run, and the
# program is left at OUT_PROGRAM for the tests that run it under Wine.
# Usage: test_win32_build.sh PLATFORM_DIR RESOURCE_SCRIPT SERVER_SOURCE OUT_PROGRAM LIBS...
set -euo pipefail
platform=$1 rc=$2 server=$3 out=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; echo "0 passed, 1 failed"; exit 1; }
cxx=x86_64-w64-mingw32-g++
command -v "$cxx" >/dev/null || fail "$cxx not found (apt-get install mingw-w64)"
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror)
# Each part of the platform layer is a folder of its own, its headers found by their names.
for part in "$platform"/*/; do
    flags+=(-I"${part%/}")
done

objects=()
for src in "$platform"/*/*_win.cpp; do
    # The Qt wrappers around them need a Qt for Windows; the Wine test builds them natively.
    grep -q '^#include <Q' "$src" && continue
    obj="$work/$(basename "$src" .cpp).o"
    "$cxx" "${flags[@]}" -c "$src" -o "$obj" || fail "$src does not compile"
    objects+=("$obj")
    echo "compiled $(basename "$src")"
done
[ ${#objects[@]} -gt 0 ] || fail "no Win32 sources found in $platform"

x86_64-w64-mingw32-windres "$rc" -O coff -o "$work/resources.o" || fail "$rc does not compile"
"$cxx" "${flags[@]}" -mwindows -static "$server" "${objects[@]}" "$work/resources.o" \
    -o "$work/program.exe" "$@" || fail "the Win32 program does not link"

headers=$(x86_64-w64-mingw32-objdump -p -h "$work/program.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI-subsystem program"
grep -q ' \.rsrc ' <<<"$headers" || fail "no resources in the program"
mkdir -p "$(dirname "$out")"
mv "$work/program.exe" "$out"
echo "1 passed, 0 failed"
