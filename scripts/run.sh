#!/usr/bin/env bash
# Builds Kiplo and starts it; arguments are passed to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec "${KIPLO_BUILD_DIR:-build}/kiplo" "$@"
