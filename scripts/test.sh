#!/usr/bin/env bash
# Builds Kiplo and runs every test, headless.
#   scripts/test.sh                       the suite once
#   scripts/test.sh --under-load [RUNS]   the suite RUNS times (5) while a second build of Kiplo
#                                         runs beside it as load; fails when any run fails
# KIPLO_TEST_JOBS sets ctest's jobs (the processor count). Under load, KIPLO_LOAD_JOBS sets the
# load build's jobs (the processor count): it builds into build-load/ with ccache off, from
# clean, again and again until the runs are over.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=0
if [ "${1:-}" = "--under-load" ]; then
  runs=${2:-5}
  if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/test.sh [--under-load [RUNS]]" >&2
    exit 2
  fi
elif [ $# -gt 0 ]; then
  echo "usage: scripts/test.sh [--under-load [RUNS]]" >&2
  exit 2
fi
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
build=${KIPLO_BUILD_DIR:-build}
jobs=${KIPLO_TEST_JOBS:-$(nproc)}
if [ "$runs" -eq 0 ]; then
  cd "$build"
  exec ctest --output-on-failure -j"$jobs"
fi

# The load: the whole project compiled again, as a second engineer's build would.
load_dir=build-load
if [ ! -f "$load_dir/build.ninja" ]; then
  cmake -S . -B "$load_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# In a session of its own, so that it and every compiler it started stop together.
setsid bash -c 'export CCACHE_DISABLE=1
  while :; do
    cmake --build "$0" --target clean >/dev/null 2>&1 || true
    cmake --build "$0" -j"$1" >/dev/null 2>&1 || true
  done' "$load_dir" "${KIPLO_LOAD_JOBS:-$(nproc)}" &
load=$!
trap 'kill -- -"$load" 2>/dev/null || true' EXIT

failed=0
for run in $(seq 1 "$runs"); do
  echo "test.sh: run $run of $runs under load ($(cut -d' ' -f1-3 /proc/loadavg))"
  if (cd "$build" && ctest --output-on-failure -j"$jobs"); then
    echo "test.sh: run $run of $runs passed"
  else
    echo "test.sh: run $run of $runs failed"
    failed=$((failed + 1))
  fi
done
echo "test.sh: $((runs - failed)) of $runs runs passed under load"
[ "$failed" -eq 0 ]
