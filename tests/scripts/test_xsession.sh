#!/usr/bin/env bash
# The end-to-end helpers stop only what is still theirs: a program that has ended, by itself or
# stopped, is not signalled again at the clean-up (its pid may be another process's by then),
# and one still running is stopped.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A session that starts its programs and leaves, each kill it makes written to the log.
bash -c '
    source "$1/../e2e/xsession.sh"
    log=$2
    kill() { [ "$1" = -0 ] || echo "kill $*" >>"$log"; builtin kill "$@"; }
    start_app sh -c "exit 0"
    echo "ended $app_pid" >>"$log"
    wait "$app_pid" || true
    start_app sh -c "exit 0"
    echo "ended $app_pid" >>"$log"
    while [ -e "/proc/$app_pid" ]; do sleep 0.05; done
    start_app sleep 30
    stop_app
    echo "stopped $app_pid" >>"$log"
    start_app sleep 30
    echo "running $app_pid" >>"$log"
' session "$here" "$log"

running=$(sed -n 's/^running //p' "$log")
stopped=$(sed -n 's/^stopped //p' "$log")
grep -qx "kill $running" "$log" || fail "the running program was not stopped: $(cat "$log")"
[ "$(grep -cx "kill $stopped" "$log")" -eq 1 ] || fail "the stopped program was signalled again: $(cat "$log")"
while read -r pid; do
    ! grep -qx "kill $pid" "$log" || fail "the ended program $pid was signalled: $(cat "$log")"
done < <(sed -n 's/^ended //p' "$log")
! kill -0 "$running" 2>/dev/null || fail "the running program outlived the session"
