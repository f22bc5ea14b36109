#!/usr/bin/env bash
# scripts/check-includes.sh passes the tree as it is, and fails on each include planted the wrong
# way in a copy of it, naming the file and line.
# Usage: test_check_includes.sh PROJECT_DIR
set -euo pipefail
project=$1
check=$project/scripts/check-includes.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" "$project" || fail "the tree's own includes are refused"

# Each: the source, and the header it must not include.
planted=(
    "catalogue/catalogue.cpp viewer.h"     # a layer above
    "music/player.cpp web.h"               # a layer beside
    "web/rules.cpp regular_file.h"         # a header inside the platform
    "platform/files/files.cpp desktop.h"   # a platform part it does not use
    "platform/sound/media_gst.cpp music.h" # the platform on a layer above
    "common/twips.h files.h"               # the building blocks on the platform
)
passed=0
for case in "${planted[@]}"; do
    read -r source header <<<"$case"
    rm -rf "$work/src"
    cp -r "$project/src" "$work/src"
    sed -i "1i #include \"$header\"" "$work/src/$source"
    if out=$("$check" "$work" 2>&1); then
        fail "src/$source including $header passes"
    fi
    grep -q "^src/$source:1: includes $header" <<<"$out" || fail "src/$source including $header: not named in: $out"
    passed=$((passed + 1))
done
echo "$passed planted includes refused"
