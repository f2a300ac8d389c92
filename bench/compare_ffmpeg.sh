#!/usr/bin/env bash
# The colour lookup against FFmpeg's haldclut and lut3d filters (trilinear) on the same
# 12-megapixel picture and the same table: the bundle's table is written as a Hald image and a
# .cube file (kiplo-lab lookup), the three results are checked to agree within one level, then
# each is timed in rounds taken in turn, FFmpeg on frames repeated in memory (its loop filter;
# the picture decoded once, and that run without a lookup taken off), the lookup on the same
# frames rendered again. Prints the medians and the lookup's time over each of FFmpeg's.
#
#   bench/compare_ffmpeg.sh [TABLE] [ROUNDS]      TABLE: a table of the bundle ("KD Gold 200.jpg")
#
# Needs a built tree (build/, or KIPLO_BUILD_DIR) and the ffmpeg command-line tool, which the
# build does not use (apt-get install ffmpeg). Not part of CI. Both sides use the processors the
# script may run on: pin it with taskset to compare on a fixed set.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KIPLO_BUILD_DIR:-build}
TABLE=${1:-KD Gold 200.jpg}
ROUNDS=${2:-3}
FRAMES=30

if ! command -v ffmpeg >/dev/null 2>&1; then
  echo "compare_ffmpeg: the ffmpeg command-line tool is not installed: nothing to compare with." >&2
  echo "compare_ffmpeg: install it with 'apt-get install ffmpeg' and run this script again." >&2
  exit 2
fi
LAB="$BUILD_DIR/kiplo-lab"
if [ ! -x "$LAB" ]; then
  echo "compare_ffmpeg: $LAB is missing: build first (bash scripts/build.sh)." >&2
  exit 2
fi
export KIPLO_BUNDLE=${KIPLO_BUNDLE:-$BUILD_DIR/bundle} QT_QPA_PLATFORM=offscreen KIPLO_QUIET=1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
THREADS=$(nproc) # the processors this script may use, as the render pool counts them

ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "gradients=s=4032x3024:n=6:seed=7" -frames:v 1 "$WORK/photo.png"
"$LAB" lookup "$TABLE" "$WORK/photo.png" --hald "$WORK/hald.png" --cube "$WORK/table.cube" 2>/dev/null

# Each filter graph reads the picture as [0:v] and the Hald image as [1:v].
declare -A GRAPH=(
  [none]="[0:v]format=rgba,LOOP,null"
  [haldclut]="[0:v]format=rgba,LOOP[a];[1:v]format=rgba[b];[a][b]haldclut=interp=trilinear"
  [lut3d]="[0:v]format=rgba,LOOP,lut3d=file=$WORK/table.cube:interp=trilinear"
)
run_ffmpeg() { # graph, loop filter, output arguments…
  local graph=${GRAPH[$1]//LOOP/$2}
  shift 2
  ffmpeg -hide_banner -nostdin -benchmark -i "$WORK/photo.png" -i "$WORK/hald.png" -filter_threads "$THREADS" \
    -filter_complex "$graph" "$@" 2>&1
}

echo "Agreement (each within one level of the lookup):"
for filter in haldclut lut3d; do
  run_ffmpeg "$filter" "null" -frames:v 1 -y "$WORK/$filter.png" >/dev/null
  if ! report=$("$LAB" lookup "$TABLE" "$WORK/photo.png" --against "$WORK/$filter.png" 2>/dev/null); then
    echo "  ${report//$WORK\//}"
    echo "compare_ffmpeg: FFmpeg's $filter and the lookup disagree by more than a level: no timing." >&2
    exit 1
  fi
  echo "  ${report//$WORK\//}"
done

seconds() { sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' | tail -1; }
loop="loop=loop=$((FRAMES - 1)):size=1:start=0"
declare -A MS=([ours]="" [haldclut]="" [lut3d]="")
for ((round = 1; round <= ROUNDS; round++)); do
  base=$(run_ffmpeg none "$loop" -f null - | seconds)
  for filter in haldclut lut3d; do
    t=$(run_ffmpeg "$filter" "$loop" -f null - | seconds)
    MS[$filter]+="$(awk -v t="$t" -v b="$base" -v n="$FRAMES" 'BEGIN { printf "%.2f", (t - b) * 1000 / n }') "
  done
  MS[ours]+="$("$LAB" lookup "$TABLE" "$WORK/photo.png" --frames "$FRAMES" 2>/dev/null | sed -n 's/.*: \([0-9.]*\) ms a frame.*/\1/p') "
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours=$(echo "${MS[ours]}" | median)
echo "Lookup of a 4032 x 3024 picture, $THREADS threads, medians of $ROUNDS rounds of $FRAMES frames (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  kiplo lookup      $ours ms a frame   (rounds: ${MS[ours]% })"
for filter in haldclut lut3d; do
  theirs=$(echo "${MS[$filter]}" | median)
  printf "  FFmpeg %-10s %s ms a frame   (rounds: %s)   ratio %s\n" "$filter" "$theirs" "${MS[$filter]% }" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')"
done
