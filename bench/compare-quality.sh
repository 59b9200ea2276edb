#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The quality bench: how good the 96 x 92 four-grey wallpaper of a real picture looks, ours and the peers', in one
# run, measured as shared/guide/quality.md defines it (the eye model's weighted signal-to-noise ratio, SSIM of the
# low-passed images, the tone error).
# Usage: bench/compare-quality.sh BUILD_DIR      (BUILD_DIR built with -DKORVANA_BENCH=ON; nothing is built here)
#
# The pictures: the files listed below, from Debian packages that this script downloads with `apt-get download`
# and unpacks with `dpkg-deb -x` into QUALITY_PICTURES (default BUILD_DIR/quality-pictures), kept there for the
# next run and never committed. Each is cropped once, centred, to the wallpaper's proportions 96:92 (24m x 23m
# pixels, m as large as fits, transparency laid on white); every pipeline gets that crop, so the geometry is equal
# and none of them has to fit or pad.
# The pipelines, each making a 96 x 92 wallpaper of the greys 0, 128, 192, 255:
#   ours        korvana convert (BUILD_DIR/cli/korvana) with its defaults, with --grey luminance --linear, and with
#               --preset design, --preset best and --dither dbs; a row whose options the program refuses is
#               skipped (printed as "skipped: ...")
#   ImageMagick /usr/bin/convert CROP -colorspace Gray -resize 96x92! -dither FloydSteinberg -remap FOURGREY,
#               the same with -dither None, and FloydSteinberg without -colorspace Gray
#   Pillow      CROP as RGB, resize((96, 92), LANCZOS), convert("L").convert("RGB") (on an "L" picture quantize
#               ignores the palette), quantize(palette=FOURGREY, dither=FLOYDSTEINBERG); and the same on the
#               colour picture, without convert("L")
#   gifsicle    --use-colormap with --dither on a 256-grey GIF of the Pillow-resized picture's grey; its map holds
#               a fifth, unused colour (magenta), since with the four greys alone it never picks white below 255
# A wallpaper is grey, so a user turns the picture grey first, with each tool's own conversion; the colour rows show
# what happens without (diffusing a colour's error against greys alone collapses it towards one grey).
#   reference   BUILD_DIR/bench/reference_dbs: a slow multilevel direct binary search on the same eye model, the
#               ceiling (not a peer)
# The score (BUILD_DIR/bench/quality_score, on the product's eye model): the target is the crop's luminance in
# linear light resampled with Lanczos 3 to 96 x 92; both are filtered by Näsänen's model of a 0.3 mm pixel seen
# from 300 mm (EyePointSpread, 25 x 25, full convolution). numpy checks the point-spread function, the target and
# the WSNR on two pictures independently. The table: the mean over the pictures per pipeline, then how often each
# of our rows beats every peer, and the DBS time (bench_reduce's DBS benchmark, when the binary has one).
# JOBS (default: up to 8) pictures are worked on at once; the whole bench takes well under two minutes.
set -euo pipefail

build=${1:?usage: bench/compare-quality.sh BUILD_DIR}
build=$(cd "$build" && pwd)
korvana="$build/cli/korvana"
score="$build/bench/quality_score"
reference="$build/bench/reference_dbs"
for tool in "$korvana" "$score" "$reference"; do
  [[ -x "$tool" ]] || { echo "compare-quality: $tool not found; build with -DKORVANA_BENCH=ON" >&2; exit 1; }
done
python=/usr/bin/python3           # Debian's python3-pil and python3-numpy belong to this interpreter
convert=/usr/bin/convert          # ImageMagick itself, whatever else is first on PATH
command -v gifsicle >/dev/null || { echo "compare-quality: gifsicle not found (scripts/install-deps --bench)" >&2; exit 1; }
cache=${QUALITY_PICTURES:-$build/quality-pictures}
cores=$(nproc)
jobs=${JOBS:-$(( cores < 8 ? cores : 8 ))}
work="$build/quality"
rm -rf "$work"
mkdir -p "$cache/debs" "$cache/root" "$cache/crops" "$work"

