#!/usr/bin/env bash
# Builds the Windows package on Linux (Debian 12): build/windows/kalv-sst-VERSION-windows-x64.zip,
# the program with the DLLs and Qt plugins it loads, to unpack and run on a Windows machine that
# has neither Qt nor a compiler.
# The first run builds Qt, libjpeg-turbo and curl for Windows from Debian's source packages into
# a cache that every clone on the machine shares; later runs build only the program and the zip.
# Environment: KALV_JOBS (jobs for the libraries' build, default all cores), KALV_WINDOWS_CACHE
# (the cache, default ~/.cache/kalv-sst/windows-deps), KALV_SERVICE_HOST (the web service the
# program talks to, default the real one), KALV_WINDOWS_BUILD (the build folder, default
# build/windows; the tests build theirs apart). Prints the zip's path last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/packages.sh
source scripts/packages.sh
# shellcheck source=scripts/windows-deps.sh
source scripts/windows-deps.sh

install_packages "${windows_packages[@]}"

jobs=${KALV_JOBS:-$(nproc)}
cache=${KALV_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kalv-sst/windows-deps}
windows_toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/logs"

# One clone at a time looks up, builds and moves the libraries into place; another waits, then
# finds them built.
exec 9>"$cache/lock"
if ! flock -n 9; then
    echo "==> Waiting for another clone's build of the Windows libraries in $cache"
    flock 9
fi
# Left by a build that was stopped: nobody else builds while the lock is held.
rm -rf "$cache"/*.tmp.*

# Debian's source index of its own, beside the cache: the system's apt set-up is not touched.
cat >"$cache/apt/debian.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_options=(-q -o Dir::Etc::SourceList="$cache/apt/debian.sources" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache"
    -o APT::Sandbox::User="$(id -un)")
# Looked up again once a day, so security updates of the sources are built; without the network
# the last index serves.
if [ -z "$(find "$cache/apt/lists" -maxdepth 1 -name 'lists.stamp' -mmin -1440)" ]; then
    echo "==> Reading Debian's index of source packages"
    if apt-get "${apt_options[@]}" update >"$cache/logs/apt-update.log" 2>&1; then
        touch "$cache/apt/lists/lists.stamp"
    elif [ -f "$cache/apt/lists/lists.stamp" ]; then
        echo "Could not read the index (see $cache/logs/apt-update.log); using the last one."
    else
        cat "$cache/logs/apt-update.log" >&2
        exit 1
    fi
fi
mapfile -t dscs < <(apt-get "${apt_options[@]}" source --print-uris "${windows_sources[@]}" 2>/dev/null |
    sed -n "s/^'[^']*' \([^ ]*\.dsc\) .*/\1/p")
if [ ${#dscs[@]} -ne ${#windows_sources[@]} ]; then
    echo "Debian's index names no source package for some of: ${windows_sources[*]}" >&2
    exit 1
fi

# A Qt cross build runs the host's Qt tools, which must be of the same version.
qt_source=$(printf '%s\n' "${dscs[@]}" | sed -n 's/^qt6-base_\(.*\)\.dsc$/\1/p')
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
if [ "${qt_source%%[+~-]*}" != "${host_qt%%[+~-]*}" ]; then
    echo "Debian's qt6-base source is $qt_source but this machine's Qt tools are $host_qt; a Qt cross build needs the same version." >&2
    exit 1
fi

key=$({
    printf '%s\n' "${dscs[@]}"
    x86_64-w64-mingw32-g++-posix --version | head -n 1
    cat scripts/windows-deps.sh "$windows_toolchain"
} | sha256sum | cut -c1-16)
deps=$cache/$key

if [ ! -d "$deps" ]; then
    echo "==> First build of the Windows libraries into $deps"
    echo "    Qt, libjpeg-turbo and curl from Debian's sources (${dscs[*]%.dsc})."
    echo "    This takes long: about $((30 / jobs + 2)) minutes on $jobs cores (some 30 CPU-minutes, mostly Qt); every clone on this machine then reuses it."
    work=$(mktemp -d "$deps.tmp.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM
    echo "==> Fetching the source packages"
    (cd "$work" && apt-get "${apt_options[@]}" source --download-only "${windows_sources[@]}") \
        >"$cache/logs/$key-fetch.log" 2>&1 || { cat "$cache/logs/$key-fetch.log" >&2; exit 1; }
    stage=$work/stage
    for dsc in "${dscs[@]}"; do
        package=${dsc%%_*}
        echo "==> Unpacking $package and applying Debian's patches for this build"
        # apt has checked the files against Debian's signed index; the uploaders' own signatures
        # need the developers' keyring, which dpkg-source only warns about.
        dpkg-source -q --skip-patches -x "$work/$dsc" "$work/$package" >"$cache/logs/$key-unpack.log" 2>&1 ||
            { cat "$cache/logs/$key-unpack.log" >&2; exit 1; }
        apply_debian_patches "$package" "$work/$package"
    done
    for package in libjpeg-turbo curl qt6-base; do
        echo "==> Building $package for Windows ($jobs jobs)"
        log=$cache/logs/$key-$package.log
        recipe=build_${package//-/_}
        [ "$package" != qt6-base ] || recipe=build_qtbase
        if ! "$recipe" "$work/$package" "$work/build-$package" "$deps" "$stage" >"$log" 2>&1; then
            tail -n 40 "$log" >&2
            echo "Building $package failed; the whole log: $log" >&2
            exit 1
        fi
    done
    printf '%s\n' "${dscs[@]%.dsc}" >"$stage$deps/sources.txt"
    # One rename within the cache: a stopped build never leaves a half prefix under the key.
    mv "$stage$deps" "$deps"
    rm -rf "$work"
    trap - EXIT
fi
exec 9>&-

build=${KALV_WINDOWS_BUILD:-build/windows}
echo "==> Configuring $build (the program for Windows, against $deps)"
host_option=(-UKALV_SERVICE_HOST)
[ -z "${KALV_SERVICE_HOST:-}" ] || host_option=(-DKALV_SERVICE_HOST="$KALV_SERVICE_HOST")
# Libraries of another key: the packages found in them are forgotten with the rest of the cache.
fresh=()
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qxF "KALV_WINDOWS_DEPS:UNINITIALIZED=$deps" "$build/CMakeCache.txt"; then
    fresh=(--fresh)
fi
mkdir -p "$build"
cmake --preset windows-cross -B "$build" "${fresh[@]}" -DKALV_WINDOWS_DEPS="$deps" "${host_option[@]}" \
    >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
echo "==> Building the program"
NINJA_STATUS="[building %f of %t] " cmake --build "$build" --parallel "$jobs"
echo "==> Packing the zip"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$build" >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log" >&2; exit 1; }
zip_file=$(sed -n 's/^CPack: - package: \(.*\.zip\) generated\.$/\1/p' "$build/cpack.log")
echo "==> Checking what the program loads against what the zip holds"
scripts/check-windows-zip.sh "$zip_file"
echo "$zip_file"
