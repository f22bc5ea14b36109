#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what is missing, configures, builds, and makes a
# demo game folder when the program has no settings file yet. Usage: setup.sh run|test
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=packages.sh
source scripts/packages.sh

want=("${run_packages[@]}")
[ "${1:-run}" = test ] && want=("${test_packages[@]}")

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --preset dev
cmake --build --preset dev

bin="$root/build/dev"
if [ ! -f "$bin/kalv_sst.ini" ]; then
    scripts/make-demo.sh "$root/build/demo-game"
    printf '%s\r\n' "$root/build/demo-game" > "$bin/kalv_sst.ini"
    mkdir -p "$bin/ScreenShot"
    echo "Demo game folder: $root/build/demo-game (settings: $bin/kalv_sst.ini)"
fi
# An older demo folder gains what later versions add (existing files are kept).
if [ -d "$root/build/demo-game" ]; then
    scripts/make-demo.sh "$root/build/demo-game"
fi
