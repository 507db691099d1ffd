#!/usr/bin/env bash
# kvregsvr registers the filter module in a scratch registry as regsvr32 would; kvsave then finds
# the filter by its ProgID alone (a copy of kvsave in the scratch folder has no module beside it
# to fall back on); kvregsvr /u takes away exactly what registration added.
#   kvregsvr_test.sh KVREGSVR KVSAVE KVHOST FILTER SAMPLE
set -euo pipefail
kvregsvr=$1
kvsave=$2
kvhost=$3
filter=$4
sample=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/kvregsvr-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export KV_REGISTRY=$work/registry.reg
export TMPDIR=$work/tmp
export KV_COMMON_APPDATA=$work/appdata
mkdir -p "$TMPDIR" "$KV_COMMON_APPDATA/Kestrovan"

# The keys every Windows registry has, and the host's attribute class, which kvsave needs.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n[HKEY_CLASSES_ROOT\\Interface]\r\n\r\n[HKEY_CLASSES_ROOT\\TypeLib]\r\n\r\n' >"$KV_REGISTRY"
"$kvregsvr" /s "$kvhost" || fail "the host module could not be registered ($?)"
cp "$KV_REGISTRY" "$work/before.reg"

cp "$kvsave" "$work/kvsave"
if "$work/kvsave" "$sample" -o "$work/unregistered.pdf" --quiet >"$work/unregistered.txt" 2>&1; then
  fail "kvsave found a filter before it was registered"
fi
grep -q "not registered" "$work/unregistered.txt" || fail "kvsave without the filter: $(cat "$work/unregistered.txt")"

"$kvregsvr" "$filter" >"$work/register.txt" 2>&1 || fail "kvregsvr exited with $?: $(cat "$work/register.txt")"
grep -q "DllRegisterServer.*succeeded" "$work/register.txt" || fail "kvregsvr said: $(cat "$work/register.txt")"
grep -q '^"Version"="14.0.0.93"' "$KV_REGISTRY" || fail "no filter entry with the module's version"

"$work/kvsave" "$sample" -o "$work/out.pdf" --quiet >"$work/save.txt" 2>&1 ||
  fail "kvsave with the registered filter exited with $?: $(cat "$work/save.txt")"
pdfinfo "$work/out.pdf" >"$work/info.txt" 2>&1 || fail "pdfinfo: $(cat "$work/info.txt")"
grep -q '^Pages: *3$' "$work/info.txt" || fail "not three pages: $(cat "$work/info.txt")"
qpdf --check "$work/out.pdf" >"$work/check.txt" 2>&1 || fail "qpdf --check: $(cat "$work/check.txt")"

"$kvregsvr" /u /s "$filter" || fail "kvregsvr /u exited with $?"
diff -u "$work/before.reg" "$KV_REGISTRY" >"$work/diff.txt" ||
  fail "unregistration did not restore the registry: $(cat "$work/diff.txt")"
if "$work/kvsave" "$sample" -o "$work/again.pdf" --quiet >"$work/again.txt" 2>&1; then
  fail "kvsave still found the filter after unregistration"
fi
echo "kvregsvr: registered, created by its ProgID, and unregistered without a trace"
