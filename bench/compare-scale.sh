#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Whether the whole job grows in proportion to the picture: korvana convert --fit height of a 24 M-pixel
# (6000 x 4000) and a 268 M-pixel (16384 x 16384) photo-like picture, as BMP and as JPEG (quality 90, cjpeg), in one
# run, on one machine.
# Usage: bench/compare-scale.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Figures: wall time of the whole process, median of RUNS runs (default 3), in ms, and per pixel in ns; the growth
# is (ns per pixel of the large one) / (ns per pixel of the small one): 1.0 is proportional, above it superlinear.
# Peak memory is the largest resident set over the runs. Needs about 2.5 GB of free memory and disk.
set -euo pipefail

build=${1:?usage: bench/compare-scale.sh BUILD_DIR}
bench="$build/bench/bench_converter"
korvana="$build/cli/korvana"
runs=${RUNS:-3}
for tool in "$bench" "$korvana"; do
  [[ -x "$tool" ]] || { echo "compare-scale: $tool not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
done
command -v cjpeg >/dev/null || { echo "compare-scale: cjpeg not found (libjpeg-turbo-progs)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$bench" --write-picture "$out/small.bmp" 6000 4000 >/dev/null
"$bench" --write-picture "$out/large.bmp" 16384 16384 >/dev/null
for size in small large; do cjpeg -quality 90 -outfile "$out/$size.jpg" "$out/$size.bmp"; done

# Median wall time (ms) and peak resident set (MB) of $runs conversions of one file.
measure() {
  local times=() peak=0
  for ((i = 0; i < runs; i++)); do
    local t0 t1 kb
    t0=$(date +%s%N)
    kb=$(/usr/bin/time -f %M "$korvana" convert "$1" "$out/out.bmp" --fit height --max-pixels 268435456 -q 2>&1 >/dev/null |
      tail -1)
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
    if ((kb > peak)); then peak=$kb; fi
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }')
  echo "$median $((peak / 1024))"
}

echo "korvana convert --fit height, median of $runs runs"
printf '%-6s%12s%10s%9s%12s%10s%9s%9s\n' "" "24 M, ms" "ns/px" "peak MB" "268 M, ms" "ns/px" "peak MB" "growth"
for kind in bmp jpg; do
  read -r ts ps < <(measure "$out/small.$kind")
  read -r tl pl < <(measure "$out/large.$kind")
  awk -v k="$kind" -v ts="$ts" -v ps="$ps" -v tl="$tl" -v pl="$pl" 'BEGIN {
    ns = ts * 1e6 / (6000 * 4000); nl = tl * 1e6 / (16384 * 16384)
    printf "%-6s%12.1f%10.2f%9d%12.1f%10.2f%9d%9.2f\n", toupper(k), ts, ns, ps, tl, nl, pl, nl / ns }'
done
echo "growth = ns per pixel at 268 M / ns per pixel at 24 M (1.0: proportional). Target: no step superlinear."
