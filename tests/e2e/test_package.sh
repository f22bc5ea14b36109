#!/usr/bin/env bash
# The archive cpack makes is the portable folder: unpacked anywhere, with a settings file written
# next to the program, it starts and shows its window, even through a link in another folder.
# Its desktop files hold together.
source "$(dirname "$0")/xsession.sh"

"$KALV_CPACK" --config "$KALV_CPACK_CONFIG" -G TGZ -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
archives=("$work"/pkg/*.tar.gz)
[ ${#archives[@]} -eq 1 ] || fail "expected one archive, got: ${archives[*]}"
mkdir "$work/unpacked"
tar -xzf "${archives[0]}" -C "$work/unpacked"
tops=("$work"/unpacked/*)
[ ${#tops[@]} -eq 1 ] && [ -d "${tops[0]}" ] || fail "the archive has no single top folder"
prog=${tops[0]}
id=io.github.kalvenmoor.sstool

[ -x "$prog/kalv-sst" ] || fail "no program at the top of the folder"
# The readme the placeholder names: Japanese first, then English, both saying how to set it up.
[ -s "$prog/readme.txt" ] || fail "no readme.txt beside the program"
iconv -f UTF-8 -t UTF-8 "$prog/readme.txt" >/dev/null || fail "readme.txt is not UTF-8"
ja=$(grep -n -m1 '設定（kalv_sst.ini）' "$prog/readme.txt" | cut -d: -f1)
en=$(grep -n -m1 'Settings (kalv_sst.ini)' "$prog/readme.txt" | cut -d: -f1)
[ -n "$ja" ] && [ -n "$en" ] && [ "$ja" -lt "$en" ] || fail "readme.txt is not Japanese first, then English"
[ -d "$prog/ScreenShot" ] || fail "no ScreenShot folder"
[ -z "$(ls -A "$prog/ScreenShot")" ] || fail "ScreenShot is not empty"
[ "$(wc -l <"$prog/kalv_sst.ini.example")" -eq 1 ] || fail "the example settings are not one line"
for f in applications/$id.desktop metainfo/$id.metainfo.xml icons/hicolor/scalable/apps/$id.svg \
    icons/hicolor/{16x16,32x32,48x48}/apps/$id.png; do
    [ -s "$prog/share/$f" ] || fail "missing share/$f"
done
for size in 16 32 48; do
    got=$(identify -format '%wx%h' "$prog/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
# The metainfo's launchable must name the desktop entry that is really installed beside it.
mkdir "$work/root"
ln -s "$prog" "$work/root/usr"
appstreamcli validate-tree --no-net --pedantic --strict "$work/root" ||
    fail "the installed tree does not validate"

start_x
game="$work/game"
make_shots "$game/ScreenShot" 2
printf '%s\r\n' "$game" >"$prog/kalv_sst.ini"
# Started through a link elsewhere, as the README suggests for the menu: the settings are still
# found beside the real file.
mkdir "$work/bin"
ln -s "$prog/kalv-sst" "$work/bin/kalv-sst"
start_app "$work/bin/kalv-sst"
win=$(wait_window 'Kalvenmoor SS Tool v1.03') ||
    fail "main window of the unpacked program did not appear: $(cat "$work/app.log")"
# Desktops match the window to its entry (and so to its icon) by the window's class.
class=$(sed -n 's/^StartupWMClass=//p' "$prog/share/applications/$id.desktop")
xprop -id "$win" WM_CLASS | grep -q "\"$class\"" ||
    fail "window class $(xprop -id "$win" WM_CLASS) does not match StartupWMClass=$class"
kill "$app_pid"
echo "1 passed, 0 failed"
