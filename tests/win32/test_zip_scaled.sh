#!/usr/bin/env bash
# The Windows package under Wine at 96 and at 144 dpi (Wine's LogPixels): the main window is
# scaled, its texts are whole (the descender of Clap's p is drawn, where a text too tall for its
# button loses it), and the viewer shows the shot's pixels once (a grab, the overlay gone, is the
# file). At 96 dpi the overlay's file name keeps its underscore; at 144 Wine draws none in that
# face, even with room below it.
source "$(dirname "$0")/wine_zip.sh"
start_x wm

game="$work/ゲーム"
mkdir -p "$game/ScreenShot"
# Noise, so any scaling or shift shows, dark enough for the orange overlay to stand out.
shot="$game/ScreenShot/kalvshot090610_120000.jpg"
convert -size 800x600 xc:gray +noise Random -fill black -colorize 70% -sampling-factor 1x1 -quality 95 "$shot"
write_settings "$game"

# The bounding box "W H X Y" of the pixels near COLOUR in a picture file, or of a part of it.
ink_box() { # file colour [crop]
    convert "$1" ${3:+-crop "$3" +repage} -fuzz 20% -fill white -opaque "$2" -fill black +opaque white \
        -negate -format '%@' info: | awk -F'[x+]' '{print $1, $2, $3, $4}'
}

# Clap's button as drawn, once its four letters and the p's descender show; else clap_seen says
# what is there.
dark_box() { # the box of the darker half of a part of clap.png
    convert "$work/clap.png" -crop "$1" +repage -colorspace gray -threshold 60% -negate -format '%@' info: |
        awk -F'[x+]' '{print $1, $2, $3, $4}'
}
clap_whole() {
    import -window root -crop "$(s 31)x$(s 15)+$((kx + $(s 977)))+$((ky + $(s 505)))" +repage "$work/clap.png"
    local letters w h x y half ha ya hp yp
    letters=$(convert "$work/clap.png" -colorspace gray -threshold 50% -negate -scale "$(s 31)x1!" -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 {dark = $3 > 0; if (dark && !was) n++; was = dark} END {print n + 0}')
    clap_seen="Clap shows $letters letters"
    [ "$letters" = 4 ] || return 1
    read -r w h x y < <(dark_box "$(s 31)x$(s 15)+0+0")
    half=$((x + w * 3 / 4))
    read -r _ ha _ ya < <(dark_box "$((half - x))x$(s 15)+$x+0")
    read -r _ hp _ yp < <(dark_box "$((x + w - half))x$(s 15)+$half+0")
    clap_seen="Clap's p ends at row $((yp + hp)), the other letters at $((ya + ha)): its descender is cut"
    awk -v a=$((ya + ha)) -v p=$((yp + hp)) -v h="$ha" 'BEGIN {exit !(p - a >= h / 5)}'
}

for dpi in 96 144; do
    scale=$(awk -v d="$dpi" 'BEGIN {print d / 96}')
    "$KALV_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
        >"$work/reg.log" 2>&1 || fail "cannot set LogPixels: $(cat "$work/reg.log")"
    "$wineserver" -w
    start_zip
    main=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "$dpi dpi: no main window"
    width=$(geometry "$main" | cut -dx -f1)
    awk -v w="$width" -v s="$scale" 'BEGIN {d = w - 1013 * s; exit !(d > -2 && d < 2)}' ||
        fail "$dpi dpi: the main window is $width pixels wide"
    read -r kx ky < <(client_origin "$main")
    s() { awk -v v="$1" -v s="$scale" 'BEGIN {printf "%d", v * s}'; }

    # Clap's letters: four apart, the p reaching below the baseline the others stand on by a
    # fifth of their height; looked at until the window is drawn.
    wait_until 5 clap_whole || fail "$dpi dpi: $clap_seen"

    xdotool mousemove "$((kx + $(s 900)))" "$((ky + $(s 24)))" sleep 0.2 click 1
    xdotool mousemove "$((kx + $(s 400)))" "$((ky + $(s 300)))" sleep 0.3 click --repeat 2 --delay 60 1
    wait_until 5 eval 'viewer=$(viewer_of "$app_pid" "$main")' || fail "$dpi dpi: no viewer"
    wait_geometry "$viewer" "800x600+*" "$dpi dpi: the viewer"
    import -window "$viewer" "$work/open.png"
    read -r w h x y < <(ink_box "$work/open.png" 'rgb(255,128,0)')
    [ "${w:-0}" -gt 100 ] || fail "$dpi dpi: no overlay as the viewer opens"
    if [ "$dpi" = 96 ]; then
        # The second line is the file name, in a face of even widths: its 15th character, the
        # underscore, has ink of its own.
        read -r w2 _ x2 _ < <(ink_box "$work/open.png" 'rgb(255,128,0)' "${w}x$((h / 2))+$x+$((y + h / 2))")
        left=$((x + x2 + w2 * 14 / 25 + w2 / 100))
        read -r wu _ _ _ < <(ink_box "$work/open.png" 'rgb(255,128,0)' "$((w2 / 50))x$((h - h / 2))+$left+$((y + h / 2))")
        [ "${wu:-0}" -gt 0 ] 2>/dev/null || fail "$dpi dpi: the underscore of the file name is cut off the overlay"
    fi
    sleep 3.5
    import -window "$viewer" "$work/grab.png"
    differ=$(compare -metric AE -fuzz 3% "$shot" "$work/grab.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "$dpi dpi: the viewer differs from the shot in $differ pixels"
    close_window "$main"
    wait_program_end "$dpi dpi"
done
echo "1 passed, 0 failed"
