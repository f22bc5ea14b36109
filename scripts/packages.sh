# Debian packages the project needs; sourced by setup.sh.
# shellcheck disable=SC2034
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libmpg123-dev libcurl4-openssl-dev libturbojpeg0-dev
    fonts-ipafont-gothic fonts-dejavu-core xdg-utils qt6-translations-l10n
    imagemagick sox libsox-fmt-mp3 lame python3
)
test_packages=(
    "${run_packages[@]}"
    xvfb xdotool x11-utils x11-xserver-utils openbox pcmanfm gstreamer1.0-tools mingw-w64
    locales
    desktop-file-utils appstream librsvg2-bin
    clang-14 libclang-rt-14-dev clang-format clang-tidy
)
