#!/usr/bin/env bash
# The viewer in the real program under a window manager: a double-click on the preview opens a
# borderless window of exactly the shot's size, centred and kept out of the task bar; the real
# arrow keys resize it to the next shots about its top-left corner; a double-click closes it.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

game="$work/game"
make_shots "$game/ScreenShot" 3 800x600 640x480 1024x768
install_program "$work/prog" "$game"
start_app "$work/prog/kalv-sst"
main=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear"

viewer_window() { viewer_of "$app_pid" "$main"; }

xdotool windowactivate --sync "$main"
# The first entry of the list, then a double-click on the preview.
xdotool mousemove --window "$main" 900 24 click 1
sleep 0.3
xdotool mousemove --window "$main" 400 300 click --repeat 2 --delay 60 1
viewer=""
for _ in $(seq 50); do
    viewer=$(viewer_window) && break
    sleep 0.1
done
[ -n "$viewer" ] || fail "no viewer window after the double-click"
wait_geometry "$viewer" "800x600+400+300" viewer

xprop -id "$viewer" _NET_FRAME_EXTENTS | grep -q '= 0, 0, 0, 0' || fail "viewer has a frame: $(xprop -id "$viewer" _NET_FRAME_EXTENTS)"
state=$(xprop -id "$viewer" _NET_WM_STATE)
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || fail "viewer in the task bar: $state"
grep -q _NET_WM_STATE_SKIP_PAGER <<<"$state" || fail "viewer in the pager: $state"
if xprop -id "$main" _NET_WM_STATE | grep -q SKIP_TASKBAR; then fail "main window left the task bar"; fi

# The viewer has the keyboard as it opens.
for _ in $(seq 30); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$viewer" ] && break
    sleep 0.1
done
[ "$(xdotool getactivewindow)" = "$viewer" ] || fail "viewer is not the active window"
xdotool key Right
wait_geometry "$viewer" "640x480+400+300" viewer
xdotool key Down
wait_geometry "$viewer" "1024x768+400+300" viewer
xdotool key Right # the last entry: nothing changes
sleep 0.3
wait_geometry "$viewer" "1024x768+400+300" viewer
xdotool key Up
wait_geometry "$viewer" "640x480+400+300" viewer
# Window switchers name the viewer by the shot it shows.
title=$(xprop -id "$viewer" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "kalvshot090611_120001.jpg"' ] || fail "viewer titled $title"

xdotool mousemove --window "$viewer" 100 200 click --repeat 2 --delay 60 1
for _ in $(seq 50); do
    viewer_window >/dev/null || break
    sleep 0.1
done
if viewer_window >/dev/null; then fail "viewer still open after the double-click"; fi
kill -0 "$app_pid" 2>/dev/null || fail "program ended with the viewer"
echo "1 passed, 0 failed"
