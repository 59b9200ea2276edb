#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/options-strip.png, the README's picture of the tone and dithering options: one photograph turned into
# three wallpapers by `korvana convert` (the defaults; automatic tone with linear-light diffusion; Atkinson's
# dithering), each scaled up three times without smoothing, side by side on the window's grey.
#
# Usage: docs/make-options-strip.sh [PHOTO [KORVANA]]
#   PHOTO    default: "Chelsea the cat" from Debian's python3-skimage (skimage/data/chelsea.png, CC0, photographed
#            by Stefan van der Walt); taken from the installed package, or else from its .deb, which this script
#            fetches with `apt-get download` into a temporary folder (nothing is installed).
#   KORVANA  default: build/cli/korvana
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
korvana=${2:-$root/build/cli/korvana}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photo=${1:-}
if [[ -z "$photo" ]]; then
  photo=/usr/lib/python3/dist-packages/skimage/data/chelsea.png
  if [[ ! -f "$photo" ]]; then
    (cd "$work" && apt-get download python3-skimage >/dev/null)
    dpkg-deb -x "$work"/python3-skimage_*.deb "$work/deb"
    photo="$work/deb/usr/lib/python3/dist-packages/skimage/data/chelsea.png"
  fi
fi

# The cat's face fills the 96 x 92 wallpaper: fitted to its height, the frame moved right to the face.
common=(--fit height --offset 60,0 --quiet)
"$korvana" convert "$photo" "$work/1.bmp" "${common[@]}"
"$korvana" convert "$photo" "$work/2.bmp" "${common[@]}" --auto-tone --linear
"$korvana" convert "$photo" "$work/3.bmp" "${common[@]}" --dither atkinson

/usr/bin/python3 - "$work" "$root/docs/options-strip.png" <<'PY'
import sys
from PIL import Image

work, out = sys.argv[1], sys.argv[2]
scale, gap = 3, 12
walls = [Image.open(f"{work}/{n}.bmp").convert("L") for n in (1, 2, 3)]
width = sum(w.width * scale for w in walls) + gap * (len(walls) + 1)
height = max(w.height for w in walls) * scale + 2 * gap
strip = Image.new("L", (width, height), 240)
x = gap
for wall in walls:
    strip.paste(wall.resize((wall.width * scale, wall.height * scale), Image.NEAREST), (x, gap))
    x += wall.width * scale + gap
strip.save(out, optimize=True)
PY
echo "wrote $root/docs/options-strip.png"