# NAME KIND PACKAGE PATH: the pictures, 44 of every kind.
cat >"$work/pictures" <<'LIST'
astronaut   portrait  python3-skimage     usr/lib/python3/dist-packages/skimage/data/astronaut.png
camera      portrait  python3-skimage     usr/lib/python3/dist-packages/skimage/data/camera.png
chelsea     photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/chelsea.png
coffee      photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/coffee.png
coins       photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/coins.png
rocket      photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/rocket.jpg
motorcycle  photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/motorcycle_left.png
brick       photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/brick.png
gravel      photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/gravel.png
ihc         photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/ihc.png
clock       photo     python3-skimage     usr/lib/python3/dist-packages/skimage/data/clock_motion.png
moon        dark      python3-skimage     usr/lib/python3/dist-packages/skimage/data/moon.png
hubble      dark      python3-skimage     usr/lib/python3/dist-packages/skimage/data/hubble_deep_field.jpg
retina      dark      python3-skimage     usr/lib/python3/dist-packages/skimage/data/retina.jpg
page        text      python3-skimage     usr/lib/python3/dist-packages/skimage/data/page.png
text        text      python3-skimage     usr/lib/python3/dist-packages/skimage/data/text.png
bw-text     text      python3-skimage     usr/lib/python3/dist-packages/skimage/data/bw_text.png
color       graphics  python3-skimage     usr/lib/python3/dist-packages/skimage/data/color.png
logo        graphics  python3-skimage     usr/lib/python3/dist-packages/skimage/data/logo.png
horse       flat      python3-skimage     usr/lib/python3/dist-packages/skimage/data/horse.png
phantom     flat      python3-skimage     usr/lib/python3/dist-packages/skimage/data/phantom.png
dune        landscape mate-backgrounds    usr/share/backgrounds/mate/nature/Dune.jpg
storm       landscape mate-backgrounds    usr/share/backgrounds/mate/nature/Storm.jpg
meadow      landscape mate-backgrounds    usr/share/backgrounds/mate/nature/GreenMeadow.jpg
ladybird    photo     mate-backgrounds    usr/share/backgrounds/mate/nature/LadyBird.jpg
flower      photo     mate-backgrounds    usr/share/backgrounds/mate/nature/YellowFlower.jpg
aqua        photo     mate-backgrounds    usr/share/backgrounds/mate/nature/Aqua.jpg
two-wings   photo     mate-backgrounds    usr/share/backgrounds/mate/nature/TwoWings.jpg
mate-cold   graphics  mate-backgrounds    usr/share/backgrounds/mate/desktop/Ubuntu-Mate-Cold-no-logo.png
stripes     graphics  mate-backgrounds    usr/share/backgrounds/mate/desktop/Stripes.png
emerald     flat      desktop-base        usr/share/desktop-base/emerald-theme/grub/grub-16x9.png
joy         graphics  desktop-base        usr/share/desktop-base/joy-theme/grub/grub-16x9.png
softwaves   graphics  desktop-base        usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png
spacefun    dark      desktop-base        usr/share/desktop-base/spacefun-theme/grub/grub-16x9.png
moonlight   dark      desktop-base        usr/share/desktop-base/moonlight-theme/grub/grub-16x9.png
lines-login text      desktop-base        usr/share/desktop-base/lines-theme/login/sddm-preview.jpg
adwaita     dark      gnome-backgrounds   usr/share/backgrounds/gnome/adwaita-d.webp
wood        dark      gnome-backgrounds   usr/share/backgrounds/gnome/wood-d.webp
licorice    dark      gnome-backgrounds   usr/share/backgrounds/gnome/licorice-d.webp
warty       graphics  lomiri-wallpapers   usr/share/backgrounds/warty-final-ubuntu.png
appts       text      gnome-user-docs     usr/share/help/C/gnome-help/figures/shell-appts.png
screenshot  text      gnome-user-docs     usr/share/help/C/gnome-help/figures/screenshot-tool.png
exit-menu   text      gnome-user-docs     usr/share/help/C/gnome-help/figures/shell-exit.png
printer     graphics  gnome-user-docs     usr/share/help/C/gnome-help/figures/color-printer.png
LIST

# The packages, downloaded and unpacked once.
mapfile -t packages < <(awk '{print $3}' "$work/pictures" | sort -u)
for package in "${packages[@]}"; do
  [[ -e "$cache/root/.$package" ]] && continue
  if ! compgen -G "$cache/debs/${package}_*.deb" >/dev/null; then
    echo "compare-quality: downloading $package" >&2
    # A machine whose package lists were never fetched knows no package: fetch them once, as root.
    (cd "$cache/debs" && apt-get download "$package" >"$work/apt.log" 2>&1) ||
      { [[ $(id -u) -eq 0 ]] && apt-get update -qq && (cd "$cache/debs" && apt-get download "$package" \
          >"$work/apt.log" 2>&1); } || {
      cat "$work/apt.log" >&2
      echo "compare-quality: apt-get download $package failed (apt-get update first?)" >&2
      exit 1
    }
  fi
  dpkg-deb -x "$(compgen -G "$cache/debs/${package}_*.deb" | head -n 1)" "$cache/root"
  touch "$cache/root/.$package"
