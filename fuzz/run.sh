#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every libFuzzer target of a build for a while, one after the other.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Each target grows its corpus in BUILD_DIR/fuzz-corpus/<name>, seeded from the repository (see seeds_of); the
# repository's files are only read. A crash leaves its input in BUILD_DIR/fuzz-artifacts/ and makes the script
# exit non-zero.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

# Seed files of each target: the fixtures of its format in tests/data (earlier findings in tests/data/regress
# among them) and the small corpus kept for it in fuzz/corpus/<name>.
seeds_of() {
  local ext
  local -a exts=()
  case $1 in
    fuzz_bmp) exts=(bmp) ;;
    fuzz_png) exts=(png) ;;
    fuzz_jpeg) exts=(jpg jpeg) ;;
    fuzz_webp) exts=(webp) ;;
    fuzz_ico) exts=(ico) ;;
    fuzz_gif | fuzz_gif_load) exts=(gif) ;;
    fuzz_json) exts=(json) ;;
    fuzz_tiff) exts=(tif tiff) ;;
    fuzz_svg) exts=(svg) ;;
    fuzz_heif) exts=(heic heif) ;;
    fuzz_avif) exts=(avif) ;;
    fuzz_jxl) exts=(jxl) ;;
  esac
  for ext in "${exts[@]}"; do find "$root/tests/data" -type f -name "*.$ext"; done
  if [[ -d $root/fuzz/corpus/$1 ]]; then find "$root/fuzz/corpus/$1" -type f; fi
}

# Leaks inside third-party libraries (see the file) are not findings.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp

status=0
found=0
for target in "$build"/fuzz/fuzz_*; do
  [[ -f $target && -x $target ]] || continue
  found=1
  name=$(basename "$target")
  corpus=$build/fuzz-corpus/$name
  mkdir -p "$corpus" "$build/fuzz-artifacts"
  # Named by content, as libFuzzer names its finds: the same file in two corpora is one seed.
  seeds_of "$name" | while IFS= read -r seed; do
    cp -n "$seed" "$corpus/$(sha1sum <"$seed" | cut -c1-40)" || true
  done
  # The metafile renderer's drawing runs third-party parsers: full stacks for the leak suppressions (slower), a
  # hang of theirs cut short (the program's child runs under a wall-clock limit), and their complaints about every
  # broken input kept off the terminal (-close_fd_mask=2 closes the target's stderr; libFuzzer's and the sanitizers'
  # reports still appear).
  asan=${ASAN_OPTIONS:-}
  extra=()
  # The renderer itself runs under a 1 GiB address-space limit, where cairo's or librsvg's allocation of gigabytes for
  # an absurd path fails and the drawing is refused; in-process, a single allocation above 1 GiB fails the same way
  # (returns null) instead of counting as a finding.
  if [[ $name == fuzz_metafile_render ]]; then
    asan=${asan:+$asan:}fast_unwind_on_malloc=0:max_allocation_size_mb=1024:allocator_may_return_null=1
    extra=(-timeout=30 -close_fd_mask=2)
  fi
  echo "== $name for ${seconds}s" >&2
  if ! ASAN_OPTIONS=$asan "$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-artifacts/$name-" "${extra[@]}"; then
    echo "$name: crash, see $build/fuzz-artifacts/" >&2
    status=1
  fi
done
if [[ $found -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
exit $status
