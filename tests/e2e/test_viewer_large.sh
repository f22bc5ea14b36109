#!/usr/bin/env bash
# A shot larger than the screen, in the real program under a window manager: the viewer opens at
# the top-left at the shot's own size, and when the screen grows (the desktop's resolution is
# raised while it is open) what comes into sight is the shot it shows, also after a step.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm 2600x1800x24
# The screen the program starts on is smaller than the server can make it.
xrandr --newmode small 0 1600 1600 1600 1600 1000 1000 1000 1000
xrandr --addmode screen small
xrandr --output screen --mode small --fb 1600x1000

game="$work/game"
mkdir -p "$game/ScreenShot"
convert -size 2400x1600 'xc:rgb(220,30,30)' -quality 90 "$game/ScreenShot/kalvshot090610_120000.jpg"
convert -size 2400x1600 'xc:rgb(30,30,220)' -quality 90 "$game/ScreenShot/kalvshot090611_120001.jpg"
install_program "$work/prog" "$game"
start_app "$work/prog/kalv-sst"
main=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear"

xdotool windowactivate --sync "$main"
xdotool key Down
sleep 0.3
xdotool key Return
viewer=$(wait_viewer "$app_pid" "$main" "Enter")
wait_geometry "$viewer" "2400x1600+0+0" viewer
xdotool key Right
sleep 0.5

xrandr --output screen --mode 2600x1800 --fb 2600x1800
# The screen's pixel at X Y: "R G B".
colour_at() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- | tail -n1 | grep -o 'srgb([0-9,]*)' | tr -c '0-9\n' ' '
}
blue_at() {
    local r g b
    read -r r g b < <(colour_at "$1" "$2")
    [ "$r" -lt 80 ] && [ "$g" -lt 80 ] && [ "$b" -gt 170 ]
}
# Pixels once off the screen, across the width and down to the bottom-right corner; and one that
# was always in sight.
for at in "2300 200" "200 1500" "2000 1200" "2390 1590" "100 100"; do
    read -r x y <<<"$at"
    wait_until 5 blue_at "$x" "$y" || fail "after the screen grew, the viewer at $x,$y is $(colour_at "$x" "$y")"
done
