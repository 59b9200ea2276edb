#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Replaces fuzz/corpus/TARGET with what CORPUS (a campaign's corpus) adds to the target's fixtures, minimised with
# libFuzzer's -merge=1: the fixtures go into a fresh folder first, so that only inputs reaching further are kept, and
# are taken out again afterwards (fuzz/run.sh seeds from them anyway).
# Usage: fuzz/minimise.sh BUILD_DIR TARGET CORPUS [EXTENSION...]   (the fixtures' extensions, e.g. png; none for
# targets whose inputs are not plain files of one format)
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 BUILD_DIR TARGET CORPUS [EXTENSION...]" >&2
  exit 2
fi
build=$1
target=$2
corpus=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT

for ext in "$@"; do
  find "$root/tests/data" -type f -name "*.$ext" -exec cp {} "$fresh/" \;
done
fixtures=$(ls -A "$fresh")
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0 \
LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp \
  nice -n 19 "$build/fuzz/$target" -merge=1 -rss_limit_mb=2048 -timeout=60 -close_fd_mask=2 "$fresh" "$corpus" \
  2>&1 | grep -E 'MERGE-OUTER: [0-9]+ new' || true
(cd "$fresh" && for f in $fixtures; do rm -f -- "$f"; done)
rm -rf "${root:?}/fuzz/corpus/$target"
mkdir -p "$root/fuzz/corpus/$target"
cp -- "$fresh"/* "$root/fuzz/corpus/$target/" 2>/dev/null || true
echo "$target: $(ls "$root/fuzz/corpus/$target" | wc -l) files, $(du -sb "$root/fuzz/corpus/$target" | cut -f1) bytes"
