#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Compares our GIF reading and writing with giflib and Pillow on the same files, in one run, on one machine.
# Usage: bench/compare-gif.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# The files: bench_gif --write-pictures writes a 2000 x 2000 photo-like picture quantized to 256 colours and a
# 100-frame 96 x 92 four-grey animation with our LZW encoder. Timings, all single-threaded, from memory to
# memory, best of RUNS rounds (default 3), in milliseconds:
#   ours     bench_gif (Google Benchmark; its best_ms counter): TGIFImage::LoadFromStream into a fresh document,
#            SaveToStream with the LZW and with the RLE encoder
#   giflib   giflib_harness: DGifOpen + DGifSlurp + DGifCloseFile; EGifOpen + EGifSpew of the slurped file
#   Pillow   timed in-process with time.perf_counter, fastest of 3 calls: Image.open on the bytes and load() of
#            every frame (frames kept in P mode, as they share one palette); save to a BytesIO, with save_all
#            and the other frames appended for the animation
# Both peers write LZW only; our RLE encoder is set against them too, and against our own LZW.
# A ratio ours/peer below 1.0 means we are faster.
set -euo pipefail

build=${1:?usage: bench/compare-gif.sh BUILD_DIR}
bench="$build/bench/bench_gif"
harness="$build/bench/giflib_harness"
runs=${RUNS:-3}
[[ -x "$bench" ]] || { echo "compare-gif: $bench not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
[[ -x "$harness" ]] || { echo "compare-gif: $harness not found; install libgif-dev and reconfigure" >&2; exit 1; }
python=/usr/bin/python3          # Debian's python3-pil belongs to this interpreter
pictures="$build/bench/pictures"
mkdir -p "$pictures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$bench" --write-pictures "$pictures" >"$out/list"

# Rounds alternate ours and the peers, so that a busy spell of a shared machine falls on both sides alike; each
# figure is the best over the rounds.
for ((round = 0; round < runs; round++)); do
  "$bench" --benchmark_format=json >"$out/ours-$round.json" 2>/dev/null
  while read -r name w h frames; do
    in="$pictures/$name.gif"
    giflib=$("$harness" "$in" 3)
    pillow=$("$python" - "$in" <<'PY'
import io, sys, time
from PIL import Image, GifImagePlugin
GifImagePlugin.LOADING_STRATEGY = GifImagePlugin.LoadingStrategy.RGB_AFTER_DIFFERENT_PALETTE_ONLY
data = open(sys.argv[1], "rb").read()
def decode():
    image = Image.open(io.BytesIO(data))
    frames = []
    for i in range(getattr(image, "n_frames", 1)):
        image.seek(i)
        image.load()
        frames.append(image.copy() if image.n_frames > 1 else image)
    return frames
frames = decode()
def encode():
    buffer = io.BytesIO()
    if len(frames) > 1:
        frames[0].save(buffer, format="GIF", save_all=True, append_images=frames[1:])
    else:
        frames[0].save(buffer, format="GIF")
    return buffer.getbuffer().nbytes
def best(work, calls=3):
    # The first call of a process also pays for Pillow's one-time set-up; the best call is the work alone.
    times = []
    for _ in range(calls):
        t0 = time.perf_counter()
        work()
        times.append(time.perf_counter() - t0)
    return min(times) * 1e3
print(f"{best(decode):.3f} {best(encode):.3f} {encode()}")
PY
)
    echo "$name $w $h $frames $(stat -c %s "$in") $giflib $pillow"
  done <"$out/list" >>"$out/peers"
done

"$python" - "$out" "$runs" <<'PY'
import json, sys
folder, rounds = sys.argv[1], int(sys.argv[2])
runs = [r for i in range(rounds) for r in json.load(open(f"{folder}/ours-{i}.json"))["benchmarks"]]
def ours(prefix):
    mine = [r for r in runs if r["run_name"].startswith(prefix)]
    return min(r["best_ms"] for r in mine), int(mine[0]["gif_bytes"])
def ms(v, width):
    return f"{v:>{width}.1f}" if abs(v) >= 10 else f"{v:>{width}.3g}"
peers = {}
for line in open(f"{folder}/peers"):
    name, w, h, frames, size, gd, ge, gbytes, pd, pe, pbytes = line.split()
    best = peers.setdefault(name, [f"{w}x{h}x{frames}" if frames != "1" else f"{w}x{h}", int(size), int(gbytes),
                                   int(pbytes)] + [float("inf")] * 4)
    for k, v in enumerate((gd, ge, pd, pe)):
        best[4 + k] = min(best[4 + k], float(v))
print("GIF from and to memory, single thread, best of", rounds, "rounds, ms; ratio = ours/peer, < 1.0: we win")
print(f"{'work':<12}{'picture':<16}{'size':>12}{'ours':>8}{'giflib':>9}{'ratio':>7}{'Pillow':>9}{'ratio':>7}"
      f"{'bytes: ours':>13}{'giflib':>10}{'Pillow':>10}")
for name, (size, gif_size, gbytes, pbytes, gd, ge, pd, pe) in peers.items():
    decode, _ = ours(f"Decode/{name}/")
    lzw, lzw_bytes = ours(f"EncodeLZW/{name}/")
    rle, rle_bytes = ours(f"EncodeRLE/{name}/")
    for work, mine, g, p, sizes in (("decode", decode, gd, pd, (gif_size, None, None)),
                                    ("encode LZW", lzw, ge, pe, (lzw_bytes, gbytes, pbytes)),
                                    ("encode RLE", rle, ge, pe, (rle_bytes, None, None))):
        cols = "".join(f"{s:>10}" if s is not None else f"{'':>10}" for s in sizes[1:])
        print(f"{work:<12}{name:<16}{size:>12}{ms(mine, 8)}{ms(g, 9)}{mine / g:>7.2f}{ms(p, 9)}{mine / p:>7.2f}"
              f"{sizes[0]:>13}{cols}")
    print(f"{'':<12}{name:<16}{'RLE / LZW encode time:':>40}{rle / lzw:>6.2f}")
print("decode bytes: the file all three read (written by our LZW encoder). Pillow's save_all also compares")
print("each frame with the previous one and writes only the changed rectangle.")
PY
