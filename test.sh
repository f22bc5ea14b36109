#!/usr/bin/env bash
# The same set-up as run.sh, then the whole test suite, the formatting and static checks, then the
# same suite again built with AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" test
cd "$root"
ctest --preset dev
scripts/lint.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
