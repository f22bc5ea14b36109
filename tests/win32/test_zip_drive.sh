#!/usr/bin/env bash
# The Windows package under Wine, driven as a user drives it: the list and its count, a click
# previews that shot, the viewer opened by a double-click is the shot's size and shows its pixels
# once, Right steps, a 1 ms slideshow runs to the last shot, copy into the tool's own folder and a
# confirmed delete; the music heard on the sound server, its track menu and the stop/play toggle;
# the version box, Clap counted once and WebSite handed to the browser against the local service;
# the close command sent at shut-down; then the missing-folder box, after which the program ends.
private_network=1
source "$(dirname "$0")/wine_zip.sh"
require_local_service
start_x wm

game="$work/ゲーム"
mkdir -p "$game/ScreenShot" "$game/Data/Sound/BGM"
# Noise over a colour of each shot: the mean tells the shots apart in the scaled preview, and any
# scaling or shift of the viewer's pixels shows. No chroma subsampling, so decoders agree.
sizes=(800x600 640x480 1024x768)
colours=(red green blue)
for i in 0 1 2; do
    convert -size "${sizes[$i]}" xc:gray +noise Random -fill "${colours[$i]}" -colorize 60% \
        -sampling-factor 1x1 -quality 95 "$game/ScreenShot/kalvshot09061$i""_12000$i.jpg"
