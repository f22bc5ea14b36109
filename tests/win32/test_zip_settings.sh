#!/usr/bin/env bash
# The Windows package's settings file under Wine's Japanese code page (CP932), by the same rules as
# on Linux: a game folder named in Japanese, "表" and "ソ" among them (their second bytes are the
# backslash), is found; a quoted folder keeps its comma, an unquoted one is cut there; a file
# starting with a UTF-8 BOM, or bytes CP932 cannot read, names no folder there is: the stop box,
# after which the program ends.
source "$(dirname "$0")/wine_zip.sh"
start_x wm

game="$work/表示ソフト"
make_game "$game" 2
comma="$work/ゲーム,二"
make_game "$comma" 3
make_game "$work/ゲーム" 1 # where the cut of the unquoted comma leads: it has no ScreenShot
rm -r "$work/ゲーム/ScreenShot"

settings() { printf '%s\r\n' "$1" | iconv -f UTF-8 -t CP932 >"$app_dir/kalv_sst.ini"; }
lists() { [ "$(list_lines "$1")" = "$2" ]; }
# Starts the program on the settings file as it is; expects its window listing COUNT shots.
expect_listed() {
    start_zip
    local id
    id=$(wait_window 'Kalvenmoor SS Tool v1.03' 300) || fail "$1: no main window: $(tail -n 5 "$work/app.log")"
    wait_until 5 lists "$id" "$2" || fail "$1: the list shows $(list_lines "$id") lines for $2 shots"
    close_window "$id"
    wait_program_end "$1"
}

settings "$(windows_path "$game")"
LC_ALL=C grep -qF $'\x95\x5c' "$app_dir/kalv_sst.ini" || fail "the CP932 name has no backslash as a second byte"
expect_listed "a Japanese folder in CP932" 2
settings "\"$(windows_path "$comma")\""
expect_listed "a quoted folder with a comma" 3
settings "$(windows_path "$comma")"
start_zip
expect_missing_folder_box "an unquoted folder with a comma"

# The same folder written in UTF-8 behind its BOM: CP932 reads other characters.
printf '\xef\xbb\xbf%s\r\n' "$(windows_path "$game")" >"$app_dir/kalv_sst.ini"
start_zip
expect_missing_folder_box "UTF-8 with a BOM"
# Shift-JIS bytes CP932 has no character for (its rows 85 and 86 are empty) before the name.
{ printf '%s' "$(windows_path "$work")" | iconv -t CP932; printf '\\\x85\x40'; printf '%s\r\n' '表示ソフト' | iconv -t CP932; } \
    >"$app_dir/kalv_sst.ini"
start_zip
expect_missing_folder_box "bytes CP932 cannot read"
echo "1 passed, 0 failed"
