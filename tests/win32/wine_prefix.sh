#!/usr/bin/env bash
# Makes the private Wine prefix the Wine tests share, once: windows without an X server (Wine's
# null display driver), or with DRIVER x11 Wine's own X driver, for the tests that show windows on
# a display. A later run finds it made and returns at once.
# Usage: wine_prefix.sh DIR [DRIVER]
set -euo pipefail
# shellcheck source=tests/win32/wine_env.sh
source "$(dirname "$0")/wine_env.sh" "$1"
if [ -f "$WINEPREFIX/.kalv-ready" ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >"$1/wineboot.log" 2>&1 || wine_fail "wineboot failed, see $1/wineboot.log"
if [ "${2:-null}" = null ]; then
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$1/wineboot.log" 2>&1 \
        || wine_fail "cannot choose the null display driver"
fi
"$wineserver" -w
touch "$WINEPREFIX/.kalv-ready"
echo "1 passed, 0 failed"
