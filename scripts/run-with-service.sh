#!/usr/bin/env bash
# Runs the program with the local web service beside it when the program was built for one
# (service host 127.0.0.1:PORT): starts the service on that port, runs the program, and stops
# the service when the program ends. For any other host the program runs alone.
# Usage: run-with-service.sh HOST DATA_FOLDER PROGRAM [ARGUMENTS...]
# DATA_FOLDER keeps the clap count, the service's log and the address it serves.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
host=$1 data=$2
shift 2

service_pid=
program_pid=
stop() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

start_service() {
    local port=$1
    mkdir -p "$data"
    rm -f "$data/address"
    python3 "$root/service/act.cgi" --serve "$port" --db "$data/claps.sqlite3" \
        >"$data/address" 2>"$data/service.log" &
    service_pid=$!
    for _ in $(seq 200); do
        [ -s "$data/address" ] && break
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -s "$data/address" ]; then
        echo "Web service for the demo: $(cat "$data/address") (log: $data/service.log)"
    else
        echo "The demo's web service did not start ($(tail -n1 "$data/service.log")); the tool starts without it, so Clap and WebSite cannot reach it." >&2
        kill "$service_pid" 2>/dev/null || true
        service_pid=
    fi
}

case $host in
127.0.0.1:*) start_service "${host#127.0.0.1:}" ;;
esac

"$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
