#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What each metafile renderer links (ldd) and opens at run time (the dynamic loader's own trace of a status request,
# which warms the renderer's libraries up as a drawing does): the EMF renderer never ImageMagick, the WMF renderer
# never libemf2svg or libUEMF, so that no program joins GPL-2.0-only code with ImageMagick's licence. Each must
# also show the library it draws with, so that an empty trace cannot pass. The boxed picture decoder
# (korvana-picture-decode: libheif and libde265 are LGPL-3.0-or-later, highway and libgav1 Apache-2.0) must never
# join libemf2svg or libUEMF either, and must show each of its five decoders.
# Usage: renderer-libraries.sh EMF-RENDERER WMF-RENDERER PICTURE-DECODER
set -euo pipefail
emf=$1 wmf=$2 pictures=$3
fail=0

# The status requests: "KMFQ", kind 3, width, height and byte count 0; "KPDQ", kind 6, the rest 0.
metafile_request() { printf 'KMFQ\003\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'; }
picture_request() { printf 'KPDQ\006'; head -c 27 /dev/zero; }
request() { if [[ $1 == korvana-picture-decode ]]; then picture_request; else metafile_request; fi; }

check() {
  local name=$1 program=$2 needs=$3 forbidden=$4 linked opened
  linked=$(ldd "$program")
  # LD_DEBUG=files names every object the loader maps, at start-up and through dlopen.
  opened=$(request "$name" | LD_DEBUG=files "$program" 2>&1 >/dev/null | grep -oE 'file=[^ ]+' | sort -u)
  if grep -qiE "$forbidden" <<<"$linked"; then
    echo "$name links what it must not: $(grep -iE "$forbidden" <<<"$linked")"; fail=1
  fi
  if grep -qiE "$forbidden" <<<"$opened"; then
    echo "$name opens what it must not: $(grep -iE "$forbidden" <<<"$opened" | tr '\n' ' ')"; fail=1
  fi
  if ! grep -qiE "$needs" <<<"$linked$opened"; then
    echo "$name neither links nor opens $needs"; fail=1
  fi
}

check korvana-emf-render "$emf" 'libemf2svg' 'magick|libwmf'
check korvana-wmf-render "$wmf" 'libMagickCore' 'emf2svg|uemf'
for library in libtiff librsvg libheif libavif libjxl; do
  check korvana-picture-decode "$pictures" "$library" 'emf2svg|uemf'
done
exit $fail
