#!/usr/bin/env bash
# Installs what is missing, builds the program, prepares a demo game folder on first use, and
# starts the tool, with the demo's web service beside it while the tool runs.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" run
bin="$root/build/dev"
host=$(sed -n 's/^KALV_SERVICE_HOST:STRING=//p' "$bin/CMakeCache.txt")
echo "==> Starting the tool"
exec "$root/scripts/run-with-service.sh" "$host" "$root/build/demo-service" "$bin/kalv-sst"
