#!/usr/bin/env bash
# Builds Kiplo with a sanitizer in a build folder of its own and runs every test under it.
#   scripts/sanitize.sh asan   AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   scripts/sanitize.sh tsan   ThreadSanitizer (build-tsan/)
# Suppressions live in scripts/sanitizers/, each naming the foreign frames it needs. Under TSan the
# test main runs OpenCV on the calling thread (its pool is not instrumented). Not part of .ci/run: a
# sanitizer build takes as long as a fresh build again.
set -euo pipefail
kind=${1:-}
case "$kind" in
  asan | tsan) ;;
  *) echo "usage: scripts/sanitize.sh asan|tsan" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
bash scripts/setup.sh
supp="$PWD/scripts/sanitizers"
dir=${KIPLO_SANITIZE_DIR:-build-$kind}
jobs=${KIPLO_JOBS:-$(nproc)}

# Sanitized tests run several times slower: each test executable may take up to an hour.
common=(-S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIPLO_BUILD_BENCH=OFF -DKIPLO_TEST_TIMEOUT=3600)
if [ "$kind" = asan ]; then
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
  cmake "${common[@]}" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
else
  cmake "${common[@]}" -DKIPLO_TSAN=ON >/dev/null
fi
# The bundle generator runs during the build: its own (foreign) leaks and races are not ours.
ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 cmake --build "$dir" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# ignore_noninstrumented_modules: the memory and lock calls that uninstrumented libraries (Qt,
# GLib, GStreamer, OpenCV) make themselves are not checked; every access of our code still is.
# die_after_fork=0: tests that start a child program (the lab's command line) fork from a process
# that already runs threads; the child only executes the program.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:die_after_fork=0"
cd "$dir"
ctest --output-on-failure -j"$jobs"
