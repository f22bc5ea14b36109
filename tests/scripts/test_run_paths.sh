#!/usr/bin/env bash
# No program of the build may look for its libraries in the folder it is started from: an empty
# element, "." or any relative folder in its run path names that folder.
# Usage: test_run_paths.sh PROGRAM...
set -euo pipefail
failures=0
for program in "$@"; do
    dynamic=$(readelf -d "$program") || { echo "FAIL: readelf cannot read $program" >&2; exit 1; }
    paths=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic")
    [ -n "$paths" ] || continue
    # A trailing ':' is an empty last element, which read would drop.
    IFS=: read -r -a elements <<<"$paths:x"
    unset 'elements[${#elements[@]}-1]'
    for element in "${elements[@]}"; do
        case $element in
        /* | '$ORIGIN' | '$ORIGIN/'*) ;;
        *)
            echo "FAIL: $(basename "$program"): run path [$paths] holds '$element'" >&2
            failures=$((failures + 1))
            ;;
        esac
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "$# programs, none looks in the working folder"
