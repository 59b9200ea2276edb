#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a while, one after the other.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
# Each target keeps its corpus in BUILD_DIR/fuzz-corpus/<name>, seeded from the project's fixtures; a crash leaves
# its input in BUILD_DIR/fuzz-artifacts/ and makes the script exit non-zero.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)

# Seed files of each target: fixtures and earlier findings of its format.
seeds_of() {
  case $1 in
    fuzz_bmp) ls "$root"/tests/data/bmp/*.bmp "$root"/tests/data/regress/*.bmp 2>/dev/null || true ;;
    fuzz_png) ls "$root"/tests/data/pictures/*.png "$root"/tests/data/regress/*.png 2>/dev/null || true ;;
    fuzz_jpeg) ls "$root"/tests/data/pictures/*.jpg "$root"/tests/data/regress/*.jpg 2>/dev/null || true ;;
    fuzz_ico) ls "$root"/tests/data/pictures/*.ico "$root"/tests/data/regress/*.ico 2>/dev/null || true ;;
    fuzz_gif | fuzz_gif_load)
      ls "$root"/tests/data/gif/*.gif "$root"/tests/data/gif/regress/*.gif 2>/dev/null || true
      for dir in "$root/tests/data/gif-corpus" /work/shared/gif-corpus; do
        if [[ -d $dir ]]; then find "$dir" -name '*.gif' -type f; fi
      done
      ;;
  esac
}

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
  echo "== $name for ${seconds}s" >&2
  if ! "$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/fuzz-artifacts/$name-"; then
    echo "$name: crash, see $build/fuzz-artifacts/" >&2
    status=1
  fi
done
if [[ $found -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
exit $status
