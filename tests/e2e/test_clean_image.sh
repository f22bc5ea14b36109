#!/usr/bin/env bash
# The archive on a clean Debian image that holds only the runtime packages the README lists: the
# program starts, plays its music, draws Japanese with the listed font, and loads nothing from
# outside the image. The image (a debootstrap minbase) is made once per package list and kept in
# the build tree. Needs root and the Debian mirror; without them the test is skipped.
source "$(dirname "$0")/xsession.sh"
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making and entering the image needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"

packages=$(sed -n 's/^sudo apt-get install --no-install-recommends //p' "$(dirname "$0")/../../README.md")
[ -n "$packages" ] || fail "the README lists no runtime packages"
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
image="$KALV_BUILD_DIR/clean-image"
exec 9>"$image.lock"
flock 9
if [ "$(cat "$image/.made-for" 2>/dev/null)" != "$release $packages" ]; then
    rm -rf "$image"
    # Its own mount namespace: whatever debootstrap mounts in the image goes when it ends.
    unshare --mount --fork debootstrap --variant=minbase "$release" "$image" >"$work/debootstrap.log" 2>&1 ||
        skip "debootstrap failed (no mirror?): $(tail -n3 "$work/debootstrap.log")"
    cp /etc/resolv.conf "$image/etc/resolv.conf"
    chroot "$image" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends $packages" >"$work/install.log" 2>&1 ||
        fail "the README's packages do not install on a clean $release: $(tail -n5 "$work/install.log")"
    mkdir -p "$image/tmp/.X11-unix" "$image/opt/run"
    echo "$release $packages" >"$image/.made-for"
fi
flock -u 9

"$KALV_CPACK" --config "$KALV_CPACK_CONFIG" -G TGZ -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
mkdir "$work/run"
tar -xzf "$work"/pkg/*.tar.gz -C "$work/run"
prog=$(cd "$work/run" && echo kalv-sst-*)
game="$work/run/game"
make_shots "$game/ScreenShot" 1
mkdir -p "$game/Data/Sound/BGM"
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_Title.mp3" synth 5 sine 440
printf '/opt/run/game\r\n' >"$work/run/$prog/kalv_sst.ini"

start_x
# Inside a mount namespace of its own, so that nothing stays mounted; --kill-child takes the
# program along when the clean-up stops unshare.
start_app unshare --mount --fork --kill-child sh -c '
    image=$1 run=$2 display=$3 prog=$4
    mount -t proc proc "$image/proc" && mount --bind /dev "$image/dev" &&
        mount --bind /tmp/.X11-unix "$image/tmp/.X11-unix" && mount --bind "$run" "$image/opt/run" &&
        exec chroot "$image" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$display" \
            QT_QPA_PLATFORM=xcb PULSE_SERVER=unix:/nonexistent "/opt/run/$prog/kalv-sst"' \
    _ "$image" "$work/run" "$DISPLAY" "$prog"
win=$(wait_window 'Kalvenmoor SS Tool v1.03' 150) ||
    fail "the program did not start on the clean image: $(cat "$work/app.log")"
pid=$(xdotool getwindowpid "$win")
maps="/proc/$pid/maps"
wait_music "$pid" || fail "the music never started: $(cat "$work/app.log")"
grep -q '/ipafont-gothic/ipag\.ttf' "$maps" || fail "the Japanese gothic font is not in use"
outside=$(awk '$6 ~ /\.so/ {print $6}' "$maps" | grep -v "^$image/" | sort -u || true)
[ -z "$outside" ] || fail "loaded from outside the image: $outside"
[ -x "$image/usr/bin/xdg-open" ] || fail "no xdg-open on the image, so WebSite opens nothing"
[ -f "$image/usr/share/qt6/translations/qtbase_ja.qm" ] || fail "no Japanese Qt translations on the image"
echo "1 passed, 0 failed"
