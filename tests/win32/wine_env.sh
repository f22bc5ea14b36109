# shellcheck shell=bash
# Sourced by the Wine scripts: finds Debian's wine64 and keeps everything Wine writes under PREFIX.
# Usage: source wine_env.sh PREFIX
wine_fail() { echo "FAIL: $*" >&2; echo "0 passed, 1 failed"; exit 1; }
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine_fail "wine64 not found (apt-get install wine64)"
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wine_fail "wineserver not found next to $wine"
export WINEPREFIX="$1/prefix" WINEDEBUG=-all HOME="$1/home"
# No desktop menus, no Mono or Gecko installers: nothing the tests use.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
mkdir -p "$HOME"

# Makes WINEPREFIX a prefix of the caller's own from the prepared one at TEMPLATE, so that
# sessions at once keep apart, each with its own wineserver: the programs are the template's
# files, linked; the registry, which Wine writes (by writing a new file and renaming it), is
# copied. Usage: own_prefix TEMPLATE
own_prefix() {
    local reg
    mkdir -p "$(dirname "$WINEPREFIX")"
    cp -al "$1" "$WINEPREFIX"
    for reg in "$1"/*.reg; do cp --remove-destination "$reg" "$WINEPREFIX/"; done
}
