#!/usr/bin/env bash
# One-way includes between the program's libraries: a source under src/ may include the headers
# of its own library and of the libraries below it, never of one above or beside it. Of the
# platform's parts, the layers above see only each part's own header, named after its folder; the
# other headers serve the platform alone. Every include of the wrong way is named with its line.
# Usage: check-includes.sh [ROOT] (the tree's root: by default the one holding this script)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

# Each library (its folder under src/) and the libraries whose headers it may include;
# "platform" stands for the public header of any of the platform's parts.
declare -A may_include=(
    [common]=""
    [platform/win32]=""
    [platform/background]="common"
    [platform/modules]="common"
    [platform/files]="platform/background platform/win32 common"
    [platform/pictures]="platform/files common"
    [platform/sound]="platform/background platform/files platform/modules platform/win32 common"
    [platform/network]="platform/background platform/modules common"
    [platform/desktop]="platform/background platform/win32 common"
    [catalogue]="platform common"
    [actions]="catalogue platform common"
    [viewer]="actions catalogue platform common"
    [music]="platform common"
    [web]="platform common"
    [app]="actions catalogue viewer music web platform common"
)

status=0
finding() {
    echo "$1"
    status=1
}

# Headers are named once in the tree, so a name tells its library.
declare -A library_of=()
while IFS= read -r header; do
    name=$(basename "$header")
    if [ -n "${library_of[$name]:-}" ]; then
        finding "src/$header: a second $name (also in src/${library_of[$name]}); give it a name of its own"
    fi
    library_of[$name]=$(dirname "$header")
done < <(find . -name '*.h' -printf '%P\n' | sort)

allowed() {
    local from=$1 to=$2 name=$3 entry
    [ "$from" = "$to" ] && return 0
    for entry in ${may_include[$from]}; do
        [ "$entry" = "$to" ] && return 0
        if [ "$entry" = platform ] && [[ $to == platform/* ]] && [ "$name" = "$(basename "$to").h" ]; then
            return 0
        fi
    done
    return 1
}

while IFS= read -r source; do
    from=$(dirname "$source")
    if [ -z "${may_include[$from]+set}" ]; then
        finding "src/$source: src/$from is no library of scripts/check-includes.sh; add it there with what it may include"
        continue
    fi
    while IFS=: read -r line name; do
        to=${library_of[$name]:-}
        # Not a header of the tree (made by the build, or the system's).
        [ -n "$to" ] || continue
        allowed "$from" "$to" "$name" && continue
        if [[ $to == platform/* ]] && allowed "$from" "$to" "$(basename "$to").h"; then
            finding "src/$source:$line: includes $name, which serves src/$to inside the platform; use $(basename "$to").h"
        else
            finding "src/$source:$line: includes $name of src/$to, which $from may not use (it may use: ${may_include[$from]:-nothing})"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$source" \
        | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n' | sort)

if [ "$status" -ne 0 ]; then
    echo "check-includes: the includes above go the wrong way between libraries; move the code to the"
    echo "library it belongs in, or hand what is needed down through an interface."
fi
exit "$status"
