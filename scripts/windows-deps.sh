# The libraries the Windows program links, built from Debian's source packages with mingw-w64;
# sourced by build-windows.sh. Every line here is part of the cache key: a changed option or
# patch choice builds them anew, every other change to the scripts does not.
# shellcheck shell=bash
# The caller uses the sources' list and sets jobs and windows_toolchain.
# shellcheck disable=SC2034,SC2154

# Debian's source packages, by name: qtbase of the same version as the host's Qt tools (a cross
# build of Qt runs them), and the two libraries the program links besides Qt.
windows_sources=(qt6-base libjpeg-turbo curl)

# Debian's patches that are left out, by package: those for Debian's packaging, its other CPUs,
# its documentation and test runs, its other TLS libraries, and the parts of the libraries not
# built here. All others (fixes of the code that is built, security fixes first) are applied.
# qt6-base: cross.patch makes Debian's own cross builds build androiddeployqt; the CVE fixes of
#   Network, Sql and the others are applied although those modules stay off.
# libjpeg-turbo: the SIMD fix is applied (the program decodes on several threads).
# curl: the GnuTLS and NSS variants, LDAP, the Unix build's flags and its test runner are left;
#   the CVE fixes and the later library fixes are applied.
declare -A windows_skipped_patches=(
    [qt6-base]="upstream_Add-HPPA-detection.patch upstream_Add-M68k-detection.patch
        remove_privacy_breaches.diff build_path_embedded_qtbuildinternalsextra_cmake.patch
        cross.patch force_shared_libzstd.patch armel-noyield.patch"
    [libjpeg-turbo]="1001-use-utc-timestamp.patch 2001_dont-set-RPATH.patch
        1001_fix-groff-warning-macro-f-not-defined.patch"
    [curl]="04_workaround_as_needed_bug.patch 08_enable-zsh.patch
        build-Divide-mit-krb5-gssapi-link-flags-between-LDFLAGS-a.patch
        11_omit-directories-from-config.patch Remove-curl-s-LDFLAGS-from-curl-config-static-libs.patch
        Use-correct-path-when-loading-libnss-pem-ckbi-.so.patch
        openldap-create-ldap-URLs-correctly-for-IPv6-addresses.patch large-time-testable-feature.patch
        dont-stop-stunnel-before-retry.patch Use-OpenLDAP-specific-functionality.patch
        runtests.pl-Increase-variance-of-random-seed-used-for-tes.patch 90_gnutls.patch 99_nss.patch"
)

# Applies a source tree's Debian patches in their series order, but for the skipped ones.
apply_debian_patches() { # package source_dir
    local package=$1 dir=$2 name skipped
    skipped=" ${windows_skipped_patches[$package]//$'\n'/ } "
    [ -f "$dir/debian/patches/series" ] || return 0
    while read -r name _; do
        case "$name" in '' | '#'*) continue ;; esac
        [[ "$skipped" == *" $name "* ]] && continue
        patch -d "$dir" -p1 -s -N -i "debian/patches/$name"
    done <"$dir/debian/patches/series"
}

# Each builds one extracted source tree (its folder, a build folder) for the final prefix and
# installs it stripped under the staging folder, DESTDIR style. They chain their steps with &&,
# as the caller runs them under || (where set -e does not hold). Source file names that the
# libraries keep in their messages are made relative to the (temporary) build folder.
windows_flags() { # src
    echo "-ffile-prefix-map=$(dirname "$1")/="
}

windows_cmake() { # src build prefix options...
    local src=$1 build=$2 prefix=$3
    shift 3
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_FLAGS="$(windows_flags "$src")" -DCMAKE_CXX_FLAGS="$(windows_flags "$src")" "$@"
}

windows_build_install() { # build stage
    cmake --build "$1" --parallel "$jobs" && DESTDIR="$2" cmake --install "$1" --strip
}

build_libjpeg_turbo() { # src build prefix stage
    windows_cmake "$1" "$2" "$3" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=ON -DREQUIRE_SIMD=ON &&
        windows_build_install "$2" "$4"
}

# HTTP and HTTPS only, TLS through Windows' own Schannel and certificate store; no CA file of the
# build machine's is compiled in.
build_curl() { # src build prefix stage
    windows_cmake "$1" "$2" "$3" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
        -DENABLE_MANUAL=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF &&
        windows_build_install "$2" "$4"
}

# Core, Gui, Widgets and Concurrent with the windows platform plugin and the styles, every
# third-party library from Qt's own copies (wintab, for tablets, is not among them). Precompiled
# headers: 29 CPU-minutes in all where 37 went without them.
build_qtbase() { # src build prefix stage
    mkdir -p "$2" &&
        (cd "$2" && "$1/configure" -prefix "$3" -release -shared -xplatform win32-g++ -qt-host-path /usr \
            -nomake tests -nomake examples -no-opengl -no-dbus -no-icu -no-zstd -no-feature-sql \
            -no-feature-network -no-feature-xml -no-feature-printsupport -no-feature-testlib \
            -no-feature-vulkan -no-feature-tabletevent -qt-zlib -qt-libpng -qt-libjpeg \
            -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
            -DCMAKE_C_FLAGS="$(windows_flags "$1")" -DCMAKE_CXX_FLAGS="$(windows_flags "$1")" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) &&
        windows_build_install "$2" "$4"
}
