#!/usr/bin/env bash
# Builds Kiplo and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${KIPLO_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)"
