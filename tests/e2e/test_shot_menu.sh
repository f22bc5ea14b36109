#!/usr/bin/env bash
# The real right-button menu on the preview, driven by the keyboard: copy into the tool's own
# folder, a declined and a confirmed delete, and no menu once the placeholder is up.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

start_program_at_top_left 3
px=$((kx + 300))
py=$((ky + 200))

# Right-click on the preview and wait for the menu at the pointer.
open_menu() {
    xdotool mousemove "$px" "$py" click 3
    wait_until 10 has_popup "$app_pid" || fail "no menu $1"
    local menu
    menu=$(popups_of "$app_pid" | head -n1)
    [ "$(client_origin "$menu")" = "$px $py" ] || fail "menu at $(client_origin "$menu"), pointer at $px $py"
}

# Chooses delete and answers the confirmation with KEY.
delete_answering() {
    open_menu "for delete"
    xdotool key x
    local box
    box=$(wait_window '削除' 100) || fail "no confirmation"
    xdotool windowfocus --sync "$box"
    xdotool key "$1"
    wait_until 10 sh -c "! xdotool search --onlyvisible --name '^削除\$' >/dev/null 2>&1" \
        || fail "confirmation still open"
}

select_second

open_menu "for copy"
xdotool key c
own="$work/prog/ScreenShot/${shots[1]}"
wait_until 10 cmp -s "$own" "$game/ScreenShot/${shots[1]}" || fail "no copy in the tool's folder"
wait_until 5 has_no_popup "$app_pid" || fail "menu still open after copy"

delete_answering Escape
[ -f "$game/ScreenShot/${shots[1]}" ] || fail "deleted although declined"

delete_answering Return
wait_until 10 sh -c "[ ! -e '$game/ScreenShot/${shots[1]}' ]" || fail "not deleted"
for name in "${shots[0]}" "${shots[2]}"; do
    [ -f "$game/ScreenShot/$name" ] || fail "$name went too"
done
[ -f "$own" ] || fail "the copy went too"

# The entry above is now previewed; deleting it, the first, puts up the placeholder.
delete_answering Return
wait_until 10 sh -c "[ ! -e '$game/ScreenShot/${shots[0]}' ]" || fail "first entry not deleted"
xdotool mousemove "$px" "$py" click 3
sleep 1
has_no_popup "$app_pid" || fail "menu offered over the placeholder"
[ -f "$game/ScreenShot/${shots[2]}" ] || fail "the last shot went"
kill -0 "$app_pid" 2>/dev/null || fail "program ended"
echo "1 passed, 0 failed"
