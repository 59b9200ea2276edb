#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Compares ReduceColors with peers on the same photo-like pictures, in one run, on one machine.
# Usage: bench/compare-reduce.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Timings, all single-threaded, best of RUNS rounds (default 3), in milliseconds:
#   ours        bench_reduce (Google Benchmark; its best_ms counter, the wall time of the fastest ReduceColors call)
#   Pillow      timed in-process with time.perf_counter around the quantize call alone, fastest of 3 calls:
#               four greys: im.quantize(palette=pal_img, dither=Image.Dither.FLOYDSTEINBERG), pal_img holding
#               black, 128, 192, white; 256 colours: im.quantize(256) (median cut, no dithering) and, beside it,
#               im.quantize(256, method=Image.Quantize.FASTOCTREE)
#   ImageMagick convert -limit thread 1 IN -dither FloydSteinberg -remap fourgrey.png OUT (four greys) or
#               IN -dither FloydSteinberg -colors 256 OUT (256 colours), minus the same command without the
#               reduction (the same decode and write), each the best of the rounds
# Subtracting leaves the reduction alone as far as a command line allows. Pairs: the four greys with
# Floyd-Steinberg against both peers (photo-2000, wallpaper-96x92); on photo-6mp our octree without dithering
# against Pillow's quantize(256), which does not dither, and ours with Floyd-Steinberg against ImageMagick's
# -colors 256, which dithers the same way.
# A ratio ours/peer below 1.0 means we are faster. Direct binary search (dbs) has no peer here; its time (median,
# the figure its budget is set in: at most 15 ms for 96 x 92 on one core) and its error figures follow the table.
set -euo pipefail

build=${1:?usage: bench/compare-reduce.sh BUILD_DIR}
bench="$build/bench/bench_reduce"
runs=${RUNS:-3}
[[ -x "$bench" ]] || { echo "compare-reduce: $bench not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
python=/usr/bin/python3          # Debian's python3-pil belongs to this interpreter
convert=/usr/bin/convert          # ImageMagick itself, whatever else is first on PATH
pictures="$build/bench/pictures"
mkdir -p "$pictures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$bench" --write-pictures "$pictures" >"$out/list"
"$python" - "$pictures/fourgrey.png" <<'PY'
import sys
from PIL import Image
image = Image.new("RGB", (4, 1))
image.putdata([(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)])
image.save(sys.argv[1])
PY

# Wall time of one run of a command, in microseconds.
wall_us() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}

# Rounds alternate ours and the peers, so that a busy spell of a shared machine falls on both sides alike; each
# figure is the best over the rounds.
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
for ((round = 0; round < runs; round++)); do
  "$bench" --benchmark_format=json >"$out/ours-$round.json" 2>/dev/null
  while read -r name w h work; do
    in="$pictures/$name.ppm"
    pillow=$("$python" - "$in" "$work" <<'PY'
import sys, time
from PIL import Image
path, work = sys.argv[1], sys.argv[2]
image = Image.open(path)
image.load()
palette = Image.new("P", (1, 1))
palette.putpalette([0, 0, 0, 128, 128, 128, 192, 192, 192, 255, 255, 255] + [0, 0, 0] * 252)
def timed(quantize, calls=3):
    # The first call of a process also pays for Pillow's one-time set-up; the best call is the work alone.
    times = []
    for _ in range(calls):
        t0 = time.perf_counter()
        quantize()
        times.append(time.perf_counter() - t0)
    return int(min(times) * 1e6)
if work == "greys":
    print(timed(lambda: image.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)), 0)
else:
    print(timed(lambda: image.quantize(256), calls=1), timed(lambda: image.quantize(256, method=Image.Quantize.FASTOCTREE)))
PY
)
    base=$(wall_us "$convert" -limit thread 1 "$in" "$out/im.ppm")
    if [[ $work == greys ]]; then
      im=$(wall_us "$convert" -limit thread 1 "$in" -dither FloydSteinberg -remap "$pictures/fourgrey.png" "$out/im.ppm")
    else
      im=$(wall_us "$convert" -limit thread 1 "$in" -dither FloydSteinberg -colors 256 "$out/im.ppm")
    fi
    echo "$name $w $h $work $pillow $im $base"
  done <"$out/list" >>"$out/peers"
done

"$python" - "$out" "$runs" <<'PY'
import json, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
runs = [r for i in range(rounds) for r in json.load(open(f"{folder}/ours-{i}.json"))["benchmarks"]]
def best(prefix):
    return min(r["best_ms"] for r in runs if r["run_name"].startswith(prefix))
def ms(v, width):
    return f"{v:>{width}.1f}" if abs(v) >= 10 else f"{v:>{width}.3g}"
def cell(ours, peer):
    return ms(peer, 9) + (f"{ours / peer:>7.2f}" if peer > 0 else f"{'-':>7}")
def row(label, name, size, ours, pillow, im):
    print(f"{label:<37}{name:<17}{size:>10}{ms(ours, 8)}" + (cell(ours, pillow) if pillow is not None else " " * 16) +
          (cell(ours, im) if im is not None else ""))
peers = {}
for line in open(f"{folder}/peers"):
    name, w, h, work, p1, p2, im, base = line.split()
    best_of = peers.setdefault(name, [w + "x" + h, work] + [float("inf")] * 4)
    for k, v in enumerate((p1, p2, im, base)):
        best_of[2 + k] = min(best_of[2 + k], int(v) / 1000)
print("ReduceColors, single thread, best of", rounds, "rounds, ms; ratio = ours/peer, < 1.0: we win")
print(f"{'work | peer work':<37}{'picture':<17}{'size':>10}{'ours':>8}{'Pillow':>9}{'ratio':>7}{'IM':>9}{'ratio':>7}")
for name, (size, work, p1, p2, im, base) in peers.items():
    im -= base
    if work == "greys":
        row("four greys, Floyd-Steinberg", name, size, best(f"FourGreysFloydSteinberg/{name}/"), p1, im)
    else:
        nearest = best(f"Quantize256Nearest/{name}/")
        row("octree 256 nearest | median cut", name, size, nearest, p1, None)
        row("octree 256 nearest | fast octree", name, size, nearest, p2, None)
        row("octree 256 Floyd-Steinberg | -colors", name, size, best(f"Quantize256FloydSteinberg/{name}/"), None, im)
print("Pillow: quantize timed in-process. IM: best convert run minus the best decode/encode-only run; for a tiny")
print("picture that difference is mostly IM's fixed set-up cost for -remap, not per-pixel work.")
print()
print("Direct binary search (dbs) to the four greys, ours alone, single thread; median of each round's calls, the")
print("lowest round's; error: the eye-filtered mean squared error of the start (diffusion in light) and of the result")
print(f"{'picture':<20}{'median ms':>10}{'best ms':>9}{'ns/pixel':>10}{'passes':>8}{'changes/px':>11}{'error start':>13}{'result':>11}{'dB':>6}")
import math
dbs = {}
for r in runs:
    if r["run_name"].startswith("FourGreysDbs/"):
        name = r["run_name"].split("/")[1]
        if name not in dbs or r["median_ms"] < dbs[name]["median_ms"]:
            dbs[name] = r
for name, r in dbs.items():
    print(f"{name:<20}{r['median_ms']:>10.2f}{r['best_ms']:>9.2f}{r['ns_per_pixel']:>10.0f}{r['passes']:>8.0f}"
          f"{r['changes_per_pixel']:>11.3f}{r['start_error']:>13.3e}{r['error']:>11.3e}"
          f"{10 * math.log10(r['start_error'] / r['error']):>6.2f}")
PY
