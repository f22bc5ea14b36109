#!/usr/bin/env bash
# The program started minimised, as a window manager's rule starts it: the work held for the
# window's first paint (the music, the version check) runs although no paint comes, and once
# only, also when the window is brought up later.
private_network=1
source "$(dirname "$0")/xsession.sh"
require_local_service
openbox_config="$work/rc.xml"
cat >"$openbox_config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application title="Kalvenmoor SS Tool v1.03">
      <iconic>yes</iconic>
    </application>
  </applications>
</openbox_config>
XML
start_x wm

game="$work/game"
make_shots "$game/ScreenShot" 2
mkdir -p "$game/Data/Sound/BGM"
sox -n -r 44100 -c 2 "$game/Data/Sound/BGM/BGM_Title.mp3" synth 3 sine 440
install_program "$work/prog" "$game"
data="$work/service"
start_app "$(dirname "$0")/../../scripts/run-with-service.sh" "$host" "$data" "$work/prog/kalv-sst"

window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Kalvenmoor SS Tool v1\.03$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && xprop -id "$window" WM_STATE 2>/dev/null | grep -q 'window state: Iconic' && break
    sleep 0.1
done
[ -n "$window" ] || fail "no main window: $(cat "$work/app.log")"
xprop -id "$window" WM_STATE | grep -q 'window state: Iconic' ||
    fail "the window manager did not start it minimised: $(xprop -id "$window" WM_STATE)"
program=$(xdotool getwindowpid "$window")

version_asks() { grep -c '"GET /cgi-bin/kalv/act.cgi?mode=sst_ver&ref=sst HTTP/1.1"' "$data/service.log" || true; }
# Seconds from the window's coming, while it stays minimised.
deadline=$((SECONDS + 6))
music=0
while [ "$SECONDS" -lt "$deadline" ]; do
    if [ "$music" = 0 ] && grep -q '/gstreamer-1.0/libgstmpg123\.so' "/proc/$program/maps"; then music=1; fi
    [ "$music" = 1 ] && [ "$(version_asks)" -ge 1 ] && break
    sleep 0.1
done
xprop -id "$window" WM_STATE | grep -q 'window state: Iconic' || fail "the window did not stay minimised"
[ "$music" = 1 ] || fail "no music within 6 s of a minimised start"
[ "$(version_asks)" = 1 ] || fail "$(version_asks) version checks within 6 s of a minimised start: $(cat "$data/service.log")"

# Brought up and painted: nothing of it runs again.
xdotool windowactivate --sync "$window"
wait_window 'Kalvenmoor SS Tool v1.03' >/dev/null || fail "the window did not come up"
sleep 1
[ "$(version_asks)" = 1 ] || fail "the version asked $(version_asks) times once the window came up"
kill -0 "$program" 2>/dev/null || fail "the program ended"
echo "1 passed, 0 failed"
