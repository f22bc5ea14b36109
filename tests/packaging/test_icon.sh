#!/usr/bin/env bash
# The scalable icon is drawn by hand; it must stay the same picture as the PNGs the program and
# the hicolor theme use. Blurred first, so half-pixel edges do not count but a lost letter does.
set -euo pipefail
svg=$1 png=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rsvg-convert -w 256 -h 256 "$svg" -o "$work/svg.png"
distance=$(convert "$png" "$work/svg.png" -blur 0x3 miff:- | compare -metric RMSE - null: 2>&1 || true)
distance=${distance#*(}
distance=${distance%)*}
echo "normalised RMSE after blur: $distance"
[[ $distance =~ ^[0-9.]+(e-?[0-9]+)?$ ]] || { echo "FAIL: no distance from compare" >&2; exit 1; }
if awk -v d="$distance" 'BEGIN { exit !(d < 0.04) }'; then
    echo "1 passed, 0 failed"
else
    echo "FAIL: $svg does not look like $png" >&2
    echo "0 passed, 1 failed"
    exit 1
fi