done

# The crops (PNG for the tools, PPM for the scorer), the four-grey maps, the Pillow wallpapers and gifsicle's
# inputs.
mkdir -p "$work/out/pillow" "$work/out/pillow-colour" "$work/gifsicle-in"
"$python" - "$work/pictures" "$cache" "$work" <<'PY'
import sys
from PIL import Image
listing, cache, work = sys.argv[1:]
greys = [(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)]
def palette_picture(colours):
    picture = Image.new("P", (len(colours), 1))
    picture.putpalette([c for colour in colours for c in colour])
    picture.putdata(range(len(colours)))
    return picture
palette_picture(greys).convert("RGB").save(f"{work}/fourgrey.png")
palette_picture(greys + [(255, 0, 255)]).save(f"{work}/gifsicle-map.gif")
pillow_palette = Image.new("P", (1, 1))
pillow_palette.putpalette([c for colour in greys for c in colour] + [0, 0, 0] * 252)
for line in open(listing):
    name, kind, package, path = line.split()
    crop_png, crop_ppm, crop_source = (f"{cache}/crops/{name}.{ext}" for ext in ("png", "ppm", "source"))
    try:
        if open(crop_source).read() != path:
            raise FileNotFoundError(crop_source)  # the list names another file now
        crop = Image.open(crop_png)
        crop.load()
    except FileNotFoundError:
        picture = Image.open(f"{cache}/root/{path}")
        picture = picture.convert("RGBA")
        flat = Image.new("RGBA", picture.size, (255, 255, 255, 255))
        flat.alpha_composite(picture)
        picture = flat.convert("RGB")
        m = min(picture.width // 24, picture.height // 23)
        if m < 4:
            sys.exit(f"compare-quality: {path} is too small ({picture.width} x {picture.height})")
        w, h = 24 * m, 23 * m
        left, top = (picture.width - w) // 2, (picture.height - h) // 2
        crop = picture.crop((left, top, left + w, top + h))
        crop.save(crop_ppm)
        crop.save(crop_png)
        open(crop_source, "w").write(path)
    small = crop.convert("RGB").resize((96, 92), Image.Resampling.LANCZOS)
    grey = small.convert("L").convert("RGB")
    grey.quantize(palette=pillow_palette, dither=Image.Dither.FLOYDSTEINBERG).save(f"{work}/out/pillow/{name}.png")
    small.quantize(palette=pillow_palette, dither=Image.Dither.FLOYDSTEINBERG).save(
        f"{work}/out/pillow-colour/{name}.png")
    small.convert("L").save(f"{work}/gifsicle-in/{name}.gif")
PY
mapfile -t names < <(awk '{print $1}' "$work/pictures")
count=${#names[@]}
first=${names[0]}
export OMP_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1

# Our rows: ROW|OPTIONS|CAPTION.
ours=("defaults||korvana convert, defaults"
      "linear|--grey luminance --linear|korvana convert --grey luminance --linear"
      "design|--preset design|korvana convert --preset design"
      "best|--preset best|korvana convert --preset best"
      "dbs|--dither dbs|korvana convert --dither dbs")
: >"$work/rows"
for entry in "${ours[@]}"; do
  IFS='|' read -r row options caption <<<"$entry"
  read -ra words <<<"$options"
  status=0
  "$korvana" convert "$cache/crops/$first.png" "$work/probe.bmp" -q "${words[@]}" 2>"$work/probe.err" || status=$?
  if [[ $status -eq 2 ]]; then  # the arguments are wrong: an option this build does not have yet
    echo "skipped: $caption: this korvana refuses \"$options\" ($(head -n 1 "$work/probe.err"))"
    continue
  elif [[ $status -ne 0 ]]; then
    cat "$work/probe.err" >&2
    exit 1
  fi
  mkdir -p "$work/out/$row"
  (cd "$cache/crops" && "$korvana" convert "${names[@]/%/.png}" --output-dir "$work/out/$row" -q -j "$jobs" \
     "${words[@]}")
  echo "$row|ours|$caption" >>"$work/rows"
done

mkdir -p "$work/out/im-fs" "$work/out/im-none" "$work/out/im-colour" "$work/out/gifsicle" "$work/out/reference"
xargs -P "$jobs" -I{} "$convert" "$cache/crops/{}.png" -colorspace Gray -resize '96x92!' -dither FloydSteinberg \
  -remap "$work/fourgrey.png" "$work/out/im-fs/{}.png" < <(printf '%s\n' "${names[@]}")
xargs -P "$jobs" -I{} "$convert" "$cache/crops/{}.png" -colorspace Gray -resize '96x92!' -dither None \
  -remap "$work/fourgrey.png" "$work/out/im-none/{}.png" < <(printf '%s\n' "${names[@]}")
xargs -P "$jobs" -I{} "$convert" "$cache/crops/{}.png" -resize '96x92!' -dither FloydSteinberg \
  -remap "$work/fourgrey.png" "$work/out/im-colour/{}.png" < <(printf '%s\n' "${names[@]}")
xargs -P "$jobs" -I{} gifsicle --use-colormap "$work/gifsicle-map.gif" --dither "$work/gifsicle-in/{}.gif" \
  -o "$work/out/gifsicle/{}.gif" < <(printf '%s\n' "${names[@]}")
# shellcheck disable=SC2016  # the inner shell expands them
xargs -P "$jobs" -I{} sh -c '"$1" "$2/{}.ppm" "$3/{}.pgm" >"$3/{}.log"' sh "$reference" "$cache/crops" \
  "$work/out/reference" < <(printf '%s\n' "${names[@]}")
cat >>"$work/rows" <<'ROWS'
im-fs|peer|ImageMagick grey, FloydSteinberg -remap
im-none|peer|ImageMagick grey, -dither None -remap
im-colour|peer|ImageMagick colour, FloydSteinberg -remap
pillow|peer|Pillow grey, quantize FLOYDSTEINBERG
pillow-colour|peer|Pillow colour, quantize FLOYDSTEINBERG
gifsicle|peer|gifsicle grey, --use-colormap --dither
reference|reference|reference DBS (bench/reference_dbs)
ROWS

# Every wallpaper as a PGM of its code values, and the scorer's list.
"$python" - "$work" "$cache" <<'PY'
import os, sys
from PIL import Image
work, cache = sys.argv[1:]
names = [line.split()[0] for line in open(f"{work}/pictures")]
with open(f"{work}/score-list", "w") as listing:
    for line in open(f"{work}/rows"):
        row = line.split("|")[0]
        os.makedirs(f"{work}/pgm/{row}", exist_ok=True)
        files = {os.path.splitext(f)[0]: f for f in os.listdir(f"{work}/out/{row}") if not f.endswith(".log")}
        for name in names:
            if name not in files:
                sys.exit(f"compare-quality: {row} made no wallpaper of {name}")
            wallpaper = Image.open(f"{work}/out/{row}/{files[name]}")
            if wallpaper.size != (96, 92):
                sys.exit(f"compare-quality: {row}/{files[name]} is {wallpaper.size[0]} x {wallpaper.size[1]}, not 96 x 92")
            if wallpaper.mode not in ("L", "P"):
                wallpaper = wallpaper.convert("RGB")
            wallpaper.convert("L").save(f"{work}/pgm/{row}/{name}.pgm")
            listing.write(f"{cache}/crops/{name}.ppm {work}/pgm/{row}/{name}.pgm {row}/{name}\n")
PY
split -n "l/$jobs" "$work/score-list" "$work/score-part."
# shellcheck disable=SC2016
printf '%s\n' "$work"/score-part.* | xargs -P "$jobs" -I{} sh -c '"$1" {} >{}.out' sh "$score"
cat "$work"/score-part.*.out >"$work/scores"

# The product's own score (korvana convert --report-quality, what the status line and the comparison sheet show)
# against this bench's, for the best preset's wallpapers: the same eye model and the same target but for the
# resampler that makes it (ours against the bench's own Lanczos 3), so they agree closely, not to the bit.
report_agreement="skipped: no --preset best row"
if grep -q '^best|' "$work/rows"; then
  mkdir -p "$work/report"
  (cd "$cache/crops" && "$korvana" convert "${names[@]/%/.png}" --output-dir "$work/report" -q -j "$jobs" \
     --preset best --report-quality) >"$work/report.txt"
  report_agreement=$("$python" - "$work/report.txt" "$work/scores" <<'PY'
import os, re, sys
report, scores = sys.argv[1:]
ours = {}
for line in open(report):
    m = re.match(r"(.*): quality: WSNR (\S+) dB, tone error (\S+) %", line)
    if m:
        ours[os.path.splitext(os.path.basename(m.group(1)))[0]] = (float(m.group(2)), float(m.group(3)))
bench = {}
for line in open(scores):
    label, wsnr, _ssim, tone = line.split()[:4]
    row, name = label.split("/", 1)
    if row == "best":
        bench[name] = (float(wsnr), float(tone))
pairs = [(ours[n], bench[n]) for n in bench if n in ours]
if not pairs:
    sys.exit("compare-quality: --report-quality printed no score")
dw = [abs(a[0] - b[0]) for a, b in pairs]
dt = [abs(a[1] - b[1]) for a, b in pairs]
print(f"korvana convert --report-quality against this bench's score, --preset best, {len(pairs)} pictures: "
      f"WSNR within {max(dw):.2f} dB (mean {sum(dw) / len(dw):.2f}), tone error within {max(dt):.2f} points")
PY
)
fi

# The DBS time: bench_reduce's DBS benchmark (96 x 92, one core), when this build has one.
dbs_time="skipped: $build/bench/bench_reduce has no DBS benchmark"
if [[ -x "$build/bench/bench_reduce" ]]; then
  # The wallpaper-sized one when there are several.
  dbs_filter=$("$build/bench/bench_reduce" --benchmark_list_tests 2>/dev/null | grep -i dbs |
                 awk '/96x92/ { print; found = 1; exit } NR == 1 { first = $0 } END { if (!found && first) print first }' ||
                 true)
  if [[ -n "$dbs_filter" ]]; then
    "$build/bench/bench_reduce" --benchmark_filter="^${dbs_filter}\$" --benchmark_repetitions=9 \
      --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/dbs.json" 2>/dev/null
    dbs_time=$("$python" - "$work/dbs.json" "$dbs_filter" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = next(r for r in runs if r.get("aggregate_name") == "median")
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[median["time_unit"]]
print(f"{median['real_time'] * scale:.2f} ms median of 9 ({sys.argv[2]}, bench_reduce; at most 15 ms asked)")
PY
)
  fi
fi

"$python" - "$work" "$cache" "$score" "$dbs_time" "$count" "$jobs" <<'PY'
import subprocess, sys
import numpy as np
from PIL import Image
work, cache, score_tool, dbs_time, count, jobs = sys.argv[1:]
kinds = {line.split()[0]: line.split()[1] for line in open(f"{work}/pictures")}
rows = [line.rstrip("\n").split("|") for line in open(f"{work}/rows")]
scores = {}
for line in open(f"{work}/scores"):
    label, *figures = line.split()
    if figures[0] == "error:":
        sys.exit(f"compare-quality: {line.strip()}")
    row, name = label.split("/")
    wsnr, ssim, tone, off = float(figures[0]), float(figures[1]), float(figures[2]), int(figures[3])
    if off:
        sys.exit(f"compare-quality: {row}/{name} has {off} pixels that are none of the four greys")
    scores.setdefault(row, {})[name] = (wsnr, ssim, tone)
names = list(kinds)
print(f"Quality of 96 x 92 four-grey wallpapers: mean over {count} pictures (eye: 0.3 mm pixel at 300 mm, 11 cd/m2)")
print(f"{'pipeline':<48}{'WSNR dB':>9}{'SSIM':>8}{'|tone| %':>10}{'max |tone| %':>14}")
def mean(row, k, f=lambda v: v):
    return sum(f(scores[row][n][k]) for n in names) / len(names)
for row, side, caption in rows:
    print(f"{caption:<48}{mean(row, 0):>9.2f}{mean(row, 1):>8.3f}{mean(row, 2, abs):>10.2f}"
          f"{max(abs(scores[row][n][2]) for n in names):>14.2f}")
kind_order = sorted(set(kinds.values()))
print()
print("Mean WSNR dB by kind of picture (pictures of each kind in brackets)")
print(f"{'pipeline':<48}" + "".join(f"{k + ' (' + str(list(kinds.values()).count(k)) + ')':>15}" for k in kind_order))
for row, side, caption in rows:
    cells = []
    for k in kind_order:
        of_kind = [scores[row][n][0] for n in names if kinds[n] == k]
        cells.append(f"{sum(of_kind) / len(of_kind):>15.2f}")
    print(f"{caption:<48}" + "".join(cells))
peers = [row for row, side, _ in rows if side == "peer"]
print()
print(f"Our rows against the peers, per picture (WSNR), of {count}")
print(f"{'pipeline':<48}{'beats every peer':>18}{'mean lead dB':>14}{'within 1 dB of reference':>26}")
for row, side, caption in rows:
    if side != "ours":
        continue
    lead = [scores[row][n][0] - max(scores[p][n][0] for p in peers) for n in names]
    near = sum(scores["reference"][n][0] - scores[row][n][0] <= 1.0 for n in names)
    print(f"{caption:<48}{sum(l > 0 for l in lead):>18}{sum(lead) / len(lead):>14.2f}{near:>26}")
times = [float(open(f"{work}/out/reference/{n}.log").read().split()[5]) for n in names]
print()
print(f"DBS time: {dbs_time}")
print(f"reference DBS (bench/reference_dbs, {jobs} pictures at a time): "
      f"median {sorted(times)[len(times) // 2]:.0f} ms per wallpaper")
with open(f"{work}/scores.tsv", "w") as table:
    table.write("picture\tkind\tpipeline\twsnr_db\tssim\ttone_percent\n")
    for row, side, caption in rows:
        for n in names:
            table.write(f"{n}\t{kinds[n]}\t{row}\t" + "\t".join(f"{v:.4f}" for v in scores[row][n]) + "\n")

# numpy cross-check: the point-spread function from Näsänen's formula, the target with a Lanczos 3 of its own and
# the WSNR through FFT convolution, for two pictures; they must match quality_score's within 0.01 dB.
n = 25
freq = np.fft.fftfreq(n) * 300 * np.tan(np.pi / 180) / 0.3
f = np.hypot(*np.meshgrid(freq, freq))
psf = np.fft.fftshift(np.real(np.fft.ifft2(np.exp(-f / (0.525 * np.log(11) + 3.91)))))
psf = np.maximum(psf, 0)
psf /= psf.sum()
ours_psf = np.loadtxt(subprocess.run([score_tool, "--psf"], capture_output=True, text=True, check=True).stdout.splitlines())
psf_gap = np.abs(psf.ravel() - ours_psf).max()
def lanczos_matrix(source, size):
    scale = source / size
    widen = max(scale, 1.0)
    centre = (np.arange(size) + 0.5) * scale - 0.5
    x = (np.arange(source)[None, :] - centre[:, None]) / widen
    w = np.where(np.abs(x) < 3, np.sinc(x) * np.sinc(x / 3), 0.0)
    return w / w.sum(axis=1, keepdims=True)
def decode(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
def seen(plane):
    shape = (plane.shape[0] + n - 1, plane.shape[1] + n - 1)
    return np.fft.irfft2(np.fft.rfft2(plane, shape) * np.fft.rfft2(psf, shape), shape)
worst = 0.0
target_gap = 0.0
checked = [names[0], next(n for n in names if kinds[n] == "dark")]
for name in checked:
    rgb = decode(np.asarray(Image.open(f"{cache}/crops/{name}.ppm").convert("RGB"), dtype=np.float64))
    luminance = rgb @ np.array([0.2126, 0.7152, 0.0722])
    target = np.clip(lanczos_matrix(luminance.shape[0], 92) @ luminance @ lanczos_matrix(luminance.shape[1], 96).T, 0, 1)
    ours_target = np.loadtxt(subprocess.run([score_tool, "--target", f"{cache}/crops/{name}.ppm", "96", "92"],
                                            capture_output=True, text=True, check=True).stdout.splitlines())
    target_gap = max(target_gap, np.abs(target.ravel() - ours_target).max())
    for row, side, caption in rows:
        wallpaper = decode(np.asarray(Image.open(f"{work}/pgm/{row}/{name}.pgm"), dtype=np.float64))
        wsnr = 10 * np.log10((seen(target) ** 2).sum() / (seen(wallpaper - target) ** 2).sum())
        worst = max(worst, abs(wsnr - scores[row][name][0]))
print(f"numpy cross-check on {', '.join(checked)}: point-spread function within {psf_gap:.1e}, target within "
      f"{target_gap:.1e}, WSNR within {worst:.4f} dB")
if worst > 0.01 or target_gap > 1e-6 or psf_gap > 1e-9:
    sys.exit("compare-quality: quality_score and the numpy cross-check disagree")
print(f"per picture: {work}/scores.tsv")
PY
echo "$report_agreement"
