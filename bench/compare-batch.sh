#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Many files at once: korvana convert on 200 JPEG photos of 2 to 6 megapixels (made here by make_batch_pictures),
# with one worker, with one worker per core, and as one korvana process per file run by xargs -P (the way a
# shell loop or GNU parallel would spread the files), in one run, on one machine.
# Usage: bench/compare-batch.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Figures: files per second, best of RUNS rounds (default 1); the ratio of all cores to one worker (the target is at
# least 1.8 on two cores). The three ways must write the same files, byte for byte.
set -euo pipefail

build=${1:?usage: bench/compare-batch.sh BUILD_DIR}
korvana="$build/cli/korvana"
make_pictures="$build/bench/make_batch_pictures"
runs=${RUNS:-1}
count=${COUNT:-200}
cores=$(nproc)
for tool in "$korvana" "$make_pictures"; do
  [[ -x "$tool" ]] || { echo "compare-batch: $tool not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$make_pictures" "$work/in" "$count"

# Wall time of one run of a command, in microseconds.
wall_us() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "compare-batch: failed: $*" >&2; return 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

one_worker() { "$korvana" convert "$work"/in/*.jpg --output-dir "$work/one" -j 1 -q --overwrite; }
all_cores() { "$korvana" convert "$work"/in/*.jpg --output-dir "$work/all" -q --overwrite; }
per_process() {
  mkdir -p "$work/xargs"
  printf '%s\n' "$work"/in/*.jpg | xargs -P "$cores" -I{} sh -c \
    'name=$(basename "$1" .jpg); exec "$2" convert "$1" "$3/$name.bmp" -q' _ {} "$korvana" "$work/xargs"
}

best_one=999999999999 best_all=999999999999 best_xargs=999999999999
for ((round = 0; round < runs; round++)); do
  t=$(wall_us one_worker)
  if ((t < best_one)); then best_one=$t; fi
  t=$(wall_us all_cores)
  if ((t < best_all)); then best_all=$t; fi
  t=$(wall_us per_process)
  if ((t < best_xargs)); then best_xargs=$t; fi
done

diff -r "$work/one" "$work/all" >/dev/null || { echo "compare-batch: -j 1 and all cores differ" >&2; exit 1; }
diff -r "$work/one" "$work/xargs" >/dev/null || { echo "compare-batch: the batch and xargs differ" >&2; exit 1; }

rate() { awk -v n="$count" -v us="$1" 'BEGIN { printf "%.1f", n / (us / 1e6) }'; }
echo "korvana convert, $count JPEG files of 2 to 6 megapixels, $cores cores (files per second, best of $runs)"
printf '  %-34s %8s files/s  (%.2f s)\n' "one worker (-j 1)" "$(rate "$best_one")" "$(awk -v us="$best_one" 'BEGIN { print us / 1e6 }')"
printf '  %-34s %8s files/s  (%.2f s)\n' "all cores (-j $cores)" "$(rate "$best_all")" "$(awk -v us="$best_all" 'BEGIN { print us / 1e6 }')"
printf '  %-34s %8s files/s  (%.2f s)\n' "one process per file (xargs -P $cores)" "$(rate "$best_xargs")" "$(awk -v us="$best_xargs" 'BEGIN { print us / 1e6 }')"
awk -v a="$best_one" -v b="$best_all" -v c="$best_xargs" \
  'BEGIN { printf "  all cores / one worker: %.2fx (target 1.8x); all cores / xargs: %.2fx\n", a / b, c / b }'
