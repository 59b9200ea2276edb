#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the converter's load-and-render of a 24-megapixel photo-like bitmap (6000 x 4000) beside the equivalent
# ImageMagick command, in one run, on one machine.
# Usage: bench/compare-converter.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# Figures, best of RUNS rounds (default 3), in milliseconds:
#   ours, in-process   bench_converter's best_ms: LoadPicture (read the file, Lanczos3 display shrink, frame, Lanczos3
#                      render on black, Floyd-Steinberg to the four greys), one drag move, ReduceWallpaper
#   ours, command      korvana convert IN OUT --fit height -q: the same, plus process start and writing the bitmap
#   ImageMagick        convert IN ( +clone -filter Lanczos -resize DISPLAY! ) +delete -crop FRAME +repage
#                      -filter Lanczos -resize DEST! -background black -gravity northwest -extent 96x92
#                      -dither FloydSteinberg -remap fourgrey.png BMP3:OUT
#                      with the display size, frame and destination that our converter computed, once with one
#                      thread (-limit thread 1, as ours runs) and once with ImageMagick's default threads.
#   ours, 800 x 480    bench_converter's Render800x480: the render for the 7.5" four-grey panel preset with
#                      Floyd-Steinberg and with dbs (no peer)
# A ratio ours/peer below 0.5 meets the target of twice ImageMagick's speed.
set -euo pipefail

build=${1:?usage: bench/compare-converter.sh BUILD_DIR}
bench="$build/bench/bench_converter"
korvana="$build/cli/korvana"
runs=${RUNS:-3}
convert=/usr/bin/convert          # ImageMagick itself, whatever else is first on PATH
for tool in "$bench" "$korvana" "$convert"; do
  [[ -x "$tool" ]] || { echo "compare-converter: $tool not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
photo="$out/photo-24mp.bmp"

read -r w h dw dh cl ct cr cb dl dt dr db < <("$bench" --write-picture "$photo")
"$convert" -size 1x1 xc:'rgb(0,0,0)' xc:'rgb(128,128,128)' xc:'rgb(192,192,192)' xc:'rgb(255,255,255)' +append \
  "$out/fourgrey.png"

# Wall time of one run of a command, in microseconds.
wall_us() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "compare-converter: failed: $*" >&2; return 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

magick() {
  "$convert" "$@" "$photo" \( +clone -filter Lanczos -resize "${dw}x${dh}!" \) +delete \
    -crop "$((cr - cl))x$((cb - ct))+${cl}+${ct}" +repage \
    -filter Lanczos -resize "$((dr - dl))x$((db - dt))!" \
    -background black -gravity northwest -extent 96x92 \
    -dither FloydSteinberg -remap "$out/fourgrey.png" "BMP3:$out/im.bmp"
}

best_cli=999999999 best_im1=999999999 best_imn=999999999
for ((round = 0; round < runs; round++)); do
  "$bench" --benchmark_format=json >"$out/ours-$round.json" 2>/dev/null
  t=$(wall_us "$korvana" convert "$photo" "$out/ours.bmp" --fit height -q)
  if ((t < best_cli)); then best_cli=$t; fi
  t=$(wall_us magick -limit thread 1)
  if ((t < best_im1)); then best_im1=$t; fi
  t=$(wall_us magick)
  if ((t < best_imn)); then best_imn=$t; fi
done

/usr/bin/python3 - "$out" "$runs" "$best_cli" "$best_im1" "$best_imn" "$w" "$h" <<'PY'
import json, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
cli, im1, imn = (int(v) / 1000 for v in sys.argv[3:6])
w, h = sys.argv[6], sys.argv[7]
runs = [r for i in range(rounds) for r in json.load(open(f"{folder}/ours-{i}.json"))["benchmarks"]]
def best(prefix):
    return min(r["best_ms"] for r in runs if r["run_name"].startswith(prefix))
load, drag, reduce = best("LoadPicture/"), best("DragMove/"), best("ReduceWallpaper/")
fs800, dbs800 = best("Render800x480/FloydSteinberg"), best("Render800x480/Dbs")
print(f"Converter on a {w}x{h} photo-like bitmap, 96x92 wallpaper, fit height, best of {rounds} rounds, ms")
print(f"  drag move (fast copy + LumaPreview)   {drag:9.3f}   target < 1")
print(f"  ReduceWallpaper (render + reduce)      {reduce:9.3f}   target < 5")
print(f"  LoadPicture, in-process                {load:9.1f}")
print(f"  korvana convert, whole command         {cli:9.1f}")
print(f"  ImageMagick, 1 thread                  {im1:9.1f}   ratio in-process {load / im1:.2f}, command {cli / im1:.2f}")
print(f"  ImageMagick, default threads           {imn:9.1f}   ratio in-process {load / imn:.2f}, command {cli / imn:.2f}")
print("ratio = ours/ImageMagick; below 0.5 meets the target of twice as fast")
print("The 7.5\" four-grey panel (epd-7.5), 800x480 wallpaper, render of a settled change, ms")
print(f"  Floyd-Steinberg                        {fs800:9.1f}")
print(f"  direct binary search (dbs, linear)     {dbs800:9.1f}")
PY
