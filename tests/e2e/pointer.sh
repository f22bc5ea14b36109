# shellcheck shell=bash
# Sourced after xsession.sh by the tests that drive the mouse: window places, waits with a
# deadline, a real drag and a file manager to drop on.
# shellcheck disable=SC2034  # game, shots, id, kx and ky are for the sourcing test

# Absolute place of a window's client area: "X Y".
client_origin() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}

# WxH+X+Y of a window's own area, frame excluded.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}'
}
# Waits until a window's geometry matches PATTERN (a glob); fails naming WHAT and what it saw.
# Usage: wait_geometry ID PATTERN WHAT
wait_geometry() {
    local seen=""
    for _ in $(seq 50); do
        # A window that has gone fails here with what was seen, not silently through set -e.
        seen=$(geometry "$1") || seen="gone"
        # shellcheck disable=SC2053  # the pattern is a glob on purpose
        [[ $seen == $2 ]] && return 0
        sleep 0.1
    done
    fail "$3 is $seen, expected $2"
}
# The program's visible window other than the main window MAIN: the viewer. Usage: viewer_of PID MAIN
viewer_of() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [ "$w" != "$2" ] && echo "$w" && return 0
    done
    return 1
}

# Waits for the viewer of PID beside MAIN to come up; prints its id, or fails naming WHAT opened
# it. Usage: wait_viewer PID MAIN WHAT
wait_viewer() {
    for _ in $(seq 50); do
        viewer_of "$1" "$2" && return 0
        sleep 0.1
    done
    fail "no viewer window after $3"
}

# Retries a command until it succeeds or SECONDS have passed. Usage: wait_until SECONDS CMD...
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The program's visible override-redirect windows (its pop-up menus).
popups_of() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        if xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes'; then echo "$w"; fi
    done
    return 0
}
has_popup() { [ -n "$(popups_of "$1")" ]; }
has_no_popup() { [ -z "$(popups_of "$1")" ]; }

# Press, move in steps, rest over the target, release. Usage: drag X1 Y1 X2 Y2
drag() {
    local i steps=10
    xdotool mousemove "$1" "$2" mousedown 1
    for i in $(seq 1 $steps); do
        xdotool mousemove $(($1 + ($3 - $1) * i / steps)) $(($2 + ($4 - $2) * i / steps))
        sleep 0.05
    done
    sleep 0.5
    xdotool mousemove "$3" "$4"
    sleep 0.3
    xdotool mouseup 1
}

# Debian's file manager showing FOLDER, with a home of its own; prints its window id.
start_file_manager() {
    mkdir -p "$work/fm-home"
    HOME="$work/fm-home" XDG_CONFIG_HOME="$work/fm-home/.config" pcmanfm --no-desktop "$1" \
        >"$work/pcmanfm.log" 2>&1 &
    x_pids+=($!)
    wait_window "$(basename "$1")" 300
}

# The program on a game folder of COUNT generated shots, its window at the top left. Sets game,
# shots (the file names in list order), id and kx ky (where its client area is).
start_program_at_top_left() {
    game="$work/game"
    make_shots "$game/ScreenShot" "$1"
    install_program "$work/prog" "$game"
    mapfile -t shots < <(ls "$game/ScreenShot")
    start_app "$work/prog/kalv-sst"
    id=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "main window did not appear"
    xdotool windowmove --sync "$id" 0 0
    read -r kx ky < <(client_origin "$id")
}

# Previews the second entry: a click into the list, then the keyboard.
select_second() {
    xdotool mousemove $((kx + 900)) $((ky + 24)) click 1
    xdotool key Home Down
    sleep 0.2
}
