#!/usr/bin/env bash
# kvsave through the filter module and the real PDF library on documents at the edges of what
# readers take: a document without any drawing block, and a raster block above the library's
# image limits (a 16,385-pixel square scan). Both must give a PDF that qpdf, poppler and mupdf
# read, with one page, and the scan must be on it.
#   reader_edges_test.sh KVSAVE MODULE
set -euo pipefail
kvsave=$1
module=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kvedges-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

readable() { # PDF: qpdf, poppler and mupdf read it, with one page
  qpdf --check "$1" >"$work/check.txt" 2>&1 || fail "qpdf --check $1: $(cat "$work/check.txt")"
  pdfinfo "$1" >"$work/info.txt" 2>&1 || fail "pdfinfo $1: $(cat "$work/info.txt")"
  grep -q '^Pages: *1$' "$work/info.txt" || fail "not one page: $(cat "$work/info.txt")"
  pdftoppm -r 2 -png "$1" "$work/page" 2>"$work/ppm.txt" || fail "pdftoppm $1: $(cat "$work/ppm.txt")"
  mutool info "$1" >"$work/mutool.txt" 2>&1 || fail "mutool info $1: $(cat "$work/mutool.txt")"
  if grep -qi error "$work/mutool.txt"; then fail "mutool info $1: $(cat "$work/mutool.txt")"; fi
}

cat >"$work/empty.hs" <<'SCRIPT'
root = filter.CreateDocument output null
filter.CloseDocument
SCRIPT
"$kvsave" "$work/empty.hs" -o "$work/empty.pdf" --module "$module" --quiet || fail "kvsave empty.hs exited with $?"
readable "$work/empty.pdf"

cat >"$work/scan.hs" <<'SCRIPT'
root = filter.CreateDocument output null
doc = root.CreateObject KV_DOCUMENT empty null
  page = doc.CreateObject KV_CONTAINER i4:0 null
    page.PutAttribute "MediaMinX" r8:0
    page.PutAttribute "MediaMinY" r8:0
    page.PutAttribute "MediaMaxX" r8:16384
    page.PutAttribute "MediaMaxY" r8:16384
    page.PutAttribute "LpiX" r8:300
    r = page.CreateObject KV_RASTER_BLOCK empty null
      r.CreateRasterStorage 16385 16385 1 300 300 null 0 null
      r.AddScanline1 KV_RASTER_BW 8000 1 4 hex:ffffffff
      r.EndObject
filter.CloseDocument
SCRIPT
"$kvsave" "$work/scan.hs" -o "$work/scan.pdf" --module "$module" --quiet || fail "kvsave scan.hs exited with $?"
readable "$work/scan.pdf"
pdfimages -list "$work/scan.pdf" >"$work/images.txt" || fail "pdfimages failed"
images=$(awk 'NR > 2 {print $3, $4, $5, $8}' "$work/images.txt")
[ "$images" = "image 16384 16384 1" ] || fail "the scan is not on the page, resampled to fit: $images"
echo "reader edges: an empty document has one page; a scan above the image limits is drawn"
