#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Rewrites the fixtures of the boxed readers (TIFF, SVG, HEIF, AVIF, JPEG XL) with Debian's ImageMagick
# (/usr/bin/convert), libtiff-tools (tiffcp), heif-enc (libheif-examples), avifenc (libavif-bin) and cjxl
# (libjxl-tools). The tests compare our decoding with another decoder's at test time; run this only to replace a
# fixture on purpose.
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The source: a 32 x 24 colour ramp (red across, green down, blue the other diagonal), and a second one.
$magick -size 32x24 xc: -fx 'r=i/31; g=j/23; b=1-(i+j)/53; r' -channel G -fx 'j/23' -channel B -fx '1-(i+j)/53' \
  +channel -depth 8 "$tmp/ramp.png"
$magick -size 20x12 gradient:yellow-navy -depth 8 "$tmp/second.png"
$magick "$tmp/ramp.png" -alpha set -channel A -fx 'i/31' +channel "$tmp/alpha.png"

# TIFF: strips and tiles, compressions, every kind of samples.
$magick "$tmp/ramp.png" -compress none rgb.tif
$magick "$tmp/ramp.png" -compress lzw -define tiff:tile-geometry=16x16 tiled-lzw.tif
$magick "$tmp/ramp.png" -colorspace gray -depth 16 -compress zip grey16.tif
$magick "$tmp/ramp.png" -colorspace gray -threshold 50% -type bilevel -compress group4 bilevel.tif
$magick "$tmp/ramp.png" -colors 16 -type palette -compress rle palette.tif
$magick "$tmp/ramp.png" -colorspace cmyk -compress none cmyk.tif
$magick "$tmp/alpha.png" -define tiff:alpha=unassociated -compress none alpha.tif
$magick "$tmp/second.png" -compress none "$tmp/page2.tif"
tiffcp rgb.tif "$tmp/page2.tif" grey16.tif pages.tif

# SVG: a size of its own, and only a view box (pixel-aligned shapes, so that every renderer gives the same pixels).
cat >sized.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<!-- 40 x 30: red ground, a blue square, a half-transparent green band -->
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">
  <rect width="40" height="30" fill="#ff0000"/>
  <rect x="10" y="10" width="10" height="10" fill="#0000ff"/>
  <rect x="0" y="24" width="40" height="6" fill="#00ff00" fill-opacity="0.5"/>
</svg>
SVG
printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 4"><rect width="4" height="4" fill="#000"/></svg>\n' \
  >viewbox.svg

# HEIF, AVIF, JPEG XL.
heif-enc -q 90 "$tmp/ramp.png" -o ramp.heic >/dev/null
heif-enc -q 90 "$tmp/alpha.png" -o alpha.heic >/dev/null
avifenc -l "$tmp/ramp.png" ramp.avif >/dev/null
avifenc -l "$tmp/ramp.png" "$tmp/second.png" sequence.avif >/dev/null 2>&1 || \
  { $magick "$tmp/second.png" -resize 32x24! "$tmp/second32.png"; avifenc -l "$tmp/ramp.png" "$tmp/second32.png" sequence.avif >/dev/null; }
cjxl "$tmp/ramp.png" ramp.jxl -d 0 >/dev/null 2>&1
cjxl "$tmp/ramp.png" lossy.jxl -d 1.5 >/dev/null 2>&1
$magick "$tmp/ramp.png" -colorspace gray "$tmp/grey.png"
cjxl "$tmp/grey.png" grey.jxl -d 0 >/dev/null 2>&1
