#!/usr/bin/env bash
# Formatting and static checks over the tree: clang-format must have nothing to change, and
# clang-tidy (the checks in .clang-tidy) nothing to say. Every finding names its file and line and
# how to fix it. Configures the dev build when it has no compilation database yet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Tracked files and new ones not yet added, so a local run sees what the next commit holds.
tree_files() {
    git ls-files --cached --others --exclude-standard -- "$@" | sort -u | while IFS= read -r f; do
        if [ -f "$f" ]; then printf '%s\n' "$f"; fi
    done
}

for tool in clang-format clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null || { echo "lint: $tool is missing (see scripts/packages.sh)"; exit 1; }
done

status=0
mapfile -t files < <(tree_files '*.cpp' '*.h')
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    echo "$report"
    mapfile -t unformatted < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: (error|warning):' <<<"$report" | cut -d: -f1 | sort -u)
    echo "lint: clang-format would change the lines above; fix with:"
    echo "    clang-format -i ${unformatted[*]}"
    status=1
fi

[ -f build/dev/compile_commands.json ] || cmake --preset dev >/dev/null
# The build's precompiled Qt headers are GCC's, which clang cannot read: clang-tidy gets the
# same commands without them (every source includes what it uses).
mkdir -p build/dev/tidy
sed -E 's# -include [^ "]*/cmake_pch\.hxx##g' build/dev/compile_commands.json >build/dev/tidy/compile_commands.json
# Every source the dev build compiles, the fuzz targets (built as the seed replays the suite runs)
# and the Windows halves the Wine test builds included. Only Windows sources may be missing from
# it (the cross-compiled Wine server, the other Win32 halves); any other is a finding.
mapfile -t sources < <(tree_files 'src/*.cpp' 'bench/*.cpp' 'tests/*.cpp' 'fuzz/*.cpp' | sed "s#^#$root/#")
mapfile -t compiled < <(grep -oE '"file": *"[^"]*"' build/dev/tidy/compile_commands.json \
    | sed -E 's#^"file": *"##; s#"$##' | sort -u)
missing=$(comm -23 <(printf '%s\n' "${sources[@]}") <(printf '%s\n' "${compiled[@]}") \
    | grep -vE '_win\.cpp$|/tests/win32/backend_server\.cpp$' || true)
if [ -n "$missing" ]; then
    echo "${missing//$root\//}"
    echo "lint: clang-tidy cannot check the sources above: no target of the dev build compiles them."
    status=1
fi
mapfile -t sources < <(comm -12 <(printf '%s\n' "${sources[@]}") <(printf '%s\n' "${compiled[@]}"))
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
tidy_status=0
tidy=$(run-clang-tidy -quiet -j "$jobs" -p build/dev/tidy "${sources[@]}" 2>&1) || tidy_status=$?
# run-clang-tidy always asks for colours (a pattern bash's own replacement cannot express).
# shellcheck disable=SC2001
tidy=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$tidy")
findings=$(grep -E '(^|: )(warning|error): ' <<<"$tidy" | grep -v '_autogen' | sort -u || true)
# A file clang-tidy could not read at all fails the run too, with all it said.
[ -n "$findings" ] || [ "$tidy_status" -eq 0 ] || findings=$tidy
if [ -n "$findings" ]; then
    echo "${findings//$root\//}"
    echo "lint: clang-tidy found the above; see one file in full with:"
    echo "    clang-tidy -p build/dev FILE"
    echo "then fix the code, or, where the check is wrong for that line, add // NOLINT(check-name) with the reason."
    status=1
fi

# Includes go one way between the libraries.
scripts/check-includes.sh || status=1

# Background work starts in one place, src/platform/background/background.h, on Qt's thread pool:
# the C++ library's own threads crash at their exit under MinGW's posix runtime.
threads=$(tree_files 'src/*.cpp' 'src/*.h' | grep -vE '^src/platform/background/background\.(h|cpp)$' \
    | xargs grep -nE '\bstd::(async|thread|jthread)\b|QThreadPool|QtConcurrent|QThread::create' || true)
if [ -n "$threads" ]; then
    echo "$threads"
    echo "lint: threads started above outside src/platform/background/background.h; use run_in_background,"
    echo "start_in_background or BackgroundLane from there instead."
    status=1
fi

[ "$status" -ne 0 ] || echo "lint: clean"
exit "$status"
