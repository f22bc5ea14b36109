#!/usr/bin/env bash
# The real program, started as a user starts it: the window with its caption; the program file
# copied alone into a folder of its own plays its music, and started from a folder holding
# a library of a name it links, it does not load it; where the sound's libraries cannot be loaded
# the window comes up all the same, with a line on stderr, no box and no music; with a missing
# screenshot folder the stop box titled without the version, and the program ends once answered.
source "$(dirname "$0")/xsession.sh"
start_x

game="$work/game"
make_shots "$game/ScreenShot" 3
mkdir -p "$game/Data/Sound/BGM"
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_Title.mp3" synth 3 sine 440
install_program "$work/prog" "$game"
# A stand-in for a library the program links, which leaves a mark when it is loaded.
mkdir "$work/here"
printf '%s\n' '#include <stdio.h>' \
    "__attribute__((constructor)) static void mark(void) { fclose(fopen(\"$work/loaded\", \"w\")); }" \
    >"$work/mark.c"
cc -shared -fPIC -o "$work/here/libturbojpeg.so.0" "$work/mark.c" || fail "cannot build the stand-in"
start_app bash -c 'cd "$1" && exec "$2"' - "$work/here" "$work/prog/kalv-sst"
id=$(wait_window 'Kalvenmoor SS Tool v1.03') ||
    fail "main window did not appear$([ ! -e "$work/loaded" ] || echo ': a library of the working folder was loaded')"
geometry=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = 1013x601 ] || fail "window is $geometry"
# The frame's icon, in all its sizes, follows the window's first frame (none before it).
icon_sizes() {
    xprop -len 1000000 -id "$1" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -V | tr '\n' ' ' || true
}
for _ in $(seq 50); do
    sizes=$(icon_sizes "$id")
    [ -n "$sizes" ] && break
    sleep 0.1
done
[ "$sizes" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (256 x 256) " ] || fail "window icon: '$sizes'"
wait_music "$app_pid" || fail "the program copied alone plays no music: $(cat "$work/app.log")"
[ ! -e "$work/loaded" ] || fail "a library of the working folder was loaded"
stop_app

# A damaged library of the sound's own: the sound module cannot load, the rest of the program can.
mkdir "$work/damaged"
echo 'not a library' >"$work/damaged/libmpg123.so.0"
start_app env LD_LIBRARY_PATH="$work/damaged" "$work/prog/kalv-sst"
wait_window 'Kalvenmoor SS Tool v1.03' >/dev/null ||
    fail "no main window with the sound's libraries damaged: $(cat "$work/app.log")"
for _ in $(seq 50); do
    grep -q 'sound module: .*libmpg123' "$work/app.log" && break
    sleep 0.1
done
grep -q 'sound module: .*libmpg123' "$work/app.log" || fail "no word of the sound module: $(cat "$work/app.log")"
! grep -q '/libgstreamer-1\.0\.so' "/proc/$app_pid/maps" || fail "GStreamer loaded without its module"
windows=$(xdotool search --onlyvisible --name '^Kalvenmoor SS Tool' | wc -l)
[ "$windows" = 1 ] || fail "$windows windows with the sound's libraries damaged (a box?)"
stop_app

printf '%s\r\n' "$work/nowhere" >"$work/prog/kalv_sst.ini"
start_app "$work/prog/kalv-sst"
box=$(wait_window 'Kalvenmoor SS Tool v') || fail "no message box"
if xdotool search --onlyvisible --name '^Kalvenmoor SS Tool v1.03$' >/dev/null 2>&1; then
    fail "main window shown despite the missing folder"
fi
xdotool windowfocus --sync "$box"
xdotool key Return
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "program still running after the box was answered"; fi
wait "$app_pid" || true
echo "1 passed, 0 failed"
