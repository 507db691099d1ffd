#!/usr/bin/env bash
# kvsave on samples/raster.hs through the filter module and the real PDF library: one page with
# the sample's four images at their sizes and depths, and a file that qpdf finds clean.
#   raster_sample_test.sh KVSAVE MODULE SAMPLE
set -euo pipefail
kvsave=$1
module=$2
sample=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kvraster-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$kvsave" "$sample" -o "$work/raster.pdf" --module "$module" --quiet || fail "kvsave exited with $?"
qpdf --check "$work/raster.pdf" >"$work/check.txt" 2>&1 || fail "qpdf --check: $(cat "$work/check.txt")"
pdfinfo "$work/raster.pdf" >"$work/info.txt" || fail "pdfinfo failed"
grep -q '^Pages: *1$' "$work/info.txt" || fail "not one page: $(cat "$work/info.txt")"
# Kind, width, height and bits per component of every image, in drawing order (how the back end
# encodes each is its own affair); the transparent image brings its mask.
pdfimages -list "$work/raster.pdf" >"$work/images.txt" || fail "pdfimages failed"
images=$(awk 'NR > 2 {print $3, $4, $5, $8}' "$work/images.txt")
expected=$'image 16 16 1\nimage 8 4 4\nimage 4 4 8\nimage 4 2 8\nmask 4 2 1'
[ "$images" = "$expected" ] || fail "images: $images"
echo "raster sample: one page with its four images"
