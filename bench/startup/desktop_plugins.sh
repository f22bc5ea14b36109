#!/usr/bin/env bash
# Unpacks the Qt image plugins many desktops bring (libqt6svg6, qt6-image-formats-plugins, and
# what they need that this machine lacks) into a private folder, for bench_startup's start-up with
# them, without installing them: FOLDER/plugins for QT_PLUGIN_PATH, FOLDER/lib for the libraries.
# Usage: bench/startup/desktop_plugins.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
out=$(realpath -m "$1")
packages=(libqt6svg6 qt6-image-formats-plugins)
for dep in $(apt-cache depends --no-recommends --no-suggests "${packages[@]}" | sed -n 's/^ *|\?Depends: \([^<].*\)/\1/p' | sort -u); do
    dpkg-query -W -f='${Status}' "$dep" 2>/dev/null | grep -q 'install ok installed' || packages+=("$dep")
done
debs=$(mktemp -d)
trap 'rm -rf "$debs"' EXIT
(cd "$debs" && apt-get download "${packages[@]}" >/dev/null 2>&1) ||
    { echo "apt-get download ${packages[*]} failed" >&2; exit 1; }
mkdir -p "$debs/root" "$out/plugins" "$out/lib"
for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$debs/root"; done
cp -a "$debs"/root/usr/lib/*/qt6/plugins/. "$out/plugins/"
find "$debs/root/usr/lib" -maxdepth 2 -name '*.so.*' -exec cp -a {} "$out/lib/" \;
echo "unpacked ${packages[*]} into $out"
find "$out" -name '*.so*' | sort
