#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the hostile pictures of this folder again; with --png DIR also the 261 KB all-black 16384 x 16384 PNG,
which is not kept here (the tests build its header alone). Needs Debian's Pillow (/usr/bin/python3) for the JPEG."""

import io
import os
import struct
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def huge_frame_gif():
    # 35 bytes: screen and one frame of 16384 x 16384, a 2-colour local table, LZW data of clear, 0, end.
    data = b"GIF89a" + struct.pack("<HHBBB", 16384, 16384, 0, 0, 0)
    data += b"," + struct.pack("<HHHHB", 0, 0, 16384, 16384, 0x80) + b"\x00\x00\x00\xff\xff\xff"
    data += b"\x02\x02\x4c\x01\x00" + b";"
    return data


def short_progressive_jpeg():
    # A 256 x 256 progressive 4:2:0 JPEG of circles whose frame header is patched to claim 16000 x 16000.
    from PIL import Image, ImageDraw

    picture = Image.new("RGB", (256, 256), (200, 100, 50))
    draw = ImageDraw.Draw(picture)
    for k in range(0, 256, 16):
        draw.ellipse((k, k, 255 - k // 2, 255 - k // 3), outline=(k, 255 - k, k // 2), width=3)
    out = io.BytesIO()
    picture.save(out, "JPEG", progressive=True, quality=75, subsampling=2)
    data = bytearray(out.getvalue())
    sof = data.find(b"\xff\xc2")
    struct.pack_into(">HH", data, sof + 5, 16000, 16000)
    return bytes(data)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_sides_overflow():
    # 68 bytes: a grey PNG whose header claims 4294967295 x 4294967054 (a product past 2^63), three bytes of data.
    header = struct.pack(">IIBBBBB", 4294967295, 4294967054, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\0" * 3)) + chunk(b"IEND", b"")


def black_png(side=16384):
    compressor = zlib.compressobj(9)
    row = b"\x00" * (1 + side)  # filter 0, grey 0
    body = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--png":
        with open(os.path.join(sys.argv[2], "black-16384.png"), "wb") as f:
            f.write(black_png())
        sys.exit(0)
    if len(sys.argv) != 1:
        sys.exit("usage: make.py [--png DIR]")
    # Every file is made before any is written, so a failure (no Pillow, say) leaves the folder as it was.
    files = {
        "huge-frame.gif": huge_frame_gif(),
        "short-progressive.jpg": short_progressive_jpeg(),
        "png-sides-overflow-pixel-count.png": png_sides_overflow(),
    }
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)
