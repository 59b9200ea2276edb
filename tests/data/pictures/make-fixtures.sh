#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Rewrites the picture fixtures of this folder with Debian's Pillow (/usr/bin/python3) and ImageMagick
# (/usr/bin/convert). The tests hold the values they expect; run this only to replace a fixture on purpose.
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/python3 - <<'PY'
from PIL import Image

# alpha.png: 4 x 2 RGBA, one pixel per alpha case (opaque, clear, half, nearly clear, nearly opaque).
alpha = [(255, 0, 0, 255), (0, 255, 0, 0), (0, 0, 255, 128), (10, 20, 30, 1),
         (200, 100, 50, 254), (0, 0, 0, 127), (255, 255, 255, 128), (1, 2, 3, 255)]
im = Image.new("RGBA", (4, 2))
im.putdata(alpha)
im.save("alpha.png")

# photo.png: a 24 x 16 colour ramp, the source of the JPEG, WebP and icon fixtures.
photo = Image.new("RGB", (24, 16))
photo.putdata([(x * 10, y * 15, 255 - (x + y) * 6) for y in range(16) for x in range(24)])
photo.save("photo.png")
photo.save("photo.jpg", quality=90)                          # baseline, 4:2:0
photo.save("progressive.jpg", quality=80, progressive=True)  # progressive, 4:2:0
photo.convert("L").save("grey.jpg", quality=90)

# photo.webp: lossless, with the alpha of the ramp's diagonal half cleared.
rgba = photo.convert("RGBA")
rgba.putdata([(r, g, b, 0 if i % 24 > i // 24 else 255) for i, (r, g, b, _) in enumerate(rgba.getdata())])
rgba.save("photo.webp", lossless=True)

# png-entry.ico: one 16 x 16 entry stored as a PNG (Pillow writes icon entries as PNG), with a clear corner.
icon = photo.resize((16, 16)).convert("RGBA")
icon.putdata([(r, g, b, 0 if i % 16 < 4 and i // 16 < 4 else 255) for i, (r, g, b, _) in enumerate(icon.getdata())])
icon.save("png-entry.ico", sizes=[(16, 16)])
icon.save("png-entry-source.png")
PY

# cmyk.jpg: the ramp as an Adobe CMYK JPEG (inverted components, as Photoshop writes them).
/usr/bin/convert photo.png -colorspace CMYK -quality 95 cmyk.jpg
# magick.ico: ImageMagick's 32-bit bitmap entry, alpha plus AND mask, from the icon source.
/usr/bin/convert png-entry-source.png magick.ico
