#!/usr/bin/env bash
# The real program's web buttons: WebSite hands the address to xdg-open once per click, and Clap
# (nothing answers at the build's host in the test's own network) says it could not connect,
# once per run.
private_network=1
source "$(dirname "$0")/xsession.sh"
start_x

host=${KALV_SERVICE_HOST:-kalvenmoor.example}
expected="http://$host/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03"

record="$work/opened"
record_opened_pages "$record"

game="$work/game"
make_shots "$game/ScreenShot" 1
install_program "$work/prog" "$game"
start_app "$work/prog/kalv-sst"
id=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear"

# Centres of the buttons, in window pixels (twips / 15).
click() { xdotool mousemove --window "$id" "$1" "$2" click 1; }
website() { click 940 512; }
clap() { click 992 512; }

lines() { [ -f "$record" ] && wc -l <"$record" || echo 0; }
wait_lines() {
    for _ in $(seq 100); do
        [ "$(lines)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

website
wait_lines 1 || fail "xdg-open was not called"
website
wait_lines 2 || fail "the second click did not open the page again"
sleep 0.3
[ "$(lines)" -eq 2 ] || fail "xdg-open called $(lines) times for two clicks"
while IFS= read -r line; do
    [ "$line" = "$expected" ] || fail "xdg-open got '$line', expected '$expected'"
done <"$record"

clap
box=$(wait_window 'Clap' 100) || fail "no Clap box"
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Clap$' >/dev/null 2>&1 || break
    sleep 0.1
done
clap
sleep 0.5
if xdotool search --onlyvisible --name '^Clap$' >/dev/null 2>&1; then fail "a second clap was sent"; fi
if xdotool search --onlyvisible --name '^バージョンチェック$' >/dev/null 2>&1; then
    fail "a version message for a host that does not resolve"
fi
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "1 passed, 0 failed"
