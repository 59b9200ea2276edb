#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Compares Strecth (Lanczos3) with peers on the same photo-like pictures, in one run, on one machine.
# Usage: bench/compare-resample.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Timings, all single-threaded, best of RUNS (default 3), in milliseconds:
#   ours        bench_resample (Google Benchmark, wall time of Strecth alone, minimum of the repetitions)
#   Pillow      Image.resize(..., Image.LANCZOS) timed in-process with time.perf_counter around resize alone
#   ImageMagick convert -limit thread 1 IN -filter Lanczos -resize WxH! OUT, minus the same command with
#               -sample WxH! (point sampling: the same decode and write, next to no resampling work)
#   vips        vips resize IN OUT SCALE --kernel lanczos3 with --gap 0 (exact) and with its default reduce-gap
#               shortcut, VIPS_CONCURRENCY=1, minus vips subsample IN OUT 16 16 (the same decode, a trivial
#               reduction)
# Subtracting leaves the resize alone as far as a command line allows; a tiny or negative difference means the
# resize costs less than the noise of the decode.
# A ratio ours/peer below 1.0 means we are faster.
set -euo pipefail

build=${1:?usage: bench/compare-resample.sh BUILD_DIR}
bench="$build/bench/bench_resample"
runs=${RUNS:-3}
[[ -x "$bench" ]] || { echo "compare-resample: $bench not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
python=/usr/bin/python3          # Debian's python3-pil belongs to this interpreter
convert=/usr/bin/convert          # ImageMagick itself, whatever else is first on PATH
pictures="$build/bench/pictures"
mkdir -p "$pictures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$bench" --write-pictures "$pictures" >"$out/list"
"$bench" --benchmark_filter='Strecth|MultiplyAddFloor' --benchmark_repetitions="$runs" \
  --benchmark_format=json >"$out/ours.json" 2>/dev/null

# Best wall time of a command over $runs runs, in milliseconds.
best_ms() {
  local best=""
  for ((i = 0; i < runs; i++)); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000 ))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"   # microseconds
}

export VIPS_CONCURRENCY=1 OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
while read -r name w h dw dh; do
  in="$pictures/$name.ppm"
  scale=$("$python" -c "print($dw / $w)")
  pillow=$("$python" - "$in" "$dw" "$dh" "$runs" <<'PY'
import sys, time
from PIL import Image
path, dw, dh, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
image = Image.open(path)
image.load()
best = min((lambda t0: (image.resize((dw, dh), Image.LANCZOS), time.perf_counter() - t0)[1])(time.perf_counter())
           for _ in range(runs))
print(int(best * 1e6))
PY
)
  im_full=$(best_ms "$convert" -limit thread 1 "$in" -filter Lanczos -resize "${dw}x${dh}!" "$out/im.ppm")
  im_base=$(best_ms "$convert" -limit thread 1 "$in" -sample "${dw}x${dh}!" "$out/im.ppm")
  vips_base=$(best_ms vips subsample "$in" "$out/v.ppm" 16 16)
  vips_exact=$(best_ms vips resize "$in" "$out/v.ppm" "$scale" --kernel lanczos3 --gap 0)
  vips_gap=$(best_ms vips resize "$in" "$out/v.ppm" "$scale" --kernel lanczos3)
  echo "$name $w $h $dw $dh $pillow $((im_full - im_base)) $((vips_exact - vips_base)) $((vips_gap - vips_base))"
done <"$out/list" >"$out/peers"

"$python" - "$out/ours.json" "$out/peers" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def best(prefix):
    times = [r["real_time"] for r in runs if r.get("run_type") == "iteration" and r["run_name"].startswith(prefix)]
    return min(times)  # milliseconds
print("Strecth (Lanczos3) shrinking to fit 249 x 281, single thread, best of runs, ms; ratio < 1.0: we win")
head = f"{'picture':<12}{'size':>11}{'ours':>8}{'floor':>7}{'Pillow':>8}{'ratio':>7}{'IM':>8}{'ratio':>7}" \
       f"{'vips':>8}{'ratio':>7}{'vips-gap':>9}{'ratio':>7}"
print(head)
for line in open(sys.argv[2]):
    name, w, h, dw, dh, pillow, im, vexact, vgap = line.split()
    ours = best(f"Strecth/{name}/")
    floor = best(f"MultiplyAddFloor/{name}/")
    peers = [int(p) / 1000 for p in (pillow, im, vexact, vgap)]
    cells = "".join(f"{p:>8.1f}{ours / p:>7.2f}" if i != 3 else f"{p:>9.1f}{ours / p:>7.2f}"
                    for i, p in enumerate(peers))
    print(f"{name:<12}{w + 'x' + h:>11}{ours:>8.1f}{floor:>7.1f}{cells}")
print("floor: bare 16-lane float multiply-adds of the same count from cache; ours/floor shows the headroom")
one, every = best("StrecthFrame/frame-24mp/threads/1/"), best("StrecthFrame/frame-24mp/threads/0/")
print(f"the wallpaper's 4174 x 4000 frame of a 24 MP picture to 96 x 92, read in place: one thread {one:.2f} ms, "
      f"every core {every:.2f} ms ({one / every:.2f}x)")
PY
