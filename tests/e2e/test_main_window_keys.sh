#!/usr/bin/env bash
# The main window as a keyboard user meets it, under a window manager: centred with its frame,
# the first arrow key selecting entry 1, Enter, the Menu key, Shift+F10 and Delete on the list,
# and reloads that leave the list where the user scrolled it.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

game="$work/game"
make_shots "$game/ScreenShot" 60 16x12
install_program "$work/prog" "$game"
mapfile -t shots < <(ls "$game/ScreenShot")
start_app "$work/prog/kalv-sst"
id=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "main window did not appear"

# The framed window in the middle of the 1600x1200 screen.
centred() {
    local x y w h left right top bottom
    read -r x y < <(client_origin "$id")
    read -r w h < <(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ "$top" -gt 0 ] || return 1
    local cx=$((x - left + (w + left + right) / 2)) cy=$((y - top + (h + top + bottom) / 2))
    [ $((cx - 800)) -ge -1 ] && [ $((cx - 800)) -le 1 ] && [ $((cy - 600)) -ge -1 ] && [ $((cy - 600)) -le 1 ]
}
# Placed there before it is shown: no jump from a first place to the centre.
centred || fail "not centred with its frame: $(xwininfo -id "$id" | grep Absolute) $(xprop -id "$id" _NET_FRAME_EXTENTS)"

# Moved as soon as it is there, it stays where it was moved to.
xdotool windowmove --sync "$id" 100 100
moved_to=$(client_origin "$id")
sleep 1
[ "$(client_origin "$id")" = "$moved_to" ] || fail "moved from $moved_to back to $(client_origin "$id")"

xdotool windowactivate --sync "$id"
read -r kx ky < <(client_origin "$id")

# The red part of the preview's colour: each generated shot has its own (40 per entry).
preview_red() {
    import -window root -crop 1x1+$((kx + 400))+$((ky + 300)) -depth 8 txt:- | awk 'NR == 2 {print $2}' |
        sed 's/[(),]/ /g' | awk '{print int($1)}'
}
# Waits until the preview shows entry N (1-based).
previews() {
    local want=$(((($1 - 1) * 40) % 256)) red
    red=$(preview_red)
    [ $((red - want)) -ge -12 ] && [ $((red - want)) -le 12 ]
}
expect_preview() {
    wait_until 5 previews "$1" || fail "$2: preview red $(preview_red), expected entry $1"
}

# The list has the keyboard from the start, with nothing selected.
xdotool key Down
expect_preview 1 "the first Down"
xdotool key Down
expect_preview 2 "the second Down"
xdotool key End
expect_preview 60 "End"
xdotool key Home
expect_preview 1 "Home"

# Enter opens the viewer on the selected entry.
viewers() {
    local w n=0
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [ "$w" != "$id" ] && xwininfo -id "$w" | grep -q 'Override Redirect State: no' && n=$((n + 1))
    done
    echo "$n"
}
has_viewer() { [ "$(viewers)" -gt 0 ]; }
xdotool key Return
wait_until 10 has_viewer || fail "Enter opened no viewer"
xdotool windowactivate --sync "$id"

# The Menu key and Shift+F10 each open the menu once; Escape closes it and nothing follows.
for keys in Menu shift+F10; do
    xdotool key "$keys"
    wait_until 10 has_popup "$app_pid" || fail "$keys opened no menu"
    xdotool key Escape
    wait_until 5 has_no_popup "$app_pid" || fail "menu still open after Escape ($keys)"
    sleep 0.5
    has_no_popup "$app_pid" || fail "a second menu after $keys"
done

# Delete asks first; Escape keeps the file.
xdotool key Delete
box=$(wait_window '削除' 100) || fail "Delete asked nothing"
xdotool windowfocus --sync "$box"
xdotool key Escape
wait_until 10 sh -c "! xdotool search --onlyvisible --name '^削除\$' >/dev/null 2>&1" || fail "box still open"
[ -f "$game/ScreenShot/${shots[0]}" ] || fail "deleted although declined"

# Scrolled away from the selected entry, the reloads leave the list where it is.
list_picture() {
    import -window root -crop 180x400+$((kx + 812))+$((ky + 40)) -depth 8 "$work/$1.png"
}
xdotool windowactivate --sync "$id"
xdotool mousemove $((kx + 900)) $((ky + 200)) click --repeat 6 --delay 50 5
sleep 0.5
list_picture scrolled
make_shots "$work/more" 1 16x12
cp "$work/more/${shots[0]##*/}" "$game/ScreenShot/zz_new.jpg"
xdotool mousemove $((kx + 815)) $((ky + 512)) click 1 # tick Auto Reload
sleep 1
list_picture after_tick
[ "$(compare -metric AE "$work/scrolled.png" "$work/after_tick.png" null: 2>&1)" = 0 ] ||
    fail "ticking Auto Reload moved the list"
sleep 10.5 # the timer's reload
list_picture after_timer
[ "$(compare -metric AE "$work/scrolled.png" "$work/after_timer.png" null: 2>&1)" = 0 ] ||
    fail "the timer's reload moved the list"
kill -0 "$app_pid" 2>/dev/null || fail "program ended"
echo "1 passed, 0 failed"
