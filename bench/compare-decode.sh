#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the whole command on a 24-megapixel photo-like picture (6000 x 4000) stored as JPEG, PNG and BMP, beside
# peers that decode the same files, in one run, on one machine.
# Usage: bench/compare-decode.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Wall times of whole processes, median of RUNS runs (default 5), in milliseconds:
#   ours         korvana convert IN out.bmp --fit height -q (decode, display shrink, Lanczos3 render, Floyd-Steinberg
#                to the four greys, write the bitmap)
#   djpeg        djpeg -outfile /dev/null IN: libjpeg-turbo's decode alone (JPEG)
#   libpng       png_decode_only IN: libpng's simplified reader into one malloc'd buffer of 24-bit rows (PNG)
#   Pillow       decode-pillow.py: open, crop-resize with Lanczos to the wallpaper's frame, Floyd-Steinberg to the
#                four greys, save a bitmap (the same job as ours, without the display shrink)
# ratio = ours/peer. Peak memory of ours is the largest resident set (/usr/bin/time -f %M) over the runs, beside the
# 24-bit picture's own size.
# The JPEG (quality 90) and PNG (Pillow's default compression) are made from the bitmap with Pillow.
set -euo pipefail

build=${1:?usage: bench/compare-decode.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/bench_converter"
pngpeer="$build/bench/png_decode_only"
korvana="$build/cli/korvana"
runs=${RUNS:-5}
python=/usr/bin/python3          # Debian's python3-pil belongs to this interpreter
for tool in "$bench" "$pngpeer" "$korvana"; do
  [[ -x "$tool" ]] || { echo "compare-decode: $tool not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
done
command -v djpeg >/dev/null || { echo "compare-decode: djpeg not found (libjpeg-turbo-progs)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

read -r w h _ _ cl ct cr cb dl dt dr db < <("$bench" --write-picture "$out/photo.bmp")
"$python" -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.save(sys.argv[2], quality=90); im.save(sys.argv[3])' \
  "$out/photo.bmp" "$out/photo.jpg" "$out/photo.png"

# Median wall time of $runs runs of a command, in milliseconds.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "compare-decode: failed: $*" >&2; return 1; }
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f\n", v[int((NR + 1) / 2)] / 1000 }'
}

# Largest resident set of our command over $runs runs, in megabytes.
peak_mb() {
  local peak=0
  for ((i = 0; i < runs; i++)); do
    local kb
    kb=$(/usr/bin/time -f %M "$korvana" convert "$1" "$out/ours.bmp" --fit height -q 2>&1 >/dev/null | tail -1)
    if ((kb > peak)); then peak=$kb; fi
  done
  echo $((peak / 1024))
}

pillow() { "$python" "$here/decode-pillow.py" "$1" "$out/pillow.bmp" "$cl" "$ct" "$cr" "$cb" "$dl" "$dt" "$dr" "$db"; }

declare -A ours peer pil peak
for kind in jpg png bmp; do
  ours[$kind]=$(median_ms "$korvana" convert "$out/photo.$kind" "$out/ours.bmp" --fit height -q)
  pil[$kind]=$(median_ms pillow "$out/photo.$kind")
  peak[$kind]=$(peak_mb "$out/photo.$kind")
done
peer[jpg]=$(median_ms djpeg -outfile /dev/null "$out/photo.jpg")
peer[png]=$(median_ms "$pngpeer" "$out/photo.png")

"$python" - "$w" "$h" "$runs" "${ours[jpg]}" "${ours[png]}" "${ours[bmp]}" "${peer[jpg]}" "${peer[png]}" \
  "${pil[jpg]}" "${pil[png]}" "${pil[bmp]}" "${peak[jpg]}" "${peak[png]}" "${peak[bmp]}" <<'PY'
import sys
w, h, runs = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
v = [float(a) for a in sys.argv[4:]]
ours = dict(zip(("JPEG", "PNG", "BMP"), v[0:3]))
peer = {"JPEG": ("djpeg", v[3], 1.5), "PNG": ("libpng", v[4], 1.15)}
pil = dict(zip(("JPEG", "PNG", "BMP"), v[5:8]))
peak = dict(zip(("JPEG", "PNG", "BMP"), v[8:11]))
picture = (3 * w + 3) // 4 * 4 * h / 2**20
print(f"korvana convert --fit height on a {w}x{h} photo-like picture, median of {runs} runs, ms")
print(f"{'':6}{'ours':>9}{'peer':>9}{'':8}{'ratio':>7}{'Pillow':>9}{'ratio':>7}{'peak MB':>9}")
for kind in ("JPEG", "PNG", "BMP"):
    line = f"{kind:6}{ours[kind]:9.1f}"
    if kind in peer:
        name, t, target = peer[kind]
        line += f"{t:9.1f} {name:7}{ours[kind] / t:7.2f}"
    else:
        line += " " * 24
    line += f"{pil[kind]:9.1f}{ours[kind] / pil[kind]:7.2f}{peak[kind]:9.0f}"
    print(line)
print(f"ratio = ours/peer. Targets: JPEG <= 1.5 x djpeg; PNG <= 1.15 x libpng and < Pillow; BMP <= 0.25 x Pillow;")
print(f"peak memory <= the 24-bit picture ({picture:.0f} MB) + 30 MB")
PY
