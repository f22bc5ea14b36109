#!/usr/bin/env bash
# The same set-up as run.sh, then the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" test
cd "$root"
ctest --preset dev
