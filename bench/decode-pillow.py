# SPDX-License-Identifier: GPL-2.0-or-later
# Pillow's side of compare-decode.sh: the converter's job on one picture.
#   decode-pillow.py IN OUT cropLeft cropTop cropRight cropBottom destLeft destTop destRight destBottom
# Opens IN, resamples the crop frame with Lanczos to the destination rectangle of a black 96 x 92 wallpaper,
# reduces it to black, 128, 192 and white with Floyd-Steinberg and saves OUT as a bitmap.
import sys

from PIL import Image

source, target = sys.argv[1], sys.argv[2]
cl, ct, cr, cb, dl, dt, dr, db = (int(a) for a in sys.argv[3:11])
picture = Image.open(source).convert("RGB")
wallpaper = Image.new("RGB", (96, 92), (0, 0, 0))
wallpaper.paste(picture.resize((dr - dl, db - dt), Image.LANCZOS, box=(cl, ct, cr, cb)), (dl, dt))
greys = Image.new("P", (1, 1))
greys.putpalette([0, 0, 0, 128, 128, 128, 192, 192, 192, 255, 255, 255] * 64)
wallpaper.quantize(palette=greys, dither=Image.Dither.FLOYDSTEINBERG).save(target, "BMP")
