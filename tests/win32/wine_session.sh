#!/usr/bin/env bash
# Runs COMMAND with Wine set up for the Windows backend: a prefix of its own made from the one
# prepared under DIR, a PulseAudio null sink of its own (Wine's winmm plays nothing without a sound
# server), the Japanese ANSI code page (CP932, from LANG) and a stand-in browser that logs the
# addresses Wine hands over. The sound server and the prefix's wineserver are stopped afterwards;
# sessions at once from one DIR keep apart.
# Usage: wine_session.sh DIR COMMAND...
set -euo pipefail
work=$(mktemp -d)
pulse_pid=
stop() {
    [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    [ ! -d "${WINEPREFIX:-}" ] || "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
# shellcheck source=tests/win32/wine_env.sh
source "$(dirname "$0")/wine_env.sh" "$work/wine"
template="$1/prefix"
shift
[ -f "$template/.kalv-ready" ] || wine_fail "no Wine prefix in $template (the wine_prefix test makes it)"
command -v pulseaudio >/dev/null || wine_fail "pulseaudio not found (apt-get install pulseaudio)"
command -v localedef >/dev/null || wine_fail "localedef not found (apt-get install locales)"
own_prefix "$template"

# Wine takes its code page from the C library's locale, which need not be installed system-wide:
# one is made here and given to Wine alone (the C library keeps a locale path for good, which the
# leak checker would count against the test).
mkdir "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>/dev/null || [ -d "$work/locale/ja_JP.UTF-8" ] \
    || wine_fail "cannot make the ja_JP.UTF-8 locale"
unset LC_ALL LC_CTYPE LC_MESSAGES
mkdir "$work/bin"
printf '#!/bin/sh\nLOCPATH=%s LANG=ja_JP.UTF-8 exec %s "$@"\n' "'$work/locale'" "'$wine'" >"$work/bin/wine"
chmod +x "$work/bin/wine"

export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L module-native-protocol-unix -L module-null-sink >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    kill -0 "$pulse_pid" 2>/dev/null || { cat "$work/pulse.log" >&2; wine_fail "pulseaudio ended"; }
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/pulse/native" ] || wine_fail "pulseaudio did not start"

# Wine's browser hand-off tries xdg-open first.
export KALV_BROWSER_LOG="$work/browser.log"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && mv "%s.part" "%s"\n' \
    "$KALV_BROWSER_LOG" "$KALV_BROWSER_LOG" "$KALV_BROWSER_LOG" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" KALV_WINE="$work/bin/wine" KALV_WINE_LOG="$work/wine.log"

"$@" || {
    status=$?
    echo "--- the end of Wine's log:" >&2
    tail -n 20 "$KALV_WINE_LOG" >&2 || true
    exit "$status"
}
