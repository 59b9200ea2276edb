#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the peer fixtures of this folder: tiny BMP files made by Pillow and ImageMagick, and beside each one a
# binary PPM of the pixels Pillow decodes from it. Run once by hand: /usr/bin/python3 tests/data/bmp/make.py
import os
import subprocess
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
W, H = 7, 5


def picture(colours):
    """A 7x5 RGB picture with runs and single pixels, using the given colours in turn."""
    im = Image.new("RGB", (W, H))
    n = len(colours)
    for y in range(H):
        for x in range(W):
            # Runs of three along the first two rows, then a scatter.
            k = (x // 3 + y) if y < 2 else (x * 3 + y * 5)
            im.putpixel((x, y), colours[k % n])
    return im


def grey_ramp(count):
    return [(i * 255 // (count - 1),) * 3 for i in range(count)]


many = [((i * 53) % 256, (i * 97 + 40) % 256, (i * 151 + 90) % 256) for i in range(24)]
sixteen = many[:13]


def save_pil(name, im):
    im.save(os.path.join(here, name), "BMP")


def save_im(name, im, coder, *options):
    src = os.path.join(here, "source.png")
    im.save(src)
    subprocess.run(["/usr/bin/convert", src, *options, coder + ":" + os.path.join(here, name)], check=True)
    os.remove(src)


rgb = picture(many)
save_pil("pil-1bit.bmp", picture([(0, 0, 0), (255, 255, 255)]).convert("1", dither=Image.NONE))
save_pil("pil-8bit.bmp", rgb.quantize(24))
save_pil("pil-grey8.bmp", picture(grey_ramp(9)).convert("L"))
save_pil("pil-24bit.bmp", rgb)
rgba = rgb.copy()
rgba.putalpha(200)
save_pil("pil-32bit.bmp", rgba)
save_im("im-4bit.bmp", picture(sixteen), "BMP3", "-type", "Palette")
save_im("im-rle8.bmp", rgb, "BMP3", "-type", "Palette", "-compress", "RLE")
save_im("im-v5-24bit.bmp", rgb, "BMP", "-type", "TrueColor")
save_im("im-565.bmp", rgb, "BMP", "-define", "bmp:subtype=RGB565")

for name in sorted(os.listdir(here)):
    if name.endswith(".bmp"):
        with Image.open(os.path.join(here, name)) as im:
            im.convert("RGB").save(os.path.join(here, name[:-4] + ".ppm"))
