#!/usr/bin/env bash
# kvsave on the bundled sample: three pages with their own media boxes (in points), the
# producer, a user unit on the banner page only, and a file that qpdf finds clean.
#   sample_test.sh KVSAVE SAMPLE
set -euo pipefail
kvsave=$1
sample=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kvsample-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$kvsave" "$sample" -o "$work/sample.pdf" --quiet || fail "kvsave exited with $?"
info=$(pdfinfo -f 1 -l 99 -box "$work/sample.pdf")
grep -q '^Pages: *3$' <<<"$info" || fail "not three pages: $info"
grep -q '^Producer: *Kestrovan Software a.s$' <<<"$info" || fail "producer: $info"
boxes=$(grep 'MediaBox' <<<"$info" | awk '{print $4, $5, $6, $7}')
expected=$'0.00 0.00 595.20 841.92\n0.00 0.00 792.00 612.00\n0.00 0.00 5400.00 432.00'
[ "$boxes" = "$expected" ] || fail "media boxes: $boxes"
qpdf --check "$work/sample.pdf" >"$work/check.txt" 2>&1 || fail "qpdf --check: $(cat "$work/check.txt")"
# Into a file first: grep -q ends at its first match, and the writer of a pipe would then die
# of SIGPIPE, which pipefail reports as a failure.
qpdf --qdf --object-streams=disable "$work/sample.pdf" "$work/qdf.pdf" || fail "qpdf --qdf failed"
units=$(grep -a -c '/UserUnit' "$work/qdf.pdf" || true)
[ "$units" = 1 ] || fail "$units pages with a user unit"
grep -a -q '/UserUnit 4' "$work/qdf.pdf" || fail "no user unit 4"
echo "sample: 3 pages, media boxes, producer and user unit as expected"
