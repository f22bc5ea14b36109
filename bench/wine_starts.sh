#!/usr/bin/env bash
# The Windows package started and closed COUNT times (50) under Wine with its music playing through
# a private sound server, as the suite's ten starts do: reports the starts that crashed, the closes
# after which the process stayed, and the time from the close request to the process's end.
# Usage: bench/wine_starts.sh ZIP [COUNT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zip_file=$(readlink -f "$1")
count=${2:-50}
template=$(mktemp -d)
trap 'rm -rf "$template"' EXIT
bash "$root/tests/win32/wine_prefix.sh" "$template" x11 >/dev/null
KALV_WINDOWS_ZIP=$zip_file KALV_WINE_TEMPLATE=$template/prefix KALV_STARTS=$count \
    bash "$root/tests/win32/wine_session.sh" "$template" bash -c '
source "$1/tests/win32/wine_zip.sh"
start_x wm
make_game "$work/ゲーム" 3
write_settings "$work/ゲーム"
playing() { [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; }
crashes=0 lingering=0 times=()
for start in $(seq "$KALV_STARTS"); do
    start_zip
    if ! id=$(wait_window "Kalvenmoor SS Tool v1.03" 300); then
        crashes=$((crashes + 1))
        echo "start $start: no window: $(grep -a -m1 "Unhandled" "$work/app.log" || tail -n1 "$work/app.log")"
        kill -9 "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
        forget_app
        "$wineserver" -k 2>/dev/null || true
        continue
    fi
    wait_until 10 playing || echo "start $start: no music on the sound server"
    t0=$(date +%s%N)
    close_window "$id"
    for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.01; done
    if kill -0 "$app_pid" 2>/dev/null; then
        lingering=$((lingering + 1))
        echo "start $start: the process stayed after the close with $(find "/proc/$app_pid/task" -mindepth 1 -maxdepth 1 | wc -l) threads"
        kill -9 "$app_pid"
    else
        times+=($((($(date +%s%N) - t0) / 1000000)))
    fi
    status=0
    wait "$app_pid" 2>/dev/null || status=$?
    forget_app
    if grep -a -q -E "Unhandled (page fault|exception)" "$work/app.log"; then
        crashes=$((crashes + 1))
        echo "start $start: crashed: $(grep -a -m1 -E "Unhandled" "$work/app.log")"
    elif [ "$status" != 0 ] && [ "$status" != 137 ]; then
        echo "start $start: exit status $status"
    fi
    until ! playing; do sleep 0.1; done
done
sorted=$(printf "%s\n" "${times[@]:-0}" | sort -n)
median=$(sed -n "$(((${#times[@]} + 1) / 2))p" <<<"$sorted")
echo "starts: $KALV_STARTS, crashed: $crashes, stayed after the close: $lingering;" \
    "close to end: median ${median:-?} ms, longest $(tail -n1 <<<"$sorted") ms"
' - "$root"
