#!/usr/bin/env bash
# The viewer on scaled desktops, under a window manager: whatever the scale (Qt's own factors, or
# the Xft.dpi a 200 % desktop sets), the viewer is exactly as large as the shot in the screen's
# pixels and shows each of its pixels once: a grab of the window, once the overlay has gone, is
# the file's picture. A shot larger than the screen opens at the top-left with its overlay in
# sight. The shots are read, never changed.
source "$(dirname "$0")/xsession.sh"
source "$(dirname "$0")/pointer.sh"
start_x wm 2600x1600x24

game="$work/game"
mkdir -p "$game/ScreenShot"
# Noise: any scaling, blur or shift of a pixel shows. No chroma subsampling, so decoders agree.
shot="$game/ScreenShot/kalvshot090610_120000.jpg"
convert -size 1024x768 xc:gray +noise Random -sampling-factor 1x1 -quality 95 "$shot"
next_shot="$game/ScreenShot/kalvshot090611_120000.jpg"
convert -size 641x481 xc:gray +noise Random -sampling-factor 1x1 -quality 95 "$next_shot"
install_program "$work/prog" "$game"
sums_before=$(md5sum "$game/ScreenShot"/*)

# Orange overlay pixels (255, 128, 0) in a picture file.
orange_pixels() {
    convert "$1" -fuzz 12% -fill white -opaque 'rgb(255,128,0)' -fill black +opaque white \
        -negate -format '%[fx:round(mean*w*h)]' info:
}
# The overlay inside the viewer: the orange pixels of GRAB (a WIDTHxHEIGHT viewer at SCALE) that
# the SHOT lacks end at least the overlay's own left margin (8 logical pixels) before the right
# edge, and above the bottom. Usage: overlay_inside GRAB SHOT SCALE WHAT
overlay_inside() {
    local box
    box=$(convert "$1" -fuzz 12% -fill white -opaque 'rgb(255,128,0)' -fill black +opaque white \
        \( "$2" -fuzz 12% -fill white -opaque 'rgb(255,128,0)' -fill black +opaque white -negate \) \
        -compose darken -composite -format '%@ %W %H' info:)
    awk -v b="$box" -v s="$3" 'BEGIN {
        split(b, f, /[x+ ]/); w = f[1]; h = f[2]; x = f[3]; y = f[4]
        exit !(x + w <= f[5] - 8 * s && y + h <= f[6] && w > 50)
    }' || fail "$4: the overlay's text ($box: its box, the viewer's size) runs off the viewer"
}
# Opens the viewer on the first entry at SCALE (how the program's logical pixels map to the
# screen's); prints the viewer's id.
open_viewer_at() {
    local scale=$1
    main=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "main window did not appear"
    xdotool windowactivate --sync "$main"
    # The scale took effect: the main window's 1013 logical pixels across are scaled with it.
    local width
    width=$(geometry "$main" | cut -dx -f1)
    awk -v w="$width" -v s="$scale" 'BEGIN {d = w - 1013 * s; exit !(d > -2 && d < 2)}' \
        || fail "main window $width pixels wide at scale $scale"
    read -r lx ly px py < <(awk -v s="$scale" 'BEGIN {printf "%d %d %d %d\n", 900*s, 24*s, 400*s, 300*s}')
    xdotool mousemove --window "$main" "$lx" "$ly" click 1
    sleep 0.3
    xdotool mousemove --window "$main" "$px" "$py" click --repeat 2 --delay 60 1
    local id
    for _ in $(seq 50); do
        id=$(viewer_of "$app_pid" "$main") && echo "$id" && return 0
        sleep 0.1
    done
    fail "no viewer window at scale $scale"
}

# CASE names how the scale is asked for; SCALE is the factor it gives.
check_scale() {
    local case=$1 scale=$2
    shift 2
    start_app env "$@" "$work/prog/kalv-sst"
    local viewer
    viewer=$(open_viewer_at "$scale")
    wait_geometry "$viewer" "1024x768+*" "$case: the viewer in the screen's pixels"
    import -window "$viewer" "$work/open.png"
    [ "$(orange_pixels "$work/open.png")" -gt 50 ] || fail "$case: no overlay as the viewer opens"
    overlay_inside "$work/open.png" "$shot" "$scale" "$case"
    sleep 3.5 # the overlay hides itself after 3 s
    import -window "$viewer" "$work/grab.png"
    local differ
    differ=$(compare -metric AE -fuzz 3% "$shot" "$work/grab.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "$case: $differ pixels of the viewer differ from the shot's"
    # A step to a shot of odd size: exact again; compared below the overlay (up to three lines), which is back.
    xdotool key Right
    wait_geometry "$viewer" "641x481+*" "$case: the viewer after a step"
    import -window "$viewer" "$work/grab.png"
    # Narrower than the text on one line, at any of the scales.
    overlay_inside "$work/grab.png" "$next_shot" "$scale" "$case, the narrower shot"
    convert "$work/grab.png" -crop 641x281+0+200 +repage "$work/grab_part.png"
    convert "$next_shot" -crop 641x281+0+200 +repage "$work/shot_part.png"
    differ=$(compare -metric AE -fuzz 3% "$work/shot_part.png" "$work/grab_part.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "$case: after a step $differ pixels differ from the shot's"
    stop_app
}

check_scale "scale 1" 1 QT_SCALE_FACTOR=1
check_scale "QT_SCALE_FACTOR=1.25" 1.25 QT_SCALE_FACTOR=1.25
check_scale "QT_SCALE_FACTOR=1.5" 1.5 QT_SCALE_FACTOR=1.5
check_scale "QT_SCALE_FACTOR=2" 2 QT_SCALE_FACTOR=2
check_scale "QT_SCREEN_SCALE_FACTORS=2" 2 QT_SCREEN_SCALE_FACTORS=2
echo 'Xft.dpi: 192' >"$work/resources"
xrdb -nocpp -merge "$work/resources"
check_scale "Xft.dpi 192" 2
xrdb -nocpp -remove
[ "$(md5sum "$game/ScreenShot"/*)" = "$sums_before" ] || fail "the shot changed"

# Larger than the 2600x1600 screen: the top-left corner, and so the overlay, in sight.
rm "$shot"
convert -size 3000x2000 xc:gray +noise Random -sampling-factor 1x1 -quality 90 "$shot"
sums_before=$(md5sum "$game/ScreenShot"/*)
start_app "$work/prog/kalv-sst"
viewer=$(open_viewer_at 1)
wait_geometry "$viewer" "3000x2000+0+0" "the large shot's viewer"
import -window root -crop 800x100+0+0 "$work/corner.png"
[ "$(orange_pixels "$work/corner.png")" -gt 50 ] || fail "the large shot's overlay is not on the screen"
stop_app

[ "$(md5sum "$game/ScreenShot"/*)" = "$sums_before" ] || fail "a shot changed"
echo "1 passed, 0 failed"
