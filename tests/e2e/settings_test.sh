#!/usr/bin/env bash
# kvsave --set on the bundled sample: each setting named on the command line goes through the
# filter's settings interface and shows in the PDF that comes out; a name or a value type that
# the filter does not take stops the run before anything is written.
#   settings_test.sh KVSAVE SAMPLE
set -euo pipefail
kvsave=$1
sample=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kvsettings-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# save NAME ARGS...: writes $work/NAME.pdf and its uncompressed form $work/NAME.qdf.
save() {
  local name=$1
  shift
  "$kvsave" "$sample" -o "$work/$name.pdf" --quiet "$@" >"$work/$name.log" 2>&1 ||
    fail "$name: kvsave exited with $?: $(cat "$work/$name.log")"
  qpdf --check "$work/$name.pdf" >"$work/$name.check" 2>&1 || fail "$name: qpdf --check: $(cat "$work/$name.check")"
  qpdf --qdf --object-streams=disable "$work/$name.pdf" "$work/$name.qdf" || fail "$name: qpdf --qdf failed"
  pdfinfo -f 1 -l 99 -box "$work/$name.pdf" >"$work/$name.info" || fail "$name: pdfinfo failed"
}
# count NAME TEXT: how many lines of the uncompressed file hold TEXT.
count() { grep -a -c -- "$2" "$work/$1.qdf" || true; }
version() { sed -n 's/^PDF version: *//p' "$work/$1.info"; }
banner_width() { awk '/^Page +3 MediaBox/ {print $6}' "$work/$1.info"; }

# The defaults: layers, the user unit of the banner page, no standard.
save defaults
[ "$(version defaults)" = 1.7 ] || fail "defaults: version $(version defaults)"
[ "$(count defaults /OCProperties)" = 1 ] || fail "defaults: no layers"
[ "$(count defaults /UserUnit)" = 1 ] || fail "defaults: no user unit"
[ "$(count defaults GTS_PDFA1)" = 0 ] || fail "defaults: an output intent"

# PDF/A-1b: its version, the output intent and the metadata; layers and user units kept out.
save pdfa1 --set PDFStandard=1
[ "$(version pdfa1)" = 1.4 ] || fail "PDFStandard=1: version $(version pdfa1)"
[ "$(count pdfa1 GTS_PDFA1)" -ge 1 ] || fail "PDFStandard=1: no PDF/A output intent"
[ "$(count pdfa1 'pdfaid:part>1<')" -ge 1 ] || fail "PDFStandard=1: no pdfaid:part 1 in the metadata"
[ "$(count pdfa1 /OCProperties)" = 0 ] || fail "PDFStandard=1: layers in PDF/A-1"
[ "$(count pdfa1 /UserUnit)" = 0 ] || fail "PDFStandard=1: a user unit in PDF/A-1"

# PDF/A-2b, the standard given as a 16-bit integer.
save pdfa2 --set PDFStandard=i2:2
[ "$(version pdfa2)" = 1.7 ] || fail "PDFStandard=i2:2: version $(version pdfa2)"
[ "$(count pdfa2 'pdfaid:part>2<')" -ge 1 ] || fail "PDFStandard=i2:2: no pdfaid:part 2 in the metadata"

# No large format: the banner page keeps its size in points and gets no user unit.
save small --set PDFLargeFormat=false
[ "$(count small /UserUnit)" = 0 ] || fail "PDFLargeFormat=false: a user unit"
[ "$(banner_width small)" = 21600.00 ] || fail "PDFLargeFormat=false: banner width $(banner_width small)"
[ "$(banner_width defaults)" = 5400.00 ] || fail "defaults: banner width $(banner_width defaults)"

# No layers, with several settings at once.
save nolayers --set PDFLayers=false --set PDFDrawMode=false --set PDFRasterResolution=150
[ "$(count nolayers /OCProperties)" = 0 ] || fail "PDFLayers=false: layers"
[ "$(count nolayers /UserUnit)" = 1 ] || fail "PDFLayers=false: the other settings changed"

# Refused: a name in the wrong case, a name that is no setting, a string for a number. The run
# fails, says why, and writes no file.
refused=('pdfstandard=1' 'Other=1' 'PDFStandard="1"' 'PDFLayers=r8:1')
for setting in "${refused[@]}"; do
  if "$kvsave" "$sample" -o "$work/refused.pdf" --quiet --set "$setting" >"$work/refused.log" 2>&1; then
    fail "--set $setting was taken"
  fi
  grep -q 'refused the settings' "$work/refused.log" || fail "--set $setting: $(cat "$work/refused.log")"
  [ ! -e "$work/refused.pdf" ] || fail "--set $setting: a file was written"
done
echo "settings: standards, large format and layers as set; refused settings write nothing"
