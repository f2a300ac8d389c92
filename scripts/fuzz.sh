#!/usr/bin/env bash
# Builds one fuzz target of tests/fuzz with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/) and runs it for SECONDS (default 60) on its corpus.
#   scripts/fuzz.sh NAME [SECONDS]
# NAME is a target of tests/fuzz, NAME_fuzz.cpp (without one, the script lists them).
# Inputs it finds go to build-fuzz/corpus/NAME; an input that fails is written to
# build-fuzz/crashes/NAME/ and belongs, once mended, in tests/fuzz/corpus/NAME as a regression
# case (test_fuzz runs every file there). KIPLO_JOBS sets the build's jobs (default 4); further
# libFuzzer flags go in KIPLO_FUZZ_FLAGS (e.g. "-jobs=4 -workers=4").
set -euo pipefail
cd "$(dirname "$0")/.."
names=$(cd tests/fuzz && for f in *_fuzz.cpp; do printf '%s ' "${f%_fuzz.cpp}"; done)
names=${names% }
name=${1:-}
seconds=${2:-60}
if [[ " $names " != *" $name "* ]]; then
  echo "usage: scripts/fuzz.sh NAME [SECONDS]   (NAME: ${names// /, })" >&2
  exit 2
fi
dir=${KIPLO_FUZZ_DIR:-build-fuzz}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKIPLO_FUZZ=ON -DKIPLO_BUILD_TESTS=OFF -DKIPLO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j"${KIPLO_JOBS:-4}" --target "fuzz_$name"

found="$dir/corpus/$name"
crashes="$dir/crashes/$name"
mkdir -p "$found" "$crashes"
export QT_QPA_PLATFORM=offscreen KIPLO_QUIET=1
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# -timeout: an input that takes longer is a hang; -rss_limit_mb, -malloc_limit_mb: one that takes
# more memory, or asks for a gigabyte at once, is a finding too (the targets hold photos to 4
# megapixels).
# shellcheck disable=SC2086
exec "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -malloc_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$crashes/" ${KIPLO_FUZZ_FLAGS:-} "$found" "tests/fuzz/corpus/$name"
