#!/usr/bin/env bash
# The same set-up as run.sh, then the whole test suite, the formatting and static checks, then the
# same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" test
cd "$root"
# The checks need the processor while the suite mostly waits for its windows, servers and timers:
# both at once, the checks' report printed after the suite's.
lint_report=$(mktemp)
trap 'rm -f "$lint_report"' EXIT
scripts/lint.sh >"$lint_report" 2>&1 &
lint_pid=$!
suite_status=0
ctest --preset dev || suite_status=$?
lint_status=0
wait "$lint_pid" || lint_status=$?
cat "$lint_report"
[ "$suite_status" -eq 0 ] || exit "$suite_status"
[ "$lint_status" -eq 0 ] || exit "$lint_status"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
