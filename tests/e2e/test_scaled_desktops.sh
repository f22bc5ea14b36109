#!/usr/bin/env bash
# The real program on desktops that scale, as they set it: Xft.dpi at 96, 120, 144 and 192 dpi,
# and QT_SCALE_FACTOR 2. The window grows by the scale, and the preview ends where the list's
# margin begins.
source "$(dirname "$0")/xsession.sh"
start_x wm 2400x1500x24

game="$work/game"
make_shots "$game/ScreenShot" 3
install_program "$work/prog" "$game"

# Colour at a point of a window's client area, as "R G B".
colour_at() {
    local x y
    read -r x y < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
    import -window root -crop 1x1+$((x + $2))+$((y + $3)) -depth 8 txt:- | awk 'NR == 2 {print $2}' |
        sed 's/[(),]/ /g' | awk '{print int($1), int($2), int($3)}'
}
is_white() { [ "$1" -ge 240 ] && [ "$2" -ge 240 ] && [ "$3" -ge 240 ]; }

# Usage: check DPI SCALE_FACTOR (the factor empty: none set)
check() {
    local dpi=$1 factor=$2 scale
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi
"
    if [ -n "$factor" ]; then
        QT_SCALE_FACTOR=$factor start_app "$work/prog/kalv-sst"
        scale=$factor
    else
        start_app "$work/prog/kalv-sst"
        scale=$(awk -v d="$dpi" 'BEGIN {print d / 96}')
    fi
    local id
    id=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "no window at $dpi dpi"
    local w h want_w want_h
    read -r w h < <(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    want_w=$(awk -v s="$scale" 'BEGIN {printf "%d", 1013 * s + 0.5}')
    want_h=$(awk -v s="$scale" 'BEGIN {printf "%d", 601 * s + 0.5}')
    [ $((w - want_w)) -ge -1 ] && [ $((w - want_w)) -le 1 ] && [ $((h - want_h)) -ge -1 ] &&
        [ $((h - want_h)) -le 1 ] || fail "window ${w}x${h} at $dpi dpi, expected ${want_w}x${want_h}"

    # The first shot previewed: its colour up to the preview's right edge, white after it.
    xdotool windowactivate --sync "$id"
    xdotool key Down
    sleep 0.5
    local edge inside outside
    edge=$(awk -v s="$scale" 'BEGIN {printf "%d", 801 * s}')
    inside=$(colour_at "$id" $((edge - 3)) $((h / 2)))
    outside=$(colour_at "$id" $((edge + 3)) $((h / 2)))
    # shellcheck disable=SC2086  # three numbers
    ! is_white $inside || fail "the preview does not reach x=$((edge - 3)) at $dpi dpi: $inside"
    # shellcheck disable=SC2086
    is_white $outside || fail "the preview runs past x=$((edge + 3)) at $dpi dpi: $outside"
    stop_app
}

check 96 ""
check 120 ""
check 144 ""
check 192 ""
check 96 2
echo "1 passed, 0 failed"
