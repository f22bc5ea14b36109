#!/usr/bin/env bash
# Takes the README's pictures of the real program under a private Xvfb with a window manager,
# from a fresh demo game folder, into docs/. Usage: take-pictures.sh [PROGRAM [DARK_WINDOW]]
# (default build/dev/kalv-sst, and the dark_palette_window the test build puts beside it; run
# ./run.sh or the dev build first).
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/e2e/xsession.sh"
KALV_BIN=${1:-$root/build/dev/kalv-sst}
[ -x "$KALV_BIN" ] || fail "no program at $KALV_BIN"
docs="$root/docs"
mkdir -p "$docs"

"$root/scripts/make-demo.sh" "$work/game" >/dev/null
install_program "$work/prog" "$work/game"
start_x wm 2400x1500x24 # room for the window at twice its size
export PULSE_SERVER=unix:/nonexistent
start_app "$work/prog/kalv-sst"
main=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear"
xdotool windowactivate --sync "$main"

# The window with its frame, as a user sees it. Usage: picture WINDOW FILE
picture() {
    sleep 0.5
    import -frame -window "$1" -define png:exclude-chunks=date,time "$docs/$2"
    echo "wrote docs/$2"
}

# Click the first entry of the list, then step down to the third with the keyboard.
xdotool mousemove --window "$main" 900 24 click 1
xdotool key --window "$main" Down Down
picture "$main" main-window.png

# A double-click on the preview opens the viewer with its overlay, which hides after 3 s.
xdotool mousemove --window "$main" 400 300 click --repeat 2 --delay 60 1
viewer=""
for _ in $(seq 50); do
    viewer=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$main" | head -n1) && break
    sleep 0.1
done
[ -n "$viewer" ] || fail "no viewer window after the double-click"
picture "$viewer" viewer.png
xdotool mousemove --window "$viewer" 100 100 click --repeat 2 --delay 60 1
for _ in $(seq 50); do
    xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qvx "$main" || break
    sleep 0.1
done

# A right-click on the preview pops the menu up over the window: take that part of the screen.
xdotool mousemove --window "$main" 400 300 click 3
sleep 0.5
read -r x y w h < <(xwininfo -id "$main" | awk '/Absolute upper-left X:/ {x=$4}
    /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
read -r left right top bottom < <(xprop -id "$main" _NET_FRAME_EXTENTS | tr -d , | awk '{print $3, $4, $5, $6}')
import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage -define png:exclude-chunks=date,time "$docs/context-menu.png"
echo "wrote docs/context-menu.png"
xdotool key Escape
stop_app

# The same window at scale 2, and under a dark desktop palette, each with the third shot.
# Usage: third_shot_picture FILE
third_shot_picture() {
    local win
    win=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear for $1"
    xdotool windowactivate --sync "$win"
    xdotool key --window "$win" Down Down Down
    picture "$win" "$1"
    stop_app
}
QT_SCALE_FACTOR=2 start_app "$work/prog/kalv-sst"
third_shot_picture main-window-scale2.png
DARK_BIN=${2:-$(dirname "$KALV_BIN")/dark_palette_window}
[ -x "$DARK_BIN" ] || fail "no $DARK_BIN (built with the tests)"
start_app "$DARK_BIN" "$work/prog"
third_shot_picture main-window-dark.png
