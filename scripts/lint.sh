#!/usr/bin/env bash
# Formatting and static checks over the tree: clang-format must have nothing to change, and
# clang-tidy (the checks in .clang-tidy) nothing to say. Needs a configured dev build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
mapfile -t sources < <(git ls-files 'src/*.cpp' 'bench/*.cpp' | grep -v '_win\.cpp$')
out=$(run-clang-tidy -quiet -p build/dev "${sources[@]/#/$root/}" 2>&1 | grep -E 'warning:|error:' | grep -v '_autogen' || true)
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
echo "lint: clean"
