#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installed tree, as a user gets it: installs the build into a temporary DESTDIR under the prefix /usr (never
# the machine's own /usr), moves the tree elsewhere (any prefix must work, the build tree must not be needed), and
# runs the installed programs from there: converts a BMP, a PNG and a WMF (the WMF through the installed renderer),
# validates the desktop entry and the AppStream metadata, renders both man pages, tries the bash, zsh and fish
# completions, builds examples/ against the installed CMake package and with pkg-config, and runs it.
# Usage: install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
data=$source/tests/data

for tool in desktop-file-validate appstreamcli man pkg-config python3 zsh fish; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvana-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for component in Runtime Development; do
  DESTDIR=$work/dest cmake --install "$build" --prefix /usr --component "$component" >/dev/null
done
# The same tree under another prefix, the one it was installed into gone.
mv "$work/dest/usr" "$work/moved"
root=$work/moved
korvana=$root/bin/korvana

# The programs and only public headers are there.
for file in bin/korvana bin/korvana-converter libexec/korvana/korvana-emf-render libexec/korvana/korvana-wmf-render \
            libexec/korvana/korvana-picture-decode \
            include/korvana/gifimage/GIFImage.h \
            include/korvana/resample/Resample.h lib/cmake/Korvana/KorvanaConfig.cmake; do
  [[ -e $root/$file ]] || fail "$file is not installed"
done
for detail in resample/ResampleDetail.h resample/ResampleKernels.h gifimage/format/LZWEncoderDetail.h; do
  [[ ! -e $root/include/korvana/$detail ]] || fail "the detail header $detail is installed"
done
# Every header an installed header includes is installed too.
while IFS= read -r header; do
  while IFS= read -r included; do
    [[ -e $root/include/korvana/$included ]] || fail "${header#$root/include/korvana/} includes $included, which is not installed"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$header")
done < <(find "$root/include/korvana" -name '*.h')

# The installed renderers, found relative to the moved program.
version=$("$korvana" --version --verbose)
for kind in emf wmf; do
  grep -qx "${kind^^} renderer: $root/libexec/korvana/korvana-$kind-render" <<<"$version" ||
    fail "korvana does not use the installed $kind renderer: $version"
done

# A square WMF (placeable header, 96 x 96 units at 96 per inch): a black rectangle from 24 to 72 on white.
python3 - "$work/square.wmf" <<'PY'
import struct, sys
def record(function, *params):
    return struct.pack('<IH', 3 + len(params), function) + struct.pack('<%dh' % len(params), *params)
records = (record(0x020B, 0, 0) + record(0x020C, 96, 96)
           + struct.pack('<IHHIH', 7, 0x02FC, 0, 0, 0) + record(0x012D, 0) + record(0x041B, 72, 72, 24, 24)
           + record(0x0000))
body = struct.pack('<HHHIHIH', 1, 9, 0x0300, (18 + len(records)) // 2, 1, 7, 0) + records
placeable = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 96, 96, 96, 0)
checksum = 0
for (word,) in struct.iter_unpack('<H', placeable):
    checksum ^= word
