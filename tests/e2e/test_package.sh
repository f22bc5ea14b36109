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
# Without --prefix, install makes the same folder inside the build tree and writes nowhere else.
dest="$work/dest"
DESTDIR="$dest" "$KALV_CMAKE" --install "$KALV_BUILD_DIR" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
default="$KALV_BUILD_DIR/kalv-sst-1.03"
[ -x "$dest$default/kalv-sst" ] || fail "no program in $default: $(cd "$dest" && find . -maxdepth 4)"
outside=$(cd "$dest" && find . -type f | grep -v "^\.$default/" || true)
[ -z "$outside" ] || fail "installed outside $default: $outside"
diff <(cd "$prog" && find . | sort) <(cd "$dest$default" && find . | sort) ||
    fail "the installed folder differs from the archive"

# Japanese desktops and software centres show the entry and the page in Japanese: every
# translatable key of the entry, and the metainfo's name and summary, have a Japanese form.
entry="$prog/share/applications/$id.desktop"
metainfo="$prog/share/metainfo/$id.metainfo.xml"
for key in $(sed -n 's/^\(Name\|GenericName\|Comment\|Keywords\)=.*/\1/p' "$entry"); do
    grep -q "^$key\[ja\]=." "$entry" || fail "the desktop entry has no ${key}[ja]"
done
for tag in name summary; do
    grep -q "<$tag xml:lang=\"ja\">." "$metainfo" || fail "the metainfo has no Japanese <$tag>"
done

# The metainfo's launchable must name the desktop entry that is really installed beside it.
mkdir "$work/root"
ln -s "$prog" "$work/root/usr"
appstreamcli validate-tree --no-net --pedantic --strict "$work/root" ||
    fail "the installed tree does not validate"

start_x
game="$work/game"
make_shots "$game/ScreenShot" 2
# The default track, so that the sound libraries and plugins load too.
mkdir -p "$game/Data/Sound/BGM"
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_Title.mp3" synth 3 sine 440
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

# What the running program has loaded, its plugins included: what it needs comes from the
# packages the README lists for a machine that did not build it, or from what they depend on (the
# clean image test proves the list whole); what a fuller desktop merely offers (a theme, an input
# method, a decoder the sound framework prefers) may load too, and is named.
wait_music "$app_pid" || fail "the music never started"
# What it has mapped, but for its own folder and the sanitizer builds' runtimes (a release never
# links them): libraries only, not the loader's cache, which it maps while a plugin is being loaded.
awk '$6 ~ /\.so(\.[0-9]+)*$/ {print $6}' "/proc/$app_pid/maps" | grep -v "^$prog/" |
    grep -vE '/lib(a|ub|l|t)san\.so' | sort -u >"$work/loaded"
# It reads only its own PNGs and JPEG shots, through libjpeg-turbo: naming the format keeps Qt
# from loading its image plugins (those of a desktop's packages with them) to ask about it.
image_plugins=$(grep -E '/plugins/(imageformats|iconengines)/' "$work/loaded" || true)
[ -z "$image_plugins" ] || fail "image plugins loaded by the start: ${image_plugins//$'\n'/ }"
readme_line=$(sed -n 's/^sudo apt-get install --no-install-recommends //p' "$(dirname "$0")/../../README.md")
read -r -a listed <<<"$readme_line"
[ ${#listed[@]} -gt 0 ] || fail "the README lists no runtime packages"
mapfile -t allowed < <(apt-cache depends --recurse --installed --no-recommends --no-suggests \
    --no-conflicts --no-breaks --no-replaces --no-enhances "${listed[@]}" | grep -v '^[ <]' | sort -u)
# Alternatives that are not installed count among them; dpkg-query says so and goes on.
{ dpkg-query -L "${allowed[@]}" 2>/dev/null || true; } | sort -u >"$work/allowed-files"
# What the program is linked with, as the loader finds it here.
ldd "$prog/kalv-sst" | awk '$2 == "=>" && $3 ~ /^\// {print $3}' |
    xargs -r readlink -f | sort -u >"$work/linked"
unlisted=()
offered=()
while read -r library; do
    # Merged /usr: a package may list the file under /lib, or under the link's real name.
    for path in "$library" "${library#/usr}" "$(readlink -f "$library")"; do
        grep -qxF "$path" "$work/allowed-files" && continue 2
    done
    from="$({ dpkg-query -S "$(readlink -f "$library")" 2>/dev/null || true; } | cut -d: -f1) ($library)"
    if grep -qxF "$(readlink -f "$library")" "$work/linked"; then
        unlisted+=("$from")
    else
        offered+=("$from")
    fi
done <"$work/loaded"
[ ${#unlisted[@]} -eq 0 ] || fail "linked with libraries from packages the README does not bring: ${unlisted[*]}"
[ ${#offered[@]} -eq 0 ] || echo "note: loaded from what this machine offers beyond the README's packages: ${offered[*]}"

stop_app
echo "1 passed, 0 failed"
