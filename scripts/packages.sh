# Debian packages the project needs, and the one way they are installed; sourced by the scripts.
# shellcheck shell=bash
# shellcheck disable=SC2034
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libfontconfig-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libmpg123-dev libcurl4-openssl-dev libturbojpeg0-dev libjpeg-dev
    fonts-ipafont-gothic fonts-dejavu-core xdg-utils qt6-translations-l10n
    imagemagick sox libsox-fmt-mp3 lame python3
)
test_packages=(
    "${run_packages[@]}"
    xvfb xdotool x11-utils x11-xserver-utils wmctrl openbox pcmanfm gstreamer1.0-tools mingw-w64 wine64 pulseaudio
    pulseaudio-utils
    locales iproute2
    desktop-file-utils appstream librsvg2-bin debootstrap
    clang-format clang-tidy
)
# bench_peers: the X extensions it watches and drives the screen with, and the peer viewers it
# runs beside the program (a missing viewer is left out of the run).
bench_packages=(libxcb-damage0-dev libxcb-xtest0-dev feh nsxiv qimgv)
# scripts/build-windows.sh: the cross compiler (its posix thread model), the host's Qt tools and
# CMake packages a Qt cross build runs, what fetches, unpacks and patches Debian's sources, nasm
# for libjpeg-turbo's SIMD code, Wine to start the result, and Qt's translations it ships.
windows_packages=(
    cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nasm
    dpkg-dev debian-archive-keyring patch xz-utils unzip wine64 qt6-translations-l10n
)
# Only scripts/fuzz.sh builds with clang.
fuzz_packages=(clang-14 libclang-rt-14-dev)

# Installs those of the named packages that are missing: as root, through sudo, or, with
# neither, stops with the command for root to run.
install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages and no sudo; as root, run:" >&2
            echo "apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    echo "==> Installing ${#missing[@]} packages: ${missing[*]}"
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
