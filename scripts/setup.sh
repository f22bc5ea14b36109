#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs what is missing, checks the CMake and Qt it got,
# configures, builds (`run`: the program only; `test`: everything), and makes a demo game folder
# when the program has no settings file yet. Usage: setup.sh run|test
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/packages.sh
source scripts/packages.sh

mode=${1:-run}
if [ "$mode" = test ]; then
    install_packages "${test_packages[@]}"
else
    install_packages "${run_packages[@]}"
fi

# The oldest CMake and Qt the build accepts, as CMakeLists.txt asks for them.
need_cmake=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)
need_qt=$(sed -n 's/^find_package(Qt6 \([0-9.]*\) .*/\1/p' CMakeLists.txt)
have_cmake=$(cmake --version | sed -n '1s/^cmake version //p')
have_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev)
have_qt=${have_qt#*:}
have_qt=${have_qt%%[+~-]*}
if ! dpkg --compare-versions "$have_cmake" ge "$need_cmake" || ! dpkg --compare-versions "$have_qt" ge "$need_qt"; then
    echo "This system has CMake $have_cmake and Qt $have_qt; the build needs CMake $need_cmake and Qt $need_qt or later (Debian 12, Ubuntu 24.04 or later)." >&2
    exit 1
fi

echo "==> Configuring build/dev"
cmake --preset dev
export NINJA_STATUS="[building %f of %t] "
if [ "$mode" = test ]; then
    echo "==> Building everything: the program, the tests, the benchmarks"
    cmake --build --preset dev
else
    echo "==> Building the program"
    cmake --build --preset dev --target kalv-sst
fi

bin="$root/build/dev"
demo="$root/build/demo-game"
if [ ! -f "$bin/kalv_sst.ini" ]; then
    echo "==> Making the demo game folder $demo"
    scripts/make-demo.sh "$demo"
    printf '%s\r\n' "$demo" >"$bin/kalv_sst.ini"
    mkdir -p "$bin/ScreenShot"
    echo "Demo game folder: $demo (settings: $bin/kalv_sst.ini)"
elif [ -d "$demo" ]; then
    # An older demo folder gains what later versions add (existing files are kept).
    scripts/make-demo.sh "$demo"
fi