done
mapfile -t shots < <(ls "$game/ScreenShot")
# The default track and the first of the track menu, each a tone of its own.
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_Title.mp3" synth 2 sine 440
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_OstrelPort.mp3" synth 2 sine 660
write_settings "$game"
sums_before=$(cd "$game" && md5sum ScreenShot/* Data/Sound/BGM/*)

data="$work/service"
mkdir -p "$data"
python3 "$(dirname "$0")/../../service/act.cgi" --serve "${host#*:}" --db "$data/claps.sqlite3" \
    --latest 1.10 >"$data/address" 2>"$data/service.log" &
x_pids+=($!)
wait_until 10 test -s "$data/address" || fail "the service did not start: $(cat "$data/service.log")"
served() { grep -q "\"GET /cgi-bin/kalv/act.cgi?$1 HTTP/1.1\" 200" "$data/service.log"; }
claps() {
    python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
        "SELECT COALESCE(SUM(count), 0) FROM claps").fetchone()[0])' "$data/claps.sqlite3"
}

# The media control's commands, for the one sent at shut-down.
KALV_WINEDEBUG=+mci start_zip
main=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "no main window: $(tail -n 5 "$work/app.log")"
read -r kx ky < <(client_origin "$main")
# No visible window of that exact title is left. Usage: window_gone TITLE
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
# Wine takes a click only once it has seen the pointer arrive.
at() {
    local x=$1 y=$2
    shift 2
    xdotool mousemove $((kx + x)) $((ky + y)) sleep 0.2 "$@"
}

# The version check finds 1.10 published.
box=$(wait_window 'バージョンチェック' 100) || fail "no version box: $(cat "$data/service.log")"
served 'mode=sst_ver&ref=sst' || fail "the version was not asked"
xdotool windowfocus --sync "$box" key Return
wait_until 5 window_gone 'バージョンチェック' || fail "the version box stayed"

lists() { [ "$(list_lines "$main")" = 3 ]; }
wait_until 5 lists || fail "the list shows $(list_lines "$main") lines for 3 shots"

# Mean colour "R G B" (0-255) of a picture file, or of the preview on the screen.
mean_of() { convert "$1" -scale '1x1!' -depth 8 -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:; }
preview_mean() {
    import -window root -crop "701x501+$((kx + 50))+$((ky + 50))" "$work/preview.png"
    mean_of "$work/preview.png"
}
near() { awk -v a="$1" -v b="$2" 'BEGIN {split(a, x, " "); split(b, y, " ");
    for (i = 1; i <= 3; i++) if (x[i] - y[i] > 8 || y[i] - x[i] > 8) exit 1}'; }
previews() { near "$(preview_mean)" "$(mean_of "$game/ScreenShot/$1")"; }

xdotool windowactivate --sync "$main"
at 900 24 click 1 # the first entry
wait_until 5 previews "${shots[0]}" || fail "the click previews $(preview_mean), not the first shot"
at 900 24 key Down
wait_until 5 previews "${shots[1]}" || fail "Down previews $(preview_mean), not the second shot"
xdotool key Home
wait_until 5 previews "${shots[0]}" || fail "Home previews $(preview_mean), not the first shot"

# The viewer, once its overlay has gone, is the shot, pixel for pixel.
viewer_shows() { # shot size
    wait_geometry "$viewer" "$2+*" "the viewer of $1"
    sleep 3.5
    import -window "$viewer" "$work/grab.png"
    local differ
    differ=$(compare -metric AE -fuzz 3% "$game/ScreenShot/$1" "$work/grab.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the viewer differs from $1 in $differ pixels"
}
close_viewer() {
    read -r vx vy < <(client_origin "$viewer")
    xdotool mousemove $((vx + 100)) $((vy + 100)) sleep 0.2 click --repeat 2 --delay 60 1
    wait_until 5 sh -c "! xdotool search --onlyvisible --pid $app_pid | grep -qx $viewer" ||
        fail "the viewer stayed after a double-click on it"
}
at 400 300 click --repeat 2 --delay 60 1
wait_until 5 eval 'viewer=$(viewer_of "$app_pid" "$main")' || fail "no viewer after the double-click"
viewer_shows "${shots[0]}" 800x600
xdotool key Right
viewer_shows "${shots[1]}" 640x480
close_viewer

# A slideshow of 1 ms from the first shot ends on the last.
xdotool windowactivate --sync "$main"
at 900 24 click 1
xdotool key Home
at 900 548 click 1 # スライドショー
box=$(wait_window 'スライドショー' 100) || fail "no interval box"
xdotool windowfocus --sync "$box" key ctrl+a type 1
xdotool key Return
# Until the box has gone, it is the program's other visible window and would be taken for the
# viewer.
wait_until 5 window_gone 'スライドショー' || fail "the interval box stayed"
wait_until 5 eval 'viewer=$(viewer_of "$app_pid" "$main")' || fail "no viewer for the slideshow"
wait_geometry "$viewer" "1024x768+*" "the slideshow's last shot"
wait_until 5 previews "${shots[2]}" || fail "the preview is not on the last shot after the slideshow"
close_viewer

# The shot menu on the second shot: a copy into the tool's own folder, then a confirmed delete.
xdotool windowactivate --sync "$main"
at 900 24 click 1
xdotool key Home Down
wait_until 5 previews "${shots[1]}" || fail "not on the second shot for the menu"
at 300 200 click 3
wait_until 5 has_popup "$app_pid" || fail "no shot menu"
xdotool key c
own="$app_dir/ScreenShot/${shots[1]}"
wait_until 10 cmp -s "$own" "$game/ScreenShot/${shots[1]}" || fail "no copy in the tool's folder"
at 300 200 click 3
wait_until 5 has_popup "$app_pid" || fail "no shot menu for the delete"
xdotool key x
box=$(wait_window '削除' 100) || fail "no delete confirmation"
[ -f "$game/ScreenShot/${shots[1]}" ] || fail "deleted before the confirmation"
xdotool windowfocus --sync "$box" key Return
wait_until 10 sh -c "[ ! -e '$game/ScreenShot/${shots[1]}' ]" || fail "not deleted"
expected=$(grep -v "ScreenShot/${shots[1]}" <<<"$sums_before")
[ "$(cd "$game" && md5sum ScreenShot/* Data/Sound/BGM/*)" = "$expected" ] || fail "other files changed"
[ "$(ls "$app_dir/ScreenShot")" = "${shots[1]}" ] || fail "the tool's folder holds $(ls "$app_dir/ScreenShot")"

# The music on the sound server's monitor: the frequency of 1.5 s of it, 0 for silence.
heard() {
    timeout 1.5 parec -d "$(pactl get-default-sink).monitor" --raw --format=s16le --rate=44100 \
        --channels=1 >"$work/heard.raw" 2>/dev/null || true
    python3 -c '
import array, sys
a = array.array("h")
data = open(sys.argv[1], "rb").read()
a.frombytes(data[:len(data) // 2 * 2])
loud = [i for i, v in enumerate(a) if abs(v) > 500]
if len(loud) < 4410:
    print(0)
else:
    part = a[loud[0]:loud[-1]]
    flips = [i for i, (x, y) in enumerate(zip(part, part[1:])) if (x < 0) != (y < 0)]
    print(round((len(flips) - 1) / 2 / ((flips[-1] - flips[0]) / 44100)))' "$work/heard.raw"
}
# Within 2 % of FREQUENCY, or silent for 0.
hears() { awk -v f="$(heard)" -v want="$1" 'BEGIN {exit !(f >= want * 0.98 && f <= want * 1.02)}'; }
wait_until 10 hears 440 || fail "the default track is not heard ($(heard) Hz)"
at 850 584 click 3 # the track name: the track menu
wait_until 5 has_popup "$app_pid" || fail "no track menu"
xdotool key Down Return
wait_until 10 hears 660 || fail "the menu's first track is not heard ($(heard) Hz)"
at 850 584 click --repeat 2 --delay 60 1
wait_until 10 hears 0 || fail "the music goes on after the double-click ($(heard) Hz)"
at 850 584 click --repeat 2 --delay 60 1
wait_until 10 hears 660 || fail "the music did not come back ($(heard) Hz)"

# Clap, counted once; WebSite, the exact address to the browser.
at 992 512 click 1
box=$(wait_window 'Clap' 100) || fail "no Clap box"
served 'mode=sst_clap&ref=sst1.03' || fail "the clap was not asked: $(cat "$data/service.log")"
[ "$(claps)" = 1 ] || fail "the service counted $(claps) claps for one"
xdotool windowfocus --sync "$box" key Return
at 940 512 click 1
wait_until 10 test -s "$KALV_BROWSER_LOG" || fail "the browser was not asked to open anything"
[ "$(cat "$KALV_BROWSER_LOG")" = "http://$host/cgi-bin/kalv/act.cgi?mode=sst&ref=sst1.03" ] ||
    fail "the browser got '$(cat "$KALV_BROWSER_LOG")'"

close_window "$main"
wait_program_end "the close"
[ "$app_status" = 0 ] || fail "exit status $app_status after the close"
last_command=$(grep -a -o 'mciSendStringW (L"[^,]*' "$work/app.log" | tail -n 1)
grep -q '(L"close \\"Z:.*BGM_OstrelPort.mp3\\""$' <<<"$last_command" ||
    fail "the last media command was not the track's close: $last_command"
[ "$(claps)" = 1 ] || fail "the service counted $(claps) claps at the end"

# A settings file naming a folder without ScreenShot: the stop box, and the program ends once it
# is answered, with no main window and no music.
write_settings "$work/どこにもない"
start_zip
expect_missing_folder_box "a folder without ScreenShot"
echo "1 passed, 0 failed"
