#!/usr/bin/env bash
# Dragging shots out of the real program onto a real file manager: from the preview the previewed
# shot, from the list the entry pressed; each arrives as a copy and stays in its own folder.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

start_program_at_top_left 3
drop="$work/drop"
mkdir -p "$drop"
fm=$(start_file_manager "$drop") || fail "file manager did not appear"
xdotool windowmove --sync "$fm" 0 660
xdotool windowsize --sync "$fm" 1000 500
read -r fx fy < <(client_origin "$fm")

arrived() { [ -f "$drop/$1" ] && cmp -s "$drop/$1" "$game/ScreenShot/$1"; }

# Drags until the file arrives; a drop a slow file manager was not ready for is tried again.
# Usage: drag_until_arrived NAME SELECT_COMMAND X Y
drag_until_arrived() {
    local name=$1 select=$2 x=$3 y=$4 attempt
    for attempt in 1 2 3; do
        $select
        drag "$x" "$y" $((fx + 500)) $((fy + 250))
        wait_until 10 arrived "$name" && return 0
        echo "drop of $name not seen (attempt $attempt)" >&2
    done
    return 1
}

drag_until_arrived "${shots[1]}" select_second $((kx + 400)) $((ky + 300)) \
    || fail "the previewed shot did not arrive"

# A press on the first entry selects it, and the drag carries it.
drag_until_arrived "${shots[0]}" true $((kx + 900)) $((ky + 24)) || fail "the pressed entry did not arrive"

for name in "${shots[@]}"; do
    [ -f "$game/ScreenShot/$name" ] || fail "$name left its folder"
done
[ -z "$(ls "$work/prog/ScreenShot")" ] || fail "the tool's own folder changed"
[ "$(find "$drop" -mindepth 1 | wc -l)" -eq 2 ] || fail "unexpected files dropped: $(ls "$drop")"
kill -0 "$app_pid" 2>/dev/null || fail "program ended"
echo "1 passed, 0 failed"
