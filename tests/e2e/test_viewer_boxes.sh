#!/usr/bin/env bash
# Boxes opened from the viewer's menu under a window manager: the delete's question and the
# failed copy's message belong to the viewer, stand over it, and leave the viewer in front of
# the main window, with the keyboard, once they are answered. No file changes.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

start_program_at_top_left 3
sums_before=$(md5sum "$game/ScreenShot"/*)
main=$id
select_second
xdotool mousemove $((kx + 400)) $((ky + 300)) click --repeat 2 --delay 60 1
wait_until 10 viewer_of "$app_pid" "$main" >/dev/null || fail "no viewer after the double-click"
viewer=$(viewer_of "$app_pid" "$main")
# Over the main window, as a small viewer on a large main window is.
xdotool windowmove --sync "$viewer" 100 100
hex() { printf '0x%x' "$1"; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# True when window A is stacked above window B.
above() {
    local order
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    local a b i=0 w
    for w in $order; do
        [ "$w" = "$(hex "$1")" ] && a=$i
        [ "$w" = "$(hex "$2")" ] && b=$i
        i=$((i + 1))
    done
    [ -n "${a:-}" ] && [ -n "${b:-}" ] && [ "$a" -gt "$b" ]
}
wait_until 10 active_is "$viewer" || fail "viewer is not active as it opens"

# Opens the viewer's menu, types KEY, and checks the box TITLE it opens; answers it with ANSWER.
box_from_viewer() {
    local key=$1 title=$2 answer=$3 box
    sleep 0.5 # a press while the window manager moves the focus back is lost
    xdotool mousemove 150 150 click 3
    wait_until 10 has_popup "$app_pid" || fail "no menu over the viewer"
    xdotool key "$key"
    box=$(wait_window "$title" 100) || fail "no box $title"
    xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(hex "$viewer")\$" \
        || fail "box $title belongs to $(xprop -id "$box" WM_TRANSIENT_FOR), not the viewer $(hex "$viewer")"
    above "$viewer" "$main" || fail "the main window came up with the box $title"
    xdotool windowfocus --sync "$box"
    xdotool key "$answer"
    wait_until 10 sh -c "! xdotool search --onlyvisible --name '^$title\$' >/dev/null 2>&1" \
        || fail "box $title still open"
    wait_until 5 active_is "$viewer" || fail "viewer lost the keyboard after the box $title"
    above "$viewer" "$main" || fail "viewer behind the main window after the box $title"
}

box_from_viewer x '削除' Escape
rmdir "$work/prog/ScreenShot" # the copy has nowhere to go
box_from_viewer c 'フォルダへコピー' Return

[ "$(md5sum "$game/ScreenShot"/*)" = "$sums_before" ] || fail "a shot changed"
kill -0 "$app_pid" 2>/dev/null || fail "program ended"
echo "1 passed, 0 failed"
