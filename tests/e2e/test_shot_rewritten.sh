#!/usr/bin/env bash
# The real program started from another folder, its settings naming the game relative to the
# program's folder; the viewer steps onto a shot that another program rewrote in place after it
# was decoded ahead, with the same length and its modification time put back (touch -r).
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm

game="$work/game"
make_shots "$game/ScreenShot" 3 800x600 640x480 1024x768
install_program "$work/prog" "$game"
printf '../game\r\n' >"$work/prog/kalv_sst.ini"
# A decoy where the same relative name leads from the folder the program is started in.
mkdir -p "$work/elsewhere/start" "$work/elsewhere/game/ScreenShot"
mapfile -t shots < <(ls "$game/ScreenShot")
cd "$work/elsewhere/start"
start_app "$work/prog/kalv-sst"
cd "$work"
main=$(wait_window 'Kalvenmoor SS Tool v1.03') || fail "main window did not appear: the relative game folder was not found"

xdotool windowactivate --sync "$main"
xdotool mousemove --window "$main" 900 24 click 1
sleep 0.3
xdotool mousemove --window "$main" 400 300 click --repeat 2 --delay 60 1
viewer=$(wait_viewer "$app_pid" "$main" "the double-click")
wait_geometry "$viewer" "800x600+*" viewer
sleep 1 # the next shot is decoded ahead meanwhile

# Rewritten in place: a smaller red picture padded to the old length, the old time put back.
shot="$game/ScreenShot/${shots[1]}"
touch -r "$shot" "$work/times"
convert -size 320x240 xc:red -quality 80 "$work/red.jpg"
length=$(stat -c %s "$shot")
[ "$(stat -c %s "$work/red.jpg")" -le "$length" ] || fail "the red picture does not fit the shot"
truncate -s "$length" "$work/red.jpg"
dd if="$work/red.jpg" of="$shot" conv=notrunc status=none
touch -r "$work/times" "$shot"

xdotool key Right
wait_geometry "$viewer" "320x240+*" "viewer after the step onto the rewritten shot"
sleep 0.3
import -window "$viewer" "$work/viewer.png"
pixel=$(convert "$work/viewer.png" -format '%[fx:int(255*p{160,200}.r)],%[fx:int(255*p{160,200}.g)]' info:)
[[ $pixel == 2[0-9][0-9],[0-4][0-9] || $pixel == 2[0-9][0-9],[0-9] ]] || fail "the viewer shows $pixel, not the red of the rewritten file"
kill -0 "$app_pid" 2>/dev/null || fail "program ended"
echo "1 passed, 0 failed"
