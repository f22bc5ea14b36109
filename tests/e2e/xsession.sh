# Sourced by the end-to-end tests: a private X display (with a window manager on request),
# stopped by pid when the test exits. Usage: start_x [wm|nowm] [WIDTHxHEIGHTxDEPTH]
# With openbox_config naming a file, the window manager reads its settings from there.
set -euo pipefail

# A test that sets private_network=1 before sourcing runs in a network of its own, where only
# loopback exists: the fixed port of the build's local web service is free there, whatever else
# runs on the machine. Without namespaces (some containers) it runs in the machine's network.
if [ "${private_network:-}" = 1 ] && [ -z "${KALV_PRIVATE_NETWORK:-}" ]; then
    if unshare --net --map-root-user true 2>/dev/null; then
        KALV_PRIVATE_NETWORK=1 exec unshare --net --map-root-user bash "$0" "$@"
    fi
    echo "note: no private network here; the test shares the machine's loopback" >&2
fi
if [ -n "${KALV_PRIVATE_NETWORK:-}" ]; then
    ip link set lo up
fi

x_pids=()
work=$(mktemp -d)
# True while PID is a child of this shell that runs: once a child has ended and been reaped,
# its pid may be another process's.
still_ours() {
    local pid
    for pid in $(jobs -rp); do [ "$pid" = "$1" ] && return 0; done
    return 1
}
# Stops PID if it is still ours and waits for its end. Usage: stop_pid PID
stop_pid() {
    if still_ours "$1"; then kill "$1" 2>/dev/null || true; fi
    wait "$1" 2>/dev/null || true
}
cleanup() {
    local pid
    for pid in "${x_pids[@]}"; do
        if still_ours "$pid"; then kill "$pid" 2>/dev/null || true; fi
    done
    for pid in "${x_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_x() {
    local fd_file="$work/display"
    # -noreset: a server that resets when its last client leaves refuses the next one for a
    # moment, which a test starting the program twice hits on a busy machine.
    Xvfb -displayfd 3 -noreset -screen 0 "${2:-1600x1200x24}" -nolisten tcp 3>"$fd_file" 2>"$work/xvfb.log" &
    x_pids+=($!)
    local i
    for i in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.05
    done
    [ -s "$fd_file" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$fd_file")"
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    if [ "${1:-}" = wm ]; then
        openbox --sm-disable ${openbox_config:+--config-file "$openbox_config"} >"$work/openbox.log" 2>&1 &
        x_pids+=($!)
        for i in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
            sleep 0.05
        done
    fi
}

# The build's web service host when it is a local one (the service run-with-service.sh starts);
# else the test is skipped. Sets host.
require_local_service() {
    host=${KALV_SERVICE_HOST:?}
    case $host in
    127.0.0.1:*) ;;
    *)
        echo "SKIP: the build's service host $host is not a local one"
        exit 77
        ;;
    esac
}

# Starts a program in the background and remembers its pid for the clean-up. Sets app_pid.
start_app() {
    "$@" >"$work/app.log" 2>&1 &
    app_pid=$!
    x_pids+=("$app_pid")
}

# Stops the program start_app started last, if it still runs, and waits for its end.
stop_app() { stop_pid "$app_pid"; }

# Waits for a visible window whose title matches exactly; prints its id.
wait_window() {
    local title=$1 tries=${2:-100} id
    for _ in $(seq "$tries"); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A stand-in for the desktop's opener, first on the PATH: each address it is asked to open
# becomes a line of FILE. Usage: record_opened_pages FILE
record_opened_pages() {
    mkdir -p "$work/bin"
    cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$1"
SCRIPT
    chmod +x "$work/bin/xdg-open"
    export PATH="$work/bin:$PATH"
    unset BROWSER
}

# Waits until a running program has loaded the MP3 decoder: its music has started.
# Usage: wait_music PID
wait_music() {
    for _ in $(seq 100); do
        grep -q '/gstreamer-1.0/libgstmpg123\.so' "/proc/$1/maps" && return 0
        sleep 0.1
    done
    return 1
}

# A copy of the program in a folder of its own, with a settings file naming a game folder.
# Usage: install_program FOLDER GAME_FOLDER
install_program() {
    mkdir -p "$1/ScreenShot"
    cp "$KALV_BIN" "$1/kalv-sst"
    printf '%s\r\n' "$2" >"$1/kalv_sst.ini"
}

# Generated screenshots. Usage: make_shots FOLDER COUNT [WxH...]
make_shots() {
    local folder=$1 count=$2 i size
    shift 2
    local sizes=("${@:-800x600}")
    mkdir -p "$folder"
    for i in $(seq 0 $((count - 1))); do
        size=${sizes[$((i % ${#sizes[@]}))]}
        convert -size "$size" "xc:rgb($((i * 40 % 256)),120,200)" -quality 80 \
            "$folder/$(printf 'kalvshot0906%02d_1200%02d.jpg' $((10 + i)) "$i")"
    done
}
