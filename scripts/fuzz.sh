#!/usr/bin/env bash
# Runs the libFuzzer targets for a given time and prints, per target, the executions and the
# findings. Usage: scripts/fuzz.sh TARGET|all SECONDS [MAX_EXECUTIONS]
# With `all` every target runs at once, one core each. A target stops at its first finding, at
# MAX_EXECUTIONS or after SECONDS. The corpus grows in build/fuzz-work/TARGET (seeded from
# fuzz/corpus/TARGET, which is only read); inputs that break something are kept in
# build/fuzz-findings/TARGET/ — once fixed, each joins fuzz/corpus/TARGET.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[ $# -ge 2 ] || { echo "usage: $0 TARGET|all SECONDS [MAX_EXECUTIONS]" >&2; exit 2; }
what=$1 seconds=$2 max_runs=${3:-}

# shellcheck source=scripts/packages.sh
source scripts/packages.sh
install_packages "${run_packages[@]}" "${fuzz_packages[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=()
for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
if [ "$what" != all ]; then
    [ -d "fuzz/corpus/$what" ] || { echo "no such target: $what (have: ${targets[*]})" >&2; exit 2; }
    targets=("$what")
fi

run_one() {
    local t=$1 work="build/fuzz-work/$1" findings="build/fuzz-findings/$1" log="build/fuzz-logs/$1.log"
    mkdir -p "$work" "$findings" build/fuzz-logs
    touch "$log.start"
    local start=$SECONDS
    local args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
        -artifact_prefix="$findings/")
    [ -z "$max_runs" ] || args+=(-runs="$max_runs")
    [ ! -f "fuzz/$t.dict" ] || args+=(-dict="fuzz/$t.dict")
    # The decoders' own complaints about broken input are expected by the million.
    QT_LOGGING_RULES='*=false' QT_QPA_PLATFORM=offscreen \
        "build/fuzz/fuzz/$t" "${args[@]}" "$work" "fuzz/corpus/$t" 2>&1 \
        | grep --line-buffered -avE '^libpng (error|warning)' >"$log" || true
    echo $((SECONDS - start)) >"$log.took"
}

pids=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

found=0
printf '%-22s %12s %8s %8s %7s  %s\n' target executions exec/s seconds corpus findings
for t in "${targets[@]}"; do
    log="build/fuzz-logs/$t.log"
    execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
    took=$(cat "$log.took")
    corpus=$(find "build/fuzz-work/$t" -type f | wc -l)
    mapfile -t hits < <(find "build/fuzz-findings/$t" -type f \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -newer "$log.start" 2>/dev/null)
    [ ${#hits[@]} -eq 0 ] || found=1
    printf '%-22s %12s %8s %8s %7s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${took:-?}" "$corpus" \
        "${#hits[@]} ${hits[*]:-}"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*property broken)' "$log" | head -3 | sed 's/^/    /' || true
done
exit $found