open(sys.argv[1], 'wb').write(placeable + struct.pack('<H', checksum) + body)
PY
# Each picture as a wallpaper; the grey at the wallpaper's centre tells that the picture was drawn.
centre_grey() {
  python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
offset, = struct.unpack_from('<I', b, 10)
header, width, height, _, bits = struct.unpack_from('<IiiHH', b, 14)
assert bits == 8 and height > 0  # the wallpaper: 8 bits, rows bottom-up, the colour table after the header
stride = (width * bits + 31) // 32 * 4
index = b[offset + (height - 1 - height // 2) * stride + width // 2]
print(b[14 + header + 4 * index])
PY
}
for picture in "$data/bmp/pil-24bit.bmp" "$data/pictures/photo.png" "$data/boxed/rgb.tif" "$work/square.wmf"; do
  "$korvana" convert "$picture" "$work/wall.bmp" --quiet || fail "the installed korvana cannot convert $picture"
  [[ -s $work/wall.bmp ]] || fail "no wallpaper from $picture"
done
[[ $(centre_grey "$work/wall.bmp") == 0 ]] || fail "the WMF's black square is not at the wallpaper's centre"

# Desktop entry and metadata.
desktop-file-validate "$root"/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml >/dev/null || fail "appstreamcli validate"
grep -q '^MimeType=.*image/x-wmf;' "$root"/share/applications/*.desktop || fail "the desktop entry lacks the WMF type"
for type in image/tiff image/svg+xml image/heic image/avif image/jxl; do
  grep -q "^MimeType=.*$type;" "$root"/share/applications/*.desktop || fail "the desktop entry lacks $type"
done

# Both man pages render without warnings; korvana(1) names every command (wallpack's pictures are optional:
# --project names the frames instead).
for page in korvana korvana-converter; do
  text=$(MANWIDTH=100 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>"$work/man.err") || fail "man -l $page"
  [[ ! -s $work/man.err ]] || fail "man -l $page warns: $(cat "$work/man.err")"
done
text=$(MANWIDTH=200 man -l "$root/share/man/man1/korvana.1.gz" 2>/dev/null)
for usage in "korvana resize IN OUT" "korvana gif encode OUT IN..." "korvana wallpack [IN...]" "--max-pixels"; do
  grep -qF -- "$usage" <<<"$text" || fail "korvana(1) lacks \"$usage\""
done

# The bash completion: commands by their place, option names after a dash.
completion() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvana; echo "${COMPREPLY[*]}"' \
    _ "$root/share/bash-completion/completions/korvana" "$@"
}
[[ $(completion korvana gif en) == encode ]] || fail "bash: korvana gif en -> $(completion korvana gif en)"
[[ $(completion korvana resize --fi) == --filter ]] || fail "bash: korvana resize --fi"
[[ $(completion korvana w) == wallpack ]] || fail "bash: korvana w"

# zsh, with its completion functions stubbed to print what they are given: the same places give the same words.
zsh_completion() {
  zsh -f -c '_describe() { local array=${@[-1]}; print -l -- ${(P)array} }; _files() { print FILES }
             words=("${@:2}"); CURRENT=$(($# - 1)); PREFIX=${@[-1]}; source "$1"' \
    _ "$root/share/zsh/vendor-completions/_korvana" "$@"
}
grep -qx 'encode:Build a GIF file with one frame per picture' <(zsh_completion korvana gif en) || fail "zsh: korvana gif en"
grep -qx -- '--filter:Resampling filter:.*' <(zsh_completion korvana resize --fi) || fail "zsh: korvana resize --fi"
[[ $(zsh_completion korvana resize photo) == FILES ]] || fail "zsh: korvana resize photo"
# fish completes by itself.
fish_completion() { fish -c "source $root/share/fish/vendor_completions.d/korvana.fish; complete -C '$*'" | cut -f1; }
[[ $(fish_completion korvana gif en) == encode ]] || fail "fish: korvana gif en -> $(fish_completion korvana gif en)"
[[ $(fish_completion korvana resize --fi) == --filter ]] || fail "fish: korvana resize --fi"
[[ $(fish_completion korvana gif info --j) == --json ]] || fail "fish: korvana gif info --j"

# The example against the installed CMake package, then against pkg-config.
gif=$data/gif/hippopotamus.regular.gif
cmake -S "$source/examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$root" >/dev/null ||
  fail "examples/ does not configure against the installed package"
cmake --build "$work/example" >/dev/null || fail "examples/ does not build against the installed package"
"$work/example/four-greys" "$gif" "$work/grey.gif" || fail "four-greys failed"
info=$("$korvana" gif info "$work/grey.gif" --json)
grep -q '"width": 96' <<<"$info" || fail "four-greys did not write a 96-pixel GIF: $info"
grep -q '"#000000", "#808080", "#c0c0c0", "#ffffff"' <<<"$info" || fail "four-greys did not reduce to the four greys"

# The tree was moved: --define-prefix takes the prefix from where korvana.pc is.
export PKG_CONFIG_PATH=$root/lib/pkgconfig
flags=$(pkg-config --define-prefix --cflags --libs korvana) || fail "pkg-config korvana"
grep -q -- "-I$root/include/korvana" <<<"$flags" || fail "pkg-config --cflags: $flags"
grep -q -- "-lkorvana_platform" <<<"$flags" || fail "pkg-config --libs: $flags"
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/four-greys-pc" "$source/examples/four-greys.cpp" $flags || fail "four-greys with pkg-config"
"$work/four-greys-pc" "$gif" "$work/grey-pc.gif" 48 46 || fail "four-greys (pkg-config) failed"
echo "installed tree: all checks passed"
