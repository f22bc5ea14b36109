#!/usr/bin/env bash
# Two Wine sessions at once from one prepared prefix keep apart: the end of one does not end the
# Windows programs of the other. Usage: test_wine_sessions.sh DIR (as wine_session.sh takes it)
# Environment: KALV_WINE_SERVER, the Windows program that answers a line for each line.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
first=
finish() {
    exec 3>&- 2>/dev/null || true
    [ -z "$first" ] || wait "$first" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# A program that has ended makes the next request fail, not this script.
trap '' PIPE
# Waits until the Windows program has given COUNT answers. Usage: answers COUNT
answers() {
    for _ in $(seq 300); do
        [ "$(grep -c 'unknown request' "$work/out" 2>/dev/null)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# The first session's program reads its requests from a pipe this script holds open.
mkfifo "$work/in"
bash "$here/wine_session.sh" "$1" bash -c '"$KALV_WINE" "$KALV_WINE_SERVER" <"$0" >"$1"' \
    "$work/in" "$work/out" &
first=$!
exec 3>"$work/in"
echo unknown >&3
answers 1 || fail "the first session's program does not answer"
bash "$here/wine_session.sh" "$1" true || fail "the second session failed"
if ! echo unknown >&3 || ! answers 2; then fail "the first session's program ended with the second session"; fi
exec 3>&-
wait "$first" || fail "the first session failed"
first=
echo "1 passed, 0 failed"
