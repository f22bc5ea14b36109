#!/usr/bin/env bash
# Makes the private Wine prefix the Wine tests share, once: windows without an X server (Wine's
# null display driver). A later run finds it made and returns at once.
# Usage: wine_prefix.sh DIR
set -euo pipefail
# shellcheck source=tests/win32/wine_env.sh
source "$(dirname "$0")/wine_env.sh" "$1"
if [ -f "$WINEPREFIX/.kalv-ready" ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >"$1/wineboot.log" 2>&1 || wine_fail "wineboot failed, see $1/wineboot.log"
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$1/wineboot.log" 2>&1 \
    || wine_fail "cannot choose the null display driver"
"$wineserver" -w
touch "$WINEPREFIX/.kalv-ready"
echo "1 passed, 0 failed"
