#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/calibration.png, the README's picture of calibration: the design device's calibration pack from
# `korvana calibrate` (one frame for grey 128, one for grey 192), each frame scaled up four times without
# smoothing, side by side.
#
# Usage: docs/make-calibration.sh [KORVANA]
#   KORVANA  default: build/cli/korvana
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
korvana=${1:-$root/build/cli/korvana}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$korvana" calibrate "$work/calibration.gif" --quiet

/usr/bin/python3 - "$work/calibration.gif" "$root/docs/calibration.png" <<'PY'
import sys
from PIL import Image, ImageSequence

pack, out = sys.argv[1], sys.argv[2]
scale, gap = 4, 16
frames = [frame.convert("L") for frame in ImageSequence.Iterator(Image.open(pack))]
width, height = frames[0].size
sheet = Image.new("L", (len(frames) * (width * scale + gap) - gap, height * scale), 255)
for i, frame in enumerate(frames):
    sheet.paste(frame.resize((width * scale, height * scale), Image.NEAREST), (i * (width * scale + gap), 0))
sheet.save(out, optimize=True)
PY
