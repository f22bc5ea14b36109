# shellcheck shell=bash
# Sourced by the tests of the Windows package, run under wine_session.sh (sound server, code page,
# stand-in browser): a private X display with a window manager (xsession.sh), a Wine prefix of the
# test's own made from the prepared one, and the zip unpacked into a folder whose path has a blank
# and Japanese characters. Environment: KALV_WINDOWS_ZIP, KALV_WINE_TEMPLATE (the prepared prefix).
# shellcheck disable=SC2034  # app_dir and game are for the sourcing test
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xsession.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/pointer.sh"
# The session's home holds the sound server's cookie, which Wine's sound driver needs to connect.
session_home=$HOME
# shellcheck source=tests/win32/wine_env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh" "$work/wine"
export HOME=$session_home

[ -f "${KALV_WINDOWS_ZIP:-}" ] || fail "no Windows package at '${KALV_WINDOWS_ZIP:-}' (the windows_zip test builds it)"
[ -f "$KALV_WINE_TEMPLATE/.kalv-ready" ] || fail "no prepared Wine prefix in '$KALV_WINE_TEMPLATE'"
command -v wmctrl >/dev/null || fail "wmctrl not found (apt-get install wmctrl)"

own_prefix "$KALV_WINE_TEMPLATE"
stop_wine() { "$wineserver" -k 2>/dev/null || true; }
trap 'stop_wine; cleanup' EXIT

app_dir="$work/Kalv ツール 1/kalv-sst"
mkdir -p "$app_dir"
unzip -q "$KALV_WINDOWS_ZIP" -d "$work/unzip"
mv "$work"/unzip/*/* "$app_dir/"

# The Windows form of a path of this machine (Wine's Z: drive).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The settings file naming FOLDER, written in CP932 with CRLF. Usage: write_settings FOLDER
write_settings() {
    printf '%s\r\n' "$(windows_path "$1")" | iconv -f UTF-8 -t CP932 >"$app_dir/kalv_sst.ini" ||
        fail "cannot write '$1' in CP932"
}

# Wine's media control opens a track named with a blank unquoted and fails (Windows opens it), so
# the game folders of the tests have none.
# A game folder with COUNT shots and the default track: a 2 s tone of FREQUENCY Hz (440).
# Usage: make_game FOLDER COUNT [FREQUENCY]
make_game() {
    make_shots "$1/ScreenShot" "$2"
    mkdir -p "$1/Data/Sound/BGM"
    sox -n -r 44100 -c 2 "$1/Data/Sound/BGM/BGM_Title.mp3" synth 2 sine "${3:-440}"
}

# Starts the program from its folder as Explorer does; app_pid is the Windows program's process.
# Extra WINEDEBUG channels may be given in KALV_WINEDEBUG.
start_zip() {
    start_app bash -c 'cd "$1" && WINEDEBUG="$2" exec "$3" ./kalv-sst.exe' - "$app_dir" \
        "${KALV_WINEDEBUG:--all}" "$KALV_WINE"
}

# Fails, printing it, on a crash of the program: Wine's report on standard error or its crash box.
check_no_crash() {
    if grep -E -m5 'Unhandled (page fault|exception)|wine: .*(fault|exception)' "$work/app.log" >&2; then
        fail "the program crashed ($1)"
    fi
    local w
    for w in $(xdotool search --onlyvisible --name 'winedbg|Program Error|プログラム エラー' 2>/dev/null); do
        fail "a crash box is up ($1): $(xdotool getwindowname "$w")"
    done
}

# Waits for the program to end after its window went; fails if it stays. Sets app_status.
# Usage: wait_program_end WHAT
wait_program_end() {
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        local threads
        threads=$(find "/proc/$app_pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
        check_no_crash "$1"
        kill -9 "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        forget_app
        fail "the program did not end 5 s after its window closed ($1), $threads threads left"
    fi
    app_status=0
    wait "$app_pid" || app_status=$?
    forget_app
    check_no_crash "$1"
}

# An ended program's pid leaves the clean-up's list: another process may get it meanwhile.
forget_app() {
    local pid kept=()
    for pid in "${x_pids[@]}"; do [ "$pid" = "$app_pid" ] || kept+=("$pid"); done
    x_pids=("${kept[@]}")
}

# The window's close request, as the close box or the task bar sends it. Usage: close_window ID
close_window() { wmctrl -i -c "$1"; }

# The lines of text the main window's list shows (its entries). Usage: list_lines MAIN_ID
list_lines() {
    local x y
    read -r x y < <(client_origin "$1")
    import -window root -crop 197x480+$((x + 810))+$((y + 18)) "$work/list.png"
    convert "$work/list.png" -colorspace gray -threshold 50% -negate -scale '1x480!' -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 {dark = $3 > 0; if (dark && !was) n++; was = dark} END {print n + 0}'
}

# The missing-folder box (titled without the version, no main window); answered, the program
# ends. Usage: expect_missing_folder_box WHAT
expect_missing_folder_box() {
    local box
    box=$(wait_window 'Kalvenmoor SS Tool v' 300) || fail "$1: no missing-folder box: $(tail -n 5 "$work/app.log")"
    if xdotool search --onlyvisible --name '^Kalvenmoor SS Tool v1.03$' >/dev/null 2>&1; then
        fail "$1: the main window is shown despite the missing folder"
    fi
    xdotool windowfocus --sync "$box" key Return
    wait_program_end "$1"
}
