#!/usr/bin/env bash
# Installs what is missing, builds, prepares a demo game folder on first use, and starts the tool.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" run
exec "$root/build/dev/kalv-sst"
