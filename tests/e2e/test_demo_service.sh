#!/usr/bin/env bash
# The tool as run.sh starts it, with the local web service beside it: the version is asked,
# Clap is answered and counted, WebSite hands the browser the service's page, which is served,
# and the service stops when the program ends.
private_network=1
source "$(dirname "$0")/xsession.sh"
require_local_service
start_x

record="$work/opened"
record_opened_pages "$record"

game="$work/game"
make_shots "$game/ScreenShot" 2
install_program "$work/prog" "$game"
data="$work/service"
start_app "$(dirname "$0")/../../scripts/run-with-service.sh" "$host" "$data" "$work/prog/kalv-sst"
id=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear: $(cat "$work/app.log")"
grep -q "^Web service for the demo: http://$host/" "$work/app.log" ||
    fail "the service did not start: $(cat "$work/app.log")"

wait_for() { # seconds condition...
    local tries=$(($1 * 10))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
served() { grep -q "\"GET /cgi-bin/kalv/act.cgi?$1 HTTP/1.1\" 200" "$data/service.log"; }
claps() {
    python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
        "SELECT COALESCE(SUM(count), 0) FROM claps").fetchone()[0])' "$data/claps.sqlite3"
}
fetch() { python3 -c 'import sys, urllib.request; sys.stdout.write(
    urllib.request.urlopen(sys.argv[1], timeout=10).read().decode())' "$1"; }

wait_for 10 served 'mode=sst_ver&ref=sst' || fail "the version was not asked: $(cat "$data/service.log")"

click() { xdotool mousemove --window "$id" "$1" "$2" click 1; }
click 992 512 # Clap
box=$(wait_window 'Clap' 100) || fail "no Clap box"
served 'mode=sst_clap&ref=sst1.03' || fail "the clap was not answered: $(cat "$data/service.log")"
[ "$(claps)" = 1 ] || fail "the service counted $(claps) claps for one"
xdotool windowfocus --sync "$box"
xdotool key Return

click 940 512 # WebSite
wait_for 10 test -s "$record" || fail "the browser was not asked to open anything"
url=$(cat "$record")
[ "$url" = "http://$host/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03" ] || fail "the browser got '$url'"
page=$(fetch "$url") || fail "the page at $url was not served"
grep -q '<title>Kalvenmoor SS Tool</title>' <<<"$page" || fail "not the site page: $page"
grep -q '今日 1 回' <<<"$page" || fail "the page does not count today's clap: $page"
if xdotool search --onlyvisible --name '^バージョンチェック$' >/dev/null 2>&1; then
    fail "a version message although the service publishes the tool's own version"
fi

# The program ends; the service goes with it.
kill "$(xdotool getwindowpid "$id")"
program_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 10 program_gone || fail "run-with-service.sh did not end with the program"
if fetch "http://$host/cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst" >/dev/null 2>&1; then
    fail "the service still answers after the program ended"
fi
echo "1 passed, 0 failed"
