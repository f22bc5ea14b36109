#!/usr/bin/env bash
# The Windows package under Wine, started ten times in a row with its music playing through the
# sound server: each time the window comes up with its caption and designed client area, and the
# window's close request ends the process at once with status 0; a crash fails and is printed.
source "$(dirname "$0")/wine_zip.sh"
start_x wm
command -v pactl >/dev/null || fail "pactl not found (apt-get install pulseaudio-utils)"

game="$work/ゲーム"
make_game "$game" 3
write_settings "$game"
# The sound server's streams from the program: its music is playing.
playing() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }

for start in $(seq 10); do
    start_zip
    id=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) ||
        { check_no_crash "start $start"; fail "start $start: no window: $(tail -n 5 "$work/app.log")"; }
    size=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = 1013x601 ] || fail "start $start: the client area is $size"
    wait_until 10 playing || fail "start $start: no music on the sound server"
    check_no_crash "start $start"
    close_window "$id"
    wait_program_end "start $start"
    [ "$app_status" = 0 ] || fail "start $start: exit status $app_status: $(tail -n 5 "$work/app.log")"
    until ! playing; do sleep 0.1; done
done
echo "1 passed, 0 failed"
